#ifndef GAME_BITMAPFONT_H
#define GAME_BITMAPFONT_H

#include <game/IFont.h>
#include <game/SpriteSheet.h>
#include <lang/Ptr.h>
#include <map>
#include <string>

namespace io
{
class DataInputStream;
}

namespace game
{

/**
 * A font whose glyphs are sprites of one image: each 16-bit character code
 * maps to a rectangle and an ascent (its pivot), drawn along a baseline.
 * Read from a QX4F data file with a "FONT" chunk or the older layout.
 */
class BitmapFont : public IFont
{
public:
	/**
	 * Reads the bundle file fileName and its glyph image, which must lie
	 * inside folder as a sprite sheet's image does.
	 * @exception io::IOException as the sprite sheet reader.
	 */
	BitmapFont(gr::Context* context, const std::string& fileName, const std::string& folder = std::string());
	~BitmapFont() override;

	void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) override;
	void drawString(gr::Context* context, const std::string& text, int first, int count, float x, float y, Anchor anchor) override;
	std::string filter(const std::string& text) const override;
	bool isCharacterSupported(int code) const override;
	int getStringWidth(const std::string& text, int first, int count) const override;
	int getMaxAscending() const override { return m_maxAscending; }
	int getMaxDescending() const override { return m_maxDescending; }
	int getLeading() const override { return m_leading; }
	int getTracking() const override { return m_tracking; }

	/** The glyph sheet; null when the file held no glyphs chunk. */
	SpriteSheet* getSheet() const { return m_sheet.get(); }

	/** The glyph of a code, or null. */
	Sprite* getGlyph(int code) const;

private:
	lang::Ptr<SpriteSheet> m_sheet;
	std::map<int, Sprite*> m_glyphs;
	int m_tracking;
	int m_maxAscending;
	int m_maxDescending;
	int m_leading;

	void readFont(gr::Context* context, io::DataInputStream& in, const std::string& fileName, const std::string& folder);
	void clampRange(int length, int& first, int& count) const;
	int rangeWidth(const std::u32string& text, int first, int count) const;

	BitmapFont(const BitmapFont&) = delete;
	BitmapFont& operator=(const BitmapFont&) = delete;
};

} // game

#endif // GAME_BITMAPFONT_H
