// System fonts with the real FreeType rasteriser, under a private fontconfig
// configuration that offers DejaVu Sans and DejaVu Sans Bold only
// (tests/data/fonts/fonts.conf), so results do not depend on the machine.

#include "FakeContext.h"
#include "GameTestSupport.h"

#include <game/Anchor.h>
#include <game/FreeTypeFontRasterizer.h>
#include <game/LabelPool.h>
#include <game/SystemFont.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using game::Anchor;
using game::FreeTypeFontRasterizer;
using game::LabelPool;
using game::SystemFont;
using game::SystemFontRasterizer;
using gr::test::FakeContext;
using gr::test::FakeImage;

namespace
{

// Compile-time string concatenation: FLINDOR_TEST_DATA_DIR has to be a string literal for this to
// join with the fixed suffix.
const char* const CONFIG = FLINDOR_TEST_DATA_DIR "/fonts/fonts.conf";

class SystemFontTest : public ::testing::Test
{
protected:
	// A new fake context for each test. SystemFont constructors get its raw pointer, and the
	// fixture's Ptr keeps it alive for the whole test.
	lang::Ptr<FakeContext> context = new FakeContext;

	// SystemFont takes its rasterizer through a static setter, so each test installs its own
	// FreeType rasterizer, built on the private configuration, before it constructs any font.
	void SetUp() override
	{
		SystemFont::setRasterizer(new FreeTypeFontRasterizer(CONFIG));
	}

	// Teardown drops the static rasterizer and empties the LabelPool singleton. Without this,
	// labels cached by one test could answer another test's lookups and upset its createImage and
	// draw counts.
	void TearDown() override
	{
		SystemFont::setRasterizer(nullptr);
		LabelPool::get().clear();
	}

	/** The pixels of the label that drawing text with font made (R, G, B, A bytes, rows top-down). */
	const std::vector<uint8_t>& labelPixels(const std::string& fontName, int size, int colour, const std::string& text, int* w, int* h)
	{
		// The key has to match the one the earlier drawString cached under: font name, text, size
		// and colour, with 0 as the last part. Any mismatch gives null, which becomes a
		// runtime_error naming the text.
		LabelPool::Label* label = LabelPool::get().getLabel(LabelPool::Text(fontName, text, size, colour, 0));
		if (!label)
			throw std::runtime_error("no label for " + text);
		*w = label->width;
		*h = label->height;
		// The cast holds only because FakeContext made the label's image. On a reference,
		// dynamic_cast throws std::bad_cast rather than returning null.
		return dynamic_cast<FakeImage&>(*label->image).fakeTexture()->pixels();
	}
};

// The expected list uses PostScript names, which have no spaces. Sorting puts the regular face
// before Bold.
TEST_F(SystemFontTest, AvailableNamesArePostScriptNamesSorted)
{
	const std::vector<std::string> expected = {"DejaVuSans", "DejaVuSans-Bold"};
	EXPECT_EQ(expected, SystemFont::getAvailableFontNames());
}

TEST_F(SystemFontTest, NamesMustMatchExactly)
{
	// Each face is accepted under two spellings: its PostScript name and its full name with
	// spaces. The Ptr releases each font at the end of its statement.
	const char* const found[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVu Sans", "DejaVu Sans Bold"};
	for (const char* name : found)
		EXPECT_NO_THROW(lang::Ptr<SystemFont>(new SystemFont(context.get(), name, 12, -1, 0))) << name;

	// fontconfig would answer each of these with some font; none is that font
	const char* const missing[] = {"Helvetica", "dejavusans", "DejaVu", "DejaVuSans-Oblique", "DejaVuSans ", ""};
	// The rejected names cover a case change, a bare family prefix, a style that is not
	// configured, a trailing space and the empty string. Each throws "Font <name> is not
	// available.".
	for (const char* name : missing)
	{
		EXPECT_EQ(std::string("Font ") + name + " is not available.",
			gametest::messageOf([&] { lang::Ptr<SystemFont> f = new SystemFont(context.get(), name, 12, -1, 0); }));
	}
	// Successful constructions were released and failed ones count for nothing, so no SystemFont
	// is left alive.
	EXPECT_EQ(0, SystemFont::liveFonts());
}

TEST_F(SystemFontTest, MetricsComeFromTheSizeMetrics)
{
	// DejaVu Sans: ascender 1901, descender -483, line height 2384 units of 2048
	lang::Ptr<SystemFont> f = new SystemFont(context.get(), "DejaVuSans", 40, -1, 0);
	// Each value is 40 pixels scaled by units over 2048. For example, 40 × 1901 / 2048 = 37.1, 40
	// × 483 / 2048 = 9.4 and 40 × 2384 / 2048 = 46.6. The tolerance of 1 allows rounding either
	// way.
	EXPECT_NEAR(37, f->getMaxAscending(), 1); // 37.1
	EXPECT_NEAR(9, f->getMaxDescending(), 1); // 9.4
	EXPECT_NEAR(46, f->getLeading(), 1); // 46.6
	// The -1 allows one pixel of slack when ascent and descent are rounded separately from the
	// leading.
	EXPECT_GE(f->getLeading(), f->getMaxAscending() + f->getMaxDescending() - 1);
	EXPECT_EQ(0, f->getTracking());

	lang::Ptr<SystemFont> small = new SystemFont(context.get(), "DejaVuSans", 10, -1, 0);
	// Leading scales with the pixel size, so the 10-pixel face has a strictly smaller line height
	// than the 40-pixel one.
	EXPECT_LT(small->getLeading(), f->getLeading());
}

TEST_F(SystemFontTest, WidthsGrowWithTheText)
{
	lang::Ptr<SystemFont> f = new SystemFont(context.get(), "DejaVuSans", 20, -1, 0);
	int last = 0;
	for (const char* text : {"i", "ii", "iii", "iiiW", "iiiWW"})
	{
		// An INT_MAX range end reaches past any text, so the whole string is measured. Each added
		// glyph must strictly widen the result.
		const int w = f->getStringWidth(text, 0, INT_MAX);
		EXPECT_GT(w, last) << text;
		last = w;
	}
	EXPECT_GT(f->getStringWidth("W", 0, 1), f->getStringWidth("i", 0, 1));
	// Empty text measures zero, whatever the range.
	EXPECT_EQ(0, f->getStringWidth("", 0, INT_MAX));
	// a range of code points measures like the same text on its own
	EXPECT_EQ(f->getStringWidth("\xC3\xA9t\xC3\xA9", 0, INT_MAX), f->getStringWidth("l\xC3\xA9t\xC3\xA9s", 1, 3));
	// bold is wider
	lang::Ptr<SystemFont> bold = new SystemFont(context.get(), "DejaVuSans-Bold", 20, -1, 0);
	// The same string at the same size has to come out wider in the Bold face.
	EXPECT_GT(bold->getStringWidth("Hello", 0, INT_MAX), f->getStringWidth("Hello", 0, INT_MAX));
}

TEST_F(SystemFontTest, RedLabelIsPremultipliedRedOnly)
{
	struct Case
	{
		int colour;
		int alpha;
	};
	// Each case pairs a colour with the highest alpha the label may reach. Full glyph coverage
	// multiplied by the colour's own alpha gives 255 or 128.
	const Case cases[] = {
		{int(0xFF0000FFu), 255}, // opaque red
		{int(0x800000FFu), 128}, // half-transparent red
	};
	for (const Case& c : cases)
	{
		lang::Ptr<SystemFont> f = new SystemFont(context.get(), "DejaVuSans", 24, c.colour, 0);
		f->drawString(context.get(), "Hello", 0, 0, Anchor());
		int w = 0, h = 0;
		const std::vector<uint8_t>& px = labelPixels("DejaVuSans", 24, c.colour, "Hello", &w, &h);
		EXPECT_EQ(f->getStringWidth("Hello", 0, INT_MAX), w);
		EXPECT_NEAR(f->getLeading(), h, 1);
		// Four bytes per pixel with no row padding, so the byte count is exactly w × h × 4.
		ASSERT_EQ(size_t(w) * size_t(h) * 4, px.size());
		int inked = 0, solid = 0, maxAlpha = 0;
		for (size_t i = 0; i < px.size(); i += 4)
		{
			const int r = px[i], g = px[i + 1], b = px[i + 2], a = px[i + 3];
			ASSERT_EQ(0, g);
			ASSERT_EQ(0, b);
			// In premultiplied pixels each channel is the colour value times alpha. A pure red
			// therefore keeps green and blue at 0 and red equal to alpha, at every coverage level.
			ASSERT_EQ(a, r) << "premultiplied red has red equal to alpha";
			inked += a > 0;
			// A fully covered stem pixel carries exactly the colour's alpha. Partly covered edges
			// carry less, and none may exceed it.
			solid += a == c.alpha;
			maxAlpha = std::max(maxAlpha, a);
		}
		// The counts are loose lower bounds. They prove that "Hello" left real ink without tying
		// the test to exact glyph shapes.
		EXPECT_GT(inked, 50);
		EXPECT_GT(solid, 20) << "stems are fully covered";
		EXPECT_EQ(c.alpha, maxAlpha);
		EXPECT_LT(inked, w * h) << "the background stays transparent";
	}
}

/** First and last row with any ink. */
void inkedRows(const std::vector<uint8_t>& px, int w, int h, int* first, int* last)
{
	*first = -1;
	*last = -1;
	// Rows are scanned top-down, so first is the lowest inked row index and last is the highest.
	// Both stay -1 when the label has no ink.
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x)
		{
			// The byte at (y × w + x) × 4 + 3 is the alpha of pixel (x, y). For example, w = 10
			// and (3, 2) give byte 95.
			if (px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3])
			{
				if (*first < 0)
					*first = y;
				*last = y;
				// One inked pixel is enough to mark the row, so the rest of the row is skipped.
				break;
			}
		}
	}
}

// At 40 pixels the ascender is about 37, so the baseline lies on row 37 of the label, counted from
// the top.
TEST_F(SystemFontTest, LabelsAreTopDownWithTheBaselineAtTheAscender)
{
	lang::Ptr<SystemFont> f = new SystemFont(context.get(), "DejaVuSans", 40, -1, 0);
	const int ascender = f->getMaxAscending();
	f->drawString(context.get(), "T", 0, 0, Anchor());
	f->drawString(context.get(), "g", 0, 0, Anchor());

	int w = 0, h = 0, first, last;
	const std::vector<uint8_t>& t = labelPixels("DejaVuSans", 40, -1, "T", &w, &h);
	inkedRows(t, w, h, &first, &last);
	// the cap of "T" sits near the top and the stem ends on the baseline
	EXPECT_GE(first, 2);
	// The cap height is below the ascender, so ink starts a few rows down but well within the
	// upper half.
	EXPECT_LT(first, ascender / 2);
	// The stem of "T" ends on the row just above the baseline row, within one pixel.
	EXPECT_NEAR(ascender - 1, last, 1);

	const std::vector<uint8_t>& g = labelPixels("DejaVuSans", 40, -1, "g", &w, &h);
	inkedRows(g, w, h, &first, &last);
	// "g" has no ascender, so its first inked row lies below a third of the ascender. Its tail
	// then passes the baseline by more than three rows while staying inside the label.
	EXPECT_GT(first, ascender / 3); // x-height letter starts lower
	EXPECT_GT(last, ascender + 3); // the descender goes below the baseline
	EXPECT_LT(last, h);
}

// Two identical draws must create one image, with the second served from the label cache. Both
// must also log the same draw line.
TEST_F(SystemFontTest, DrawingCachesTheRenderedLabel)
{
	lang::Ptr<SystemFont> f = new SystemFont(context.get(), "DejaVuSans", 16, -1, 0);
	Anchor centre;
	centre.fromString("HCENTER");
	f->drawString(context.get(), "Score: 100", 200, 50, centre);
	f->drawString(context.get(), "Score: 100", 200, 50, centre);
	// Exactly one image is created for the two identical drawString calls.
	EXPECT_EQ(1, context->log.count("createImage"));
	const std::vector<std::string> draws = context->log.matching("Image::draw ");
	ASSERT_EQ(2u, draws.size());
	EXPECT_EQ(draws[0], draws[1]);
	const int w = f->getStringWidth("Score: 100", 0, INT_MAX);
	// HCENTER moves x left by half the measured width, using a shift. For example, a width of 81
	// gives 200 - 40 = 160. The rest of the expected prefix is the y position, a zero source
	// origin and the full width.
	EXPECT_EQ(0u, draws[0].find("Image::draw  " + std::to_string(200 - (w >> 1)) + " 50 0 0 " + std::to_string(w) + " "));
}

TEST_F(SystemFontTest, MissingGlyphsAndControlCharactersDoNotBreakTheLabel)
{
	lang::Ptr<SystemFont> f = new SystemFont(context.get(), "DejaVuSans", 16, -1, 0);
	// CJK is not in DejaVu Sans and no other font is configured: drawn as the missing-glyph box
	const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
	// Text with no glyphs in the face still gets a positive width, from the missing-glyph box.
	EXPECT_GT(f->getStringWidth(cjk, 0, INT_MAX), 0);
	f->drawString(context.get(), cjk, 0, 0, Anchor());
	// Drawing that text still yields one label and exactly one image draw.
	EXPECT_EQ(1, context->log.count("Image::draw "));
	// control characters take no room
	EXPECT_EQ(f->getStringWidth("ab", 0, INT_MAX), f->getStringWidth("a\nb\t", 0, INT_MAX));
}

TEST(FreeTypeFontRasterizerTest, MissingConfigurationFileRaises)
{
	// Construction itself checks the configuration file and throws lang::Exception when the file
	// is missing, without waiting for a face to be opened.
	EXPECT_THROW(FreeTypeFontRasterizer(FLINDOR_TEST_DATA_DIR "/fonts/no-such.conf"), lang::Exception);
}

TEST(FreeTypeFontRasterizerTest, InvalidUTF8MeasuresZero)
{
	// This uses the rasterizer directly, without SystemFont or the static setter. openFace takes a
	// PostScript name and a pixel size.
	lang::Ptr<FreeTypeFontRasterizer> r = new FreeTypeFontRasterizer(CONFIG);
	lang::Ptr<SystemFontRasterizer::Face> face = r->openFace("DejaVuSans", 16);
	ASSERT_TRUE(face);
	// Each entry holds a byte sequence that is not valid UTF-8. The whole text then measures zero,
	// not only the bad part: "a\xFF" gives zero although "a" alone has width.
	const char* const invalid[] = {"a\xFF", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
	for (const char* text : invalid)
	{
		const SystemFontRasterizer::Face::Extent e = face->measure(text);
		EXPECT_EQ(0.0f, e.width) << text;
		EXPECT_EQ(0.0f, e.height) << text;
	}
	// A well-formed two-byte sequence after "a" adds a glyph, so the width grows.
	EXPECT_GT(face->measure("a\xC3\xA9").width, face->measure("a").width);
}

} // namespace
