/*
 * Getters return members that the setters only store, and clear() does not read them. Width,
 * height and the viewport change only through the constructor, reset() and setViewport(). The
 * private typedefs give the GL entry points their C signatures for the pointers the constructor
 * fills.
 */
#ifndef FRAMEWORK_LINUX_PLACEHOLDERCONTEXT_LINUX_H
#define FRAMEWORK_LINUX_PLACEHOLDERCONTEXT_LINUX_H

#include <gr/Context.h>
#include <gr/RenderState2D.h>

namespace framework
{

/**
 * Stand-in renderer used until the OpenGL ES back-end exists: it keeps the
 * context's plain state (size, orientation, time, transforms), clears the
 * window's framebuffer and presents through the host's callback. Everything
 * that needs the back-end (resources, drawing, capture) throws
 * gr::GraphicsException. Needs a current GL context.
 */
class PlaceholderContext : public gr::Context
{
public:
	// width and height are in portrait sense and swapped for the landscapes; present may be null.
	PlaceholderContext(PlatformType platform, int width, int height, OrientationType orientation, void (*present)());
	~PlaceholderContext() override;

	gr::Shader* createShader(const std::string& name, int flags) override;
	gr::Texture* createTexture(const std::string& name) override;
	gr::Texture* createTexture(int width, int height, int mips, const gr::SurfaceFormat& format, int usage) override;
	gr::Texture* createCubeTexture(const std::string& name) override;
	gr::Image* createImage(io::InputStream& in, const std::string& name) override;
	gr::Image* createImage(int width, int height, int mips, const gr::SurfaceFormat& format, UsageFlags usage) override;
	gr::Primitive* createPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format, int vertices, int indices, UsageFlags usage) override;
	gr::Primitive* getDynamicPrimitive(gr::Primitive::PrimType type, const gr::VertexFormat& format, int vertices, int indices) override;

	// The scene, 2D-batch and flush calls do nothing, so callers can keep their usual call order.
	void begin2D() override {}
	void end2D() override {}
	void drawLine2D(uint32_t colour, int x0, int y0, int x1, int y1, int width) override;
	void drawLine2D(uint32_t colour, int* points, int count, int width) override;
	void drawCircle2D(uint32_t colour, int x, int y, int r, int width) override;
	void fillTriangle2D(uint32_t colour, int x0, int y0, int x1, int y1, int x2, int y2) override;
	void fillRect2D(uint32_t colour, int x, int y, int w, int h) override;
	void fillCircle2D(uint32_t colour, int x, int y, int r) override;
	void texturizeTriangle2D(gr::Image* image, const math::float4& scaleBias, int x0, int y0, int x1, int y1, int x2, int y2) override;
	void texturizeRect2D(gr::Image* image, const math::float4& scaleBias, int x, int y, int w, int h) override;
	void texturizeCircle2D(gr::Image* image, const math::float4& scaleBias, int x, int y, int r) override;
	// The 2D state is only stored and returned; nothing in this class reads it.
	gr::RenderState2D& getRenderState2D() override {return m_state2D;}

	gr::Rect viewport() const override {return m_viewport;}
	// A fixed format, whatever colour depth the window was created with.
	gr::SurfaceFormat surfaceFormat() const override {return gr::SurfaceFormat::B8G8R8;}
	int width() const override {return m_width;}
	int height() const override {return m_height;}
	float time() const override {return m_time;}
	const math::float3x4& customModelTransform() const override {return m_customTM;}
	bool customModelTransformEnabled() const override {return m_customTMEnabled;}
	const math::float4x4& projectionTransform() const override {return m_projection;}
	math::float2 getFovScaleBias() const override {return m_fovScaleBias;}
	PlatformType platform() const override {return m_platform;}
	OrientationType orientation() const override {return m_orientation;}
	// Always reports ready.
	bool ready() const override {return true;}
	const std::string& shaderPath() const override {return m_shaderPath;}

	void setRenderState2D(const gr::RenderState2D& state) override {m_state2D = state;}
	void setViewport(const gr::Rect& rect) override;
	void setClipRect(const gr::Rect& rect) override;
	void setRenderTarget(gr::Texture* target) override;
	void setWireframeEnabled(bool) override {}
	// Changes only the stored orientation; width and height are swapped at the next reset().
	void setOrientation(OrientationType orientation) override {m_orientation = orientation;}
	void setFovScaleBias(const math::float2& scaleBias) override {m_fovScaleBias = scaleBias;}
	void setCustomModelTransform(const math::float3x4& tm) override {m_customTM = tm;}
	void setCustomModelTransformEnabled(bool enabled) override {m_customTMEnabled = enabled;}
	void setPerspectiveProjection(float fov, float front, float back, float aspect) override;
	void setOrthographicProjection() override;
	void setProjection(const math::float4x4& proj) override {m_projection = proj;}
	void setTime(float time) override {m_time = time;}
	void setShaderPath(const std::string& path) override {m_shaderPath = path;}
	// Takes sizes in portrait sense, like the constructor.
	void reset(int width, int height) override;
	void beginScene() override {}
	void endScene() override {}
	void reloadShaders() override {}
	void present() override;
	void clear(uint32_t colour, bool clearColour, bool clearDepth, bool clearStencil) override;
	void capture(const std::string& fileName) override;
	void capture(io::OutputStream& out, io::FileFormat format) override;
	gr::Image* capture(gr::Image* target) override;
	void flipWindingOrder() override {}
	void flush() override {}

private:
	// Signatures of glClearColor, glClear and glViewport as fetched through SDL.
	typedef void (*ClearColorFunc)(float, float, float, float);
	typedef void (*ClearFunc)(unsigned int);
	typedef void (*ViewportFunc)(int, int, int, int);

	PlatformType m_platform;
	int m_width;
	int m_height;
	OrientationType m_orientation;
	// Host callback run by present(); may be null.
	void (*m_present)();
	gr::Rect m_viewport;
	gr::RenderState2D m_state2D;
	float m_time;
	math::float3x4 m_customTM;
	bool m_customTMEnabled;
	math::float4x4 m_projection;
	math::float2 m_fovScaleBias;
	std::string m_shaderPath;
	// Null when SDL could not resolve the function; clear() and setViewport() then skip GL.
	ClearColorFunc m_glClearColor;
	ClearFunc m_glClear;
	ViewportFunc m_glViewport;

	// Throws gr::GraphicsException naming the operation and never returns.
	[[noreturn]] static void unavailable(const char* operation);
};

} // framework

#endif // FRAMEWORK_LINUX_PLACEHOLDERCONTEXT_LINUX_H
