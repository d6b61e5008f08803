// GL images of one OpenGL ES build.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_Image.h"

#include "GL_Api.h"
#include "GL_Context.h"
#include "GL_Texture.h"

#include <gr/RenderBatcher.h>
#include <gr/RenderState2D.h>
#include <algorithm>
#include <cmath>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

#if GR_GL_ES == 1
// Returns the smallest power of two not below v, for example 100 gives 128 and 128 stays 128; zero
// or negative input gives 1, and the loop stops at 1 << 30 so the shift never overflows an int.
int nextPowerOfTwo(int v)
{
	int p = 1;
	while (p < v && p < (1 << 30))
		p <<= 1;
	return p;
}
#endif

/** True when the four clip-space corners lie wholly outside the clip square (rotated rule). */
bool culledRotated(const math::float3* v)
{
	// Takes the axis-aligned bounds of the four corners, so the test is conservative: a rotated
	// quad whose box still touches the clip square is kept even when the quad itself misses it.
	float xmin = v[0].x, xmax = v[0].x, ymin = v[0].y, ymax = v[0].y;
	for (int i = 1; i < 4; ++i)
	{
		xmin = std::min(xmin, v[i].x);
		xmax = std::max(xmax, v[i].x);
		ymin = std::min(ymin, v[i].y);
		ymax = std::max(ymax, v[i].y);
	}
	// For example, corners with x between 1.2 and 1.5 give xmin >= 1, so the quad is dropped.
	return xmax < -1.0f || ymax < -1.0f || xmin >= 1.0f || ymin >= 1.0f;
}

} // namespace

GL_Image::GL_Image(GL_Context* context, int width, int height, int mips, const SurfaceFormat& format, int usage) :
	Image(context),
	m_width(width),
	m_height(height)
{
	// The image keeps the requested size in m_width and m_height, while the texture may be larger.
	int tw = width;
	int th = height;
#if GR_GL_ES == 1
	if (!context->isExtensionSupported("GL_APPLE_texture_2D_limited_npot") && !context->isExtensionSupported("GL_OES_texture_npot"))
	{
		// For example, a 100 x 60 image gets a 128 x 64 texture; draw divides source pixels by the
		// texture size, so UVs still cover only the image's part.
		tw = nextPowerOfTwo(width);
		th = nextPowerOfTwo(height);
	}
#endif
	m_texture = context->createTexture(tw, th, mips, format, usage);
}

GL_Image::~GL_Image()
{
	// An orphaned image has no live context, so there is no batcher whose pending batch could
	// refer to it.
	RenderBatcher* batcher = orphaned() ? nullptr : context()->renderBatcher();
	if (batcher && batcher->getImage() == this)
	{
		// The batch draws this image: draw it now. The reference taken here
		// keeps the batcher's release from destroying the image a second time.
		addReference();
		batcher->flush();
		// Reset runs only when the flush left this image in the batcher, so the batch never keeps
		// a pointer to an image being destroyed.
		if (batcher->getImage() == this)
			batcher->reset();
	}
	// Drops the texture reference here, before the Image base destructor runs.
	m_texture = nullptr;
}

GL_Context* GL_Image::context() const
{
	return static_cast<GL_Context*>(liveContext());
}

void GL_Image::draw(Context*, float x, float y, int srcX, int srcY, int srcW, int srcH, float w, float h)
{
	checkContext();
	const float tw = float(m_texture->width());
	const float th = float(m_texture->height());
	// UVs are source pixels over the texture size, not the image size: srcX 0 and srcW 100 on a
	// 128-wide texture give uL 0 and uR 0.78125.
	const float uL = float(srcX) / tw;
	const float vT = float(srcY) / th;
	const float uR = float(srcX + srcW) / tw;
	const float vB = float(srcY + srcH) / th;
	// Corner order is top-left, top-right, bottom-left, bottom-right, matching cx and cy in
	// drawRect.
	const math::float2 uv[4] = {math::float2(uL, vT), math::float2(uR, vT), math::float2(uL, vB), math::float2(uR, vB)};
	// passThrough false: this overload is always transformed by the 2-D render state, even when it
	// is marked pretransformed.
	drawRect(x, y, w, h, uv, false);
}

void GL_Image::draw(Context*, float x, float y, float w, float h, const math::float2* uv)
{
	drawRect(x, y, w, h, uv, true);
}

void GL_Image::drawRect(float x, float y, float w, float h, const math::float2* uv, bool passThrough)
{
	GL_Context* context = this->context();
	const RenderState2D& rs = context->getRenderState2D();
	math::float3 v[4];
	const float cx[4] = {0.0f, w, 0.0f, w};
	const float cy[4] = {0.0f, 0.0f, h, h};

	// A pretransformed state with caller UVs takes x, y, w and h as given, with z 0 and no
	// culling.
	if (passThrough && rs.pretransformed)
	{
		for (int i = 0; i < 4; ++i)
			v[i] = math::float3(x + cx[i], y + cy[i], 0.0f);
	}
	else
	{
		// Maps pixels to clip space with y flipped: for an 800-pixel width and scale 1, kx is
		// 0.0025, so X 0 becomes -1 and X 800 becomes 1; Y 0 becomes +1.
		const float kx = 2.0f * rs.scaleX / float(context->width());
		const float ky = -2.0f * rs.scaleY / float(context->height());
		const bool rotated = rs.angle != 0.0f;
		for (int i = 0; i < 4; ++i)
		{
			float X, Y;
			if (!rotated)
			{
				X = rs.x + x + cx[i];
				Y = rs.y + y + cy[i];
			}
			else
			{
				// Corners are rotated about the pivot, which is measured from the quad's own
				// origin, with the render state's 2 x 2 matrix.
				const float dx = cx[i] - rs.pivotX;
				const float dy = cy[i] - rs.pivotY;
				X = rs.x + x + rs.pivotX + rs.m00 * dx + rs.m10 * dy;
				Y = rs.y + y + rs.pivotY + rs.m01 * dx + rs.m11 * dy;
			}
			v[i] = math::float3(kx * X - 1.0f, ky * Y + 1.0f, 0.001f);
		}

		if (!rotated)
		{
			float xmin = v[0].x, xmax = v[0].x, ymin = v[0].y, ymax = v[0].y;
			for (int i = 1; i < 4; ++i)
			{
				xmin = std::min(xmin, v[i].x);
				xmax = std::max(xmax, v[i].x);
				ymin = std::min(ymin, v[i].y);
				ymax = std::max(ymax, v[i].y);
			}
			if (xmax < -1.0f || xmin >= 1.0f || ymin > 1.0f || ymax <= -1.0f)
				return;
		}
		else if (culledRotated(v))
		{
			return;
		}
	}

	// Uses the alpha-blending sprite shader when the texture has alpha or the alpha factor fades
	// the image.
	Shader* shader = (m_texture->format().hasAlpha() || rs.alphaFactor < 1.0f) ? context->getSpriteAlphaShader() : context->getSpriteShader();
	// No GL call here: the quad joins the batcher's image batch, which draws it together with
	// neighbouring quads of the same image and shader.
	context->renderBatcher()->render(RenderBatcher::BATCH_IMAGES, shader, v, uv, nullptr, this);
}

void GL_Image::draw(Context* context, const math::float3* corners, const math::float2* uv, Shader* shader)
{
	draw(context, corners, uv, nullptr, shader);
}

void GL_Image::draw(Context*, const math::float3* corners, const math::float2* uv, const math::float4* colours, Shader* shader)
{
	GL_Context* context = this->context();
	// Corners are pixel positions converted without the 2-D render state's offset, scale or
	// rotation; each corner keeps its own z.
	const float kx = 2.0f / float(context->width());
	const float ky = -2.0f / float(context->height());
	math::float3 v[4];
	for (int i = 0; i < 4; ++i)
		v[i] = math::float3(kx * corners[i].x - 1.0f, ky * corners[i].y + 1.0f, corners[i].z);
	if (culledRotated(v))
		return;

	// When no shader is given, only the texture's alpha decides the default shader; the render
	// state's alpha factor is not consulted here.
	if (!shader)
		shader = m_texture->format().hasAlpha() ? context->getSpriteAlphaShader() : context->getSpriteShader();
	context->renderBatcher()->render(RenderBatcher::BATCH_IMAGES, shader, v, uv, colours, this);
}

void GL_Image::blt(int x, int y, const void* pixels, int pitch, int level, int width, int height, const SurfaceFormat& format)
{
	checkContext();
	m_texture->blt(x, y, pixels, pitch, level, width, height, format);
}

void GL_Image::clear()
{
}

SurfaceFormat GL_Image::format() const
{
	return m_texture->format();
}

void GL_Image::getData(void** data, int* pitch) const
{
	m_texture->getData(data, pitch);
}

void GL_Image::lock(LockType type)
{
	checkContext();
	m_texture->lock(type);
}

void GL_Image::unlock()
{
	m_texture->unlock();
}

} // GR_GL_NS
} // gr
