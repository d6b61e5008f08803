// The typed view of the scripts' "settings" table: both readings of
// "audioEnabled" side by side, the volume, and the analytics' one-time mark.

#include "files/ScriptSettings.h"

#include <io/ByteArrayInputStream.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

/** A game table after the Lua text ran in it. */
lua::LuaTable gameAfter(lua::LuaState* state, const std::string& text)
{
	lua::LuaTable game(state);
	io::ByteArrayInputStream in(text.data(), int(text.size()));
	state->compile(in, "settings.lua", &game);
	return game;
}

} // namespace

TEST(ScriptSettingsTest, AMissingOrMistypedValueReadsAsItsDefault)
{
	const struct
	{
		const char* text;
		bool onActivation;
		bool eachFrame;
		float volume;
	} cases[] = {
		{"", true, false, 1.0f},
		{"settings = 5", true, false, 1.0f},
		{"settings = {}", true, false, 1.0f},
		{"settings = {audioEnabled = true, volume = 0.25}", true, true, 0.25f},
		{"settings = {audioEnabled = false, volume = 0}", false, false, 0.0f},
		{"settings = {audioEnabled = 'yes', volume = 'loud'}", true, false, 1.0f},
		{"settings = {audioEnabled = 1}", true, false, 1.0f},
	};
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	for (const auto& c : cases)
	{
		const lua::LuaTable game = gameAfter(state.get(), c.text);
		const files::ScriptSettings settings(game);
		EXPECT_EQ(c.onActivation, settings.audioEnabledOnActivation()) << c.text;
		EXPECT_EQ(c.eachFrame, settings.audioEnabledEachFrame()) << c.text;
		EXPECT_FLOAT_EQ(c.volume, settings.volume()) << c.text;
	}
}

TEST(ScriptSettingsTest, WritesReachTheTableTheScriptHasNow)
{
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lua::LuaTable game = gameAfter(state.get(), "");
	files::ScriptSettings settings(game);
	settings.setVolume(0.5f);
	EXPECT_FALSE(settings.collectUniqueDeviceInfo()) << "no table: nothing to mark";
	EXPECT_TRUE(game.isNil("settings"));

	game.setTable("settings", lua::LuaTable(state.get()));
	settings.setVolume(0.5f);
	EXPECT_FLOAT_EQ(0.5f, game.getTable("settings").getNumber("volume"));
	EXPECT_TRUE(settings.collectUniqueDeviceInfo());
	EXPECT_FALSE(settings.collectUniqueDeviceInfo()) << "once";
	EXPECT_TRUE(game.getTable("settings").getBoolean("uniqueDeviceInfoCollected"));

	// A table the script put in its place is the one read.
	game.setTable("settings", lua::LuaTable(state.get()));
	EXPECT_FLOAT_EQ(1.0f, settings.volume());
	EXPECT_TRUE(settings.collectUniqueDeviceInfo());
}
