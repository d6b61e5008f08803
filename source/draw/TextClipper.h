#ifndef DRAW_TEXTCLIPPER_H
#define DRAW_TEXTCLIPPER_H

#include <lua/LuaTable.h>

#include <functional>
#include <string>
#include <vector>

namespace game
{
class Resources;
}

namespace draw
{

/** One line of a wrapped text: count code points from first. */
struct ClippedLine
{
	int first;
	int count;

	bool operator==(const ClippedLine& o) const { return first == o.first && count == o.count; }
};

/**
 * Wraps a text into lines narrower than maxWidth. width(first, count) is
 * the width of count code points from first in the font that draws them;
 * a piece fits when its width is strictly less than maxWidth.
 *
 * Lines break after the last break character that still fits: line feed
 * (always ends the line), space, hyphen (kept on its line) and zero-width
 * space; spaces and zero-width spaces after a break start no line. A word
 * wider than maxWidth is cut inside the word, and every line takes at least
 * one code point, so wrapping ends whatever the width. A line feed where a
 * line would start is skipped.
 */
std::vector<ClippedLine> clipLines(const std::u32string& text, float maxWidth, const std::function<int(int first, int count)>& width);

/**
 * The script method clipText(set, key, width): the localized text of the
 * set's key (the key itself when the set is not loaded) wrapped in the
 * current font; the clippedText table gets "lines" (a new sequence of the
 * lines) and "widestLine" (the widest line's width).
 */
class TextClipper
{
public:
	/** Results go into clippedText (the game's "clippedText" table). */
	TextClipper(game::Resources* resources, const lua::LuaTable& clippedText);

	/**
	 * @exception lang::Exception "No font is set while trying to get string
	 * width" without a current font (text that is empty measures nothing).
	 */
	void clipText(const std::string& set, const std::string& key, float maxWidth);

private:
	game::Resources* m_resources;
	lua::LuaTable m_clippedText;
};

} // draw

#endif // DRAW_TEXTCLIPPER_H
