// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_IMAGE_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_IMAGE_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_IMAGE_H_ES1
#else
#define GR_GL_IMAGE_H_ES2
#endif

#include <gr/Image.h>
#include <gr/Texture.h>
#include <lang/Ptr.h>

namespace gr
{
namespace GR_GL_NS
{

class GL_Context;

/**
 * A drawable picture backed by one GL texture. Draws become textured quads
 * in clip space handed to the context's 2-D batcher; no GL call is made here.
 * A dependent of its context (see gr::ContextObject): draws, blt and lock
 * raise GraphicsException once the context was destroyed.
 */
class GL_Image : public Image
{
public:
	/**
	 * Asks the context for the backing texture. On OpenGL ES 1.1 without an
	 * NPOT extension the texture's size is rounded up to powers of two (the
	 * image keeps its own size).
	 */
	GL_Image(GL_Context* context, int width, int height, int mips, const SurfaceFormat& format, int usage);

	/** Flushes the batcher first when its pending batch draws this image (while the context lives). */
	~GL_Image() override;

	void draw(Context* context, float x, float y, int srcX, int srcY, int srcW, int srcH, float w, float h) override;
	void draw(Context* context, float x, float y, float w, float h, const math::float2* uv) override;
	void draw(Context* context, const math::float3* corners, const math::float2* uv, Shader* shader) override;
	void draw(Context* context, const math::float3* corners, const math::float2* uv, const math::float4* colours, Shader* shader) override;

	void blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format) override;
	/** Does nothing. */
	void clear() override;
	int width() const override { return m_width; }
	int height() const override { return m_height; }
	SurfaceFormat format() const override;
	void getData(void** data, int* pitch) const override;
	void lock(LockType type) override;
	void unlock() override;
	Texture* getTexture() const override { return m_texture.get(); }

private:
	lang::Ptr<Texture> m_texture;
	int m_width;
	int m_height;

	GL_Context* context() const;
	void drawRect(float x, float y, float w, float h, const math::float2* uv, bool passThrough);
};

} // GR_GL_NS
} // gr

#endif // once per build
