// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_CONTEXT_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_CONTEXT_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_CONTEXT_H_ES1
#else
#define GR_GL_CONTEXT_H_ES2
#endif

#include "GL_FrameFence.h"
#include "GL_State.h"

#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <gr/SortBuffer.h>
#include <gr/gl/GL_FunctionList.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3x4.h>
#include <math/float4.h>
#include <math/float4x4.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

class GL_Primitive;
class GL_Shader;
class GL_Texture;

/**
 * The renderer on OpenGL ES (this build). Needs a current GL context of the
 * build when constructed and whenever it is used; keeps the GL state mirror,
 * viewport, clipping, projections, the dynamic primitive pool and the shader
 * table; draws 2-D shapes and images through the context's batcher.
 * Destroying it frees the GL objects of every dependent still alive (see
 * gr::Context): the GL context must still be current then.
 */
class GL_Context : public Context
{
public:
	/** The GL context must be current and the function table loaded (GL_createContext does both). */
	GL_Context(int width, int height, OrientationType orientation, PresentCallback present, void* presentUser);
	/** Releases what the context holds, then cuts the links of the dependents left (their GL objects are deleted now). */
	~GL_Context() override;

	lang::Ptr<Shader> createShader(const std::string& name, int flags) override;
	lang::Ptr<Texture> createTexture(const std::string& name) override;
	lang::Ptr<Texture> createTexture(int width, int height, int mips, const SurfaceFormat& format, int usage) override;
	/** @exception GraphicsException "Cube textures not supported". */
	lang::Ptr<Texture> createCubeTexture(const std::string& name) override;
	lang::Ptr<Image> createImage(io::InputStream& in, const std::string& name) override;
	lang::Ptr<Image> createImage(int width, int height, int mips, const SurfaceFormat& format, UsageFlags usage) override;
	lang::Ptr<Primitive> createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices, UsageFlags usage) override;
	lang::Ptr<Primitive> getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices) override;

	void begin2D() override {}
	void end2D() override {}
	void drawLine2D(uint32_t colour, int x0, int y0, int x1, int y1, int width) override;
	void drawLine2D(uint32_t, int*, int, int) override {}
	void drawCircle2D(uint32_t, int, int, int, int) override {}
	void fillTriangle2D(uint32_t, int, int, int, int, int, int) override {}
	void fillRect2D(uint32_t colour, int x, int y, int w, int h) override;
	void fillCircle2D(uint32_t colour, int x, int y, int r) override;
	void texturizeTriangle2D(Image*, const math::float4&, int, int, int, int, int, int) override {}
	void texturizeRect2D(Image*, const math::float4&, int, int, int, int) override {}
	void texturizeCircle2D(Image*, const math::float4&, int, int, int) override {}
	RenderState2D& getRenderState2D() override { return m_renderState2D; }

	Rect viewport() const override { return m_viewport; }
	/** Always B8G8R8. */
	SurfaceFormat surfaceFormat() const override { return SurfaceFormat(SurfaceFormat::B8G8R8); }
	int width() const override { return m_width; }
	int height() const override { return m_height; }
	float time() const override { return m_time; }
	const math::float3x4& customModelTransform() const override { return m_customModelTransform; }
	bool customModelTransformEnabled() const override { return m_customModelTransformEnabled; }
	const math::float4x4& projectionTransform() const override { return m_projection; }
	math::float2 getFovScaleBias() const override { return m_fovScaleBias; }
	PlatformType platform() const override;
	OrientationType orientation() const override { return m_orientation; }
	bool ready() const override { return true; }
	const std::string& shaderPath() const override { return m_shaderPath; }

	void setRenderState2D(const RenderState2D& state) override { m_renderState2D = state; }
	void setViewport(const Rect& rect) override;
	void setClipRect(const Rect& rect) override;
	void setBackBufferPlacement(int backBufferWidth, int backBufferHeight, const Rect& picture) override;
	/**
	 * Draws into target (a render-target texture of this context, held while
	 * bound), or into the back buffer when null.
	 * @exception GraphicsException "Texture used after its context was destroyed",
	 * "Render target of another context".
	 */
	void setRenderTarget(Texture* target) override;
	void setWireframeEnabled(bool) override {}
	void setOrientation(OrientationType orientation) override { m_orientation = orientation; }
	void setFovScaleBias(const math::float2& scaleBias) override { m_fovScaleBias = scaleBias; }
	void setCustomModelTransform(const math::float3x4& tm) override { m_customModelTransform = tm; }
	void setCustomModelTransformEnabled(bool enabled) override { m_customModelTransformEnabled = enabled; }
	void setPerspectiveProjection(float fov, float front, float back, float aspect) override;
	void setOrthographicProjection() override;
	void setProjection(const math::float4x4& proj) override;
	void setTime(float time) override { m_time = time; }
	void setShaderPath(const std::string& path) override { m_shaderPath = path; }
	void reset(int width, int height) override;
	void beginScene() override {}
	void endScene() override {}
	void reloadShaders() override {}
	/**
	 * Draws what is batched, shows the frame through the present callback,
	 * then waits until the frame presented before this one is drawn (see
	 * GL_FrameFence): a queueing driver is never more than one frame behind.
	 */
	void present() override;
	void clear(uint32_t colour, bool clearColour, bool clearDepth, bool clearStencil) override;
	void capture(const std::string& fileName) override;
	void capture(io::OutputStream& out, io::FileFormat format) override;
	lang::Ptr<Image> capture(Image* target) override;
	void flipWindingOrder() override;
	void flush() override;
	void hibernateContext() override;
	void resumeContext() override;
	void saveCachedState(const std::string& name) override;
	void restoreCachedState(const std::string& name) override;
	void resetCachedState() override;

	/** Whether the extension string holds name as a whole word; false for "" and names with a blank. */
	bool isExtensionSupported(const char* name) const;

	/** The format a texture of `format` is made in on this device. */
	SurfaceFormat convertToCompatibleSurfaceFormat(const SurfaceFormat& format) const;

	/**
	 * The vertex-colour shaders of the 2-D drawing, made on first use. In the
	 * OpenGL ES 2.0 build the effects "2d-vertexcolor" and
	 * "2d-vertexcolor-alpha" draw colours as they are; while the 2-D render
	 * state's colour saturation is not 1 their "-desaturate" effects
	 * (made on first such use) mix each colour towards its grey instead. The
	 * mix would be most of a sprite fragment's shading on a software
	 * rasteriser, and the saturation is nearly always 1.
	 */
	Shader* getPlainShader();
	Shader* getPlainAlphaShader();
	/** The image shaders ("2d-sprite", "2d-sprite-alpha"), made on first use; chosen by the colour saturation as above. */
	Shader* getSpriteShader();
	Shader* getSpriteAlphaShader();

	/** The current render target, or null for the screen. */
	Texture* renderTarget() const { return m_renderTarget.get(); }
	uint32_t windingOrder() const { return m_windingOrder; }

	/** Triangle-sorting inputs, written by shaders with a sort mode. */
	void setCameraPosition(const math::float4& position) { m_cameraPosition = position; }
	void setSortTransform(const math::float4x4& tm) { m_worldTransform = tm; }
	void setBoneMatrices(math::float4x4** matrices, int count);
	const math::float4& cameraPosition() const { return m_cameraPosition; }
	const math::float4x4& sortTransform() const { return m_worldTransform; }
	const std::vector<math::float4x4>& boneMatrices() const { return m_boneMatrices; }
	SortBuffer& sortBuffer() { return m_sortBuffer; }

	/** Size of the dynamic primitive pool. */
	int dynamicPrimitives() const { return int(m_dynamicPrimitives.size()); }

	/** What present() waits for before it returns (see GL_FrameFence). */
	const GL_FrameFence& frameFence() const { return m_frameFence; }

#if GR_GL_ES == 1
	/** Stores a fixed-function template under its name. */
	void addShaderTemplate(Shader* shader);
	void setWorldMatrix(const math::float4x4& tm);
	void setViewMatrix(const math::float4x4& tm);
	/** Loads the view matrix into the model-view matrix. */
	void applyViewMatrix();
	/** Loads view x world, scaled by s and moved by (tx, ty, tz) of scaleBias, into the model-view matrix. */
	void applyModelViewMatrix(const math::float4& scaleBias);
	/** Loads a projection into GL without making it the context's projection. */
	void loadProjectionMatrix(const math::float4x4& proj);
#endif

private:
	std::vector<math::float4x4> m_boneMatrices;
	math::float4x4 m_worldTransform;
	math::float4 m_cameraPosition;
	SortBuffer m_sortBuffer;
	std::map<std::string, lang::Ptr<Shader>> m_shaders;
	std::vector<lang::Ptr<GL_Primitive>> m_dynamicPrimitives;
	std::map<std::string, GL_State> m_cachedStates;
	RenderState2D m_renderState2D;
	math::float4x4 m_projection;
	math::float4x4 m_modelView;
	math::float3x4 m_customModelTransform;
	Rect m_viewport;
	int m_width;
	int m_height;
	uint32_t m_windingOrder;
	bool m_customModelTransformEnabled;
	OrientationType m_orientation;
	lang::Ptr<Texture> m_renderTarget;
	float m_time;
	math::float2 m_fovScaleBias;
	std::string m_shaderPath;
	lang::Ptr<Shader> m_plainShader;
	lang::Ptr<Shader> m_plainAlphaShader;
	lang::Ptr<Shader> m_spriteShader;
	lang::Ptr<Shader> m_spriteAlphaShader;
	/** The four above mixing towards grey by the colour saturation (OpenGL ES 2.0: their "-desaturate" effects). */
	lang::Ptr<Shader> m_plainDesaturateShader;
	lang::Ptr<Shader> m_plainAlphaDesaturateShader;
	lang::Ptr<Shader> m_spriteDesaturateShader;
	lang::Ptr<Shader> m_spriteAlphaDesaturateShader;
#if GR_GL_ES == 1
	math::float4x4 m_worldMatrix;
	math::float4x4 m_viewMatrix;
	bool m_modelViewOutdated;
#endif
	PresentCallback m_present;
	void* m_presentUser;
	std::string m_extensions;
	/** The back buffer's size and the picture's rectangle in it, once placed (setBackBufferPlacement). */
	bool m_placed;
	int m_backBufferWidth;
	int m_backBufferHeight;
	Rect m_placement;
	GL_FrameFence m_frameFence;

	Shader* getShader(lang::Ptr<Shader>& slot, const char* name);
	/** The shader of the effect name, or (OpenGL ES 2.0) of name-desaturate while the 2-D colour saturation is not 1. */
	Shader* get2DShader(lang::Ptr<Shader>& slot, lang::Ptr<Shader>& desaturateSlot, const char* name);
	/** A rectangle of the picture (from its top left) as GL's rectangle (from the bottom left) of the buffer drawn into. */
	void toTargetRect(const Rect& r, int* x, int* y, int* width, int* height) const;
	/** True while drawing into a back buffer whose picture leaves bars. */
	bool backBufferHasBars() const;
	/** The living textures that keep copies of their uploads, oldest first. */
	std::vector<GL_Texture*> shadowedTextures() const;
	void quad(uint32_t colour, const math::float3* corners, int count);
	math::float4 colourOf(uint32_t colour) const;
	void renderTargetSize(int* w, int* h) const;
	void bindFrameBuffer(uint32_t name);
};

/**
 * Makes the context of this build for the current GL context: landscape
 * orientations (1, 3) swap width and height; loads the function table with
 * getProcAddress (eglGetProcAddress when null) first.
 */
lang::Ptr<Context> GL_createContext(int width, int height, Context::OrientationType orientation, Context::PresentCallback present,
	void* presentUser, GL_GetProcAddress getProcAddress = nullptr);

} // GR_GL_NS
} // gr

#endif // once per build
