#ifndef GR_CONTEXT_H
#define GR_CONTEXT_H

#include <gr/Primitive.h>
#include <gr/Rect.h>
#include <gr/SurfaceFormat.h>
#include <gr/VertexFormat.h>
#include <io/FileFormat.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3x4.h>
#include <math/float4.h>
#include <math/float4x4.h>
#include <cstdint>
#include <string>
#include <vector>

namespace io
{
class InputStream;
class OutputStream;
}

namespace gr
{

class ContextObject;
class Image;
class RenderBatcher;
class RenderState2D;
class Shader;
class Texture;

/**
 * The abstract renderer. One exists per application, made by a back-end
 * and handed to the game.
 *
 * Ownership: every operation that hands out an object (the create
 * operations, getDynamicPrimitive, capture into a new image,
 * createImagefromBundle) returns a lang::Ptr, so the caller's share is
 * counted from the start; keep the lang::Ptr, never only the raw pointer.
 * Each object a context makes is a dependent (see gr::ContextObject): the
 * context keeps a registry of the dependents alive and, when it is
 * destroyed, frees their back-end resources and cuts their links, so a
 * dependent that outlives its context is released without a back-end call
 * and raises GraphicsException when used. The pooled primitives of
 * getDynamicPrimitive stay shared with the context, which reuses them.
 *
 * 2-D colours are 32-bit 0xAARRGGBB.
 */
class Context : public lang::Object
{
public:
	enum OrientationType : int
	{
		ORIENTATION_PORTRAIT = 0,
		ORIENTATION_LANDSCAPE_LEFT = 1,
		ORIENTATION_PORTRAIT_UPSIDEDOWN = 2,
		ORIENTATION_LANDSCAPE_RIGHT = 3,
	};

	enum PlatformType : int
	{
		PLATFORM_GLES1 = 0,
		PLATFORM_GLES2 = 1,
	};

	/**
	 * What a back-end calls from present() to show the back buffer: the
	 * host's function, with the pointer the host registered beside it.
	 */
	typedef void (*PresentCallback)(void* user);

	/** Bits given to createImage, createTexture and createPrimitive. */
	enum UsageFlags
	{
		USAGE_STATIC = 0,
		/** Passed for images decoded from a stream; tested by nothing. */
		USAGE_FROMSTREAM = 0x02,
		/** Primitive data stay in client memory and are drawn from there. */
		USAGE_DYNAMIC = 0x04,
		/** A texture that is also a render target. */
		USAGE_RENDERTARGET = 0x08,
		USAGE_DEPTHTARGET = 0x10,
	};

	/** Per-frame counters; the game resets them once an update. */
	class Statistics
	{
	public:
		enum
		{
			COUNTER_COUNT = 11
		};

		int32_t reserved0;
		int32_t reserved1;
		/** Vertices drawn by primitive draws. */
		int32_t vertices;
		/** Triangles (or points, lines) drawn by primitive draws. */
		int32_t primitives;
		int32_t drawCalls;
		/** Image quads given to the batcher. */
		int32_t batchedSprites;
		/** Batches of image quads drawn. */
		int32_t spriteBatches;
		int32_t textureBytes;
		int32_t textures;
		int32_t imageBytes;
		int32_t images;

		Statistics() { reset(); }

		/** Zeroes all eleven counters. */
		void reset();

		/** Counter i (0-10) in declaration order. */
		int32_t& operator[](int i);
		int32_t operator[](int i) const;
	};

	/** Scope guard of one frame: beginScene() when made, endScene() when destroyed; keeps a reference to the context. */
	class RenderScene
	{
	public:
		explicit RenderScene(Context* context);
		~RenderScene();

		RenderScene(const RenderScene&) = delete;
		RenderScene& operator=(const RenderScene&) = delete;

	private:
		lang::Ptr<Context> m_context;
	};

	/** The frame counters. */
	Statistics stats;

	/** Creates the context's 2-D batcher. */
	Context();

	/** Releases the batcher and cuts the links of the dependents left (see releaseDependents). */
	~Context() override;

	virtual lang::Ptr<Shader> createShader(const std::string& name, int flags) = 0;
	virtual lang::Ptr<Texture> createTexture(const std::string& name) = 0;
	/** An empty texture; mips is the number of levels beyond the first. */
	virtual lang::Ptr<Texture> createTexture(int width, int height, int mips, const SurfaceFormat& format, int usage) = 0;
	virtual lang::Ptr<Texture> createCubeTexture(const std::string& name) = 0;
	virtual lang::Ptr<Image> createImage(io::InputStream& in, const std::string& name) = 0;
	virtual lang::Ptr<Image> createImage(int width, int height, int mips, const SurfaceFormat& format, UsageFlags usage) = 0;
	virtual lang::Ptr<Primitive> createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices, UsageFlags usage) = 0;
	/** A pooled USAGE_DYNAMIC primitive, shared with the context (which hands it out again). */
	virtual lang::Ptr<Primitive> getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices) = 0;

	virtual void begin2D() = 0;
	virtual void end2D() = 0;
	virtual void drawLine2D(uint32_t colour, int x0, int y0, int x1, int y1, int width) = 0;
	virtual void drawLine2D(uint32_t colour, int* points, int count, int width) = 0;
	virtual void drawCircle2D(uint32_t colour, int x, int y, int r, int width) = 0;
	virtual void fillTriangle2D(uint32_t colour, int x0, int y0, int x1, int y1, int x2, int y2) = 0;
	virtual void fillRect2D(uint32_t colour, int x, int y, int w, int h) = 0;
	virtual void fillCircle2D(uint32_t colour, int x, int y, int r) = 0;
	virtual void texturizeTriangle2D(Image* image, const math::float4& scaleBias, int x0, int y0, int x1, int y1, int x2, int y2) = 0;
	virtual void texturizeRect2D(Image* image, const math::float4& scaleBias, int x, int y, int w, int h) = 0;
	virtual void texturizeCircle2D(Image* image, const math::float4& scaleBias, int x, int y, int r) = 0;
	virtual RenderState2D& getRenderState2D() = 0;

	virtual Rect viewport() const = 0;
	virtual SurfaceFormat surfaceFormat() const = 0;
	virtual int width() const = 0;
	virtual int height() const = 0;
	virtual float time() const = 0;
	virtual const math::float3x4& customModelTransform() const = 0;
	virtual bool customModelTransformEnabled() const = 0;
	virtual const math::float4x4& projectionTransform() const = 0;
	virtual math::float2 getFovScaleBias() const = 0;
	virtual PlatformType platform() const = 0;
	virtual OrientationType orientation() const = 0;
	virtual bool ready() const = 0;
	virtual const std::string& shaderPath() const = 0;

	virtual void setRenderState2D(const RenderState2D& state) = 0;
	virtual void setViewport(const Rect& rect) = 0;
	virtual void setClipRect(const Rect& rect) = 0;
	virtual void setRenderTarget(Texture* target) = 0;
	virtual void setWireframeEnabled(bool enabled) = 0;
	virtual void setOrientation(OrientationType orientation) = 0;
	virtual void setFovScaleBias(const math::float2& scaleBias) = 0;
	virtual void setCustomModelTransform(const math::float3x4& tm) = 0;
	virtual void setCustomModelTransformEnabled(bool enabled) = 0;
	virtual void setPerspectiveProjection(float fov, float front, float back, float aspect) = 0;
	virtual void setOrthographicProjection() = 0;
	virtual void setProjection(const math::float4x4& proj) = 0;
	virtual void setTime(float time) = 0;
	virtual void setShaderPath(const std::string& path) = 0;
	virtual void reset(int width, int height) = 0;
	virtual void beginScene() = 0;
	virtual void endScene() = 0;
	virtual void reloadShaders() = 0;
	virtual void present() = 0;
	virtual void clear(uint32_t colour, bool clearColour, bool clearDepth, bool clearStencil) = 0;
	virtual void capture(const std::string& fileName) = 0;
	virtual void capture(io::OutputStream& out, io::FileFormat format) = 0;
	/** Captures the frame into target (and returns it), or into a new A8B8G8R8 image of the frame's size when target is null. */
	virtual lang::Ptr<Image> capture(Image* target) = 0;
	virtual void flipWindingOrder() = 0;
	virtual void flush() = 0;

	/**
	 * Where the picture (width() x height() pixels) is shown in a back
	 * buffer of another size: scaled into picture, a rectangle of the back
	 * buffer in pixels from its top left corner. Viewports, clip rectangles,
	 * clears and captures of the back buffer follow it (the rest of the back
	 * buffer is cleared black with the colour); render targets do not. Until
	 * it is called the back buffer is the picture's size, 1:1. Empty in the base.
	 */
	virtual void setBackBufferPlacement(int backBufferWidth, int backBufferHeight, const Rect& picture);
	/** Empty in the base. */
	virtual void hibernateContext();
	/** Empty in the base. */
	virtual void resumeContext();
	/** Empty in the base. */
	virtual void saveCachedState(const std::string& name);
	/** Empty in the base. */
	virtual void restoreCachedState(const std::string& name);
	/** Empty in the base. */
	virtual void resetCachedState();

	bool isTextureShadowingEnabled() const { return m_textureShadowing; }

	/**
	 * Decodes the bundle file `name` into a new image.
	 * @exception io::IOException when the file is missing or cannot be read.
	 */
	lang::Ptr<Image> createImagefromBundle(const std::string& name);

	/** The context's 2-D batcher. */
	RenderBatcher* renderBatcher() const { return m_batcher.get(); }

	/** The objects this context made that are still alive, oldest first (lent, no reference taken). */
	std::vector<ContextObject*> dependents() const;

protected:
	/** Texture shadowing stays off in this system; a context made for tests may turn it on. */
	void setTextureShadowingEnabled(bool enabled) { m_textureShadowing = enabled; }

	/**
	 * Cuts the link of every dependent still alive, newest first: each frees
	 * its back-end resources now (ContextObject::contextDestroyed) and
	 * becomes an orphan. A back-end calls this in its destructor while it
	 * can still free those resources, after releasing what it holds itself;
	 * the base destructor calls it again for the dependents left.
	 */
	void releaseDependents() noexcept;

private:
	friend class ContextObject;

	lang::Ptr<RenderBatcher> m_batcher;
	bool m_textureShadowing;
	/** The newest dependent; each links to the next older one. */
	ContextObject* m_newestDependent;

	void link(ContextObject* obj) noexcept;
	void unlink(ContextObject* obj) noexcept;

	Context(const Context&) = delete;
	Context& operator=(const Context&) = delete;
};

} // gr

#endif // GR_CONTEXT_H
