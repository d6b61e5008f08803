// The data tools of tools/qx4f read back by the engine: the atlas packer,
// the font baker, the text compiler and the command line.
#include "GameTestSupport.h"

#include <game/BitmapFont.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>

#include <algorithm>

namespace
{

/** The image's pixel at (x, y) as 0xAARRGGBB. */
uint32_t pixel(gr::Image* image, int x, int y)
{
	// getData returns the first byte and the pitch, the bytes per row, which may exceed width ×
	// bytes per pixel.
	void* data = nullptr;
	int pitch = 0;
	image->getData(&data, &pitch);
	const gr::SurfaceFormat format = image->format();
	uint32_t argb = 0;
	// The source address is row y × pitch plus x × bytes per pixel. For example, a 4-byte format
	// with pitch 256 puts (3, 2) at byte 524. One pixel is converted from the image's format into
	// the A8R8G8B8 word.
	gr::SurfaceFormat(gr::SurfaceFormat::A8R8G8B8).copyPixels(&argb, gr::SurfaceFormat(), nullptr, format, static_cast<const uint8_t*>(data) + size_t(y) * size_t(pitch) + size_t(x) * size_t(format.bitsPerPixel() / 8), gr::SurfaceFormat(), nullptr, 1);
	return argb;
}

bool isPowerOfTwo(int n)
{
	// n & (n - 1) clears the lowest set bit, so the result is 0 only when one bit is set. For
	// example, 64 & 63 = 0 but 48 & 47 = 32. n > 0 rules out 0 and negatives.
	return n > 0 && (n & (n - 1)) == 0;
}

TEST(Tools, PackedAtlas)
{
	gr::test::FakeContext context;
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, "packed/atlas.qx4f");
	gr::Image* image = sheet->getImage();
	ASSERT_NE(nullptr, image);
	// The packer's atlas must have power-of-two dimensions on both axes.
	EXPECT_TRUE(isPowerOfTwo(image->width())) << image->width();
	EXPECT_TRUE(isPowerOfTwo(image->height())) << image->height();

	const struct
	{
		const char* name;
		int width, height;
		uint32_t colour;
	} cases[] = {{"red", 10, 20, 0xFFFF0000u}, {"green", 30, 5, 0xFF00FF00u}, {"blue", 7, 7, 0xFF0000FFu}};
	std::vector<const game::Sprite*> sprites;
	for (const auto& c : cases)
	{
		const game::Sprite* s = sheet->getSprite(c.name);
		ASSERT_NE(nullptr, s) << c.name;
		sprites.push_back(s);
		EXPECT_EQ(c.width, s->getWidth());
		EXPECT_EQ(c.height, s->getHeight());
		// The centre pivot uses integer halves, so the 7 × 7 blue sprite gets pivot (3, 3).
		EXPECT_EQ(c.width / 2, s->getPivotX()); // --pivot center
		EXPECT_EQ(c.height / 2, s->getPivotY());
		const int x = s->getPositionInSheetX();
		const int y = s->getPositionInSheetY();
		ASSERT_GE(x, 0);
		ASSERT_GE(y, 0);
		// The sprite's rectangle must lie wholly inside the atlas.
		ASSERT_LE(x + c.width, image->width());
		ASSERT_LE(y + c.height, image->height());
		// the image's pixels at the rectangle's corners are the source image's
		EXPECT_EQ(c.colour, pixel(image, x, y)) << c.name;
		// Checking both the top-left and the bottom-right texel catches a rectangle that is
		// shifted or cut at either end.
		EXPECT_EQ(c.colour, pixel(image, x + c.width - 1, y + c.height - 1)) << c.name;
	}
	// Every unordered pair is compared once, since k starts after i.
	for (size_t i = 0; i < sprites.size(); ++i)
	{
		for (size_t k = i + 1; k < sprites.size(); ++k)
		{
			const game::Sprite* a = sprites[i];
			const game::Sprite* b = sprites[k];
			// Two rectangles are apart when one lies wholly left, right, above or below the other.
			// Touching edges count as apart because the tests use <=.
			const bool apart = a->getPositionInSheetX() + a->getWidth() <= b->getPositionInSheetX() ||
				b->getPositionInSheetX() + b->getWidth() <= a->getPositionInSheetX() ||
				a->getPositionInSheetY() + a->getHeight() <= b->getPositionInSheetY() ||
				b->getPositionInSheetY() + b->getHeight() <= a->getPositionInSheetY();
			EXPECT_TRUE(apart) << a->getName() << " overlaps " << b->getName();
		}
	}
}

TEST(Tools, BakedFont)
{
	gr::test::FakeContext context;
	lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, "baked/dejavu.qx4f");
	// Every printable ASCII code from 32 to 126 must have a glyph.
	for (int c = 32; c < 127; ++c)
		EXPECT_TRUE(font->isCharacterSupported(c)) << c;
	EXPECT_TRUE(font->isCharacterSupported(0xE9));
	EXPECT_TRUE(font->isCharacterSupported(0xFFFD)); // above 0x8000: an unsigned code
	EXPECT_FALSE(font->isCharacterSupported(0x4E00));
	// The baker stores a tracking of 1, which adds one pixel between glyphs.
	EXPECT_EQ(1, font->getTracking());

	// DejaVu Sans at 20 pixels: ascent about 15, descent about 4
	EXPECT_GE(font->getMaxAscending(), 14);
	// Pixel metrics allow a small range around the expected ascent and descent instead of exact
	// values.
	EXPECT_LE(font->getMaxAscending(), 20);
	EXPECT_GE(font->getMaxDescending(), 3);
	EXPECT_LE(font->getMaxDescending(), 6);
	// The leading must cover at least the full ascent plus descent.
	EXPECT_GE(font->getLeading(), font->getMaxAscending() + font->getMaxDescending());

	const game::Sprite* space = font->getGlyph(' ');
	ASSERT_NE(nullptr, space);
	EXPECT_GT(space->getWidth(), 0);
	// A space has advance width but no ink, so its sprite height is 0.
	EXPECT_EQ(0, space->getHeight());
	const game::Sprite* a = font->getGlyph('A');
	const game::Sprite* i = font->getGlyph('i');
	ASSERT_NE(nullptr, a);
	ASSERT_NE(nullptr, i);
	EXPECT_GT(a->getWidth(), i->getWidth());
	// pivotY is the distance from the top of the glyph to the baseline. A height equal to the
	// pivot puts the glyph's bottom on the baseline.
	EXPECT_EQ(a->getHeight(), a->getPivotY()); // capitals sit on the baseline
	const game::Sprite* g = font->getGlyph('g');
	EXPECT_GT(g->getHeight(), g->getPivotY()); // a descender
	// The width is the glyph widths plus one tracking between the two glyphs. For example, widths
	// 12 and 5 give 18.
	EXPECT_EQ(a->getWidth() + i->getWidth() + 1, font->getStringWidth("Ai", 0, 2));

	// every glyph lies in the atlas, and a glyph has ink
	gr::Image* image = font->getSheet()->getImage();
	// This covers every sprite in the font's sheet, not only the glyphs checked above.
	for (const auto& item : font->getSheet()->getSprites())
	{
		const game::Sprite* s = item.second.get();
		EXPECT_LE(s->getPositionInSheetX() + s->getWidth(), image->width()) << item.first;
		EXPECT_LE(s->getPositionInSheetY() + s->getHeight(), image->height()) << item.first;
	}
	// Ink counts the texels of "A" whose alpha, the top byte of 0xAARRGGBB, exceeds 128.
	int ink = 0;
	for (int y = 0; y < a->getHeight(); ++y)
		for (int x = 0; x < a->getWidth(); ++x)
			ink += (pixel(image, a->getPositionInSheetX() + x, a->getPositionInSheetY() + y) >> 24) > 128;
	EXPECT_GT(ink, 10);

	// The log is cleared so that only this drawString's draws are counted.
	context.log.clear();
	font->drawString(&context, "H\xC3\xA9!", 10, 10, game::Anchor());
	// The two-byte sequence is one character, so three glyphs give three draws.
	EXPECT_EQ(3u, gametest::draws(context.log).size());
}

TEST(Tools, CompiledTexts)
{
	// The new and the older text layouts must both read back the same languages and texts.
	for (const char* file : {"baked/texts.qx4f", "baked/texts_old.dat"})
	{
		lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(file);
		set->loadLocaleCodes();
		EXPECT_EQ((std::vector<std::string>{"en_EN", "de_DE"}), set->getLocaleCodes()) << file;
		set->loadTextGroup("ALL");
		EXPECT_EQ("Play", set->getTextGroup("en_EN")->get("play")) << file;
		EXPECT_EQ("Spielen", set->getTextGroup("de_DE")->get("play")) << file;
		EXPECT_EQ("5 \xE2\x82\xAC", set->getTextGroup("en_EN")->get("euro")) << file;
		EXPECT_EQ("5 \xE2\x82\xAC \xE2\x80\x93 gr\xC3\xBCn", set->getTextGroup("de_DE")->get("euro")) << file;
		// The de_DE group holds exactly three texts, so no ids were added by lookups that missed.
		EXPECT_EQ(3u, set->getTextGroup("de_DE")->getTexts().size()) << file;
	}
}

TEST(Tools, CommandLine)
{
	// The tool script is run by the test's Python, with the path single-quoted for the shell.
	const std::string tool = gametest::python() + " '" + gametest::toolPath() + "'";
	// Output goes to a scratch folder under the fixture directory, so files written by the command
	// line can be opened by relative name.
	const std::string out = gametest::fixtureDir() + "/" + gametest::scratchName();
	std::string output;
	// The image path is relative. A zero exit status is required, and the captured output is
	// printed on failure.
	ASSERT_EQ(0, gametest::run(tool + " sprt --image ../images/sheet.png --sprite a,1,2,3,4,5,6 --sprite b,0,0,1,1,0,0 -o '" + out + "/cli.qx4f'", &output)) << output;
	gr::test::FakeContext context;
	// The sheet is opened by the scratch-relative name, while the tool got the absolute path.
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, gametest::scratchName() + "/cli.qx4f");
	ASSERT_NE(nullptr, sheet->getSprite("a"));
	// The last field of sprite a's spec reads back as its pivot Y.
	EXPECT_EQ(6, sheet->getSprite("a")->getPivotY());
	EXPECT_EQ(2u, sheet->getSprites().size());

	ASSERT_EQ(0, gametest::run(tool + " dump '" + out + "/cli.qx4f'", &output)) << output;
	// dump prints one line per chunk: its tag, its byte size and its version.
	EXPECT_EQ("SPRT size 55 version 1\n", output);

	// the older text layout holds at most 127 languages
	std::string json = "{";
	// This builds 128 languages, "l0" to "l127", each with the text {"k": "v"}. The separating
	// comma is added before every entry but the first.
	for (int i = 0; i < 128; ++i)
		json += (i ? ",\"l" : "\"l") + std::to_string(i) + "\": {\"k\": \"v\"}";
	json += "}";
	std::ofstream(out + "/many.json") << json;
	// --older must refuse 128 languages with a non-zero status and a message giving the limit.
	EXPECT_NE(0, gametest::run(tool + " text --older '" + out + "/many.json' -o '" + out + "/many.dat'", &output));
	EXPECT_NE(std::string::npos, output.find("at most 127 languages")) << output;
}

} // namespace
