#ifndef GAME_SPRITE_H
#define GAME_SPRITE_H

#include <game/Anchor.h>
#include <lang/Object.h>
#include <math/float2.h>
#include <cstdint>
#include <string>

namespace gr
{
class Context;
}

namespace game
{

class SpriteSheet;

/**
 * A named rectangle of a sprite sheet's image with a pivot point relative
 * to its top-left corner. Made and owned by its sheet; the sheet pointer is
 * not a counted reference: a sheet that goes while others still hold one of
 * its sprites clears it, and the sprite then draws nothing.
 */
class Sprite : public lang::Object
{
public:
	/**
	 * Computes the texture coordinates from the size of the sheet image's
	 * texture (which may exceed the image: power-of-two padding); zero when
	 * the image has no texture.
	 */
	Sprite(SpriteSheet* sheet, const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY);
	~Sprite() override;

	SpriteSheet* getSheet() const { return m_sheet; }
	const std::string& getName() const { return m_name; }
	int getWidth() const { return m_width; }
	int getHeight() const { return m_height; }
	int getPivotX() const { return m_pivotX; }
	int getPivotY() const { return m_pivotY; }
	int getPositionInSheetX() const { return m_x; }
	int getPositionInSheetY() const { return m_y; }

	/** Top-left, top-right, bottom-left, bottom-right. */
	const math::float2* getTextureCoordinates() const { return m_uv; }

	/** Draws the rectangle at its own size with its top-left corner moved by the anchor. */
	void draw(gr::Context* context, float x, float y, Anchor anchor) const;

	/** Draws stretched to w x h; the anchor's shift still comes from the sprite's own size and pivot. */
	void draw(gr::Context* context, float x, float y, float w, float h, Anchor anchor) const;

private:
	friend class SpriteSheet;

	SpriteSheet* m_sheet;
	std::string m_name;
	int16_t m_x;
	int16_t m_y;
	int16_t m_width;
	int16_t m_height;
	int16_t m_pivotX;
	int16_t m_pivotY;
	math::float2 m_uv[4];

	Sprite(const Sprite&) = delete;
	Sprite& operator=(const Sprite&) = delete;
};

} // game

#endif // GAME_SPRITE_H
