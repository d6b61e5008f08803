/*
 * Carries out the scripts' immediate drawing calls on the graphics context: filled and textured
 * rectangles, lines and composite sprites, plus direct writes into the context's 2-D render state.
 * Script numbers pass through truncate() and channel() before they reach the context, so
 * coordinates become ints and colours pack into ARGB words. drawRect and drawTexturedRect may
 * reset the render state to the identity first, while drawLine2D and drawCompoSprite draw through
 * whatever state setRenderState or other callers left there.
 */
#include "draw/ScriptDrawing.h"

#include "draw/RenderStates.h"

#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <gr/Texture.h>
#include <lang/Exception.h>
#include <lua/LuaArguments.h>
#include <lua/ScriptError.h>

namespace draw
{

namespace
{

/** A channel given in 0..1. */
uint32_t unitChannel(float value)
{
	// The 0..1 value is scaled to 0..255 before clamping; e.g. 0.5 gives 127.5, truncated to 127,
	// and 1.2 clamps to 255.
	return channel(value * 255.0f);
}

} // namespace

ScriptDrawing::ScriptDrawing(gr::Context* context, game::Resources* resources) :
	m_context(context),
	m_resources(resources)
{
}

void ScriptDrawing::drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2, bool keepRenderState)
{
	if (!keepRenderState)
		setIdentity(m_context->getRenderState2D());
	// Packed as A, R, G, B from the high byte to the low one; the clamping keeps each value inside
	// its own byte.
	const uint32_t colour = unitChannel(a) << 24 | unitChannel(r) << 16 | unitChannel(g) << 8 | unitChannel(b);
	m_context->fillRect2D(colour, truncate(x1), truncate(y1), truncate(x2 - x1), truncate(y2 - y1));
}

void ScriptDrawing::drawTexturedRect(const std::string& sprite, float x1, float y1, float x2, float y2, bool)
{
	setIdentity(m_context->getRenderState2D());
	game::SpriteSheet* sheet = m_resources->findSpriteSheet(sprite);
	game::Sprite* found = sheet ? sheet->getSprite(sprite) : nullptr;
	// With no sheet, no sprite in it or no image, nothing is drawn, though the render state has
	// already been reset.
	if (!found || !sheet->getImage())
		return;
	gr::Image* image = sheet->getImage();
	const gr::Texture* texture = image->getTexture();
	// The texture's size is used when the image has a texture, otherwise the image's size; the
	// scale-bias pairs that size with the offset from the sprite's place in the sheet to the
	// rectangle's corner.
	const float tw = float(texture ? texture->width() : image->width());
	const float th = float(texture ? texture->height() : image->height());
	const math::float4 scaleBias(tw, th, x1 - float(found->getPositionInSheetX()), y1 - float(found->getPositionInSheetY()));
	m_context->texturizeRect2D(image, scaleBias, truncate(x1), truncate(y1), truncate(x2 - x1), truncate(y2 - y1));
}

void ScriptDrawing::drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g, float b, float a)
{
	// Unlike drawRect, the channels here are already in 0..255 and are not multiplied.
	const uint32_t colour = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
	m_context->drawLine2D(colour, truncate(x1), truncate(y1), truncate(x2), truncate(y2), truncate(width));
}

void ScriptDrawing::drawCompoSprite(const std::string& name, float x, float y)
{
	game::CompoSpriteSet* set = m_resources->findCompoSpriteSet(name);
	const game::CompoSprite* composite = set ? set->getCompoSprite(name) : nullptr;
	if (!composite)
		return;
	gr::RenderState2D& state = m_context->getRenderState2D();
	const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
	for (int i = 0; i < composite->getSpriteCount(); ++i)
	{
		const game::CompoSprite::Entry& entry = composite->getSpriteEntry(i);
		if (!entry.sprite)
			continue;
		// Subtracting the entry's offset from the sprite's own pivot puts every piece's pivot at
		// the composite's origin, so a rotation in the render state turns the composite as one.
		state.pivotX = float(entry.sprite->getPivotX()) - entry.x;
		state.pivotY = float(entry.sprite->getPivotY()) - entry.y;
		entry.sprite->draw(m_context, x + entry.x, y + entry.y, anchor);
	}
}

int ScriptDrawing::setRenderState(lua::LuaState* state)
{
	lua::LuaArguments args(state);
	const int count = args.count();
	// scriptError throws, so a wrong count leaves the render state untouched.
	if (count < 2 || count > 8)
		lua::scriptError(state, lang::Format("setRenderState takes 2 to 8 numbers (count >= 2 && count <= 8), not {0}", count));
	// Zero-filled, but only the slots the count covers are written to the state: with 3 numbers
	// only x and y are set, and with 6 the angle but no pivot.
	float values[8] = {};
	for (int i = 0; i < count; ++i)
		values[i] = args.number(i + 1);

	gr::RenderState2D& rs = m_context->getRenderState2D();
	rs.x = values[0];
	rs.y = values[1];
	if (count >= 4)
	{
		rs.scaleX = values[2];
		rs.scaleY = values[3];
	}
	if (count >= 5)
		setAngle(rs, values[4]);
	if (count >= 7)
	{
		rs.pivotX = values[5];
		rs.pivotY = values[6];
	}
	if (count == 8)
		rs.alphaFactor = values[7];
	return args.results();
}

void ScriptDrawing::throwException(const std::string&)
{
	throw lang::Exception(lang::Format(""));
}

} // draw
