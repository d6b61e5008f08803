// Themes: loading with defaults, scrolling, tiled layers, theme sprites,
// layer numbers, and the layers that cannot be tiled.

#include "DrawTestSupport.h"

#include "draw/DrawMethods.h"
#include "draw/Theme.h"

#include <lang/Math.h>

#include <cmath>

using namespace drawtest;

namespace
{

// Fixture that loads hills (64x32, pivot 0,0), grass (100x20, pivot 0,5) and cloud (10x10, pivot
// 5,5). It shares the definitions table with scripts as blockTable, and the Theme reads its themes
// from that table.
class ThemeTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		addSprite("hills", 64, 32, 0, 0);
		addSprite("grass", 100, 20, 0, 5);
		addSprite("cloud", 10, 10, 5, 5);
		definitions = lua::LuaTable(state.get());
		theme.reset(new draw::Theme(context.get(), resources.get(), state.get(), definitions));
		host = new lua::LuaObject(state.get());
		host->setTable("blockTable", definitions);
		draw::MethodParts parts;
		parts.theme = theme.get();
		draw::registerMethods(*host, parts);
	}

	void TearDown() override
	{
		host = nullptr;
		DrawFixture::TearDown();
	}

	void run(const std::string& text) { DrawFixture::run(*host, text); }

	/** A theme "t" of the layer tables given as Lua text. */
	void setTheme(const std::string& bgLayers, const std::string& fgLayers = "{}")
	{
		// The sky channels 300, -5 and 128 clamp to 0xFF0080. The ground colour 0, 255, 51 is
		// logged as 0xff00ff33 when the ground is filled.
		run("blockTable.themes = {t = {skyColor = {r = 300, g = -5, b = 128}, groundColor = {r = 0, g = 255, b = 51},\n"
			"bgLayers = " +
			bgLayers + ", fgLayers = " + fgLayers + "}}\nsetTheme('t')");
	}

	// Unchecked index: callers assert the layer count first wherever it may be short.
	const draw::ThemeLayerData& background(int i) const { return theme->backgroundLayers()[size_t(i)]; }

	lua::LuaTable definitions;
	std::unique_ptr<draw::Theme> theme;
	lang::Ptr<lua::LuaObject> host;
	draw::WorldView view;
};

TEST_F(ThemeTest, ALayerWithoutEntriesThreeToFiveGetsParallaxOneScaleOneAndSpeedZeroAndNeverScrolls)
{
	// Layer entries are name, sprite, parallax, scale and speed.
	setTheme("{{'far', 'hills'}, {'near', 'hills', 0.5, 2, 3}}", "{{'ground', 'grass'}}");
	EXPECT_EQ(0xFF0080u, theme->skyColour()) << "channels clamped to 0..255";
	ASSERT_EQ(2u, theme->backgroundLayers().size());
	ASSERT_EQ(1u, theme->foregroundLayers().size());
	const draw::ThemeLayerData& far = background(0);
	EXPECT_EQ("far", far.name);
	EXPECT_EQ(1.0f, far.parallax);
	EXPECT_EQ(1.0f, far.scale);
	EXPECT_EQ(0.0f, far.speed);
	EXPECT_EQ(64, far.spriteWidth);
	const draw::ThemeLayerData& near = background(1);
	EXPECT_EQ(0.5f, near.parallax);
	EXPECT_EQ(2.0f, near.scale);
	EXPECT_EQ(3.0f, near.speed);
	const draw::ThemeLayerData& ground = theme->foregroundLayers()[0];
	EXPECT_EQ(20, ground.spriteHeight);
	EXPECT_EQ(5, ground.spritePivotY);

	view.physicsEnabled = true;
	for (int i = 0; i < 100; ++i)
		theme->updateScrolling(view, 1.0f / 60.0f, true);
	EXPECT_EQ(0.0f, background(0).offset);
	EXPECT_NE(0.0f, background(1).offset);
}

TEST_F(ThemeTest, OffsetsWrapWithinOneTilePeriodAndKeepTheirSign)
{
	setTheme("{{'a', 'hills', 1, 1, 1}, {'b', 'hills', 1, 1, -1}, {'c', 'hills', 0.5, 1, 1}, {'still', 'hills', 0, 1, 1}}");
	view.physicsEnabled = true;
	for (int i = 0; i < 70; ++i)
		theme->updateScrolling(view, 1.0f / 60.0f, false);
	// In these steps each 1/60 step moves a speed-1 layer by 1, so 70 steps give 70, and the
	// period is spriteWidth / parallax. Layer a wraps 70 to 6, layer b with speed -1 keeps its
	// sign at -6, and layer c stays at 70 because its period is 128.
	EXPECT_NEAR(6.0f, background(0).offset, 1e-3f) << "70 past the period 64";
	EXPECT_NEAR(-6.0f, background(1).offset, 1e-3f);
	EXPECT_NEAR(70.0f, background(2).offset, 1e-3f) << "the period is 64 / 0.5";
	EXPECT_EQ(0.0f, background(3).offset) << "parallax factor 0 does not scroll";

	// When the offsets advance: (editing, physics, force) -> advanced.
	struct Case
	{
		bool editing, physics, force, advances;
	};
	// Offsets advance with physics on while not editing, or whenever scrolling is forced. Editing
	// blocks only the physics-driven case.
	for (const Case& c : {Case{false, true, false, true}, Case{false, false, true, true}, Case{false, false, false, false},
			 Case{true, true, false, false}, Case{true, false, true, true}})
	{
		const float before = background(0).offset;
		view.editing = c.editing;
		view.physicsEnabled = c.physics;
		theme->updateScrolling(view, 1.0f / 60.0f, c.force);
		EXPECT_EQ(c.advances, background(0).offset != before) << c.editing << c.physics << c.force;
	}
}

TEST_F(ThemeTest, BackgroundTilesCoverTheScreenFromTheParallaxPosition)
{
	setTheme("{{'a', 'hills', 0.5}}");
	view.topLeftX = 10.0f;
	view.topLeftY = 30.0f;
	theme->drawBackground(view);
	// a = fmod(10 * 0.5, 64) = 5: the first tile starts at -(64 + 5); tiles every 64 up to the screen's width.
	const std::vector<std::string> tiles = draws();
	// 18 tiles from -69 in steps of 64: -69 + 17 x 64 = 1019. The render state's y is -topLeftY.
	ASSERT_EQ(18u, tiles.size());
	EXPECT_EQ("hills -69 0", tiles[0]);
	EXPECT_EQ("hills -5 0", tiles[1]);
	EXPECT_EQ("hills 1019 0", tiles.back());
	EXPECT_EQ(0.0f, renderState().x);
	EXPECT_EQ(-30.0f, renderState().y);
	EXPECT_EQ(0.0f, renderState().angle);
}

TEST_F(ThemeTest, LayersThatCannotBeTiledAreSkippedAndTheTileCountIsCapped)
{
	// Layer scales 0 and -2 cannot be tiled. A world scale of 0 or below draws no layer at all.
	setTheme("{{'flat', 'hills', 1, 0}, {'negative', 'hills', 1, -2}, {'plain', 'hills'}}");
	view.worldScale = 0.0f;
	theme->drawBackground(view);
	view.worldScale = -1.0f;
	theme->drawBackground(view);
	EXPECT_TRUE(draws().empty());

	// A tiny positive world scale would ask for a huge number of tiles, so the count is cut at
	// MAX_TILES.
	view.worldScale = 1e-6f;
	theme->drawBackground(view);
	EXPECT_EQ(size_t(draw::Theme::MAX_TILES), draws().size()) << "only the plain layer draws, capped";
}

TEST_F(ThemeTest, LayerNumbersRunOverBothListsAndANumberBeyondThemIsAScriptError)
{
	setTheme("{{'a', 'hills'}, {'b', 'hills'}}", "{{'c', 'grass'}}");
	// Layer numbers 0 and 1 are background and 2 is the first foreground layer. 2.7 truncates to
	// 2, so both s2 sprites land on the foreground.
	run("createThemeSprite('s1', 'cloud', 1, 2, 1, 1, 0, 0, 0, false)\n"
		"createThemeSprite('s2', 'cloud', 3, 4, 1, 1, 0, 2.7, 0, false)\n"
		"createThemeSprite('s2', 'cloud', 5, 6, 1, 1, 0, 2, 0, false)");
	EXPECT_EQ(1u, background(0).sprites.size());
	ASSERT_EQ(2u, theme->foregroundLayers()[0].sprites.size()) << "layer 2 is the first foreground layer";

	run("modifyThemeSprite('s2', 7, 8, 2, 3, 0.5, 2)\n"
		"setThemeSprite('s2', 'hills', 2)\n"
		"modifyThemeSprite('nobody', 0, 0, 1, 1, 0, 2)");
	const draw::ThemeSpriteData& first = theme->foregroundLayers()[0].sprites[0];
	EXPECT_EQ(7.0f, first.x);
	EXPECT_EQ(3.0f, first.scaleY);
	EXPECT_EQ("hills", first.spriteName);
	EXPECT_EQ(resources->getSprite("hills"), first.sprite.get());
	EXPECT_EQ(5.0f, theme->foregroundLayers()[0].sprites[1].x) << "only the first sprite of the id";

	// This removes the first s2, the one moved to x 7, and leaves the one at x 5.
	run("removeThemeSprite('s2', 2)");
	ASSERT_EQ(1u, theme->foregroundLayers()[0].sprites.size());
	EXPECT_EQ(5.0f, theme->foregroundLayers()[0].sprites[0].x);

	// With 3 layers in all, numbers 3, 99, -1 and -1.5 are refused by create, remove, modify and
	// set alike.
	for (const char* call : {"createThemeSprite('x', 'cloud', 0, 0, 1, 1, 0, 3, 0, false)",
			 "createThemeSprite('x', 'cloud', 0, 0, 1, 1, 0, -1, 0, false)", "removeThemeSprite('s1', 3)",
			 "modifyThemeSprite('s1', 0, 0, 1, 1, 0, 99)", "setThemeSprite('s1', 'cloud', -0.5 - 1)"})
	{
		const std::string message = scriptError(*host, call);
		EXPECT_NE(std::string::npos, message.find("is not a layer of the theme")) << call << ": " << message;
	}

	// drawLayer reduces B + F or more once.
	theme->drawLayer(view, 3.0f);
	EXPECT_EQ("hills", drawnNames().at(0)) << "layer 3 of 3 is layer 0";
	// 6 minus 3 is still 3, out of range, because the count is taken off only once. Negative
	// numbers and NaN are refused too.
	for (float n : {6.0f, -1.0f, std::nanf("")})
	{
		try
		{
			theme->drawLayer(view, n);
			ADD_FAILURE() << "drawLayer(" << n << ") drew";
		}
		catch (const lua::LuaException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find("drawLayer: layer")) << e.what();
		}
	}
}

TEST_F(ThemeTest, ALayerWhoseSpriteIsNotLoadedIsAScriptErrorAndTheLayersBeforeItStay)
{
	// Layers are added as they load, so 'a' stays and 'c' never loads after 'ghost' fails. The
	// message names the sprite and the width check.
	const std::string message = scriptError(*host,
		"blockTable.themes = {t = {bgLayers = {{'a', 'hills'}, {'b', 'ghost'}, {'c', 'hills'}}}}\n"
		"setTheme('t')");
	EXPECT_NE(std::string::npos, message.find("\"ghost\"")) << message;
	EXPECT_NE(std::string::npos, message.find("sw > 0")) << message;
	ASSERT_EQ(1u, theme->backgroundLayers().size());
	EXPECT_EQ("a", background(0).name);

	// An unknown theme name leaves no layers and a sky colour of 0.
	run("setTheme('no such theme')");
	EXPECT_TRUE(theme->backgroundLayers().empty());
	EXPECT_EQ(0u, theme->skyColour());
}

TEST_F(ThemeTest, BackgroundSpritesDriftWhilePhysicsRunsAndJumpBackPastTheLeftEdge)
{
	setTheme("{{'a', 'hills', 1, 1, 2}, {'still', 'hills', 0, 1, 2}}", "{{'g', 'grass', 1, 1, 2}}");
	run("createThemeSprite('c', 'cloud', -63, 10, 1, 1, 0, 0, 0, false)\n"
		"createThemeSprite('c', 'cloud', 40, 10, 1, 1, 0, 1, 0, false)\n"
		"createThemeSprite('c', 'cloud', 40, 10, 1, 1, 0, 2, 0, false)");
	theme->drawBackground(view);
	EXPECT_EQ(-63.0f, background(0).sprites[0].x) << "no drift while physics stops";

	view.physicsEnabled = true;
	theme->drawBackground(view);
	// -63 - 2 = -65 lies left of -64: it jumps right by 3 x 64.
	EXPECT_EQ(-65.0f + 192.0f, background(0).sprites[0].x);
	theme->drawBackground(view);
	// The next draw moves it by the speed again: 127 - 2 = 125.
	EXPECT_EQ(125.0f, background(0).sprites[0].x);
	EXPECT_EQ(40.0f, background(1).sprites[0].x) << "parallax factor 0: no drift";

	theme->drawForeground(view);
	EXPECT_EQ(40.0f, theme->foregroundLayers()[0].sprites[0].x) << "foreground sprites never drift";

	view.editing = true;
	theme->drawBackground(view);
	EXPECT_EQ(125.0f, background(0).sprites[0].x) << "no drift while editing";
}

TEST_F(ThemeTest, MirroredSpritesTurnTheOtherWayAndDrawAtANegatedPosition)
{
	setTheme("{{'a', 'hills'}}");
	// Arguments are id, sprite, x, y, scaleX, scaleY, rotation, layer, rotation speed and
	// mirrored.
	run("createThemeSprite('c', 'cloud', 30, 10, 2, 1, 0.5, 0, 0, true)");
	view.topLeftX = 8.0f;
	theme->drawBackground(view);
	const gr::RenderState2D& s = renderState();
	EXPECT_EQ(-2.0f, s.scaleX);
	EXPECT_EQ(-0.5f, s.angle);
	// Mirroring m = -1, Tx = 8, parallax 1 and scaleX 2 give -(-1 x 8) x 1 / 2 = 4. The drawn x is
	// -30 / 2 - 5 = -20 and the drawn y is 10 / 1 - 5 = 5.
	EXPECT_EQ(4.0f, s.x) << "-(m Tx) p / sx";
	EXPECT_EQ("cloud -20 5", draws().back()) << "m x P / sx, less the pivot";
}

TEST_F(ThemeTest, RotationsStayInOneTurnWhateverTheSpeed)
{
	setTheme("{{'a', 'hills'}}");
	run("createThemeSprite('a', 'cloud', 0, 0, 1, 1, 0.1, 0, -1, false)\n"
		"createThemeSprite('b', 'cloud', 0, 0, 1, 1, 6, 0, 1, false)\n"
		"createThemeSprite('c', 'cloud', 0, 0, 1, 1, 0, 0, -1e-9, false)\n"
		"rotateThemeSprites(0.5)");
	// The rotation speed times 0.5 is added, then the result is wrapped into [0, 2 pi). 0.1 - 0.5
	// wraps up by one turn and 6.5 wraps down by one. Even -1e-9 x 0.5 must land inside the range.
	const float turn = lang::Math::PI + lang::Math::PI;
	EXPECT_NEAR(0.1f - 0.5f + turn, background(0).sprites[0].rotation, 1e-5f);
	EXPECT_NEAR(6.5f - turn, background(0).sprites[1].rotation, 1e-5f);
	for (const draw::ThemeSpriteData& sprite : background(0).sprites)
	{
		EXPECT_GE(sprite.rotation, 0.0f);
		EXPECT_LT(sprite.rotation, turn);
	}
}

TEST_F(ThemeTest, TheGroundFillsTheScreenFromTheFirstForegroundLayersFoot)
{
	setTheme("{}", "{{'g', 'grass'}}");
	view.topLeftY = -100.0f;
	view.worldScale = 2.0f;
	renderState().scaleX = 5.0f;
	theme->drawForeground(view);
	// The foot lies (20 - 5) x 1 below the layer's line: -(-100 - 15) x 2 = 230.
	EXPECT_EQ(std::vector<std::string>{"fillRect2D 0xff00ff33 0 230 1024 539"}, context->log.matching("fillRect2D"));
	// The layer's draw sets scaleX to the world scale 2, overwriting the 5 set before.
	EXPECT_EQ(2.0f, renderState().scaleX) << "the layer drew after the fill";
}

} // namespace
