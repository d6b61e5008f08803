#ifndef GAME_COMPOSPRITE_H
#define GAME_COMPOSPRITE_H

#include <game/Anchor.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace gr
{
class Context;
}

namespace game
{

/**
 * A picture made of sprites of loaded sprite sheets, each placed with its
 * pivot at an offset from the composite's origin; drawn, measured and
 * anchored like one sprite. A composite keeps the sheets of its sprites
 * alive, so releasing a sheet cannot leave it pointing into freed sprites.
 */
class CompoSprite : public lang::Object
{
public:
	class Entry
	{
	public:
		/** The sprite's name. */
		std::string name;
		/** The sprite (owned by its sheet, which the composite keeps). */
		Sprite* sprite;
		/** Where the sprite's pivot lies relative to the composite's origin. */
		float x;
		float y;
	};

	/** No entries; bounds 0. */
	CompoSprite();
	~CompoSprite() override;

	/** Appends an entry (sprite must not be null) and recomputes the bounds. */
	void addSprite(const std::string& name, float x, float y, Sprite* sprite);

	/** The index-th entry (0 <= index < getSpriteCount()). */
	const Entry& getSpriteEntry(int index) const;
	int getSpriteCount() const { return int(m_entries.size()); }

	int getWidth() const { return m_width; }
	int getHeight() const { return m_height; }
	/** The origin measured from the top-left corner of the bounding box. */
	int getPivotX() const { return m_pivotX; }
	int getPivotY() const { return m_pivotY; }

	/**
	 * Draws the entries in order. With a rotated render state the offsets
	 * turn about the composite's origin and each sprite about its own pivot;
	 * the state's pivot is restored afterwards, also when a draw throws.
	 */
	void draw(gr::Context* context, float x, float y, Anchor anchor) const;

private:
	std::vector<Entry> m_entries;
	int m_width;
	int m_height;
	int m_pivotX;
	int m_pivotY;
	/** The sheets of the entries' sprites (each once). */
	std::vector<lang::Ptr<SpriteSheet>> m_sheets;
	/** The entries' sprites, kept in case their sheet replaces them. */
	std::vector<lang::Ptr<Sprite>> m_sprites;

	CompoSprite(const CompoSprite&) = delete;
	CompoSprite& operator=(const CompoSprite&) = delete;
};

} // game

#endif // GAME_COMPOSPRITE_H
