#ifndef GR_GL_FRAMEFENCE_H
#define GR_GL_FRAMEFENCE_H

// Private to the back-end (and its white-box tests): shared by both builds.

#include <cstdint>

namespace gr
{

/**
 * The EGL entry points of the frame fence, with EGL's types spelled without
 * its headers: void* for EGLDisplay and EGLSyncKHR, unsigned for EGLenum and
 * EGLBoolean, int for EGLint, uint64_t for EGLTimeKHR. Filled on first use
 * (the core functions from libEGL, the KHR ones through eglGetProcAddress);
 * a test may fill it itself beforehand to watch or fake the calls.
 */
struct GL_FenceFunctions
{
	void* (*GetCurrentDisplay)();
	const char* (*QueryString)(void* display, int name);
	void* (*CreateSyncKHR)(void* display, unsigned type, const int* attribs);
	int (*ClientWaitSyncKHR)(void* display, void* sync, int flags, uint64_t timeout);
	unsigned (*DestroySyncKHR)(void* display, void* sync);
	/** True once filled (by load() or by a test). */
	bool loaded;

	/** Fills every entry from EGL unless already loaded. */
	void load();
};

/** The table both builds use. */
extern GL_FenceFunctions eglFence;

/**
 * Keeps a GL context from running ahead of the renderer. A driver that
 * queues frames allocates for every frame in flight: Mesa's llvmpipe bins a
 * frame into a scene of its own while earlier scenes are still being
 * rasterised (dozens of them), and a scene keeps the memory of its binned
 * triangles until it is reused, so an application that never waits makes it
 * hold hundreds of megabytes. A swap to a window waits for the frame; a swap
 * of SDL's offscreen (pbuffer) surface does not, so the back-end waits
 * itself: after each present, for the frame presented before it. Then at
 * most the frame just presented is still drawn while the next one is built.
 *
 * With an EGL context whose display has EGL_KHR_fence_sync, each presented
 * frame gets a fence and the next present waits for it; otherwise (a GLX
 * context, no fences, a fence that cannot be made or waited for) the
 * presented frame is finished at once.
 *
 * Needs the context it paces to be current whenever it is called.
 */
class GL_FrameFence
{
public:
	/** The build's glFinish. */
	typedef void (*FinishFunction)();

	GL_FrameFence();
	/** Drops a pending fence: GL must be current (see release()). */
	~GL_FrameFence();

	/** After a frame was presented: waits for the frame before it, then fences this one (or finishes this one). */
	void framePresented(FinishFunction finish);

	/** Deletes the pending fence without waiting for it; the next frame starts afresh. */
	void release();

	/** Whether presents are paced by fences; false before the first present and where glFinish paces them. */
	bool fenced() const { return m_mode == MODE_FENCE; }

	/** The fence of the last presented frame, or null. */
	void* pending() const { return m_pending; }

private:
	enum Mode
	{
		MODE_UNKNOWN,
		MODE_FENCE,
		MODE_FINISH
	};

	Mode m_mode;
	void* m_display;
	void* m_pending;

	void chooseMode();

	GL_FrameFence(const GL_FrameFence&) = delete;
	GL_FrameFence& operator=(const GL_FrameFence&) = delete;
};

} // gr

#endif // GR_GL_FRAMEFENCE_H
