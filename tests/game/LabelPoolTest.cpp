// The label cache of system fonts, driven through SystemFont with a fake
// rasteriser (no platform fonts) and through LabelPool directly.

#include "FakeContext.h"
#include "GameTestSupport.h"
#include "LabelFake.h"

#include <game/Anchor.h>
#include <game/LabelPool.h>
#include <game/SystemFont.h>
#include <game/SystemFontRasterizer.h>
#include <lang/Exception.h>
#include <lang/String.h>

#include <gtest/gtest.h>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using game::Anchor;
using game::LabelPool;
using game::SystemFont;
using game::SystemFontRasterizer;
using gr::test::FakeContext;
using gr::test::FakeImage;
using labeltest::FakeRasterizer;
using labeltest::RasterLog;

namespace
{

// The int casts keep the bit patterns, and the fake face writes the low byte into the first byte
// of each pixel and the top byte into the fourth, so OPAQUE_RED puts 0xFF in the first and last
// bytes and OPAQUE_BLUE in the third and last.
const int OPAQUE_RED = int(0xFF0000FFu);
const int OPAQUE_BLUE = int(0xFFFF0000u);

// Each test gets a fresh recording context and installs a fake rasteriser that writes into raster;
// LabelPool::get() is one pool for the whole process, so the fixture checks that it starts empty
// and empties it again afterwards.
class LabelPoolTest : public ::testing::Test
{
protected:
	RasterLog raster;
	lang::Ptr<FakeContext> context = new FakeContext;

	// Both asserts catch state left by an earlier test; without them, counts of sizes and renders
	// below could be off by labels or fonts that another test made.
	void SetUp() override
	{
		SystemFont::setRasterizer(new FakeRasterizer(&raster));
		ASSERT_EQ(0, SystemFont::liveFonts());
		ASSERT_EQ(0, LabelPool::get().size());
	}

	void TearDown() override
	{
		// The fake rasteriser holds a pointer to raster, so it is taken out here while raster is
		// still a live member.
		SystemFont::setRasterizer(nullptr);
		LabelPool::get().clear();
	}

	// The constructor arguments are context, font name, size, colour and style; every test here
	// uses style 0, the one the fake accepts.
	lang::Ptr<SystemFont> font(int colour = OPAQUE_RED, const std::string& name = "Fake", int size = 12)
	{
		return new SystemFont(context.get(), name, size, colour, 0);
	}

	// The trailing blank in the pattern keeps "Image::drawUV" lines out, so only whole-label draws
	// are counted.
	std::vector<std::string> draws() const { return context->log.matching("Image::draw "); }
	// Each label that reaches the pool needs one image, so this count shows how often a label was
	// built.
	int imagesMade() const { return context->log.count("createImage"); }
};

// "Hello" is five printable code points: the fake measures 10 * 5 + 0.5 = 50.5 by 12 + 8 + 0.5 =
// 20.5, and both are truncated to 50 x 20. The pool then holds 50 * 20 * 4 = 4000 bytes of
// A8B8G8R8 pixels.
TEST_F(LabelPoolTest, SameTextTwiceRendersOnceAndDrawsTwiceAtItsOwnSize)
{
	lang::Ptr<SystemFont> f = font();
	f->drawString(context.get(), "Hello", 3.9f, 4.2f, Anchor());
	f->drawString(context.get(), "Hello", 100.0f, -7.8f, Anchor());

	EXPECT_EQ(1u, raster.rendered.size());
	EXPECT_EQ(1, imagesMade());
	EXPECT_EQ(1, context->log.count("createImage 50 20 0 A8B8G8R8 0"));
	// positions truncated toward zero; the whole 50 x 20 image at its own size
	const std::vector<std::string> expected = {
		"Image::draw  3 4 0 0 50 20 50 20",
		"Image::draw  100 -7 0 0 50 20 50 20"};
	EXPECT_EQ(expected, draws());
	EXPECT_EQ(1, LabelPool::get().size());
	EXPECT_EQ(50 * 20 * 4, LabelPool::get().bytesInUse());
}

// The key holds font name, text, size, colour and style, so red, blue, size 13 and "Other" are
// four keys, while redAgain shares red's key and is served from the pool: four renders but five
// draws.
TEST_F(LabelPoolTest, AnotherColourSizeOrFontRendersAgain)
{
	lang::Ptr<SystemFont> red = font(OPAQUE_RED);
	lang::Ptr<SystemFont> blue = font(OPAQUE_BLUE);
	lang::Ptr<SystemFont> bigger = font(OPAQUE_RED, "Fake", 13);
	lang::Ptr<SystemFont> other = font(OPAQUE_RED, "Other");
	lang::Ptr<SystemFont> redAgain = font(OPAQUE_RED);
	for (SystemFont* f : {red.get(), blue.get(), bigger.get(), other.get(), redAgain.get()})
		f->drawString(context.get(), "Go", 0, 0, Anchor());

	EXPECT_EQ(4u, raster.rendered.size());
	ASSERT_EQ(4u, raster.colours.size());
	EXPECT_EQ(0xFF0000FFu, raster.colours[0]);
	EXPECT_EQ(0xFFFF0000u, raster.colours[1]);
	EXPECT_EQ(4, LabelPool::get().size());
	EXPECT_EQ(5u, draws().size());
}

// With colour 0x80402010 the fake fills each pixel with the bytes 0x10, 0x20, 0x40, 0x80, and the
// test checks that they reach the texture in that order.
TEST_F(LabelPoolTest, LabelPixelsAreTheRasterisersBufferInA8B8G8R8)
{
	lang::Ptr<SystemFont> f = font(int(0x80402010u));
	f->drawString(context.get(), "x", 0, 0, Anchor());
	// The label is looked up by the same five values the font used, which reaches the cached label
	// without drawing again.
	LabelPool::Label* label = LabelPool::get().getLabel(LabelPool::Text("Fake", "x", 12, int(0x80402010u), 0));
	ASSERT_NE(nullptr, label);
	EXPECT_EQ(10, label->width);
	EXPECT_EQ(20, label->height);
	FakeImage* image = dynamic_cast<FakeImage*>(label->image.get());
	ASSERT_NE(nullptr, image);
	// One code point gives a 10 x 20 label; the 40 in the expected blt line equals 10 pixels times
	// 4 bytes.
	EXPECT_EQ(1, context->log.count("Texture::blt  0 0 40 0 10 20 A8B8G8R8"));
	const std::vector<uint8_t>& px = image->fakeTexture()->pixels();
	ASSERT_EQ(10u * 20u * 4u, px.size());
	EXPECT_EQ(0x10, px[0]);
	EXPECT_EQ(0x20, px[1]);
	EXPECT_EQ(0x40, px[2]);
	EXPECT_EQ(0x80, px[3]);
}

// One row of the anchor table: the two anchor words and the position the label is expected at when
// drawn at (100, 200).
struct AnchorCase
{
	const char* vertical;
	const char* horizontal;
	int x;
	int y;
};

// For "abc" (30 wide): RIGHT moves x to 100 - 30 = 70 and HCENTER to 100 - 15 = 85, while TOP LEFT
// and the two pivot words leave the label at (100, 200).
TEST_F(LabelPoolTest, AnchorsMoveTheLabelByLeadingDescenderAndWidth)
{
	// metrics truncated: ascender 15, descender 5, leading 21; "abc" is 30 wide
	const AnchorCase cases[] = {
		{"TOP", "LEFT", 100, 200},
		{"VPIVOT", "HPIVOT", 100, 200},
		{"VCENTER", "LEFT", 100, 210}, // half a line down (21 >> 1)
		{"BOTTOM", "LEFT", 100, 179}, // a whole line up
		{"BASELINE", "LEFT", 100, 184}, // up by leading - descender
		{"TOP", "RIGHT", 70, 200},
		{"TOP", "HCENTER", 85, 200},
	};
	lang::Ptr<SystemFont> f = font();
	// The fake's metrics are 15.7, 5.2 and 21.9; the font reports them as whole numbers.
	EXPECT_EQ(15, f->getMaxAscending());
	EXPECT_EQ(5, f->getMaxDescending());
	EXPECT_EQ(21, f->getLeading());
	EXPECT_EQ(0, f->getTracking());
	for (const AnchorCase& c : cases)
	{
		// The log is cleared on each round, so draws() holds only the single draw of this case.
		context->log.clear();
		// fromString is called once for each axis on the same Anchor, and the expected positions
		// show that both settings take effect together.
		Anchor anchor;
		anchor.fromString(c.vertical);
		anchor.fromString(c.horizontal);
		f->drawString(context.get(), "abc", 100.0f, 200.0f, anchor);
		const std::string expected = "Image::draw  " + std::to_string(c.x) + " " + std::to_string(c.y) + " 0 0 30 20 30 20";
		EXPECT_EQ(std::vector<std::string>{expected}, draws()) << c.vertical << " " << c.horizontal;
	}
}

// The text is 11 bytes but 8 code points (h é l l o blank € !), so 8 * 10 = 80 for the whole
// string; if bytes were counted, every width and label below would come out different.
TEST_F(LabelPoolTest, RangesCountCodePointsForTheLabelAndTheWidth)
{
	lang::Ptr<SystemFont> f = font();
	const std::string text = "h\xC3\xA9llo \xE2\x82\xAC!"; // "héllo €!"
	// Range (1, 3) is "éll", three code points, so 30.
	EXPECT_EQ(30, f->getStringWidth(text, 1, 3));
	EXPECT_EQ(80, f->getStringWidth(text, 0, INT_MAX));
	EXPECT_EQ(20, f->getStringWidth(text, 6, 100)); // count clamped to the end
	EXPECT_EQ(0, f->getStringWidth(text, 50, 3)); // first past the end
	// First -5 becomes 0 and the count of 2 takes "hé": 20.
	EXPECT_EQ(20, f->getStringWidth(text, -5, 2)); // negative first counts from 0
	EXPECT_EQ(0, f->getStringWidth(text, 2, -1));
	EXPECT_EQ(0, f->getStringWidth("", 0, 5));

	Anchor right;
	right.fromString("RIGHT");
	// Drawing with a first and a count renders only that slice; with RIGHT at x 100, the 30-wide
	// "éll" lands at 100 - 30 = 70.
	f->drawString(context.get(), text, 1, 3, 100.0f, 0.0f, right);
	f->drawString(context.get(), text, 6, 2, 0.0f, 0.0f, Anchor());
	const std::vector<std::string> labels = {"\xC3\xA9ll", "\xE2\x82\xAC!"};
	EXPECT_EQ(labels, raster.rendered);
	EXPECT_EQ("Image::draw  70 0 0 0 30 20 30 20", draws().at(0));
}

// None of these calls reaches the rasteriser or makes an image: an empty string, a first at the
// end of "abc" (3), a count of 0, and control characters that the fake measures as 0 x 0.
TEST_F(LabelPoolTest, EmptyRangesAndZeroSizedLabelsDrawNothing)
{
	lang::Ptr<SystemFont> f = font();
	f->drawString(context.get(), "", 0, 0, Anchor());
	// "abc" has three code points, so a first of 3 already leaves nothing to draw.
	f->drawString(context.get(), "abc", 3, 5, 0, 0, Anchor());
	f->drawString(context.get(), "abc", 0, 0, 0, 0, Anchor());
	f->drawString(context.get(), "\n\t", 0, 0, Anchor()); // measures 0 x 0
	EXPECT_TRUE(raster.rendered.empty());
	EXPECT_EQ(0, imagesMade());
	EXPECT_TRUE(draws().empty());
	EXPECT_EQ(0, LabelPool::get().size());
}

// The pool must compare the whole key, not only the hash; otherwise the second string would be
// served the first one's label and render only once.
TEST_F(LabelPoolTest, CollidingHashesKeepTheirOwnLabels)
{
	// "aB" and "b!" have the same 32-bit hash: 97 * 33 + 66 == 98 * 33 + 33
	ASSERT_EQ(LabelPool::Text::hashOf("Fake", "aB", 12, OPAQUE_RED, 0), LabelPool::Text::hashOf("Fake", "b!", 12, OPAQUE_RED, 0));
	lang::Ptr<SystemFont> f = font();
	f->drawString(context.get(), "aB", 0, 0, Anchor());
	f->drawString(context.get(), "b!", 0, 0, Anchor());
	f->drawString(context.get(), "aB", 0, 0, Anchor());
	const std::vector<std::string> rendered = {"aB", "b!"};
	EXPECT_EQ(rendered, raster.rendered);
	EXPECT_EQ(2, LabelPool::get().size());
	// Both keys are reached separately, and the two labels must be different objects.
	LabelPool::Label* a = LabelPool::get().getLabel(LabelPool::Text("Fake", "aB", 12, OPAQUE_RED, 0));
	LabelPool::Label* b = LabelPool::get().getLabel(LabelPool::Text("Fake", "b!", 12, OPAQUE_RED, 0));
	ASSERT_NE(nullptr, a);
	ASSERT_NE(nullptr, b);
	EXPECT_NE(a, b);
}

// Each expectation is a fixed number, so any change to the seed, the multiplier or the order in
// which fields are folded in shows up here.
TEST_F(LabelPoolTest, HashFollowsTheTimes33Rule)
{
	// values worked out apart from the code (mod 2^32)
	EXPECT_EQ(193376997u, LabelPool::Text::hashOf("", "", 0, 0, 0)); // 5381 * 33^3
	EXPECT_EQ(193378155u, LabelPool::Text::hashOf("", "", 1, 2, 3)); // + 1 * 33^2 + 2 * 33 + 3
	EXPECT_EQ(3524739648u, LabelPool::Text::hashOf("DejaVuSans", "Hello", 20, int(0xFF0000FFu), 0));
	// the font name and the text are hashed as one byte sequence
	EXPECT_EQ(LabelPool::Text::hashOf("Ab", "c", 1, 2, 3), LabelPool::Text::hashOf("A", "bc", 1, 2, 3));
	// bytes count as unsigned values
	EXPECT_EQ(LabelPool::Text::hashOf("", "\xFF", 0, 0, 0) - LabelPool::Text::hashOf("", "\x7F", 0, 0, 0), 128u * 33u * 33u * 33u);
	// ... and still two keys: the key holds the whole tuple
	EXPECT_FALSE(LabelPool::Text("Ab", "c", 1, 2, 3) == LabelPool::Text("A", "bc", 1, 2, 3));
}

/** A label of n bytes: an A8 image n pixels wide and 1 high (or w x h). */
lang::Ptr<LabelPool::Label> labelOf(FakeContext* context, int w, int h = 1)
{
	// A8 has one byte per pixel, so this label counts w * h bytes toward the pool's budget.
	lang::Ptr<gr::Image> image = context->createImage(w, h, 0, gr::SurfaceFormat::A8, gr::Context::USAGE_STATIC);
	return new LabelPool::Label(image.get(), w, h);
}

// With the 5 MiB budget, half is 2,621,440 bytes, or exactly 1024 x 2560, so two such labels fill
// the budget to the byte. One more byte pushes out the oldest, which leaves half + 1 bytes in use.
TEST_F(LabelPoolTest, ExactFitEvictsNothingAndOneByteOverEvictsTheOldest)
{
	// A pool of its own, separate from the process-wide one that the fixture checks.
	LabelPool pool;
	const int half = LabelPool::BUDGET / 2;
	ASSERT_TRUE(pool.addLabel("F", 1, 0, "first", 0, labelOf(context.get(), 1024, half / 1024).get()));
	ASSERT_TRUE(pool.addLabel("F", 1, 0, "second", 0, labelOf(context.get(), 1024, half / 1024).get()));
	EXPECT_EQ(LabelPool::BUDGET, pool.bytesInUse());
	EXPECT_EQ(2, pool.size());

	// 2 * half + 1 is one byte over the budget, so "first", the oldest label, is dropped.
	ASSERT_TRUE(pool.addLabel("F", 1, 0, "third", 0, labelOf(context.get(), 1).get()));
	EXPECT_EQ(2, pool.size());
	EXPECT_EQ(nullptr, pool.getLabel(LabelPool::Text("F", "first", 1, 0, 0)));
	EXPECT_NE(nullptr, pool.getLabel(LabelPool::Text("F", "second", 1, 0, 0)));
	EXPECT_NE(nullptr, pool.getLabel(LabelPool::Text("F", "third", 1, 0, 0)));
	EXPECT_EQ(half + 1, pool.bytesInUse());
	// keys() lists the newest label first: "third" before "second".
	ASSERT_EQ(2u, pool.keys().size());
	EXPECT_EQ("third", pool.keys()[0].text);
	EXPECT_EQ("second", pool.keys()[1].text);
}

// Size 392 gives 392 + 8 = 400 pixels of height, and 100 letters give 1000 of width, so 1000 * 400
// * 4 = 1,600,000 bytes each. Three labels (4,800,000) fit under 5 MiB (5,242,880), and a fourth
// does not.
TEST_F(LabelPoolTest, EvictionFollowsTheOrderOfMakingNotOfUse)
{
	lang::Ptr<SystemFont> f = font(OPAQUE_RED, "Fake", 392);
	// each label of 100 letters is 1000 x 400 pixels, 1,600,000 bytes
	const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), d(100, 'd');
	f->drawString(context.get(), a, 0, 0, Anchor());
	f->drawString(context.get(), b, 0, 0, Anchor());
	f->drawString(context.get(), c, 0, 0, Anchor());
	f->drawString(context.get(), a, 0, 0, Anchor()); // a hit does not make "a" younger
	EXPECT_EQ(3u, raster.rendered.size());
	f->drawString(context.get(), d, 0, 0, Anchor()); // 6.4 MB > 5 MiB: "a" goes
	EXPECT_EQ(3, LabelPool::get().size());
	EXPECT_EQ(nullptr, LabelPool::get().getLabel(LabelPool::Text("Fake", a, 392, OPAQUE_RED, 0)));
	// After "a" is dropped, "b", "c" and "d" remain: 3 * 1,600,000 bytes.
	EXPECT_EQ(3 * 1600000, LabelPool::get().bytesInUse());
	// "a" is no longer cached, so drawing it renders again: the fifth render.
	f->drawString(context.get(), a, 0, 0, Anchor());
	EXPECT_EQ(5u, raster.rendered.size());
}

// Size 1000 gives 1008 pixels of height; 200 letters give 2000 of width.
TEST_F(LabelPoolTest, LabelLargerThanTheBudgetIsDrawnButNotKept)
{
	lang::Ptr<SystemFont> f = font();
	f->drawString(context.get(), "keep", 0, 0, Anchor());
	lang::Ptr<SystemFont> big = font(OPAQUE_RED, "Fake", 1000);
	const std::string huge(200, 'w'); // 2000 x 1008 x 4 = 8,064,000 bytes
	big->drawString(context.get(), huge, 0, 0, Anchor());
	big->drawString(context.get(), huge, 0, 0, Anchor());

	// "keep" once, and the oversized label on both draws, since it was never stored.
	EXPECT_EQ(3u, raster.rendered.size()); // rendered each time
	EXPECT_EQ(3u, draws().size());
	EXPECT_EQ(1, LabelPool::get().size()); // nothing was evicted for it
	EXPECT_NE(nullptr, LabelPool::get().getLabel(LabelPool::Text("Fake", "keep", 12, OPAQUE_RED, 0)));

	// The same rule holds when a label is added directly: a label one byte over the budget is
	// refused, and the pool stays untouched.
	LabelPool pool;
	EXPECT_FALSE(pool.addLabel("F", 1, 0, "big", 0, labelOf(context.get(), LabelPool::BUDGET + 1).get()));
	EXPECT_EQ(0, pool.size());
	EXPECT_EQ(0, pool.bytesInUse());
}

// 819 letters measure 8190.5 and are drawn; 820 letters (8200 wide) and a height of 8200 + 8 are
// both refused before the rasteriser runs, so there is one render and one image in all.
TEST_F(LabelPoolTest, LabelsBeyondTextureSizesAreNotDrawn)
{
	lang::Ptr<SystemFont> f = font();
	f->drawString(context.get(), std::string(819, 'w'), 0, 0, Anchor()); // 8190 wide
	EXPECT_EQ(1u, draws().size());
	f->drawString(context.get(), std::string(820, 'w'), 0, 0, Anchor()); // 8200 wide
	lang::Ptr<SystemFont> tall = font(OPAQUE_RED, "Fake", 8200);
	tall->drawString(context.get(), "w", 0, 0, Anchor());
	EXPECT_EQ(1u, draws().size());
	EXPECT_EQ(1u, raster.rendered.size());
	EXPECT_EQ(1, imagesMade());
}

// The pool lives while at least one SystemFont does; when the count of live fonts reaches 0, every
// label and its bytes go.
TEST_F(LabelPoolTest, DestroyingTheLastFontEmptiesThePool)
{
	lang::Ptr<SystemFont> first = font();
	lang::Ptr<SystemFont> second = font(OPAQUE_BLUE);
	first->drawString(context.get(), "one", 0, 0, Anchor());
	second->drawString(context.get(), "two", 0, 0, Anchor());
	EXPECT_EQ(2, SystemFont::liveFonts());

	// Dropping the test's only reference destroys the font.
	first = nullptr;
	EXPECT_EQ(2, LabelPool::get().size()); // another font is still alive
	second = nullptr;
	EXPECT_EQ(0, SystemFont::liveFonts());
	EXPECT_EQ(0, LabelPool::get().size());
	EXPECT_EQ(0, LabelPool::get().bytesInUse());

	// A new font does not bring the old labels back, so "one" has to be rendered a third time.
	lang::Ptr<SystemFont> again = font();
	EXPECT_EQ(0, LabelPool::get().bytesInUse());
	again->drawString(context.get(), "one", 0, 0, Anchor());
	EXPECT_EQ(3u, raster.rendered.size());
}

// Each failed constructor must leave the count of live fonts at 0, which shows that a font that
// throws while being built is not counted.
TEST_F(LabelPoolTest, UnknownFontsAndStylesRaiseTheirMessages)
{
	struct Case
	{
		const char* name;
		int style;
		const char* message;
	};
	const Case cases[] = {
		{"Fake", 1, "Style Bold is not available for font Fake."},
		{"Fake", 2, "Style Italic is not available for font Fake."},
		{"Fake", 7, "Style Unknown is not available for font Fake."},
		{"Missing", 0, "Font Missing is not available."},
		{"Missing", 1, "Font Missing is not available."}, // the name is checked first
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.message, gametest::messageOf([&] { lang::Ptr<SystemFont> f = new SystemFont(context.get(), c.name, 12, 0, c.style); }));
		EXPECT_EQ(0, SystemFont::liveFonts());
	}
}

// Two calls reach the rasteriser's fontNames only once, so the list is kept after the first call.
TEST_F(LabelPoolTest, AvailableNamesAreListedOnce)
{
	const std::vector<std::string> expected = {"Fake", "Other"};
	EXPECT_EQ(expected, SystemFont::getAvailableFontNames());
	EXPECT_EQ(expected, SystemFont::getAvailableFontNames());
	EXPECT_EQ(1, raster.listings);
}

// A system font passes any text through filter unchanged, control byte 0x01 included, and reports
// every code point as supported, 0 among them.
TEST_F(LabelPoolTest, FilterAndCharacterSupportTakeEverything)
{
	lang::Ptr<SystemFont> f = font();
	EXPECT_EQ("a\xE2\x82\xAC\x01", f->filter("a\xE2\x82\xAC\x01"));
	EXPECT_TRUE(f->isCharacterSupported(0));
	EXPECT_TRUE(f->isCharacterSupported(0x20AC));
}

} // namespace
