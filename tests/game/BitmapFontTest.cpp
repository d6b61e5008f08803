// Bitmap fonts: reading (container and older layout), metrics, widths, and
// drawing glyph by glyph along the baseline.
#include "GameTestSupport.h"

#include <game/BitmapFont.h>

using game::Anchor;
using gametest::Bytes;

namespace
{

// fonts/font.qx4f: A 10x20 ascent 15, B 12x10 ascent 12, U+FFFF 4x4 ascent 4,
// U+00E9 5x8 ascent 8; tracking 2, leading 18
class BitmapFontTest : public ::testing::Test
{
protected:
	gr::test::FakeContext context;
	lang::Ptr<game::BitmapFont> font;

	void SetUp() override
	{
		// The font is found by its path relative to the bundle root that the global environment
		// sets.
		font = new game::BitmapFont(&context, "fonts/font.qx4f");
		// The log is cleared so that loading the font's sheet image is not counted as a draw.
		context.log.clear();
	}

	// Returns only the draws made by this one drawString call, as "image x y w h" lines.
	std::vector<std::string> draw(const std::string& text, float x, float y, Anchor anchor)
	{
		context.log.clear();
		font->drawString(&context, text, x, y, anchor);
		return gametest::draws(context.log);
	}
};

const char* const E_ACUTE = "\xC3\xA9"; // U+00E9
const char* const U_FFFF = "\xEF\xBF\xBF"; // U+FFFF

// The maximum ascent comes from A, 15. The maximum descent is the largest height minus ascent: A
// gives 20 - 15 = 5, while é and U+FFFF give 0.
TEST_F(BitmapFontTest, Metrics)
{
	EXPECT_EQ(15, font->getMaxAscending());
	EXPECT_EQ(5, font->getMaxDescending()); // B's (10 - 12) does not count below 0
	EXPECT_EQ(18, font->getLeading());
	EXPECT_EQ(2, font->getTracking());
}

// Width is the sum of the glyph widths plus the tracking between characters, so "AB" is 10 + 12 +
// 2 = 24. first and count are measured in characters, not bytes: é + U+FFFF + B is 5 + 4 + 12 + 2
// * 2 = 25. An empty string gives 0, but an empty range inside a non-empty string gives -2, which
// is minus one tracking.
TEST_F(BitmapFontTest, StringWidths)
{
	const struct
	{
		std::string text;
		int first;
		int count;
		int width;
	} cases[] = {
		{"AB", 0, 100, 24},
		{"AxB", 0, 100, 26}, // x has no glyph but counts for the tracking
		{"", 0, 100, 0},
		{"AB", 2, 5, -2}, // first at the end: an empty range
		{"AB", 7, 1, -2},
		{"AB", 1, 1, 12},
		{"AB", 0, 1, 10},
		{"AB", -3, 1, 10}, // a negative first starts at the beginning
		{"AB", 0, -1, -2},
		{std::string(E_ACUTE) + U_FFFF + "B", 0, 3, 25},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.width, font->getStringWidth(c.text, c.first, c.count)) << c.text << " " << c.first << " " << c.count;
}

// With TOP, the baseline is at 50 + 15 = 65. A's top is 65 - 15 = 50. B's top is 65 - 12 = 53, and
// B's x is 100 + 10 + 2 = 112.
TEST_F(BitmapFontTest, DrawsAlongTheBaseline)
{
	// TOP: the baseline is maxAscending below y; each glyph hangs from it by its ascent
	EXPECT_EQ((std::vector<std::string>{"fonts/font.png 100 50 10 20", "fonts/font.png 112 53 12 10"}),
		draw("AB", 100, 50, Anchor(Anchor::TOP, Anchor::LEFT)));
	// a character without glyph is skipped and does not advance
	EXPECT_EQ((std::vector<std::string>{"fonts/font.png 100 50 10 20", "fonts/font.png 112 53 12 10"}),
		draw("AxB", 100, 50, Anchor(Anchor::TOP, Anchor::LEFT)));
	// getStringWidth counts x's tracking (26 for "AxB"), yet the draw puts B at 112, just as it
	// does for "AB".
	EXPECT_TRUE(draw("", 100, 50, Anchor()).empty());
}

// With BASELINE, the baseline sits at y, so A's top is 50 - 15 = 35. BOTTOM raises the baseline by
// the maximum descent: 45 - 15 = 30. HCENTER moves left by 24 >> 1 = 12, and RIGHT by the full 24.
TEST_F(BitmapFontTest, AnchorsMoveTheBaseline)
{
	const struct
	{
		Anchor anchor;
		const char* firstGlyph;
	} cases[] = {
		{Anchor(Anchor::BASELINE, Anchor::LEFT), "fonts/font.png 100 35 10 20"},
		{Anchor(Anchor::VPIVOT, Anchor::HPIVOT), "fonts/font.png 100 35 10 20"},
		{Anchor(Anchor::VCENTER, Anchor::LEFT), "fonts/font.png 100 40 10 20"}, // + 15 - (20 >> 1)
		{Anchor(Anchor::BOTTOM, Anchor::LEFT), "fonts/font.png 100 30 10 20"},
		{Anchor(Anchor::BASELINE, Anchor::HCENTER), "fonts/font.png 88 35 10 20"}, // width 24
		{Anchor(Anchor::BASELINE, Anchor::RIGHT), "fonts/font.png 76 35 10 20"},
	};
	for (const auto& c : cases)
	{
		const std::vector<std::string> glyphs = draw("AB", 100, 50, c.anchor);
		ASSERT_EQ(2u, glyphs.size());
		EXPECT_EQ(c.firstGlyph, glyphs[0]) << c.anchor.vertical << " " << c.anchor.horizontal;
	}
	// odd width 25 moves by 12
	const std::vector<std::string> glyphs = draw(std::string(E_ACUTE) + U_FFFF + "B", 100, 50, Anchor(Anchor::BASELINE, Anchor::HCENTER));
	ASSERT_EQ(3u, glyphs.size());
	EXPECT_EQ("fonts/font.png 88 42 5 8", glyphs[0]);
}

TEST_F(BitmapFontTest, DrawsARange)
{
	context.log.clear();
	// Only B is drawn. RIGHT shifts by the width of the range, not of the whole string: 100 - 12 =
	// 88. BASELINE puts B's top at 50 - 12 = 38.
	font->drawString(&context, "AB", 1, 1, 100, 50, Anchor(Anchor::BASELINE, Anchor::RIGHT));
	EXPECT_EQ((std::vector<std::string>{"fonts/font.png 88 38 12 10"}), gametest::draws(context.log));
	context.log.clear();
	font->drawString(&context, "AB", 2, 1, 100, 50, Anchor());
	// A first at the end of the string, or a negative first and count, draws nothing.
	font->drawString(&context, "AB", -5, -5, 100, 50, Anchor());
	EXPECT_TRUE(gametest::draws(context.log).empty());
}

TEST_F(BitmapFontTest, FilterAndSupport)
{
	// filter keeps only characters that have a glyph and keeps é as its two UTF-8 bytes.
	EXPECT_EQ(std::string("AB") + E_ACUTE, font->filter(std::string("A?xB") + E_ACUTE + "z"));
	EXPECT_EQ("", font->filter("xyz"));
	EXPECT_TRUE(font->isCharacterSupported('A'));
	EXPECT_TRUE(font->isCharacterSupported(0xE9));
	EXPECT_TRUE(font->isCharacterSupported(0xFFFF));
	EXPECT_FALSE(font->isCharacterSupported(-1));
	EXPECT_FALSE(font->isCharacterSupported('x'));
	ASSERT_NE(nullptr, font->getGlyph('A'));
	// A glyph's name is its character code in decimal.
	EXPECT_EQ("65", font->getGlyph('A')->getName());
	EXPECT_EQ("65535", font->getGlyph(0xFFFF)->getName());
}

TEST_F(BitmapFontTest, CodeFFFFIsUnsigned)
{
	Bytes payload;
	// The hand-built FONT chunk holds one glyph whose code bytes are 0xFF 0xFF. Read as a signed
	// value they would be -1, so these checks confirm the code is taken as 65535.
	payload.i16(1).utf("../fonts/font.png").i16(0).i16(0).i16(1);
	payload.i8(0xFF).i8(0xFF).i16(0).i16(0).i16(3).i16(3).i16(3);
	const std::string path = gametest::writeScratch("ffff.qx4f", Bytes::container(Bytes().chunk("FONT", payload)));
	lang::Ptr<game::BitmapFont> f = new game::BitmapFont(&context, path);
	EXPECT_TRUE(f->isCharacterSupported(65535));
	EXPECT_FALSE(f->isCharacterSupported(-1));
	// With a single character there is no tracking, so the width is just the glyph's 3.
	EXPECT_EQ(3, f->getStringWidth(U_FFFF, 0, 1));
}

TEST_F(BitmapFontTest, OlderLayoutReadsTheSame)
{
	// This file has no container; its metrics, widths and glyph set must match font.qx4f.
	lang::Ptr<game::BitmapFont> older = new game::BitmapFont(&context, "fonts/font_old.dat");
	EXPECT_EQ(15, older->getMaxAscending());
	EXPECT_EQ(5, older->getMaxDescending());
	EXPECT_EQ(18, older->getLeading());
	EXPECT_EQ(2, older->getTracking());
	EXPECT_EQ(26, older->getStringWidth("AxB", 0, 100));
	EXPECT_TRUE(older->isCharacterSupported(0xFFFF));
}

TEST_F(BitmapFontTest, SecondChunkStartsANewGlyphSet)
{
	// The second FONT chunk replaces the first chunk's glyphs, so A is gone. The metrics come from
	// B alone: ascent 12, and a descent of 0 because 10 - 12 is negative.
	lang::Ptr<game::BitmapFont> two = new game::BitmapFont(&context, "fonts/font_two.qx4f");
	EXPECT_FALSE(two->isCharacterSupported('A'));
	ASSERT_TRUE(two->isCharacterSupported('B'));
	EXPECT_EQ(two->getSheet(), two->getGlyph('B')->getSheet());
	EXPECT_EQ(12, two->getMaxAscending());
	EXPECT_EQ(0, two->getMaxDescending());
}

TEST_F(BitmapFontTest, FileWithoutFontChunkHasNoGlyphs)
{
	// A container with only an unrecognised chunk loads without error, but it gives no sheet, a
	// leading of 0 and no draws.
	const std::string path = gametest::writeScratch("nofont.qx4f", Bytes::container(Bytes().chunk("ABCD", Bytes().raw("xy"))));
	lang::Ptr<game::BitmapFont> f = new game::BitmapFont(&context, path);
	EXPECT_EQ(nullptr, f->getSheet());
	EXPECT_EQ(0, f->getLeading());
	context.log.clear();
	f->drawString(&context, "AB", 0, 0, Anchor());
	EXPECT_TRUE(gametest::draws(context.log).empty());
}

// An empty expected message means the file loads without throwing. "Malformed" messages name the
// path as it was passed in, while the UTF-8 and end-of-file errors name the full bundle path.
TEST_F(BitmapFontTest, BrokenFiles)
{
	const std::string root = io::detail::bundlePath() + "/";
	const struct
	{
		const char* file;
		std::string expected;
	} cases[] = {
		{"malformed/unknown-chunk.font", ""},
		{"malformed/unknown-version.font", ""},
		{"malformed/no-magic.font", ""},
		{"malformed/bad-length.font", "Malformed QX4F file: malformed/bad-length.font"},
		{"malformed/bad-chunk-size.font", "Malformed QX4F file: malformed/bad-chunk-size.font"},
		{"malformed/negative-chunk-size.font", "Malformed QX4F file: malformed/negative-chunk-size.font"},
		{"malformed/negative-string.font", "Invalid UTF-8 data in " + root + "malformed/negative-string.font."},
		{"malformed/truncated.font", "Unexpected end of file in " + root + "malformed/truncated.font."},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.expected, gametest::messageOf([&] { lang::Ptr<game::BitmapFont> f = new game::BitmapFont(&context, c.file); })) << c.file;
}

} // namespace
