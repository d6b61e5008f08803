// Wrapping localized texts into the lines of a text box.

#include "DrawTestSupport.h"

#include "draw/TextClipper.h"

#include <lang/Exception.h>
#include <lang/String.h>

using namespace drawtest;

namespace
{

/** The lines of the text wrapped with every code point 10 pixels wide. */
std::vector<std::string> wrapFixed(const std::string& utf8, float maxWidth)
{
	const std::u32string text = lang::string::toUTF32string(utf8);
	std::vector<std::string> out;
	for (const draw::ClippedLine& line : draw::clipLines(text, maxWidth, [](int, int count) { return 10 * count; }))
		out.push_back(lang::string::toUTF8string(text.substr(size_t(line.first), size_t(line.count))));
	return out;
}

TEST(ClipLines, BreaksAtSpacesHyphensLineFeedsAndZeroWidthSpaces)
{
	struct Case
	{
		const char* text;
		float width;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
		{"one two", 40, {"one", "two"}},
		{"one two", 71, {"one two"}},
		// Widths must be strictly less than the box: 70 does not fit 70.
		{"one two", 70, {"one", "two"}},
		{"one  two three", 90, {"one  two", "three"}},
		{"well-known", 60, {"well-", "known"}},
		{"a\nb", 1000, {"a", "b"}},
		{"a\n\nb", 1000, {"a", "", "b"}},
		{"one two\nthree", 60, {"one", "two", "three"}},
		{"zero\xE2\x80\x8Bwidth", 60, {"zero", "width"}},
		{"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
		{"ab cdefghij", 35, {"ab", "cde", "fgh", "ij"}},
		// Nothing fits: one code point a line, and the wrapping ends.
		{"abc", 5, {"a", "b", "c"}},
		{"a b", 0, {"a", " ", "b"}},
		{"", 100, {}},
		{"\xC3\xA9t\xC3\xA9 ok", 35, {"\xC3\xA9t\xC3\xA9", "ok"}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.lines, wrapFixed(c.text, c.width)) << '"' << c.text << "\" in " << c.width;
}

class TextClipperTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		clippedText = lua::LuaTable(state.get());
		clipper.reset(new draw::TextClipper(resources.get(), clippedText));
	}

	/** The "lines" of clippedText, in order. */
	std::vector<std::string> lines() const
	{
		std::vector<std::string> out;
		const lua::LuaTable table = clippedText.getTable("lines");
		for (int i = 1; table.isString(i); ++i)
			out.push_back(table.getString(i));
		return out;
	}

	lua::LuaTable clippedText;
	std::unique_ptr<draw::TextClipper> clipper;
};

TEST_F(TextClipperTest, TheTableGetsTheLinesAndTheWidestLineInTheCurrentFont)
{
	loadFixedWidthFont("mono", 8);
	// No text set of that name: the key itself is wrapped.
	clipper->clipText("none", "a long-winded text\nends here", 100);
	EXPECT_EQ((std::vector<std::string>{"a long-", "winded text", "ends here"}), lines());
	EXPECT_EQ(88.0f, clippedText.getNumber("widestLine"));

	clipper->clipText("none", "", 100);
	EXPECT_TRUE(lines().empty()) << "a new, empty table";
	EXPECT_EQ(0.0f, clippedText.getNumber("widestLine"));
}

TEST_F(TextClipperTest, WithoutAFontTheResourcesRefuse)
{
	EXPECT_THROW(clipper->clipText("none", "text", 100), lang::Exception);
}

} // namespace
