/*
 * Implements a gr::Context that keeps its state in plain members and touches GL only to clear, set
 * the viewport and present. The GL functions are looked up through SDL at construction, and each
 * use checks its pointer and skips GL if the lookup failed. m_width and m_height are held in the
 * orientation's sense: the constructor and reset() swap them for the landscapes, and setViewport()
 * uses m_height to turn the top-down rectangle into GL's bottom-up one. Every drawing, resource
 * and capture method throws through unavailable().
 */
#include "PlaceholderContext_linux.h"

#include <gr/GraphicsException.h>
#include <lang/Format.h>

#include <SDL2/SDL.h>

namespace framework
{

namespace
{

const unsigned int GL_DEPTH_BUFFER_BIT_VALUE = 0x00000100;
const unsigned int GL_STENCIL_BUFFER_BIT_VALUE = 0x00000400;
const unsigned int GL_COLOR_BUFFER_BIT_VALUE = 0x00004000;

} // namespace

PlaceholderContext::PlaceholderContext(PlatformType platform, int width, int height, OrientationType orientation, void (*present)()) :
	m_platform(platform),
	m_width(width),
	m_height(height),
	m_orientation(orientation),
	m_present(present),
	m_time(0.0f),
	m_customTM(1.0f),
	m_customTMEnabled(false),
	m_projection(1.0f),
	m_fovScaleBias(1.0f, 0.0f),
	m_glClearColor(reinterpret_cast<ClearColorFunc>(SDL_GL_GetProcAddress("glClearColor"))),
	m_glClear(reinterpret_cast<ClearFunc>(SDL_GL_GetProcAddress("glClear"))),
	m_glViewport(reinterpret_cast<ViewportFunc>(SDL_GL_GetProcAddress("glViewport")))
{
	// Example: 320x480 with a landscape orientation is stored as 480x320.
	if (orientation == ORIENTATION_LANDSCAPE_LEFT || orientation == ORIENTATION_LANDSCAPE_RIGHT)
		std::swap(m_width, m_height);
	setViewport(gr::Rect(m_width, m_height));
}

PlaceholderContext::~PlaceholderContext()
{
}

void PlaceholderContext::unavailable(const char* operation)
{
	// The operation name passed by each caller appears in the message.
	throw gr::GraphicsException(lang::Format("{0} needs the OpenGL ES back-end, which is not built yet", operation));
}

// Because unavailable() is declared noreturn, these non-void methods can end without a return.
gr::Shader* PlaceholderContext::createShader(const std::string&, int) {unavailable("createShader");}
gr::Texture* PlaceholderContext::createTexture(const std::string&) {unavailable("createTexture");}
gr::Texture* PlaceholderContext::createTexture(int, int, int, const gr::SurfaceFormat&, int) {unavailable("createTexture");}
gr::Texture* PlaceholderContext::createCubeTexture(const std::string&) {unavailable("createCubeTexture");}
gr::Image* PlaceholderContext::createImage(io::InputStream&, const std::string&) {unavailable("createImage");}
gr::Image* PlaceholderContext::createImage(int, int, int, const gr::SurfaceFormat&, UsageFlags) {unavailable("createImage");}
gr::Primitive* PlaceholderContext::createPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int, UsageFlags) {unavailable("createPrimitive");}
gr::Primitive* PlaceholderContext::getDynamicPrimitive(gr::Primitive::PrimType, const gr::VertexFormat&, int, int) {unavailable("getDynamicPrimitive");}
void PlaceholderContext::drawLine2D(uint32_t, int, int, int, int, int) {unavailable("drawLine2D");}
void PlaceholderContext::drawLine2D(uint32_t, int*, int, int) {unavailable("drawLine2D");}
void PlaceholderContext::drawCircle2D(uint32_t, int, int, int, int) {unavailable("drawCircle2D");}
void PlaceholderContext::fillTriangle2D(uint32_t, int, int, int, int, int, int) {unavailable("fillTriangle2D");}
void PlaceholderContext::fillRect2D(uint32_t, int, int, int, int) {unavailable("fillRect2D");}
void PlaceholderContext::fillCircle2D(uint32_t, int, int, int) {unavailable("fillCircle2D");}
void PlaceholderContext::texturizeTriangle2D(gr::Image*, const math::float4&, int, int, int, int, int, int) {unavailable("texturizeTriangle2D");}
void PlaceholderContext::texturizeRect2D(gr::Image*, const math::float4&, int, int, int, int) {unavailable("texturizeRect2D");}
void PlaceholderContext::texturizeCircle2D(gr::Image*, const math::float4&, int, int, int) {unavailable("texturizeCircle2D");}
void PlaceholderContext::setClipRect(const gr::Rect&) {unavailable("setClipRect");}
void PlaceholderContext::setRenderTarget(gr::Texture*) {unavailable("setRenderTarget");}
void PlaceholderContext::setPerspectiveProjection(float, float, float, float) {unavailable("setPerspectiveProjection");}
void PlaceholderContext::setOrthographicProjection() {unavailable("setOrthographicProjection");}
void PlaceholderContext::capture(const std::string&) {unavailable("capture");}
void PlaceholderContext::capture(io::OutputStream&, io::FileFormat) {unavailable("capture");}
gr::Image* PlaceholderContext::capture(gr::Image*) {unavailable("capture");}

void PlaceholderContext::setViewport(const gr::Rect& rect)
{
	m_viewport = rect;
	if (m_glViewport)
		m_glViewport(rect.left, m_height - rect.bottom, rect.right - rect.left, rect.bottom - rect.top);
}

void PlaceholderContext::reset(int width, int height)
{
	// Sizes arrive in portrait sense and are swapped here for the landscapes.
	if (m_orientation == ORIENTATION_LANDSCAPE_LEFT || m_orientation == ORIENTATION_LANDSCAPE_RIGHT)
		std::swap(width, height);
	// An unchanged size leaves the viewport as it is.
	if (width == m_width && height == m_height)
		return;
	m_width = width;
	m_height = height;
	setViewport(gr::Rect(width, height));
}

void PlaceholderContext::present()
{
	// Without a host callback nothing is presented.
	if (m_present)
		m_present();
}

void PlaceholderContext::clear(uint32_t colour, bool clearColour, bool clearDepth, bool clearStencil)
{
	// Without both entry points the call does nothing, even for depth or stencil alone.
	if (!m_glClearColor || !m_glClear)
		return;
	unsigned int mask = 0;
	if (clearColour)
	{
		// colour holds 8-bit channels as ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha
		// 128/255.
		m_glClearColor(float((colour >> 16) & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
			float(colour & 0xff) / 255.0f, float((colour >> 24) & 0xff) / 255.0f);
		mask |= GL_COLOR_BUFFER_BIT_VALUE;
	}
	if (clearDepth)
		mask |= GL_DEPTH_BUFFER_BIT_VALUE;
	if (clearStencil)
		mask |= GL_STENCIL_BUFFER_BIT_VALUE;
	// With no flags set, glClear is not called.
	if (mask)
		m_glClear(mask);
}

} // framework
