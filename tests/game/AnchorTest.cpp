// The anchor rule: keywords, the shifts of a box, and a sprite drawn with them.
#include "GameTestSupport.h"

#include <game/Anchor.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>

using game::Anchor;

namespace
{

// Registered once for the whole program: the bundle root is the fixture folder.
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new gametest::Environment);

// Each case starts from an anchor and applies one keyword. Only the field that the keyword belongs
// to may change. The cases with Anchor() show that the default anchor is TOP and LEFT. An empty
// word or a null pointer leaves both fields as they were.
TEST(Anchor, KeywordsSetTheirOwnFieldOnly)
{
	const struct
	{
		Anchor start;
		const char* word;
		Anchor expected;
	} cases[] = {
		{Anchor(Anchor::VPIVOT, Anchor::HPIVOT), "HCENTER", Anchor(Anchor::VPIVOT, Anchor::HCENTER)},
		{Anchor(Anchor::VPIVOT, Anchor::HPIVOT), "TOP", Anchor(Anchor::TOP, Anchor::HPIVOT)},
		{Anchor(), "VCENTER", Anchor(Anchor::VCENTER, Anchor::LEFT)},
		{Anchor(), "BOTTOM", Anchor(Anchor::BOTTOM, Anchor::LEFT)},
		{Anchor(), "BASELINE", Anchor(Anchor::BASELINE, Anchor::LEFT)},
		{Anchor(), "VPIVOT", Anchor(Anchor::VPIVOT, Anchor::LEFT)},
		{Anchor(Anchor::BOTTOM, Anchor::RIGHT), "LEFT", Anchor(Anchor::BOTTOM, Anchor::LEFT)},
		{Anchor(), "RIGHT", Anchor(Anchor::TOP, Anchor::RIGHT)},
		{Anchor(), "HPIVOT", Anchor(Anchor::TOP, Anchor::HPIVOT)},
		{Anchor(Anchor::BOTTOM, Anchor::RIGHT), "", Anchor(Anchor::BOTTOM, Anchor::RIGHT)},
		{Anchor(Anchor::BOTTOM, Anchor::RIGHT), nullptr, Anchor(Anchor::BOTTOM, Anchor::RIGHT)},
	};
	for (const auto& c : cases)
	{
		Anchor a = c.start;
		a.fromString(c.word);
		// A null char* cannot be streamed into a gtest message, so the null case is labelled
		// "(null)" to tell the cases apart.
		EXPECT_EQ(c.expected.vertical, a.vertical) << (c.word ? c.word : "(null)");
		EXPECT_EQ(c.expected.horizontal, a.horizontal) << (c.word ? c.word : "(null)");
	}
}

// Keywords must match exactly. Lower or mixed case, unknown words and surrounding spaces all raise
// "Invalid anchor: " followed by the word. The check after the throw shows that a rejected word
// leaves the anchor unchanged.
TEST(Anchor, OtherWordsRaise)
{
	for (const char* word : {"top", "Hcenter", "MIDDLE", " TOP", "TOP "})
	{
		Anchor a(Anchor::BOTTOM, Anchor::RIGHT);
		EXPECT_EQ(std::string("Invalid anchor: ") + word, gametest::messageOf([&] { a.fromString(word); }));
		EXPECT_EQ(Anchor(Anchor::BOTTOM, Anchor::RIGHT), a);
	}
}

// offsetY(height, pivot) and offsetX(width, pivot) give the distance from the box's top-left
// corner to the anchor point. Centres are halves: 7 >> 1 is 3 and 25 >> 1 is 12. BASELINE and
// VPIVOT both give the pivot, 4.
TEST(Anchor, ShiftsOfABox)
{
	// a box 25 wide and 7 high with its pivot at (3, 4)
	const struct
	{
		int vertical;
		int dy;
	} vertical[] = {{Anchor::TOP, 0}, {Anchor::VCENTER, 3}, {Anchor::BOTTOM, 7}, {Anchor::BASELINE, 4}, {Anchor::VPIVOT, 4}};
	for (const auto& v : vertical)
		EXPECT_EQ(v.dy, Anchor(v.vertical, Anchor::LEFT).offsetY(7, 4)) << v.vertical;

	const struct
	{
		int horizontal;
		int dx;
	} horizontal[] = {{Anchor::LEFT, 0}, {Anchor::HCENTER, 12}, {Anchor::RIGHT, 25}, {Anchor::HPIVOT, 3}};
	for (const auto& h : horizontal)
		EXPECT_EQ(h.dx, Anchor(Anchor::TOP, h.horizontal).offsetX(25, 3)) << h.horizontal;

	// halves are arithmetic shifts: -7 >> 1 is -4
	EXPECT_EQ(-4, Anchor(Anchor::VCENTER, Anchor::HCENTER).offsetY(-7, 0));
}

// The image is named "sheet" so that each logged draw reads "sheet x y w h".
class SpriteDraw : public ::testing::Test
{
protected:
	gr::test::FakeContext context;
	lang::Ptr<game::SpriteSheet> sheet;
	game::Sprite* odd = nullptr;

	void SetUp() override
	{
		lang::Ptr<gr::Image> image = context.createImage(64, 32, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
		image->getTexture()->setName("sheet");
		sheet = new game::SpriteSheet(image.get());
		// The sprite is 8 wide and 7 high with its pivot at (4, 3). The odd height makes the
		// vertical centre truncate: 7 >> 1 is 3.
		odd = sheet->createSprite("odd", 20, 0, 8, 7, 4, 3);
		// The log is cleared so that creating the image and the sprite does not show up among the
		// draws.
		context.log.clear();
	}
};

// The drawn corner is (x - offsetX, y - offsetY). For example, BOTTOM with HCENTER gives (50 - 4,
// 10 - 7) = (46, 3).
TEST_F(SpriteDraw, AnchorMovesTheTopLeftCorner)
{
	const struct
	{
		Anchor anchor;
		const char* expected;
	} cases[] = {
		{Anchor(Anchor::TOP, Anchor::LEFT), "sheet 50 10 8 7"},
		{Anchor(Anchor::VCENTER, Anchor::LEFT), "sheet 50 7 8 7"}, // odd height 7 at y 10: from y 7
		{Anchor(Anchor::BOTTOM, Anchor::HCENTER), "sheet 46 3 8 7"},
		{Anchor(Anchor::BASELINE, Anchor::RIGHT), "sheet 42 7 8 7"},
		{Anchor(Anchor::VPIVOT, Anchor::HPIVOT), "sheet 46 7 8 7"},
	};
	for (const auto& c : cases)
	{
		context.log.clear();
		odd->draw(&context, 50, 10, c.anchor);
		EXPECT_EQ(std::vector<std::string>{c.expected}, gametest::draws(context.log));
	}
}

TEST_F(SpriteDraw, StretchedDrawShiftsBySpriteOwnSize)
{
	// The sprite is stretched to 80 x 70, but the shift still uses its own 8 x 7: x is 50 - 8 = 42
	// and y is 10 - 7 = 3.
	odd->draw(&context, 50, 10, 80, 70, Anchor(Anchor::BOTTOM, Anchor::RIGHT));
	EXPECT_EQ(std::vector<std::string>{"sheet 42 3 80 70"}, gametest::draws(context.log));
}

} // namespace
