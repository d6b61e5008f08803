/*
 * Paces presented frames with EGL fence sync objects, or with the build's finish function. The
 * eglFence table is filled lazily by load: its core entries wrap libEGL, and the KHR ones are
 * looked up by name. chooseMode runs on the first framePresented and picks fences only when a
 * display, all entries and the extension are present. After that, each present waits on the
 * previous fence, destroys it and creates a new one. A failed fence switches to finishing for
 * good.
 */
#include "GL_FrameFence.h"

#include <lang/log.h>

#include <cstring>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace gr
{

GL_FenceFunctions eglFence = {nullptr, nullptr, nullptr, nullptr, nullptr, false};

namespace
{

void* currentDisplay()
{
	return eglGetCurrentDisplay();
}

const char* queryString(void* display, int name)
{
	return eglQueryString(display, name);
}

template<class F>
F lookUp(const char* name)
{
	return reinterpret_cast<F>(eglGetProcAddress(name));
}

/** Whether the space-separated list holds name as a whole word. */
bool hasWord(const char* list, const char* name)
{
	if (!list)
		return false;
	const size_t len = std::strlen(name);
	// Repeats the search from p + 1 and accepts only a match bounded by a space or an end of the
	// list. "EGL_KHR_fence_sync_x" is therefore rejected.
	for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
	{
		const bool startOk = p == list || p[-1] == ' ';
		const bool endOk = p[len] == '\0' || p[len] == ' ';
		if (startOk && endOk)
			return true;
	}
	return false;
}

} // namespace

void GL_FenceFunctions::load()
{
	// A table filled beforehand, by a test for example, is kept as it is.
	if (loaded)
		return;
	GetCurrentDisplay = currentDisplay;
	QueryString = queryString;
	CreateSyncKHR = lookUp<void* (*)(void*, unsigned, const int*)>("eglCreateSyncKHR");
	ClientWaitSyncKHR = lookUp<int (*)(void*, void*, int, uint64_t)>("eglClientWaitSyncKHR");
	DestroySyncKHR = lookUp<unsigned (*)(void*, void*)>("eglDestroySyncKHR");
	loaded = true;
}

GL_FrameFence::GL_FrameFence() :
	m_mode(MODE_UNKNOWN),
	m_display(nullptr),
	m_pending(nullptr)
{
}

GL_FrameFence::~GL_FrameFence()
{
	release();
}

void GL_FrameFence::chooseMode()
{
	eglFence.load();
	// Finish is the default; it is upgraded only when every check below passes.
	m_mode = MODE_FINISH;
	m_display = eglFence.GetCurrentDisplay ? eglFence.GetCurrentDisplay() : nullptr;
	if (!m_display || !eglFence.QueryString || !eglFence.CreateSyncKHR || !eglFence.ClientWaitSyncKHR || !eglFence.DestroySyncKHR)
		return;
	if (hasWord(eglFence.QueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_fence_sync"))
		m_mode = MODE_FENCE;
}

void GL_FrameFence::framePresented(FinishFunction finish)
{
	if (m_mode == MODE_UNKNOWN)
		chooseMode();

	if (m_mode == MODE_FENCE)
	{
		bool waited = true;
		if (m_pending)
		{
			const int status = eglFence.ClientWaitSyncKHR(m_display, m_pending, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
			// A timeout or error leaves waited false, so no new fence is made. The old fence is
			// destroyed either way.
			waited = status == EGL_CONDITION_SATISFIED_KHR;
			eglFence.DestroySyncKHR(m_display, m_pending);
			m_pending = nullptr;
		}
		if (waited)
			m_pending = eglFence.CreateSyncKHR(m_display, EGL_SYNC_FENCE_KHR, nullptr);
		if (m_pending)
			return;
		// No fence to wait for next time: pace by this frame instead.
		lang::log::log("GL", __FILE__, "framePresented", __LINE__, lang::log::WARNING,
			"EGL frame fence failed (error 0x%x): frames are finished from now on", unsigned(eglGetError()));
		// This is permanent: this frame and every later one are finished instead.
		m_mode = MODE_FINISH;
	}
	if (finish)
		finish();
}

void GL_FrameFence::release()
{
	if (m_pending && eglFence.DestroySyncKHR)
		eglFence.DestroySyncKHR(m_display, m_pending);
	m_pending = nullptr;
}

} // gr
