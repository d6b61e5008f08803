// GL textures of one OpenGL ES build.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_Texture.h"

#include "GL_Api.h"
#include "GL_Context.h"
#include "GL_Functions.h"
#include "GL_State.h"

#include <gr/GraphicsException.h>
#include <gr/RenderBatcher.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <algorithm>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

// Zero and negatives fail. 64 & 63 is 0, so 64 passes; 96 & 95 is 64, so 96 fails.
bool isPowerOfTwo(int v)
{
	return v > 0 && (v & (v - 1)) == 0;
}

#if GR_GL_ES == 1
// Thin wrappers so that allocate and deallocate share one path over the ES 1.1 OES extension entry
// points and the ES 2.0 core ones.
void genFramebuffer(uint32_t* name)
{
	gl.GenFramebuffersOES(1, name);
}
void bindFramebufferName(uint32_t name)
{
	gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, name);
}
void deleteFramebuffer(uint32_t* name)
{
	gl.DeleteFramebuffersOES(1, name);
}
void genRenderbuffer(uint32_t* name)
{
	gl.GenRenderbuffersOES(1, name);
}
void bindRenderbufferName(uint32_t name)
{
	gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, name);
}
void deleteRenderbuffer(uint32_t* name)
{
	gl.DeleteRenderbuffersOES(1, name);
}
// Per-build queries, used to save bindings before a render target is set up and to count units in
// deallocate.
const uint32_t FRAMEBUFFER_BINDING = GL_FRAMEBUFFER_BINDING_OES;
const uint32_t RENDERBUFFER_BINDING = GL_RENDERBUFFER_BINDING_OES;
const uint32_t MAX_TEXTURE_UNITS_QUERY = GL_MAX_TEXTURE_UNITS;
#else
void genFramebuffer(uint32_t* name)
{
	gl.GenFramebuffers(1, name);
}
void bindFramebufferName(uint32_t name)
{
	gl.BindFramebuffer(GL_FRAMEBUFFER, name);
}
void deleteFramebuffer(uint32_t* name)
{
	gl.DeleteFramebuffers(1, name);
}
void genRenderbuffer(uint32_t* name)
{
	gl.GenRenderbuffers(1, name);
}
void bindRenderbufferName(uint32_t name)
{
	gl.BindRenderbuffer(GL_RENDERBUFFER, name);
}
void deleteRenderbuffer(uint32_t* name)
{
	gl.DeleteRenderbuffers(1, name);
}
const uint32_t FRAMEBUFFER_BINDING = GL_FRAMEBUFFER_BINDING;
const uint32_t RENDERBUFFER_BINDING = GL_RENDERBUFFER_BINDING;
const uint32_t MAX_TEXTURE_UNITS_QUERY = GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS;
#endif

// In ES 1.1 the frame buffer functions are extension entry points, so every one used by allocate
// must be loaded. ES 2.0 has them in core.
bool hasFramebufferObjects()
{
#if GR_GL_ES == 1
	return gl.GenFramebuffersOES && gl.BindFramebufferOES && gl.FramebufferTexture2DOES && gl.GenRenderbuffersOES &&
		gl.BindRenderbufferOES && gl.RenderbufferStorageOES && gl.FramebufferRenderbufferOES &&
		gl.DeleteFramebuffersOES && gl.DeleteRenderbuffersOES;
#else
	return true;
#endif
}

} // namespace

// The byte count comes from the format for the full width by height, not from pitch. A null pixels
// pointer or a non-positive size leaves data empty, and replayShadows then passes null.
ShadowingSurfaceData::ShadowingSurfaceData(int x0, int y0, const void* pixels, int pitch0, int level0, int width0, int height0,
	const SurfaceFormat& format0) :
	x(x0),
	y(y0),
	pitch(pitch0),
	level(level0),
	width(width0),
	height(height0),
	format(format0.type())
{
	const int bytes = format0.getMemoryUsage(width0, height0);
	if (pixels && bytes > 0)
		data.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + bytes);
}

// Channel-order pairs such as R8G8B8 and B8G8R8 map to the same GL format, so bytes reach GL in
// the order given. Compressed formats report type 0, which blt does not use for them.
void GL_Texture::getGLFormat(const SurfaceFormat& format, uint32_t* glFormat, uint32_t* glType)
{
	switch (format.type())
	{
	case SurfaceFormat::SURFACE_R8G8B8:
	case SurfaceFormat::SURFACE_B8G8R8:
		*glFormat = GL_RGB;
		*glType = GL_UNSIGNED_BYTE;
		return;
	case SurfaceFormat::SURFACE_A8R8G8B8:
	case SurfaceFormat::SURFACE_A8B8G8R8:
		*glFormat = GL_RGBA;
		*glType = GL_UNSIGNED_BYTE;
		return;
	case SurfaceFormat::SURFACE_R5G6B5:
		*glFormat = GL_RGB;
		*glType = GL_UNSIGNED_SHORT_5_6_5;
		return;
	case SurfaceFormat::SURFACE_R4G4B4A4:
		*glFormat = GL_RGBA;
		*glType = GL_UNSIGNED_SHORT_4_4_4_4;
		return;
	case SurfaceFormat::SURFACE_R5G5B5A1:
		*glFormat = GL_RGBA;
		*glType = GL_UNSIGNED_SHORT_5_5_5_1;
		return;
	case SurfaceFormat::SURFACE_L8:
		*glFormat = GL_LUMINANCE;
		*glType = GL_UNSIGNED_BYTE;
		return;
	case SurfaceFormat::SURFACE_A8L8:
		*glFormat = GL_LUMINANCE_ALPHA;
		*glType = GL_UNSIGNED_BYTE;
		return;
	case SurfaceFormat::SURFACE_A8:
		*glFormat = GL_ALPHA;
		*glType = GL_UNSIGNED_BYTE;
		return;
	case SurfaceFormat::SURFACE_RGB_PVRTC_GL_4BPP:
		*glFormat = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
		*glType = 0;
		return;
	case SurfaceFormat::SURFACE_RGB_PVRTC_GL_2BPP:
		*glFormat = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
		*glType = 0;
		return;
	case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_4BPP:
		*glFormat = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
		*glType = 0;
		return;
	case SurfaceFormat::SURFACE_RGBA_PVRTC_GL_2BPP:
		*glFormat = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
		*glType = 0;
		return;
	case SurfaceFormat::SURFACE_ETC1_RGB_4BPP:
		*glFormat = GL_ETC1_RGB8_OES;
		*glType = 0;
		return;
	default:
		throw GraphicsException(lang::Format("Unsupported texture format: {0}", format.toString()));
	}
}

// The create fields keep the original parameters for reallocate, because allocate overwrites
// m_width, m_height and m_format. If allocate throws, deallocate deletes whatever GL objects were
// already made before the exception is rethrown.
GL_Texture::GL_Texture(GL_Context* context, int width, int height, int mips, const SurfaceFormat& format, int usage) :
	Texture(context),
	m_textureName(0),
	m_frameBuffer(0),
	m_depthBuffer(0),
	m_width(width),
	m_height(height),
	m_format(format),
	m_renderTarget(false),
	m_locked(false),
	m_lockBuffer(nullptr),
	m_lockPitch(0),
	m_lockLevel(0),
	m_shadowed(context->isTextureShadowingEnabled()),
	m_createWidth(width),
	m_createHeight(height),
	m_createMips(mips),
	m_createFormat(format),
	m_createUsage(usage),
	m_replaying(false)
{
	try
	{
		allocate(width, height, mips, format, usage);
	}
	catch (...)
	{
		deallocate();
		throw;
	}
}

// deallocate makes no GL call when the context is gone; the lock buffer is freed in either case.
GL_Texture::~GL_Texture()
{
	deallocate();
	delete[] m_lockBuffer;
}

GL_Context* GL_Texture::context() const
{
	return static_cast<GL_Context*>(liveContext());
}

// Also drops the upload copies, so a later replayShadows has nothing to replay.
void GL_Texture::contextDestroyed() noexcept
{
	deallocate();
	m_shadows.clear();
}

// Calls deallocate first, so calling allocate again replaces the GL objects. chain counts halvings
// of the longer side: 256x64 gives 8, so mips from 0 to 8 are valid.
void GL_Texture::allocate(int width, int height, int mips, const SurfaceFormat& format, int usage)
{
	GL_Context* context = this->context();
	deallocate();
	m_width = width;
	m_height = height;
	m_format = format;

	// Length of the full mip chain.
	int chain = 0;
	for (int s = std::max(m_width, m_height); s >= 2; s /= 2)
		++chain;

	// One limit applies to both axes. It is checked before the negative-size and mip-count check.
	int maxSize = 0;
	gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
	if (width > maxSize || height > maxSize)
	{
		throw GraphicsException(lang::Format("Texture is too large: {0}x{1}, maximum supported size: {2}x{3}",
			width, height, maxSize, maxSize));
	}
	if (width < 0 || height < 0 || mips < 0 || mips > chain)
		throw GraphicsException(lang::Format("Invalid texture size: {0}x{1} with {2} mip levels", width, height, mips));

	// Changes only when a target flag is present. Depth-target usage gives false,
	// render-target-only usage gives true, and any other usage keeps the previous value.
	if (usage & (Context::USAGE_RENDERTARGET | Context::USAGE_DEPTHTARGET))
		m_renderTarget = (usage & Context::USAGE_DEPTHTARGET) == 0;

	uint32_t glFormat = 0;
	uint32_t glType = 0;
	getGLFormat(format, &glFormat, &glType);

	// Binding through the mirror on unit 0 makes the TexParameteri and TexImage2D calls below
	// address this texture.
	gl.GenTextures(1, &m_textureName);
	GL_State::setActiveTexture(GL_TEXTURE0);
	GL_State::bindTexture(m_textureName);

	// The mipmapping filter is used only when the whole chain was requested. With 256x64 and mips
	// 8 it applies; with mips 3 the filter is GL_LINEAR.
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips == chain ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

	// Without the non-power-of-two extension such a texture may have only level 0 and is clamped
	// at the edges. A mips of 1 or more throws after the name was generated, and the constructor's
	// catch deletes it.
	if ((!isPowerOfTwo(width) || !isPowerOfTwo(height)) && !context->isExtensionSupported("GL_OES_texture_npot"))
	{
		if (mips >= 1)
			throw GraphicsException(lang::Format("Mipmapping is not supported with non power-of-two textures"));
		gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}

	// Compressed formats get no storage here; blt defines their levels with CompressedTexImage2D.
	// Uncompressed levels are created empty, with halved sizes clamped to 1, so level 7 of 256x64
	// is 2x1.
	if (!format.compressed())
	{
		for (int i = 0; i <= mips; ++i)
		{
			gl.TexImage2D(GL_TEXTURE_2D, i, int(glFormat), std::max(width >> i, 1), std::max(height >> i, 1), 0,
				glFormat, glType, nullptr);
		}
	}

	if (usage & (Context::USAGE_RENDERTARGET | Context::USAGE_DEPTHTARGET))
	{
		if (!hasFramebufferObjects())
			throw GraphicsException(lang::Format("Render targets are not supported by this OpenGL ES driver"));

		// The frame buffer that was bound is bound again afterwards.
		int previousFrameBuffer = 0;
		int previousRenderBuffer = 0;
		// GL returns the names as signed integers; they are cast back when the bindings are
		// restored below.
		gl.GetIntegerv(FRAMEBUFFER_BINDING, &previousFrameBuffer);
		gl.GetIntegerv(RENDERBUFFER_BINDING, &previousRenderBuffer);

		genFramebuffer(&m_frameBuffer);
		bindFramebufferName(m_frameBuffer);
#if GR_GL_ES == 1
		gl.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, m_textureName, 0);
#else
		gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textureName, 0);
#endif
		// A 16-bit depth buffer of the texture's size, attached so that depth testing works while
		// rendering into the texture.
		genRenderbuffer(&m_depthBuffer);
		bindRenderbufferName(m_depthBuffer);
#if GR_GL_ES == 1
		gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
		gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_depthBuffer);
#else
		gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
		gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
#endif
		gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

		// A new render target starts as opaque magenta.
		GL_State::setDepthMask(true);
		GL_State::setClearColor(1.0f, 0.0f, 1.0f, 1.0f);
		gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// The depth mask must be on for the clear to reach the depth buffer. Afterwards the mirror
		// holds depth writes off and a magenta clear colour.
		GL_State::setDepthMask(false);

		// Restores the render buffer first, then the frame buffer, undoing the bindings in reverse
		// order.
		bindRenderbufferName(uint32_t(previousRenderBuffer));
		bindFramebufferName(uint32_t(previousFrameBuffer));
	}

	// Leaves unit 0 unbound both in GL and in the mirror.
	GL_State::bindTexture(0);
}

void GL_Texture::deallocate()
{
	// The context deleted the GL objects when it was destroyed.
	if (orphaned())
		return;
	// Binds 0 on every unit, whatever each unit holds. The reported unit count is clamped to 1
	// through TEXTURE_UNITS (16 gives 8, 0 gives 1), and walking downward leaves GL_TEXTURE0
	// active at the end.
	if (m_textureName)
	{
		int units = 0;
		gl.GetIntegerv(MAX_TEXTURE_UNITS_QUERY, &units);
		units = std::min(std::max(units, 1), int(GL_State::TEXTURE_UNITS));
		for (int unit = units - 1; unit >= 0; --unit)
		{
			GL_State::setActiveTexture(GL_TEXTURE0 + unit);
			GL_State::bindTexture(0);
		}
		gl.DeleteTextures(1, &m_textureName);
		// Keeps the mirror from skipping a later bind if GL hands out this name again.
		GL_State::forgetTexture(m_textureName);
		m_textureName = 0;
	}
	if (m_depthBuffer)
	{
		deleteRenderbuffer(&m_depthBuffer);
		m_depthBuffer = 0;
	}
	if (m_frameBuffer)
	{
		deleteFramebuffer(&m_frameBuffer);
		m_frameBuffer = 0;
	}
	// Called only when the entry point is loaded, and it runs even if nothing was deleted.
	if (gl.Finish)
		gl.Finish();
}

// Uses the creation parameters, not the current fields, which a failed allocate may have changed.
void GL_Texture::reallocate()
{
	allocate(m_createWidth, m_createHeight, m_createMips, m_createFormat, m_createUsage);
}

// m_replaying keeps blt from saving the replayed upload a second time, which would grow the list
// on every replay. The flag is reset on both normal and exceptional exit.
void GL_Texture::replayShadows()
{
	for (const lang::Ptr<ShadowingSurfaceData>& s : m_shadows)
	{
		m_replaying = true;
		try
		{
			blt(s->x, s->y, s->data.empty() ? nullptr : s->data.data(), s->pitch, s->level, s->width, s->height, s->format);
		}
		catch (...)
		{
			m_replaying = false;
			throw;
		}
		m_replaying = false;
	}
}

// checkContext runs first, so a call after context loss throws before anything is saved. The copy
// is saved before the GL upload, so it stays in the list even if the upload fails.
void GL_Texture::blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format)
{
	checkContext();
	if (m_shadowed && !m_replaying)
		m_shadows.push_back(new ShadowingSurfaceData(x, y, pixels, pitch, level, width, height, format));

	GL_State::setActiveTexture(GL_TEXTURE0);
	GL_State::bindTexture(m_textureName);

	uint32_t glFormat = 0;
	uint32_t glType = 0;
	getGLFormat(format, &glFormat, &glType);

	// Compressed data defines a whole level: x, y and pitch are not used, and the size comes from
	// the format. Uncompressed data goes in as a sub-image at (x, y) with 1-byte row alignment;
	// pitch is not passed to GL, so rows are read as tightly packed.
	if (format.compressed())
	{
		gl.CompressedTexImage2D(GL_TEXTURE_2D, level, glFormat, width, height, 0, format.getMemoryUsage(width, height), pixels);
	}
	else
	{
		gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
		gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, glFormat, glType, pixels);
	}

	// After the flush, unit 0 is unbound again, as at the end of allocate.
	gl.Flush();
	GL_State::bindTexture(0);
}

void GL_Texture::clear()
{
}

Rect GL_Texture::rect() const
{
	return Rect(m_width, m_height);
}

// Only records the lock; no pixels are read, and getData always throws.
void GL_Texture::lock(LockType type)
{
	checkContext();
	if (type != LOCK_READ)
		throw lang::Exception(lang::Format("Only LOCK_READ is supported when locking texture"));
	m_locked = true;
}

// Also callable without a lock, since deleting a null buffer does nothing.
void GL_Texture::unlock()
{
	delete[] m_lockBuffer;
	m_lockBuffer = nullptr;
	m_lockPitch = 0;
	m_lockLevel = 0;
	m_locked = false;
}

void GL_Texture::getData(void**, int*) const
{
	throw lang::Exception(lang::Format("Texture readback is not supported by OpenGL ES"));
}

} // GR_GL_NS
} // gr
