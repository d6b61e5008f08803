// Composite sprites: bounds, anchored and rotated drawing, the COMP reader
// (versions 1 and 2) and the lifetime of the sheets they use.
#include "GameTestSupport.h"

#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/Resources.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Math.h>

using game::Anchor;
using gametest::Bytes;

namespace
{

/** Records each draw with the render state's pivot at that moment; can be told to throw. */
class PivotImage : public gr::test::FakeImage
{
public:
	// One line for each draw, written at the moment of the draw and holding the render state's
	// pivot.
	std::vector<std::string> draws;
	// When set, draw throws before anything is recorded.
	bool fail = false;

	// The image is 64 x 64 and logs into the context's call log, like any fake image.
	explicit PivotImage(gr::test::CallLog* log) :
		FakeImage(log, 64, 64, gr::SurfaceFormat::A8R8G8B8)
	{}

	void draw(gr::Context* context, float x, float y, float w, float h, const math::float2*) override
	{
		if (fail)
			throw lang::Exception(lang::Format("draw failed"));
		// The pivot is read from the context at the time of the call, so the tests can see what
		// each draw set for its sprite.
		const gr::RenderState2D& s = context->getRenderState2D();
		draws.push_back(gr::test::Line("at") << x << y << w << h << "pivot" << s.pivotX << s.pivotY);
	}
};

class CompoSpriteTest : public ::testing::Test
{
protected:
	gr::test::FakeContext context;
	lang::Ptr<PivotImage> image;
	lang::Ptr<game::SpriteSheet> sheet;

	void SetUp() override
	{
		image = new PivotImage(&context.log);
		sheet = new game::SpriteSheet(image.get());
		// box is 20 x 10 with pivot (5, 5) at the sheet origin. dot is 4 x 4 with pivot (2, 2) at
		// (20, 0).
		sheet->createSprite("box", 0, 0, 20, 10, 5, 5);
		sheet->createSprite("dot", 20, 0, 4, 4, 2, 2);
	}

	// Sets a 90-degree angle with the matching matrix and a non-zero pivot (7, 9). Tests can then
	// check that the composite's draw puts that pivot back afterwards.
	void rotate90()
	{
		gr::RenderState2D& s = context.getRenderState2D();
		s.angle = lang::Math::PI / 2;
		s.m00 = 0;
		s.m01 = 1;
		s.m10 = -1;
		s.m11 = 0;
		s.pivotX = 7;
		s.pivotY = 9;
	}
};

// An empty composite has width 0. One entry at offset (0, 0) takes that sprite's size and pivot.
TEST_F(CompoSpriteTest, BoundsOfOneEntry)
{
	game::CompoSprite c;
	EXPECT_EQ(0, c.getWidth());
	c.addSprite("box", 0, 0, sheet->getSprite("box"));
	EXPECT_EQ(20, c.getWidth());
	EXPECT_EQ(10, c.getHeight());
	EXPECT_EQ(5, c.getPivotX());
	EXPECT_EQ(5, c.getPivotY());

	c.draw(&context, 100, 100, Anchor(Anchor::TOP, Anchor::LEFT));
	// With an unrotated state, the sprite is drawn at the anchor point and the pivot during the
	// draw is 0 0.
	EXPECT_EQ((std::vector<std::string>{"at 100 100 20 10 pivot 0 0"}), image->draws);
}

// Each dot spans from its offset - 2 to its offset + 2, so the bounds run from -12 to 12. That
// gives width 24 and pivot x 12, which is the distance from the left edge to the origin.
TEST_F(CompoSpriteTest, BoundsOverEntries)
{
	game::CompoSprite c;
	c.addSprite("dot", -10, 0, sheet->getSprite("dot"));
	c.addSprite("dot", 10, 0, sheet->getSprite("dot"));
	EXPECT_EQ(24, c.getWidth());
	EXPECT_EQ(4, c.getHeight());
	EXPECT_EQ(12, c.getPivotX());
	EXPECT_EQ(2, c.getPivotY());
	ASSERT_EQ(2, c.getSpriteCount());
	EXPECT_EQ(-10.0f, c.getSpriteEntry(0).x);
	EXPECT_EQ("dot", c.getSpriteEntry(1).name);

	// offsets are truncated toward zero for the bounds
	game::CompoSprite t;
	// -0.9 and 0.9 both truncate to 0, so the bounds are those of one dot at the origin, with
	// pivot (2, 2).
	t.addSprite("dot", -0.9f, 0.9f, sheet->getSprite("dot"));
	EXPECT_EQ(2, t.getPivotX());
	EXPECT_EQ(2, t.getPivotY());
}

// The bounding box is 24 x 4, with the origin 12 from its left and 2 from its top. With VPIVOT and
// HPIVOT, the first dot is at (100 - 10 - 2, 100 - 2) = (88, 98). The centre gives the same result
// here because 24 >> 1 = 12 and 4 >> 1 = 2. BOTTOM with RIGHT puts the box's top-left at (76, 96).
TEST_F(CompoSpriteTest, AnchorsPlaceTheBoundingBox)
{
	game::CompoSprite c;
	c.addSprite("dot", -10, 0, sheet->getSprite("dot"));
	c.addSprite("dot", 10, 0, sheet->getSprite("dot"));
	const struct
	{
		Anchor anchor;
		const char* first; // the first entry's top-left corner
	} cases[] = {
		{Anchor(Anchor::TOP, Anchor::LEFT), "at 100 100 4 4 pivot 0 0"},
		{Anchor(Anchor::VPIVOT, Anchor::HPIVOT), "at 88 98 4 4 pivot 0 0"},
		{Anchor(Anchor::BASELINE, Anchor::HPIVOT), "at 88 98 4 4 pivot 0 0"},
		{Anchor(Anchor::VCENTER, Anchor::HCENTER), "at 88 98 4 4 pivot 0 0"},
		{Anchor(Anchor::BOTTOM, Anchor::RIGHT), "at 76 96 4 4 pivot 0 0"},
	};
	for (const auto& k : cases)
	{
		image->draws.clear();
		c.draw(&context, 100, 100, k.anchor);
		ASSERT_EQ(2u, image->draws.size());
		EXPECT_EQ(k.first, image->draws[0]) << k.anchor.vertical << " " << k.anchor.horizontal;
	}
}

TEST_F(CompoSpriteTest, RotatedOffsetsTurnAboutTheOrigin)
{
	game::CompoSprite c;
	c.addSprite("dot", 10, 0, sheet->getSprite("dot"));
	rotate90();
	// After rotation the dot's centre is at (100, 110), so its corner is (98, 108). During the
	// draw, the pivot is the dot's own (2, 2).
	c.draw(&context, 100, 100, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
	// at 90 degrees the offset (10, 0) lands at (x, y + 10); each sprite turns about its own pivot
	EXPECT_EQ((std::vector<std::string>{"at 98 108 4 4 pivot 2 2"}), image->draws);
	// Once the composite has drawn, the caller's pivot (7, 9) is back in the render state.
	EXPECT_EQ(7.0f, context.getRenderState2D().pivotX);
	EXPECT_EQ(9.0f, context.getRenderState2D().pivotY);
}

TEST_F(CompoSpriteTest, PivotIsRestoredWhenADrawThrows)
{
	game::CompoSprite c;
	c.addSprite("dot", 10, 0, sheet->getSprite("dot"));
	rotate90();
	image->fail = true;
	// The draw throws inside the composite, yet the caller's pivot must still be restored.
	EXPECT_THROW(c.draw(&context, 100, 100, Anchor()), lang::Exception);
	EXPECT_EQ(7.0f, context.getRenderState2D().pivotX);
	EXPECT_EQ(9.0f, context.getRenderState2D().pivotY);
}

// Resolves names through the sheet it holds. With no sheet, every name is unknown.
class MapProvider : public game::SpriteProvider
{
public:
	lang::Ptr<game::SpriteSheet> sheet;
	game::Sprite* getSprite(const std::string& name) override { return sheet ? sheet->getSprite(name) : nullptr; }
};

TEST_F(CompoSpriteTest, ReaderNamesTheStream)
{
	MapProvider provider;
	provider.sheet = sheet;
	Bytes payload;
	payload.i16(1).i16(1).utf("c").i16(2).utf("box").i16(0).i16(0).utf("dot").i16(-3).i16(4);
	const std::string data = Bytes::container(Bytes().chunk("COMP", payload));
	io::ByteArrayInputStream in(data.data(), int(data.size()));
	// The container is read into one composite "c" with two entries. The second entry's offset is
	// (-3, 4).
	lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &provider);
	ASSERT_NE(nullptr, set->getCompoSprite("c"));
	EXPECT_EQ(2, set->getCompoSprite("c")->getSpriteCount());
	EXPECT_EQ(-3.0f, set->getCompoSprite("c")->getSpriteEntry(1).x);
	EXPECT_EQ(4.0f, set->getCompoSprite("c")->getSpriteEntry(1).y);

	// no magic: no older layout for composites
	const std::string older = payload.str();
	io::ByteArrayInputStream bad(older.data(), int(older.size()));
	// The error names the stream by the name the ByteArrayInputStream gives, not by a file path.
	EXPECT_EQ("Malformed QX4F file: ByteArrayInputStream", gametest::messageOf([&] { game::CompoSpriteSet s(bad, &provider); }));

	// a length beyond the data
	const std::string longer = Bytes::container(Bytes().chunk("COMP", payload), 1);
	io::ByteArrayInputStream bad2(longer.data(), int(longer.size()));
	EXPECT_EQ("Malformed QX4F file: ByteArrayInputStream", gametest::messageOf([&] { game::CompoSpriteSet s(bad2, &provider); }));

	// an unknown version is skipped by its size
	Bytes v9;
	v9.i16(9).raw("whatever");
	const std::string skipped = Bytes::container(Bytes().chunk("COMP", v9).chunk("COMP", payload));
	io::ByteArrayInputStream in3(skipped.data(), int(skipped.size()));
	// The following COMP chunk is still read, so the composite is found.
	EXPECT_NE(nullptr, game::CompoSpriteSet(in3, &provider).getCompoSprite("c"));
}

class CompoSpriteFiles : public ::testing::Test
{
protected:
	gr::test::FakeContext context;
	game::Resources res{&context};

	// The sheet is loaded first so that composite files can resolve their sprite names through the
	// resources.
	void SetUp() override { res.createSpriteSheet("sheet.qx4f", false); }
};

TEST_F(CompoSpriteFiles, VersionTwoReadsAsVersionOne)
{
	game::CompoSpriteSet* v1 = res.createCompoSpriteSet("comp.qx4f", false);
	game::CompoSpriteSet* v2 = res.createCompoSpriteSet("comp2.qx4f", false);
	ASSERT_EQ(3u, v1->getCompoSprites().size());
	ASSERT_EQ(v1->getCompoSprites().size(), v2->getCompoSprites().size());
	for (const auto& item : v1->getCompoSprites())
	{
		const game::CompoSprite* a = item.second.get();
		const game::CompoSprite* b = v2->getCompoSprite(item.first);
		ASSERT_NE(nullptr, b) << item.first;
		EXPECT_EQ(a->getWidth(), b->getWidth());
		EXPECT_EQ(a->getHeight(), b->getHeight());
		EXPECT_EQ(a->getPivotX(), b->getPivotX());
		EXPECT_EQ(a->getPivotY(), b->getPivotY());
		ASSERT_EQ(a->getSpriteCount(), b->getSpriteCount());
		for (int i = 0; i < a->getSpriteCount(); ++i)
		{
			EXPECT_EQ(a->getSpriteEntry(i).name, b->getSpriteEntry(i).name);
			// The entries point at the very same Sprite objects, because both files resolve
			// against the one loaded sheet.
			EXPECT_EQ(a->getSpriteEntry(i).sprite, b->getSpriteEntry(i).sprite);
			EXPECT_EQ(a->getSpriteEntry(i).x, b->getSpriteEntry(i).x);
			EXPECT_EQ(a->getSpriteEntry(i).y, b->getSpriteEntry(i).y);
		}
	}
	const game::CompoSprite* pair = v1->getCompoSprite("pair");
	EXPECT_EQ(24, pair->getWidth());
	EXPECT_EQ(12, pair->getPivotX());
}

TEST_F(CompoSpriteFiles, MissingSpriteIsNamed)
{
	const std::string path = io::detail::bundlePath() + "/comp_missing.qx4f";
	// The failing composite file names the missing sprite and the file's full bundle path.
	EXPECT_EQ("Sprite \"ghost\" not loaded while loading " + path,
		gametest::messageOf([&] { res.createCompoSpriteSet("comp_missing.qx4f", false); }));
	// A set that fails to load is not registered, and neither are any of its composites.
	EXPECT_EQ(nullptr, res.getCompoSpriteSet("comp_missing"));
	EXPECT_EQ(nullptr, res.getSpriteEntry("bad"));
}

TEST_F(CompoSpriteFiles, CompositesKeepTheirSheetsAlive)
{
	res.createCompoSpriteSet("comp.qx4f", false);
	// After the sheet is released, the sprite is no longer found by name, but the composite
	// "single" still draws from images/sheet.png because its entries hold the old sheet.
	res.releaseSpriteSheet("sheet");
	EXPECT_EQ(nullptr, res.getSprite("box"));
	context.log.clear();
	res.drawSprite("single", 100, 100, Anchor());
	EXPECT_EQ((std::vector<std::string>{"images/sheet.png 100 100 20 10"}), gametest::draws(context.log));

	// reloading the sheet leaves the composite with the sprites it was made of
	res.createSpriteSheet("sheet.qx4f", true);
	const game::CompoSprite* single = res.getCompoSprite("single");
	ASSERT_NE(nullptr, single);
	// Reloading creates new sprites. The composite keeps the old one, which has the same size.
	EXPECT_NE(res.getSprite("box"), single->getSpriteEntry(0).sprite);
	EXPECT_EQ(20, single->getSpriteEntry(0).sprite->getWidth());
}

TEST_F(CompoSpriteFiles, BrokenFiles)
{
	// This sheet provides the sprites a and b that the malformed composite files refer to.
	res.createSpriteSheet("malformed/unknown-chunk.sprt", false); // sprites a and b
	const std::string root = io::detail::bundlePath() + "/";
	const struct
	{
		const char* file;
		std::string expected;
	} cases[] = {
		{"malformed/unknown-chunk.comp", ""},
		{"malformed/unknown-version.comp", ""},
		{"malformed/no-magic.comp", "Malformed QX4F file: " + root + "malformed/no-magic.comp"},
		{"malformed/bad-length.comp", "Malformed QX4F file: " + root + "malformed/bad-length.comp"},
		{"malformed/bad-chunk-size.comp", "Malformed QX4F file: " + root + "malformed/bad-chunk-size.comp"},
		{"malformed/negative-chunk-size.comp", "Malformed QX4F file: " + root + "malformed/negative-chunk-size.comp"},
		{"malformed/negative-string.comp", "Invalid UTF-8 data in " + root + "malformed/negative-string.comp."},
		{"malformed/truncated.comp", "Unexpected end of file in " + root + "malformed/truncated.comp."},
	};
	// An empty expected message means the file loads. Unlike fonts, a file without the magic
	// raises here, and every message names the full bundle path.
	for (const auto& c : cases)
		EXPECT_EQ(c.expected, gametest::messageOf([&] { res.createCompoSpriteSet(c.file, true); })) << c.file;
	// The composite "pair" comes from a file that loaded, and it is still found after the later
	// files failed.
	EXPECT_NE(nullptr, res.getCompoSprite("pair"));
}

} // namespace
