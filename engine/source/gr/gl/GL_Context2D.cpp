// The 2-D drawing of the GL context of one OpenGL ES build.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_Context.h"

#include "GL_Api.h"

#include <gr/RenderBatcher.h>
#include <gr/RenderState2D.h>
#include <lang/Math.h>
#include <algorithm>
#include <cmath>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

/** The 2-D transform: local offset (u, v) of a shape at (x, y) to normalised device coordinates. */
math::float3 transform2D(const RenderState2D& rs, float w, float h, float x, float y, float u, float v)
{
	// X and Y are the shape's position plus the render state's offset, with the local offset (u,
	// v) turned by the 2x2 matrix m about the pivot. Example: with m00 = m11 = 1, m01 = m10 = 0
	// and zero offsets, X = x + u.
	const float X = x + rs.x + rs.pivotX + rs.m00 * (u - rs.pivotX) + rs.m10 * (v - rs.pivotY);
	const float Y = y + rs.y + rs.pivotY + rs.m01 * (u - rs.pivotX) + rs.m11 * (v - rs.pivotY);
	// Maps pixels to the -1..1 range, with Y flipped so that pixel row 0 is the top. Example: w =
	// 800 and scaleX = 1 give X = 0 → -1 and X = 400 → 0. Depth is fixed at 0.001.
	return math::float3(X * 2.0f * rs.scaleX / w - 1.0f, 1.0f - Y * 2.0f * rs.scaleY / h, 0.001f);
}

// Tests the corners' bounding box against the device square; only shapes lying wholly outside are
// rejected. count must be at least 1 because corners[0] is read first.
bool visible2D(const math::float3* corners, int count)
{
	float xmin = corners[0].x, xmax = corners[0].x, ymin = corners[0].y, ymax = corners[0].y;
	for (int i = 1; i < count; ++i)
	{
		xmin = std::min(xmin, corners[i].x);
		xmax = std::max(xmax, corners[i].x);
		ymin = std::min(ymin, corners[i].y);
		ymax = std::max(ymax, corners[i].y);
	}
	return xmax >= -1.0f && ymax >= -1.0f && xmin < 1.0f && ymin < 1.0f;
}

// Each of the 16 circle slices spans one sixteenth of a full turn, 2π/16.
const float CIRCLE_STEP = lang::Math::PI * 0.0625f * 2.0f;

} // namespace

void GL_Context::quad(uint32_t colour, const math::float3* corners, int count)
{
	const math::float4 c = colourOf(colour);
	// The plain shader is used only for a fully opaque colour with alphaFactor 1; any transparency
	// takes the alpha shader.
	Shader* shader = (c.w == 1.0f && m_renderState2D.alphaFactor == 1.0f) ? getPlainShader() : getPlainAlphaShader();
	const math::float4 c255(c.x * 255.0f, c.y * 255.0f, c.z * 255.0f, c.w * 255.0f);
	const math::float4 colours[4] = {c255, c255, c255, c255};
	// Each group of four corners becomes one batched quad, so 64 corners give 16 quads; a trailing
	// remainder under four is not drawn.
	for (int i = 0; i + 4 <= count; i += 4)
		renderBatcher()->render(RenderBatcher::BATCH_QUADS, shader, corners + i, nullptr, colours, nullptr);
}

void GL_Context::fillRect2D(uint32_t colour, int x, int y, int w, int h)
{
	const RenderState2D& rs = m_renderState2D;
	const float W = float(m_width);
	const float H = float(m_height);
	// Corner order is local top-left, top-right, bottom-left, bottom-right; drawLine2D and
	// fillCircle2D build their corner groups in the same pattern.
	const math::float3 corners[4] = {
		transform2D(rs, W, H, float(x), float(y), 0.0f, 0.0f),
		transform2D(rs, W, H, float(x), float(y), float(w), 0.0f),
		transform2D(rs, W, H, float(x), float(y), 0.0f, float(h)),
		transform2D(rs, W, H, float(x), float(y), float(w), float(h))};
	if (!visible2D(corners, 4))
		return;
	quad(colour, corners, 4);
}

void GL_Context::drawLine2D(uint32_t colour, int x0, int y0, int x1, int y1, int width)
{
	// A zero-length line returns here, before len would be 0 in the divisions below.
	if (x1 == x0 && y1 == y0)
		return;
	const RenderState2D& rs = m_renderState2D;
	const float W = float(m_width);
	const float H = float(m_height);
	const float du = float(x1 - x0);
	const float dv = float(y1 - y0);
	const math::float3 a = transform2D(rs, W, H, float(x0), float(y0), 0.0f, 0.0f);
	const math::float3 b = transform2D(rs, W, H, float(x0), float(y0), du, dv);

	const float len = std::sqrt(du * du + dv * dv);
	const float nx = du / len;
	const float ny = dv / len;
	// Width is scaled along the line's direction: a horizontal line (nx = 1) uses scaleX, a
	// vertical one scaleY. Example: width 3 and scaleX 2 give 6 pixels; the result is clamped to
	// at least 1.
	const int pw = int(float(width) * (rs.scaleX * nx * nx + rs.scaleY * ny * ny));
	const float wp = float(pw > 1 ? pw : 1);

	const float ex0 = b.x - a.x;
	const float ey0 = b.y - a.y;
	const float elen = std::sqrt(ex0 * ex0 + ey0 * ey0);
	// elen can be 0 when the transform collapses the line; the offsets are then zero.
	const float ex = elen > 0.0f ? ex0 / elen : 0.0f;
	const float ey = elen > 0.0f ? ey0 / elen : 0.0f;
	int tw, th;
	renderTargetSize(&tw, &th);
	// The offset is perpendicular to the transformed line and measured in render-target pixels.
	// Example: for a horizontal line, ex = 1 and ey = 0, so oy = wp/th, and the corners span
	// 2·wp/th in device units, which is wp pixels.
	const float ox = ey * wp / float(tw);
	const float oy = ex * wp / float(th);

	const math::float3 corners[4] = {
		math::float3(a.x - ox, a.y + oy, 0.001f),
		math::float3(a.x + ox, a.y - oy, 0.001f),
		math::float3(b.x - ox, b.y + oy, 0.001f),
		math::float3(b.x + ox, b.y - oy, 0.001f)};
	if (!visible2D(corners, 4))
		return;
	quad(colour, corners, 4);
}

void GL_Context::fillCircle2D(uint32_t colour, int x, int y, int r)
{
	const RenderState2D& rs = m_renderState2D;
	const float W = float(m_width);
	const float H = float(m_height);
	const math::float3 c = transform2D(rs, W, H, float(x), float(y), 0.0f, 0.0f);
	// The radius uses only the render state's scale, not its matrix; ry is negative because device
	// Y points up.
	const float rx = float(r) * 2.0f * rs.scaleX / W;
	const float ry = -float(r) * 2.0f * rs.scaleY / H;

	math::float3 corners[64];
	float t0 = 0.0f;
	float tm = CIRCLE_STEP * 0.5f;
	float t1 = CIRCLE_STEP;
	// Each slice is built from four corners: the rim at t0, the centre, the rim midpoint and the
	// rim at t1. The outline therefore follows 32 rim points.
	for (int k = 0; k < 16; ++k)
	{
		corners[k * 4 + 0] = math::float3(c.x + std::cos(t0) * rx, c.y + std::sin(t0) * ry, 0.001f);
		corners[k * 4 + 1] = c;
		corners[k * 4 + 2] = math::float3(c.x + std::cos(tm) * rx, c.y + std::sin(tm) * ry, 0.001f);
		corners[k * 4 + 3] = math::float3(c.x + std::cos(t1) * rx, c.y + std::sin(t1) * ry, 0.001f);
		t0 += CIRCLE_STEP;
		tm += CIRCLE_STEP;
		t1 += CIRCLE_STEP;
	}
	if (!visible2D(corners, 64))
		return;
	quad(colour, corners, 64);
}

} // GR_GL_NS
} // gr
