// The scripts' control of the window: the retina switch, by the script
// method and by the frame's request, follows one rule.

#include "FakeContext.h"
#include "FlindorTestSupport.h"

#include "WindowControl.h"
#include "draw/Particles.h"

#include <game/Resources.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace flindortest;

namespace
{

class WindowControlTest : public testing::Test
{
protected:
	// The context's odd sides, 1023 x 767, show the rounding down when a side is halved.
	lang::Ptr<gr::test::FakeContext> context = new gr::test::FakeContext(1023, 767);
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lua::LuaTable game{state.get()};
	FakeOS os;
	TestApp app{&os};
	game::Resources resources{context.get()};
	// The particles and the window control share the same game table. This lets the test read the
	// menu scale and the screen size the window control sets.
	lang::Ptr<draw::Particles> particles = new draw::Particles(state.get(), game, &resources);
	WindowControl window{&app, context.get(), game, *particles};
};

} // namespace

TEST(WindowControlRules, TheRetinaSwitchHalvesEachSideOrGivesTheScreensOwnSize)
{
	const struct
	{
		int width, height;
		bool full;
		int resolutionWidth, resolutionHeight;
	} cases[] = {
		{1024, 768, true, 1024, 768},
		{1024, 768, false, 512, 384},
		{1023, 767, false, 511, 383},
		{1, 1, false, 0, 0},
	};
	for (const auto& c : cases)
	{
		// Full gives the screen's own size; otherwise each side is halved by integer division:
		// 1023 / 2 = 511, and 1 / 2 = 0.
		const WindowControl::Resolution r = WindowControl::retinaResolution(c.width, c.height, c.full);
		EXPECT_EQ(c.resolutionWidth, r.width) << c.width << " " << c.full;
		EXPECT_EQ(c.resolutionHeight, r.height) << c.height << " " << c.full;
	}
}

TEST_F(WindowControlTest, TheScriptMethodAndTheFramesRequestSwitchOnlyTheRetinaDevice)
{
	LogCatcher log;
	game.setString("deviceModel", "ipad");
	game.setBoolean("changeResolution", true);
	// On "ipad", neither the script method nor the request reaches the OS, and "changeResolution"
	// stays set.
	window.setRetinaResolution(false);
	window.followResolutionRequest();
	EXPECT_TRUE(os.calls.empty());
	EXPECT_TRUE(game.getBoolean("changeResolution")) << "left for the device that has the switch";

	game.setString("deviceModel", "iphone4");
	window.setRetinaResolution(false);
	// Half retina gives a menu scale of 1 and full retina a scale of 2. The script's screen size
	// stays the context's 1023 x 767 either way.
	EXPECT_EQ(1.0f, particles->getMenuScale());
	window.setRetinaResolution(true);
	EXPECT_EQ(2.0f, particles->getMenuScale());
	EXPECT_FLOAT_EQ(1023.0f, game.getNumber("screenWidth"));
	EXPECT_FLOAT_EQ(767.0f, game.getNumber("screenHeight"));

	game.setString("wantedResolution", "HALF");
	// A HALF request switches to 511 x 383 and clears "changeResolution".
	window.followResolutionRequest();
	EXPECT_FALSE(game.getBoolean("changeResolution"));
	// With the flag cleared, this call adds no OS call.
	window.followResolutionRequest();
	game.setBoolean("changeResolution", true);
	game.setString("wantedResolution", "FULL");
	window.followResolutionRequest();
	// In order: the two script-method switches, then the HALF and FULL requests.
	EXPECT_EQ((std::vector<std::string>{"setResolution 511x383", "setResolution 1023x767", "setResolution 511x383",
				  "setResolution 1023x767"}),
		os.calls);
	// Each kind of switch leaves a debug line in the log.
	for (const char* line : {"Half retina resolution", "Retina resolution", "Half resolution"})
		EXPECT_TRUE(log.has(lang::log::DEBUG, line)) << line << "\n"
													 << log.text();
}
