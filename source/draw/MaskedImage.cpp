/*
 * Collects masked quads into three parallel vertex arrays and draws them with one shader. add
 * turns a sprite's rectangle into clip-space corners through the context's render state, culls it
 * and appends six vertices with material and mask coordinates; a change of material or mask sheet
 * first sends the pending batch through render. render uploads the arrays into a dynamic
 * primitive, binds both textures and the alpha factor, then clears the batch and its image
 * references.
 */
#include "draw/MaskedImage.h"

#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/ContextObject.h>
#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/VertexFormat.h>
#include <io/PathName.h>

namespace draw
{

namespace
{

/** The shader of a platform: ES 1.1 combines two texture units, ES 2.0 runs the masked effect. */
const char* shaderName(int platform)
{
	switch (platform)
	{
	case 0:
	case 2:
		return "sprite-straightalpha";
	case 1:
	case 3:
	case 4:
		return "2d-sprite-alpha-masked";
	default:
		return nullptr;
	}
}

/** Corner order of the two triangles of a quad (A, B, C, C, B, D). */
const int QUAD_ORDER[6] = {0, 1, 2, 2, 1, 3};

} // namespace

MaskedImage::MaskedImage(gr::Context* context) :
	m_context(context)
{
	// A platform with no shader leaves m_shader null; render then discards batches instead of
	// drawing them.
	if (const char* name = shaderName(int(context->platform())))
		m_shader = context->createShader(io::PathName(context->shaderPath(), name).fullPath(), 0);
}

MaskedImage::~MaskedImage()
{
}

void MaskedImage::add(float x, float y, gr::Image* image, const game::Sprite* mask)
{
	if (!image || !mask || !mask->getSheet())
		return;
	gr::Image* sheetImage = mask->getSheet()->getImage();
	if (!sheetImage || !image->getTexture() || !sheetImage->getTexture())
		return;

	const gr::RenderState2D& s = m_context->getRenderState2D();
	const float w = float(mask->getWidth());
	const float h = float(mask->getHeight());
	const float qx = float(mask->getPivotX());
	const float qy = float(mask->getPivotY());
	const float wc = float(m_context->width());
	const float hc = float(m_context->height());
	const float cornerX[4] = {0.0f, w, 0.0f, w};
	const float cornerY[4] = {0.0f, 0.0f, h, h};

	math::float4 position[4];
	float rx[4];
	float ry[4];
	bool allLeft = true, allAbove = true, allRight = true, allBelow = true;
	for (int i = 0; i < 4; ++i)
	{
		// Each corner is turned about the render state's pivot by its 2x2 matrix, giving its
		// offset rx, ry from the pivot.
		const float dx = cornerX[i] - s.pivotX;
		const float dy = cornerY[i] - s.pivotY;
		rx[i] = s.m00 * dx + s.m10 * dy;
		ry[i] = s.m01 * dx + s.m11 * dy;
		// The pixel position is mapped to the -1..1 range: on an 800-pixel-wide context at scale
		// 1, pixel 400 gives 2 * 400 / 800 - 1 = 0, the centre; Y is negated so the top edge is
		// +1.
		const float X = (2.0f * s.scaleX / wc) * ((x - qx) + s.pivotX + s.x + rx[i]) - 1.0f;
		const float Y = (-2.0f * s.scaleY / hc) * ((y - qy) + s.pivotY + s.y + ry[i]) + 1.0f;
		position[i] = math::float4(X, Y, 0.001f, 1.0f);
		allLeft = allLeft && X < -1.0f;
		allBelow = allBelow && Y < -1.0f;
		allRight = allRight && X >= 1.0f;
		allAbove = allAbove && Y >= 1.0f;
	}
	// A quad is skipped only when all four corners lie beyond the same edge; one that straddles
	// the screen is kept.
	if (allLeft || allBelow || allRight || allAbove)
		return;

	// One material and one mask sheet per batch: another pair draws what is pending first.
	if (!m_positions.empty() && (m_image.get() != image || m_mask.get() != sheetImage))
		render();
	m_image = image;
	m_mask = sheetImage;

	const float iw = float(image->width());
	const float ih = float(image->height());
	const float tw = float(image->getTexture()->width());
	const float th = float(image->getTexture()->height());
	const float Tw = float(sheetImage->getTexture()->width());
	const float Th = float(sheetImage->getTexture()->height());
	// Mask coordinates are the sprite's rectangle in its sheet: a 32-pixel-wide sprite at x 64 of
	// a 256-pixel sheet spans 0.25 to 0.375.
	const float left = float(mask->getPositionInSheetX()) / Tw;
	const float top = float(mask->getPositionInSheetY()) / Th;
	const float right = (float(mask->getPositionInSheetX()) + w) / Tw;
	const float bottom = (float(mask->getPositionInSheetY()) + h) / Th;
	const math::float4 maskUV[4] = {math::float4(left, top, 0, 0), math::float4(right, top, 0, 0), math::float4(left, bottom, 0, 0),
		math::float4(right, bottom, 0, 0)};

	for (int i : QUAD_ORDER)
	{
		m_positions.push_back(position[i]);
		// Material coordinates come from the world pixel position rather than the sprite, so the
		// picture stays fixed to the world: with a 256-pixel image filling its texture, x + rx =
		// 512 gives u = 2, one repeat every 256 pixels.
		m_materialCoordinates.push_back(math::float4((x + rx[i]) * tw / (iw * iw), (y + ry[i]) * th / (ih * ih), 0, 0));
		m_maskCoordinates.push_back(maskUV[i]);
	}
}

void MaskedImage::render()
{
	if (m_positions.empty())
		return;
	if (!m_shader)
	{
		clear();
		return;
	}

	// What the context's batcher holds was drawn before: it goes first.
	m_context->flush();
	const int passes = m_shader->begin();

	gr::VertexFormat format;
	format.addPosition(gr::VertexFormat::DF_F3);
	format.addTextureCoordinate(gr::VertexFormat::DF_F2);
	format.addTextureCoordinate(gr::VertexFormat::DF_F2);
	const int n = int(m_positions.size());
	lang::Ptr<gr::Primitive> primitive = m_context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, format, n, 0);
	{
		// The lock lives only in this block, so the primitive is unlocked before it is rendered.
		gr::ContextObject::Lock lock(primitive.get(), gr::ContextObject::LOCK_WRITE);
		primitive->setVertexPositions(0, m_positions.data(), n);
		primitive->setVertexTextureCoordinates(0, 0, m_materialCoordinates.data(), n);
		primitive->setVertexTextureCoordinates(0, 1, m_maskCoordinates.data(), n);
		primitive->setVertexRangeBegin(0);
		primitive->setVertexRangeEnd(n);
	}

	const gr::RenderState2D& state = m_context->getRenderState2D();
	m_context->setClipRect(state.clipRect);
	m_context->setOrthographicProjection();
	m_shader->setTexture("BASEMAP", m_image->getTexture());
	m_shader->setTexture("BASEMAP1", m_mask->getTexture());
	m_shader->setFloat("ALPHA_FACTOR", state.alphaFactor);
	m_shader->setMatrix(gr::Shader::PARAM_PROJTM, m_context->projectionTransform());
	primitive->setShader(m_shader.get());
	// Positions were already put in the -1..1 range by add, so the world and view matrices stay
	// identity.
	m_shader->setMatrix(gr::Shader::PARAM_WORLDTM, math::float4x4(1.0f));
	m_shader->setMatrix(gr::Shader::PARAM_VIEWTM, math::float4x4(1.0f));
	for (int pass = 0; pass < passes; ++pass)
	{
		m_shader->beginPass(pass);
		primitive->render();
		m_shader->endPass();
	}
	m_shader->end();
	// Emptying the arrays after drawing keeps the next batch from drawing these quads again.
	clear();
}

void MaskedImage::clear()
{
	m_positions.clear();
	m_materialCoordinates.clear();
	m_maskCoordinates.clear();
	m_image = nullptr;
	m_mask = nullptr;
}

} // draw
