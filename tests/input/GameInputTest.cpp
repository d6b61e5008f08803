// The input the scripts read: the host's events go in, the frame publishes
// them into the game table.

#include "input/GameInput.h"

#include <io/ByteArrayInputStream.h>
#include <lang/Ptr.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

/** A host whose held keys and touches the test sets. */
class Host : public framework::App
{
public:
	// The base App is built with nullptr, and update does nothing; the tests only use the host's
	// touch list.
	Host() :
		framework::App(nullptr)
	{}
	void update(float, gr::Context*, int) override {}
};

class GameInputTest : public testing::Test
{
protected:
	// Declared first so it is built before the members below, which are built from it in
	// declaration order.
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lua::LuaTable game{state.get()};
	// The input gets the Lua state at construction; the game table is only connected later through
	// attach.
	input::GameInput input{state.get()};
	Host host;

	void run(const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state->compile(in, "input.lua", &game);
	}
};

} // namespace

TEST_F(GameInputTest, EventsBeforeTheGameTableChangeOnlyTheZoomAndThePendingKeys)
{
	input.keyDown(framework::App::KEY_BACK);
	input.mouseMove(5, 6);
	input.zoom().smoothZooming = false;
	// With smoothZooming off the wheel changes the zoom at once, from 1 to 1.2, even before
	// attach.
	input.mouseWheel(1, false, false);
	EXPECT_FLOAT_EQ(1.2f, input.zoom().zoom);
	// Before attach the cursor table receives neither the mouse position nor the wheel.
	EXPECT_TRUE(input.cursor().isNil("x"));
	EXPECT_TRUE(input.cursor().isNil("wheel"));

	input.attach(game);
	for (const char* table : {"keyPressed", "keyReleased", "keyHold", "cursor", "multitouchSweep", "multitouchZoom"})
		EXPECT_TRUE(game.isTable(table)) << table;
	EXPECT_FLOAT_EQ(-1.0f, game.getTable("multitouchZoom").getNumber("zoomCoolingTime"));

	// The key hit before start-up is still pending for the first frame.
	input.beginFrame(0.016f, host);
	EXPECT_TRUE(game.getTable("keyPressed").getBoolean("KEY_BACK"));
	input.beginFrame(0.016f, host);
	EXPECT_FALSE(game.getTable("keyPressed").getBoolean("KEY_BACK"));

	// Start-up clears what is pending and sets every key's tables.
	input.keyDown(framework::App::KEY_MENU);
	// resetKeys drops the pending KEY_MENU, so the next frame does not report it as pressed.
	input.resetKeys();
	input.beginFrame(0.016f, host);
	EXPECT_FALSE(game.getTable("keyPressed").getBoolean("KEY_MENU"));
	// After resetKeys, keyHold holds a boolean entry for key A.
	EXPECT_TRUE(game.getTable("keyHold").isBoolean("A"));
}

TEST_F(GameInputTest, TheFramePublishesTouchesAndTheZoomLevelBeforeTheScriptAndClearsTheWheelAfterIt)
{
	input.attach(game);
	input.mouseMove(12, 34);
	input.mouseWheel(-1, false, false);
	// Once attached, mouse and wheel events reach the cursor table at once, without waiting for a
	// frame.
	EXPECT_FLOAT_EQ(12.0f, game.getTable("cursor").getNumber("x"));
	EXPECT_FLOAT_EQ(-1.0f, game.getTable("cursor").getNumber("wheel"));
	EXPECT_TRUE(game.getTable("cursor").getBoolean("wheelTriggered"));

	framework::TouchEvent touch;
	touch.id = 3;
	touch.x = 7;
	touch.y = 8;
	// The host, not the input, keeps the touch list; publishTouches copies it into the game table.
	host.touchBegan(touch);
	input.setZoom(2.0f);
	input.zoom().zoom = 2.5f;
	input.publishTouches(host.touches());
	EXPECT_FLOAT_EQ(1.0f, game.getNumber("touchcount"));
	// Touches are stored under their id as a string key, here "3".
	EXPECT_FLOAT_EQ(8.0f, game.getTable("touches").getTable("3").getNumber("y"));
	EXPECT_FLOAT_EQ(0.25f, game.getNumber("zoomLevel"));
	// endFrame clears the wheel trigger the script saw during the frame.
	input.endFrame();
	EXPECT_FALSE(game.getTable("cursor").getBoolean("wheelTriggered"));

	// A script's own volume key counts like the host's.
	EXPECT_FALSE(input.volumeUpPressed());
	// volumeUpPressed reads the keyPressed table itself, so a flag set from script counts like a
	// real key press.
	game.getTable("keyPressed").setBoolean("ADD", true);
	EXPECT_TRUE(input.volumeUpPressed());
	EXPECT_FALSE(input.volumeDownPressed());
}

TEST_F(GameInputTest, TheZoomsScriptMethodsRefuseANumberThatIsNotFinite)
{
	input.setMaxWorldScale(3.0f);
	EXPECT_FLOAT_EQ(3.0f, input.zoom().maxWorldScale);
	try
	{
		input.setMaxWorldScale(1.0f / 0.0f);
		ADD_FAILURE() << "an endless bound was taken";
	}
	catch (const lua::LuaException& e)
	{
		// find returning 0 means the message starts with this text.
		EXPECT_EQ(0u, std::string(e.what()).find("setMaxWorldScale: number 1 of its arguments is not finite")) << e.what();
	}
	// The rejected call leaves the earlier bound of 3 in place.
	EXPECT_FLOAT_EQ(3.0f, input.zoom().maxWorldScale);
}
