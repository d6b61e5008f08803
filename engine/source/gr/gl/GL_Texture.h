// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_TEXTURE_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_TEXTURE_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_TEXTURE_H_ES1
#else
#define GR_GL_TEXTURE_H_ES2
#endif

#include <gr/Texture.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <string>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

class GL_Context;

/** A saved copy of one texture upload, replayed when textures are rebuilt after a context loss. */
class ShadowingSurfaceData : public lang::Object
{
public:
	int x;
	int y;
	std::vector<uint8_t> data;
	int pitch;
	int level;
	int width;
	int height;
	SurfaceFormat::SurfaceFormatType format;

	/** Copies getMemoryUsage(width, height) bytes of format from data. */
	ShadowingSurfaceData(int x, int y, const void* data, int pitch, int level, int width, int height, const SurfaceFormat& format);
};

/**
 * One 2-D GL texture of a fixed size, mip count and format, optionally a
 * render target (with a frame buffer and a 16-bit depth buffer), filled by
 * blt uploads. Made by the context, which first maps the requested format
 * to one GL takes. A dependent of its context (see gr::ContextObject): the
 * GL objects are deleted with the context at the latest; blt, lock and
 * allocation raise GraphicsException afterwards.
 */
class GL_Texture : public Texture
{
public:
	/**
	 * Stores the parameters and allocates; the texture keeps upload copies
	 * when the context has texture shadowing on.
	 * @exception GraphicsException as allocate.
	 */
	GL_Texture(GL_Context* context, int width, int height, int mips, const SurfaceFormat& format, int usage);
	/** Deletes the GL objects (nothing when the context was destroyed first). */
	~GL_Texture() override;

	/**
	 * Creates the GL objects.
	 * @exception GraphicsException "Texture is too large: {0}x{1}, maximum supported size: {2}x{3}",
	 * "Unsupported texture format: {0}", "Mipmapping is not supported with non power-of-two textures",
	 * and "Texture used after its context was destroyed".
	 */
	void allocate(int width, int height, int mips, const SurfaceFormat& format, int usage);

	/** Unbinds and deletes the GL objects; makes no GL call once the context was destroyed. */
	void deallocate();

	void blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format) override;
	/** Does nothing. */
	void clear() override;
	Rect rect() const override;
	int width() const override { return m_width; }
	int height() const override { return m_height; }
	SurfaceFormat format() const override { return m_format; }
	/**
	 * Accepts only LOCK_READ. @exception lang::Exception "Only LOCK_READ is supported when locking texture";
	 * GraphicsException when the context was destroyed.
	 */
	void lock(LockType type) override;
	void unlock() override;
	/** @exception lang::Exception "Texture readback is not supported by OpenGL ES". */
	void getData(void** data, int* pitch) const override;
	const std::string& getName() const override { return m_name; }
	void setName(const std::string& name) override { m_name = name; }

	/** The GL texture name (0 while deallocated). */
	uint32_t textureName() const { return m_textureName; }
	/** The frame buffer of a render target (0 for other textures). */
	uint32_t frameBuffer() const { return m_frameBuffer; }
	uint32_t depthBuffer() const { return m_depthBuffer; }
	bool isRenderTarget() const { return m_renderTarget; }

	/** Rebuilds the GL objects with the creation parameters (context resumption). */
	void reallocate();
	/** Replays the saved uploads (context resumption). */
	void replayShadows();
	/** Whether the texture keeps copies of its uploads (texture shadowing was on when it was made). */
	bool shadowed() const { return m_shadowed; }

	/** GL format and type of a surface format. @exception GraphicsException "Unsupported texture format: {0}". */
	static void getGLFormat(const SurfaceFormat& format, uint32_t* glFormat, uint32_t* glType);

protected:
	/** Deletes the GL objects and the upload copies. */
	void contextDestroyed() noexcept override;

private:
	uint32_t m_textureName;
	uint32_t m_frameBuffer;
	uint32_t m_depthBuffer;
	int m_width;
	int m_height;
	SurfaceFormat m_format;
	std::string m_name;
	bool m_renderTarget;
	bool m_locked;
	uint8_t* m_lockBuffer;
	int m_lockPitch;
	int m_lockLevel;
	bool m_shadowed;
	int m_createWidth;
	int m_createHeight;
	int m_createMips;
	SurfaceFormat m_createFormat;
	int m_createUsage;
	std::vector<lang::Ptr<ShadowingSurfaceData>> m_shadows;
	bool m_replaying;

	GL_Context* context() const;
};

} // GR_GL_NS
} // gr

#endif // once per build
