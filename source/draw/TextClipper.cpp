/*
 * Word-wraps localized text into lines that fit a width. clipLines is the pure wrapping step: it
 * works on UTF-32 code points and asks a width callback about candidate pieces.
 * TextClipper::clipText fetches the string from Resources, measures it with the current font and
 * writes the lines and the widest width into its Lua table.
 */
#include "draw/TextClipper.h"

#include <game/Resources.h>
#include <lang/String.h>

namespace draw
{

namespace
{

const char32_t LINE_FEED = 10;
const char32_t SPACE = 32;
const char32_t HYPHEN = 45;
const char32_t ZERO_WIDTH_SPACE = 0x200B;

bool isBreak(char32_t c)
{
	return c == LINE_FEED || c == SPACE || c == HYPHEN || c == ZERO_WIDTH_SPACE;
}

} // namespace

std::vector<ClippedLine> clipLines(const std::u32string& text, float maxWidth, const std::function<int(int first, int count)>& width)
{
	const int n = int(text.size());
	// Strictly less than: a maxWidth of zero or NaN fits nothing, so every line gets one code
	// point.
	const auto fits = [&](int first, int end) { return float(width(first, end - first)) < maxWidth; };

	std::vector<ClippedLine> lines;
	int start = 0;
	// Example with each code point 10 wide and maxWidth 35: in "ab cd", "ab" (20) fits at the
	// space and is remembered, "ab cd" (50) does not fit, so the line is {0, 2}; the next starts
	// at 3 and "cd" ends the text as {3, 2}.
	while (start < n)
	{
		int end = -1;
		int next = -1;
		int goodEnd = -1;
		int afterGood = -1;
		int scan = start;
		while (end < 0)
		{
			int i = scan;
			while (i < n && !isBreak(text[size_t(i)]))
				++i;
			const bool atEnd = i >= n;
			// A hyphen stays on the line it ends, while a space, line feed or zero-width space is
			// left out of it.
			const int candidate = atEnd ? n : (text[size_t(i)] == HYPHEN ? i + 1 : i);
			if (fits(start, candidate))
			{
				if (atEnd || text[size_t(i)] == LINE_FEED)
				{
					end = candidate;
					next = candidate;
					break;
				}
				// Spaces and zero-width spaces after the break are passed over, so the next line
				// or try starts on visible text.
				int j = i + 1;
				while (j < n && (text[size_t(j)] == SPACE || text[size_t(j)] == ZERO_WIDTH_SPACE))
					++j;
				goodEnd = candidate;
				afterGood = j;
				scan = j;
			}
			else if (goodEnd >= 0)
			{
				// The last fitting break wins, and the next line starts after the spaces that
				// followed it.
				end = goodEnd;
				next = afterGood;
			}
			else
			{
				// One word wider than the line: as many code points as fit, at least one.
				int count = 1;
				// Grows the cut one code point at a time while the longer piece still fits.
				while (start + count < n && fits(start, start + count + 1))
					++count;
				end = start + count;
				next = end;
			}
		}
		lines.push_back(ClippedLine{start, end - start});
		// A line feed that ended the line is consumed here, so it starts no empty line.
		if (next < n && text[size_t(next)] == LINE_FEED)
			++next;
		start = next;
	}
	return lines;
}

TextClipper::TextClipper(game::Resources* resources, const lua::LuaTable& clippedText) :
	m_resources(resources),
	m_clippedText(clippedText)
{
}

void TextClipper::clipText(const std::string& set, const std::string& key, float maxWidth)
{
	const std::string utf8 = m_resources->getString(set, key);
	const std::u32string text = lang::string::toUTF32string(utf8);
	const std::vector<ClippedLine> lines =
		clipLines(text, maxWidth, [&](int first, int count) { return m_resources->getStringWidth(utf8, first, count); });

	lua::LuaTable table(m_clippedText.luaState());
	int widest = 0;
	for (size_t i = 0; i < lines.size(); ++i)
	{
		const ClippedLine& line = lines[i];
		widest = std::max(widest, m_resources->getStringWidth(utf8, line.first, line.count));
		table.setString(int(i + 1), lang::string::toUTF8string(text.substr(size_t(line.first), size_t(line.count))));
	}
	m_clippedText.setNumber("widestLine", float(widest));
	m_clippedText.setTable("lines", table);
}

} // draw
