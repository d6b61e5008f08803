#ifndef DRAW_SCRIPTDRAWING_H
#define DRAW_SCRIPTDRAWING_H

#include <string>

namespace game
{
class Resources;
}

namespace gr
{
class Context;
}

namespace lua
{
class LuaState;
}

namespace draw
{

/**
 * The scripts' direct drawing: rectangles, lines, textured rectangles,
 * composite sprites, and writes into the context's 2-D render state. Every
 * operation draws through the context's live render state and leaves it as
 * it set it.
 *
 * Coordinates from scripts are truncated toward zero and saturated at the
 * int limits; colour channels are clamped to 0..255, so a value out of
 * range never spills into another channel.
 */
class ScriptDrawing
{
public:
	ScriptDrawing(gr::Context* context, game::Resources* resources);

	/**
	 * Unless keepRenderState, the render state becomes the identity first;
	 * then a rectangle of colour (r, g, b, a in 0..1, each times 255) from
	 * (x1, y1) of size (x2 - x1, y2 - y1).
	 */
	void drawRect(float r, float g, float b, float a, float x1, float y1, float x2, float y2, bool keepRenderState);

	/**
	 * The identity render state, then the context's texturizeRect2D with the
	 * image of the sheet holding the sprite; a sprite no loaded sheet holds
	 * draws nothing. The flag is not used.
	 */
	void drawTexturedRect(const std::string& sprite, float x1, float y1, float x2, float y2, bool flag);

	/** A line of colour (a << 24 | r << 16 | g << 8 | b), channels 0..255, through the current render state. */
	void drawLine2D(float x1, float y1, float x2, float y2, float width, float r, float g, float b, float a);

	/**
	 * Each sprite of the named composite at (x, y) plus its offset, rotating
	 * with the render state about the composite's origin (the pivot of each
	 * draw is the origin). An unknown name draws nothing.
	 */
	void drawCompoSprite(const std::string& name, float x, float y);

	/**
	 * Raw method setRenderState(x, y [, scaleX, scaleY [, angle [, pivotX,
	 * pivotY [, alpha]]]]): 2 to 8 numbers written into the render state
	 * (an odd third or sixth is ignored). Another count, or an argument that
	 * is no number, is a script error.
	 */
	int setRenderState(lua::LuaState* state);

	/** Raises lang::Exception with an empty message; the text is not used. */
	[[noreturn]] void throwException(const std::string& text);

private:
	gr::Context* m_context;
	game::Resources* m_resources;
};

} // draw

#endif // DRAW_SCRIPTDRAWING_H
