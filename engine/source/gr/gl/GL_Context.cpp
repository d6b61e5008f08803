// The GL context of one OpenGL ES build: creation, state, transforms,
// targets, resources, clear and present.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_Context.h"

#include "GL_Api.h"
#include "GL_Functions.h"
#include "GL_Image.h"
#include "GL_Primitive.h"
#include "GL_Shader.h"
#include "GL_State.h"
#include "GL_Texture.h"

#include <gr/GraphicsException.h>
#include <gr/RenderBatcher.h>
#include <img/ImageReader.h>
#include <img/ImageWriter.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileOutputStream.h>
#include <io/PathName.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

// Rounds a count up to the next multiple of 32, so a pooled dynamic primitive has spare room for
// slightly larger later requests. Zero and negative counts give 0; 33 gives 64, and 32 stays 32.
int roundUp32(int n)
{
	return n <= 0 ? 0 : ((n + 31) / 32) * 32;
}

} // namespace

// The body reads the extension string and sets GL state, so GL must be current and the function
// table loaded. The viewport starts as a huge sentinel rectangle and is replaced by the full
// picture at the end of the body. The back-buffer size starts equal to the picture size, with no
// placement recorded.
GL_Context::GL_Context(int width, int height, OrientationType orientation, PresentCallback present, void* presentUser) :
	m_worldTransform(1.0f),
	m_cameraPosition(0.0f, 0.0f, 0.0f, 1.0f),
	m_projection(1.0f),
	m_modelView(1.0f),
	m_customModelTransform(1.0f),
	m_viewport(-32000, -32000, 32000, 32000),
	m_width(width),
	m_height(height),
	m_windingOrder(GL_CW),
	m_customModelTransformEnabled(false),
	m_orientation(orientation),
	m_renderTarget(nullptr),
	m_time(0.0f),
	m_fovScaleBias(1.0f, 0.0f),
#if GR_GL_ES == 1
	m_worldMatrix(1.0f),
	m_viewMatrix(1.0f),
	m_modelViewOutdated(false),
#endif
	m_present(present),
	m_presentUser(presentUser),
	m_placed(false),
	m_backBufferWidth(width),
	m_backBufferHeight(height),
	m_placement(width, height)
{
	// A mirror left by an earlier context knows nothing of this one.
	GL_State::reset();
#if GR_GL_ES == 2
	// Clears the pointer to the shader an earlier context left marked as current, so no such
	// pointer survives into this context.
	GL_Shader_Platform::sm_currentPlatformShader = nullptr;
#endif

	// GetString may return null. The extension list then stays empty, and every
	// isExtensionSupported query answers false.
	const unsigned char* extensions = gl.GetString(GL_EXTENSIONS);
	if (extensions)
		m_extensions = reinterpret_cast<const char*>(extensions);

	// Front face and depth test are set through the state mirror, so the mirror's record agrees
	// with GL from the first call after its reset.
	GL_State::setFrontFace(m_windingOrder);
	GL_State::enable(GL_DEPTH_TEST);
	GL_State().begin(true);
	// Before any back-buffer placement, toTargetRect maps this rectangle one-to-one, so the GL
	// viewport becomes (0, 0, width, height).
	setViewport(Rect(0, 0, m_width, m_height));
}

// The batcher is reset first, before anything it may draw with is released. The context's own
// references go next, and only then are the remaining dependents' GL objects deleted, which needs
// GL still current.
GL_Context::~GL_Context()
{
	renderBatcher()->reset();
	m_renderTarget = nullptr;
	m_plainShader = nullptr;
	m_plainAlphaShader = nullptr;
	m_spriteShader = nullptr;
	m_spriteAlphaShader = nullptr;
	m_plainDesaturateShader = nullptr;
	m_plainAlphaDesaturateShader = nullptr;
	m_spriteDesaturateShader = nullptr;
	m_spriteAlphaDesaturateShader = nullptr;
	m_dynamicPrimitives.clear();
	m_shaders.clear();
	m_cachedStates.clear();
	// What others still hold: GL objects deleted now, while GL is current.
	releaseDependents();
#if GR_GL_ES == 2
	// Without this, the mirror's current-shader pointer would still name a shader of this
	// destroyed context.
	GL_Shader_Platform::sm_currentPlatformShader = nullptr;
#endif
}

// The answer is fixed at compile time by GR_GL_ES, so each build reports its own platform.
Context::PlatformType GL_Context::platform() const
{
#if GR_GL_ES == 1
	return PLATFORM_GLES1;
#else
	return PLATFORM_GLES2;
#endif
}

// Does a whole-word search of the space-separated extension list. Every occurrence of name is
// tried in turn, and one is accepted only when a space or an end of the string bounds it on both
// sides.
bool GL_Context::isExtensionSupported(const char* name) const
{
	// Null, empty and blank-holding names are rejected at once, because they could match between
	// or across words.
	if (!name || !*name || std::strchr(name, ' '))
		return false;
	const size_t len = std::strlen(name);
	const std::string& ext = m_extensions;
	// Each search restarts one past the last hit, so every occurrence is checked until find
	// returns npos.
	for (size_t pos = ext.find(name); pos != std::string::npos; pos = ext.find(name, pos + 1))
	{
		const bool startOk = pos == 0 || ext[pos - 1] == ' ';
		// Example: searching "A" in "A_B A" tries pos 0 first, but '_' follows it, so it is
		// rejected. The next hit is at pos 4: a space precedes it and the string ends after it, so
		// it is accepted.
		const bool endOk = pos + len == ext.size() || ext[pos + len] == ' ';
		if (startOk && endOk)
			return true;
	}
	return false;
}

// The packed 24- and 32-bit types and the palettised P4/P8 types become GL byte orders. Compressed
// types pass through only when the driver lists the matching extension. Every other type is
// returned unchanged.
SurfaceFormat GL_Context::convertToCompatibleSurfaceFormat(const SurfaceFormat& format) const
{
	switch (format.type())
	{
	case SurfaceFormat::SURFACE_R8G8B8:
		return SurfaceFormat::B8G8R8;
	case SurfaceFormat::SURFACE_A8R8G8B8:
	case SurfaceFormat::SURFACE_P4:
	case SurfaceFormat::SURFACE_P8:
		return SurfaceFormat::A8B8G8R8;
	case SurfaceFormat::SURFACE_ETC1_RGB_4BPP:
		// Without the ETC1 extension, the texture is made as 16-bit R5G6B5, which has no alpha
		// channel, just as ETC1 content has none.
		return isExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture") ? format : SurfaceFormat(SurfaceFormat::R5G6B5);
	case SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP:
	case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP:
	case SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP:
	case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP:
		// Decoded on the CPU where the device cannot sample PVRTC.
		return isExtensionSupported("GL_IMG_texture_compression_pvrtc") ? format : SurfaceFormat(SurfaceFormat::A8B8G8R8);
	default:
		return format;
	}
}

// --- transforms ----------------------------------------------------------

void GL_Context::setProjection(const math::float4x4& proj)
{
	// projectionTransform() returns the stored matrix. The OpenGL ES 1.1 build also loads it into
	// GL at once; in this function the 2.0 build only stores it.
	m_projection = proj;
#if GR_GL_ES == 1
	loadProjectionMatrix(proj);
#endif
}

// Builds the matrix with float4x4's perspective helper and routes it through setProjection, so the
// 1.1 build uploads it too.
void GL_Context::setPerspectiveProjection(float fov, float front, float back, float aspect)
{
	math::float4x4 m(1.0f);
	m.setPerspectiveProjection(fov, front, back, aspect);
	setProjection(m);
}

void GL_Context::setOrthographicProjection()
{
	// The identity projection, so vertex positions are taken as already in clip space.
	setProjection(math::float4x4(1.0f));
}

#if GR_GL_ES == 1

// Sets the mirror's target matrix mode to the projection stack before loading. Unlike
// setProjection, this leaves m_projection untouched.
void GL_Context::loadProjectionMatrix(const math::float4x4& proj)
{
	GL_State::sm_current.targetMatrixMode = GL_PROJECTION;
	GL_State::loadMatrixf(proj.data());
}

// Replaces any earlier template of the same name; the 1.1 build's createShader clones from this
// table.
void GL_Context::addShaderTemplate(Shader* shader)
{
	m_shaders[shader->name()] = shader;
}

// Only marks the cached product stale. The multiplication waits for applyModelViewMatrix, so
// several world and view changes between draws cost one product.
void GL_Context::setWorldMatrix(const math::float4x4& tm)
{
	m_worldMatrix = tm;
	m_modelViewOutdated = true;
}

void GL_Context::setViewMatrix(const math::float4x4& tm)
{
	m_viewMatrix = tm;
	m_modelViewOutdated = true;
}

// Loads the view matrix alone and leaves the stale flag as it is, so a later applyModelViewMatrix
// still recomputes view x world.
void GL_Context::applyViewMatrix()
{
	GL_State::sm_current.targetMatrixMode = GL_MODELVIEW;
	GL_State::loadMatrixf(m_viewMatrix.data());
}

// The loaded matrix equals M x [s*I | t], where M is view x world. The first three columns are
// scaled by s, and the last column gains M3x3*t. Example: with M the identity, s 2 and t (1, 0,
// 0), the diagonal becomes 2, 2, 2, 1 and the last column becomes (1, 0, 0, 1).
void GL_Context::applyModelViewMatrix(const math::float4& scaleBias)
{
	// Recomputed only after setWorldMatrix or setViewMatrix marked the product stale.
	if (m_modelViewOutdated)
	{
		m_modelView = m_viewMatrix * m_worldMatrix;
		m_modelViewOutdated = false;
	}
	math::float4x4 m = m_modelView;
	const float s = scaleBias.x;
	for (int r = 0; r < 4; ++r)
	{
		const float m0 = m_modelView(r, 0);
		const float m1 = m_modelView(r, 1);
		const float m2 = m_modelView(r, 2);
		// When s is exactly 1, the copied columns are already right, so the multiply is skipped.
		if (s != 1.0f)
		{
			m(r, 0) = m0 * s;
			m(r, 1) = m1 * s;
			m(r, 2) = m2 * s;
		}
		// Reads m_modelView rather than m, so the translation always uses the unscaled columns.
		m(r, 3) = m0 * scaleBias.y + m1 * scaleBias.z + m2 * scaleBias.w + m_modelView(r, 3);
	}
	GL_State::sm_current.targetMatrixMode = GL_MODELVIEW;
	GL_State::loadMatrixf(m.data());
}

#endif

// Copies each pointed-to matrix. A null array or a null entry leaves a zero matrix in that slot,
// and a negative count empties the list.
void GL_Context::setBoneMatrices(math::float4x4** matrices, int count)
{
	m_boneMatrices.resize(size_t(std::max(count, 0)));
	for (int i = 0; i < count; ++i)
		m_boneMatrices[size_t(i)] = (matrices && matrices[i]) ? *matrices[i] : math::float4x4(0.0f);
}

// --- viewport, clip, targets ------------------------------------------------

void GL_Context::renderTargetSize(int* w, int* h) const
{
	// A bound target is sized by its own texture. Otherwise the logical picture size m_width x
	// m_height is used, not the back buffer's size.
	if (m_renderTarget)
	{
		*w = m_renderTarget->width();
		*h = m_renderTarget->height();
	}
	else
	{
		*w = m_width;
		*h = m_height;
	}
}

void GL_Context::toTargetRect(const Rect& r, int* x, int* y, int* width, int* height) const
{
	int tw, th;
	renderTargetSize(&tw, &th);
	// The direct path applies when drawing into a render target, before any placement, or with a
	// degenerate picture size; here the rectangle is only flipped vertically. Example: Rect(10,
	// 20, 110, 70) on a 480-high target gives x 10, y 410, size 100 x 50.
	if (m_renderTarget || !m_placed || m_width <= 0 || m_height <= 0)
	{
		*x = r.left;
		*y = th - r.bottom;
		*width = r.right - r.left;
		*height = r.bottom - r.top;
		return;
	}
	// The picture scaled into its placement on the back buffer.
	const double sx = double(m_placement.right - m_placement.left) / double(m_width);
	const double sy = double(m_placement.bottom - m_placement.top) / double(m_height);
	const int left = m_placement.left + int(std::lround(r.left * sx));
	const int right = m_placement.left + int(std::lround(r.right * sx));
	const int top = m_placement.top + int(std::lround(r.top * sy));
	const int bottom = m_placement.top + int(std::lround(r.bottom * sy));
	*x = left;
	*y = m_backBufferHeight - bottom;
	*width = right - left;
	*height = bottom - top;
}

// Bars exist only when a placement was set, the back buffer is the target, and the picture stops
// short of at least one buffer edge.
bool GL_Context::backBufferHasBars() const
{
	return m_placed && !m_renderTarget &&
		(m_placement.left > 0 || m_placement.top > 0 || m_placement.right < m_backBufferWidth || m_placement.bottom < m_backBufferHeight);
}

void GL_Context::setViewport(const Rect& r)
{
	// Flushes first, so geometry already batched is drawn with the viewport it was queued under.
	flush();
	// Keeps the picture-space rectangle, so setBackBufferPlacement can map it again later; only GL
	// receives the converted rectangle.
	m_viewport = r;
	int x, y, w, h;
	toTargetRect(r, &x, &y, &w, &h);
	GL_State::setViewport(x, y, w, h);
}

void GL_Context::setClipRect(const Rect& r)
{
	// Flushes so batched geometry keeps its old clip. Scissoring is switched on at every call and
	// never off here, so a clip covering the whole picture is how this code clips nothing.
	flush();
	GL_State::enable(GL_SCISSOR_TEST);
	int x, y, w, h;
	toTargetRect(r, &x, &y, &w, &h);
	// With the placement example above, a converted rectangle starting at x -20 is clamped to 80,
	// and a bottom below GL y 60 is raised to 60.
	if (backBufferHasBars())
	{
		// Never onto the bars: the clip stays inside the picture's placement.
		const int left = std::max(x, m_placement.left);
		const int bottom = std::max(y, m_backBufferHeight - m_placement.bottom);
		const int right = std::min(x + w, m_placement.right);
		const int top = std::min(y + h, m_backBufferHeight - m_placement.top);
		x = left;
		y = bottom;
		w = right - left;
		h = top - bottom;
	}
	// A clip lying wholly outside the placement ends with a negative width or height; 0 is passed
	// instead, so the scissor then admits nothing.
	GL_State::setScissor(x, y, std::max(w, 0), std::max(h, 0));
}

void GL_Context::setBackBufferPlacement(int backBufferWidth, int backBufferHeight, const Rect& picture)
{
	// Setting the same buffer size and picture rectangle again returns before the flush, so
	// calling this every frame costs nothing.
	if (m_placed && backBufferWidth == m_backBufferWidth && backBufferHeight == m_backBufferHeight && picture.left == m_placement.left &&
		picture.top == m_placement.top && picture.right == m_placement.right && picture.bottom == m_placement.bottom)
		return;
	flush();
	m_placed = true;
	m_backBufferWidth = backBufferWidth;
	m_backBufferHeight = backBufferHeight;
	m_placement = picture;
	// Reapplies the stored picture viewport under the new mapping. While a render target is bound,
	// its viewport is left alone, and setRenderTarget(nullptr) later resets the viewport through
	// the new mapping.
	if (!m_renderTarget)
		setViewport(m_viewport);
}

void GL_Context::bindFrameBuffer(uint32_t name)
{
#if GR_GL_ES == 1
	// In the 1.1 build, frame buffers come from an OES entry point that may be missing from the
	// table; the bind is then skipped.
	if (gl.BindFramebufferOES)
		gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, name);
#else
	gl.BindFramebuffer(GL_FRAMEBUFFER, name);
#endif
}

void GL_Context::setRenderTarget(Texture* target)
{
	// Checks are made before the flush, so a throw from checkContext or the owner test leaves the
	// context unchanged.
	if (target)
	{
		target->checkContext();
		if (target->owner() != this)
			throw GraphicsException(lang::Format("Render target of another context"));
	}
	flush();
	m_renderTarget = target;
	int w, h;
	// The size is read after the assignment, so it is the new target's size, or the picture's size
	// for null. The viewport is then reset to cover it whole.
	renderTargetSize(&w, &h);
	// The back buffer is frame buffer 0.
	bindFrameBuffer(target ? static_cast<GL_Texture*>(target)->frameBuffer() : 0);
	setViewport(Rect(0, 0, w, h));
}

void GL_Context::reset(int width, int height)
{
	// Sizes arrive in device terms. Landscape orientations swap them, as GL_createContext does, so
	// m_width and m_height stay in picture terms. An unchanged size returns without touching the
	// viewport.
	if (m_orientation == ORIENTATION_LANDSCAPE_LEFT || m_orientation == ORIENTATION_LANDSCAPE_RIGHT)
		std::swap(width, height);
	if (width == m_width && height == m_height)
		return;
	m_width = width;
	m_height = height;
	setViewport(Rect(0, 0, m_width, m_height));
}

// --- frame ------------------------------------------------------------------

void GL_Context::present()
{
	// Batched drawing must reach GL before the callback shows the buffer. A null callback is
	// allowed, and the fence still runs.
	flush();
	if (m_present)
		m_present(m_presentUser);
	// The driver must not be outrun: at most this frame stays in flight.
	m_frameFence.framePresented(gl.Finish);
}

void GL_Context::flush()
{
	renderBatcher()->flush();
}

math::float4 GL_Context::colourOf(uint32_t colour) const
{
	float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	// Converts one packed A8R8G8B8 pixel to four floats through the surface-format converter, with
	// no palettes. The floats are returned as x, y, z, w in the order the conversion writes them.
	SurfaceFormat(SurfaceFormat::A32B32G32R32F).copyPixels(rgba, SurfaceFormat(), nullptr, SurfaceFormat(SurfaceFormat::A8R8G8B8), &colour, SurfaceFormat(), nullptr, 1);
	return math::float4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GL_Context::clear(uint32_t colour, bool clearColour, bool clearDepth, bool clearStencil)
{
	// The bars are cleared with scissoring off, so the whole back buffer turns black. setClipRect
	// then scissors the picture's own clear to the 2-D state's clip rectangle.
	if (clearColour && backBufferHasBars())
	{
		// The bars beside the picture: black, whatever the picture's colour.
		flush();
		GL_State::disable(GL_SCISSOR_TEST);
		GL_State::setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
		gl.Clear(GL_COLOR_BUFFER_BIT);
	}
	setClipRect(m_renderState2D.clipRect);
	uint32_t mask = 0;
	if (clearColour)
	{
		const math::float4 c = colourOf(colour);
		GL_State::setClearColor(c.x, c.y, c.z, c.w);
		mask |= GL_COLOR_BUFFER_BIT;
	}
	if (clearDepth)
	{
		// GL clears depth only while depth writes are on. They are switched off afterwards, so
		// this always leaves the depth mask off.
		GL_State::setDepthMask(true);
		mask |= GL_DEPTH_BUFFER_BIT;
	}
	if (clearStencil)
		mask |= GL_STENCIL_BUFFER_BIT;
	// With no buffer requested nothing is cleared, though the clip rectangle was still reapplied
	// above.
	if (mask)
		gl.Clear(mask);
	if (clearDepth)
		GL_State::setDepthMask(false);
}

void GL_Context::flipWindingOrder()
{
	// Flushes so batched triangles keep the winding they were queued under, then toggles between
	// GL_CW and GL_CCW.
	flush();
	m_windingOrder = m_windingOrder == GL_CCW ? GL_CW : GL_CCW;
	GL_State::setFrontFace(m_windingOrder);
}

// --- resources ------------------------------------------------------------

lang::Ptr<Texture> GL_Context::createTexture(int width, int height, int mips, const SurfaceFormat& format, int usage)
{
	// The texture is made in the device-compatible format, and stats count only the top level's
	// bytes in that format; the file loader below adds the other levels.
	lang::Ptr<Texture> texture = new GL_Texture(this, width, height, mips, convertToCompatibleSurfaceFormat(format), usage);
	stats.textures += 1;
	stats.textureBytes += texture->format().getMemoryUsage(width, height);
	return texture;
}

lang::Ptr<Image> GL_Context::createImage(int width, int height, int mips, const SurfaceFormat& format, UsageFlags usage)
{
	lang::Ptr<Image> image = new GL_Image(this, width, height, mips, convertToCompatibleSurfaceFormat(format), usage);
	stats.images += 1;
	stats.imageBytes += image->format().getMemoryUsage(width, height);
	return image;
}

lang::Ptr<Texture> GL_Context::createCubeTexture(const std::string&)
{
	throw GraphicsException(lang::Format("Cube textures not supported"));
}

lang::Ptr<Texture> GL_Context::createTexture(const std::string& name)
{
	// The reader's first surface fixes the size and source format. A texture with levels - 1 extra
	// mips is made in the compatible format, and each level is then read in that format and
	// uploaded in turn.
	lang::Ptr<io::InputStream> in = new io::BundleInputStream(name);
	lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(name));
	const int w = reader->surfaceWidth();
	const int h = reader->surfaceHeight();
	const SurfaceFormat f = reader->format();
	// A file reporting zero mip levels is still read as one level.
	const int levels = std::max(reader->mipLevels(), 1);

	// A failed load releases the texture it made.
	lang::Ptr<Texture> texture = createTexture(w, h, levels - 1, f, USAGE_FROMSTREAM);
	texture->setName(name);
	const SurfaceFormat t = texture->format();
	lang::log::log("GL", __FILE__, "createTexture", __LINE__, lang::log::INFO, "Loading texture %s: %dx%d %s (as %s) mips: %d",
		name.c_str(), w, h, f.toString(), t.toString(), levels - 1);

	for (int i = 0; i < levels; ++i)
	{
		// Each level's size is asked of the reader inside the loop rather than derived from w and
		// h.
		const int lw = reader->surfaceWidth();
		const int lh = reader->surfaceHeight();
		// The buffer is sized by the 64-bit byte count. The pitch is the byte size of one row in
		// the target format.
		std::vector<uint8_t> buffer(size_t(t.getMemoryUsage64(lw, lh)), 0);
		const int pitch = t.getMemoryUsage(lw, 1);
		reader->readSurface(buffer.data(), pitch, lw, lh, t, nullptr, SurfaceFormat());
		texture->blt(0, 0, buffer.data(), pitch, i, lw, lh, t);
		// createTexture above already counted level 0, so only later levels are added here.
		if (i >= 1)
			stats.textureBytes += t.getMemoryUsage(lw, lh);
	}
	return texture;
}

lang::Ptr<Image> GL_Context::createImage(io::InputStream& stream, const std::string& name)
{
	// Uses the same level loop as the file loader, but reads from the caller's stream and fills an
	// image. The log line reports both the file's size and the backing texture's size.
	lang::Ptr<io::InputStream> in = new io::InputStream(stream);
	lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::guessFileFormat(name));
	const int w = reader->surfaceWidth();
	const int h = reader->surfaceHeight();
	const SurfaceFormat f = reader->format();
	const int levels = std::max(reader->mipLevels(), 1);

	// A failed load releases the image it made.
	lang::Ptr<Image> image = createImage(w, h, levels - 1, f, USAGE_FROMSTREAM);
	Texture* backing = image->getTexture();
	backing->setName(name);
	const SurfaceFormat t = image->format();
	lang::log::log("GL", __FILE__, "createImage", __LINE__, lang::log::INFO, "Loading image %s: %dx%d %s (as %dx%d %s) mips: %d",
		name.c_str(), w, h, f.toString(), backing->width(), backing->height(), t.toString(), levels - 1);

	for (int i = 0; i < levels; ++i)
	{
		const int lw = reader->surfaceWidth();
		const int lh = reader->surfaceHeight();
		std::vector<uint8_t> buffer(size_t(t.getMemoryUsage64(lw, lh)), 0);
		const int pitch = t.getMemoryUsage(lw, 1);
		reader->readSurface(buffer.data(), pitch, lw, lh, t, nullptr, SurfaceFormat());
		image->blt(0, 0, buffer.data(), pitch, i, lw, lh, t);
		if (i >= 1)
			stats.imageBytes += t.getMemoryUsage(lw, lh);
	}
	return image;
}

lang::Ptr<Primitive> GL_Context::createPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices, UsageFlags usage)
{
	// Each call makes a new primitive; nothing is pooled here.
	return new GL_Primitive(this, type, format, vertices, indices, usage);
}

lang::Ptr<Primitive> GL_Context::getDynamicPrimitive(Primitive::PrimType type, const VertexFormat& format, int vertices, int indices)
{
	// Returns the first pooled primitive with the same type and format and enough capacity, so a
	// caller may get a larger one, or one that other callers also use. On a miss the pool grows:
	// 100 vertices and 150 indices become 128 and 160.
	for (const lang::Ptr<GL_Primitive>& p : m_dynamicPrimitives)
	{
		if (p->vertexFormat() == format && p->type() == type && p->vertices() >= vertices && p->indices() >= indices)
			return p;
	}
	lang::Ptr<GL_Primitive> p = new GL_Primitive(this, type, format, roundUp32(vertices), roundUp32(indices), USAGE_DYNAMIC);
	m_dynamicPrimitives.push_back(p);
	return p;
}

lang::Ptr<Shader> GL_Context::createShader(const std::string& name, int flags)
{
	// Shaders are keyed by the base name of the path, so two paths with the same base name share
	// one table entry.
	const std::string key = io::PathName(name).basename();
	auto it = m_shaders.find(key);
#if GR_GL_ES == 1
	(void)flags;
	// The 1.1 build only clones templates added through addShaderTemplate. flags is ignored, and
	// an unknown name throws.
	if (it == m_shaders.end())
		throw GraphicsException(lang::Format("Shader template {0} not found", name));
	return it->second->clone();
#else
	// A table hit returns a clone. The first request instead returns the newly loaded shader
	// itself, which is also stored, so later callers get clones of it.
	if (it != m_shaders.end())
		return it->second->clone();
	// Joins the parent directory of name with the key plus ".fx".
	const std::string path = io::PathName(io::PathName(name).parent().fullPath(), key + ".fx").fullPath();
	lang::Ptr<Shader> shader = new GL_Shader(this, key, path, flags);
	m_shaders[key] = shader;
	return shader;
#endif
}

Shader* GL_Context::getShader(lang::Ptr<Shader>& slot, const char* name)
{
	// Fills the slot on the first call, looking the effect up under m_shaderPath. Later calls
	// return the cached pointer, which stays valid while the slot holds the shader.
	if (!slot)
		slot = createShader(io::PathName(m_shaderPath, name).fullPath(), 0);
	return slot.get();
}

Shader* GL_Context::get2DShader(lang::Ptr<Shader>& slot, lang::Ptr<Shader>& desaturateSlot, const char* name)
{
#if GR_GL_ES == 2
	// Any saturation other than exactly 1 selects the desaturate variant, made once in its own
	// slot; the plain slot is not touched on this path.
	if (m_renderState2D.colorSaturation != 1.0f)
	{
		if (!desaturateSlot)
			desaturateSlot = createShader(io::PathName(m_shaderPath, std::string(name) + "-desaturate").fullPath(), 0);
		return desaturateSlot.get();
	}
#else
	// The fixed-function shaders have no colour saturation.
	(void)desaturateSlot;
#endif
	return getShader(slot, name);
}

Shader* GL_Context::getPlainShader()
{
	return get2DShader(m_plainShader, m_plainDesaturateShader, "2d-vertexcolor");
}

Shader* GL_Context::getPlainAlphaShader()
{
	return get2DShader(m_plainAlphaShader, m_plainAlphaDesaturateShader, "2d-vertexcolor-alpha");
}

Shader* GL_Context::getSpriteShader()
{
#if GR_GL_ES == 1
	// The 1.1 templates are named without the "2d-" prefix.
	return get2DShader(m_spriteShader, m_spriteDesaturateShader, "sprite");
#else
	return get2DShader(m_spriteShader, m_spriteDesaturateShader, "2d-sprite");
#endif
}

Shader* GL_Context::getSpriteAlphaShader()
{
#if GR_GL_ES == 1
	return get2DShader(m_spriteAlphaShader, m_spriteAlphaDesaturateShader, "sprite-alpha");
#else
	return get2DShader(m_spriteAlphaShader, m_spriteAlphaDesaturateShader, "2d-sprite-alpha");
#endif
}

// --- capture, hibernation, cached states ----------------------------------

void GL_Context::capture(const std::string& fileName)
{
	lang::Ptr<io::FileOutputStream> out = new io::FileOutputStream(fileName);
	// The output format is guessed from the file name.
	capture(*out, io::guessFileFormat(fileName));
}

void GL_Context::capture(io::OutputStream& out, io::FileFormat format)
{
	flush();
	int w, h;
	renderTargetSize(&w, &h);
	const size_t bytes = size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4;
	std::vector<uint8_t> frame(bytes, 0);
	std::vector<uint8_t> flipped(bytes, 0);
	if (bytes)
	{
		// A pack alignment of 1 makes GL write rows tightly, matching the w * 4 stride used below.
		gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
		int sx, sy, sw, sh;
		toTargetRect(Rect(0, 0, w, h), &sx, &sy, &sw, &sh);
		// A direct read is used for a render target, before any placement, or for an unscaled
		// placement. Only a scaled placement needs resampling.
		if (m_renderTarget || !m_placed || (sw == w && sh == h))
		{
			if (m_renderTarget || !m_placed)
			{
				// Reads from the viewport's corner in GL coordinates; a viewport with bottom 480
				// on a 480-high target reads from y 0.
				sx = m_viewport.left;
				sy = h - m_viewport.bottom;
			}
			gl.ReadPixels(sx, sy, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
		}
		else if (sw > 0 && sh > 0)
		{
			// The picture as shown, scaled on the back buffer: each of its pixels from the nearest one shown.
			std::vector<uint8_t> shown(size_t(sw) * size_t(sh) * 4, 0);
			gl.ReadPixels(sx, sy, sw, sh, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
			for (int j = 0; j < h; ++j)
			{
				// Nearest-neighbour sampling from pixel centres. With h 240 shown at sh 480, row j
				// maps to int((j + 0.5) * 2) = 2j + 1, and the min keeps the index inside the
				// block read.
				const int sj = std::min(sh - 1, int((double(j) + 0.5) * sh / h));
				for (int i = 0; i < w; ++i)
				{
					const int si = std::min(sw - 1, int((double(i) + 0.5) * sw / w));
					std::memcpy(&frame[(size_t(j) * size_t(w) + size_t(i)) * 4], &shown[(size_t(sj) * size_t(sw) + size_t(si)) * 4], 4);
				}
			}
		}
		// GL rows run bottom-up, so copying row i to row h - 1 - i puts them top-down for the
		// writer.
		const size_t row = size_t(w) * 4;
		for (int i = 0; i < h; ++i)
			std::memcpy(&flipped[size_t(h - 1 - i) * row], &frame[size_t(i) * row], row);
	}
	img::ImageWriter::write(out, format, flipped.data(), w, h, SurfaceFormat::A8B8G8R8, SurfaceFormat::A8B8G8R8);
}

lang::Ptr<Image> GL_Context::capture(Image* target)
{
	// Captures the current target as raw bytes, then stores them in target, or in a new A8B8G8R8
	// image of the target's size when target is null.
	if (target)
		target->checkContext();
	int w, h;
	renderTargetSize(&w, &h);
	lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
	capture(*out, io::FILEFORMAT_RAW);
	lang::Ptr<Image> image = target ? lang::Ptr<Image>(target) : createImage(w, h, 0, SurfaceFormat::A8B8G8R8, USAGE_FROMSTREAM);
	const SurfaceFormat f = image->format();
	// A zero-sized target yields no bytes, and the image comes back unwritten.
	if (out->data().empty())
		return image;
	// Fast path: the image has the same byte layout and enough room, so the frame is copied in
	// with its own pitch of w * 4.
	if (f == SurfaceFormat::A8B8G8R8 && image->width() >= w && image->height() >= h)
	{
		image->blt(0, 0, out->data().data(), f.getMemoryUsage(w, 1), 0, w, h, f);
		return image;
	}
	// A caller's image of another format or a smaller size: the frame is
	// converted to its format and cut to its size (its top-left part).
	const int cw = std::min(w, image->width());
	const int ch = std::min(h, image->height());
	// Compressed formats are skipped, and the image is returned unwritten.
	if (cw <= 0 || ch <= 0 || f.compressed())
		return image;
	const int pitch = f.getMemoryUsage(cw, 1);
	std::vector<uint8_t> converted(size_t(f.getMemoryUsage(cw, ch)), 0);
	// Source rows keep the full frame's pitch of w * 4, so only the top-left cw x ch block is
	// converted.
	f.copyPixels(converted.data(), pitch, SurfaceFormat(), nullptr, SurfaceFormat(SurfaceFormat::A8B8G8R8), out->data().data(),
		w * 4, SurfaceFormat(), nullptr, cw, ch);
	image->blt(0, 0, converted.data(), pitch, 0, cw, ch, f);
	return image;
}

std::vector<GL_Texture*> GL_Context::shadowedTextures() const
{
	std::vector<GL_Texture*> out;
	for (ContextObject* obj : dependents())
	{
		// The class id is tested before the cast, so only objects tagged as textures are asked
		// whether they are shadowed.
		if (obj->classId() == ContextObject::CLASS_TEXTURE && static_cast<GL_Texture*>(obj)->shadowed())
			out.push_back(static_cast<GL_Texture*>(obj));
	}
	return out;
}

void GL_Context::hibernateContext()
{
	// Does nothing unless texture shadowing is enabled, since only shadowed textures are rebuilt
	// by resumeContext.
	if (!isTextureShadowingEnabled())
		return;
	GL_State::setActiveTexture(GL_TEXTURE0);
	// Unbinds the 2D texture of each unit, then steps to the next unit. The modulo wraps the last
	// step back to GL_TEXTURE0, so the loop ends with unit 0 active. The mirror is written
	// directly to match each raw GL call.
	for (int unit = 0; unit < GL_State::TEXTURE_UNITS; ++unit)
	{
		GL_State::sm_current.boundTexture[unit] = 0;
		gl.BindTexture(GL_TEXTURE_2D, 0);
		const uint32_t next = GL_TEXTURE0 + uint32_t((unit + 1) % GL_State::TEXTURE_UNITS);
		GL_State::sm_current.activeTexture = next;
		gl.ActiveTexture(next);
	}
	// Textures are freed only once no unit binds them; Finish then waits until GL has carried out
	// the work.
	for (GL_Texture* texture : shadowedTextures())
		texture->deallocate();
	gl.Finish();
}

void GL_Context::resumeContext()
{
	if (!isTextureShadowingEnabled())
		return;
	// Each shadowed texture gets its GL storage back first and then replays its recorded uploads.
	for (GL_Texture* texture : shadowedTextures())
	{
		texture->reallocate();
		texture->replayShadows();
	}
	gl.Finish();
}

void GL_Context::saveCachedState(const std::string& name)
{
	// Snapshots the whole mirror, overwriting any earlier snapshot of that name.
	m_cachedStates[name] = GL_State::sm_current;
}

void GL_Context::restoreCachedState(const std::string& name)
{
	auto it = m_cachedStates.find(name);
	// An unknown name is ignored. Only the mirror is replaced; no GL call is made here.
	if (it != m_cachedStates.end())
		GL_State::sm_current = it->second;
}

void GL_Context::resetCachedState()
{
	GL_State::reset();
}

// --- factory ----------------------------------------------------------------

lang::Ptr<Context> GL_createContext(int width, int height, Context::OrientationType orientation, Context::PresentCallback present,
	void* presentUser, GL_GetProcAddress getProcAddress)
{
	// The table is loaded before the constructor runs, because the constructor already calls GL
	// through it.
	gl.load(getProcAddress);
	// The swap happens here; the constructor takes its sizes as given, while reset swaps them
	// itself.
	if (orientation == Context::ORIENTATION_LANDSCAPE_LEFT || orientation == Context::ORIENTATION_LANDSCAPE_RIGHT)
		std::swap(width, height);
	lang::Ptr<GL_Context> context = new GL_Context(width, height, orientation, present, presentUser);
#if GR_GL_ES == 1
	// Registers the 1.1 fixed-function templates after construction; before this, createShader
	// throws for every name.
	createShadersTemplates(context.get());
#endif
	return context;
}

} // GR_GL_NS
} // gr
