// The one script-error helper: the message, then the script's call stack,
// raised as lua::LuaException through the script call to the native caller.

#include "LuaTestSupport.h"

#include <lua/LuaObject.h>
#include <lua/ScriptError.h>

#include <gtest/gtest.h>
#include <lua.h>

#include <string>

using luatest::luaError;
using luatest::run;
using luatest::startsWith;

namespace
{

/** A native object whose methods end the calling script. */
class Refuser : public lua::LuaObject
{
public:
	explicit Refuser(lua::LuaState* state) :
		lua::LuaObject(state)
	{
		registerMethod("refuse", this, &Refuser::refuse);
		registerLuaMethod("refuseRaw", this, &Refuser::refuseRaw);
		registerMethod("build", this, &Refuser::build);
	}

	void refuse(float value) { lua::scriptError(luaState(), lang::Format("refuse: {0} is not {1}", value, "{wanted}")); }

	int refuseRaw(lua::LuaState* state) { lua::scriptError(state->getLuaState(), lang::Format("refuseRaw: no")); }

	/** Builds the error without raising it. */
	void build() { built = lua::scriptException(luaState()->getLuaState(), lang::Format("built")).what(); }

	std::string built;
};

} // namespace

TEST(ScriptError, TheMessageIsFollowedByTheScriptsCallStack)
{
	const struct
	{
		const char* call;
		const char* message;
	} cases[] = {
		{"refuser.refuse(2.5)", "refuse: 2.5 is not {wanted}\nCall stack:\n"},
		{"refuser.refuseRaw()", "refuseRaw: no\nCall stack:\n"},
	};
	for (const auto& c : cases)
	{
		lua::LuaState state;
		Refuser refuser(&state);
		state.globals().setTable("refuser", refuser);
		// Not caught by the script's pcall: the native caller gets it as it was raised.
		const std::string message = luaError([&] {
			run(state, std::string("local function inner()\n  ") + c.call + "\nend\npcall(inner)\nreached = true", "refuse.lua");
		});
		EXPECT_TRUE(startsWith(message, c.message)) << c.call << "\n-> " << message;
		EXPECT_NE(std::string::npos, message.find("refuse.lua(2)\n")) << "the line of the call: " << message;
		EXPECT_NE(std::string::npos, message.find("refuse.lua(4)\n")) << "the line that called it: " << message;
		EXPECT_EQ(message.size() - 6, message.rfind("(end)\n")) << message;
		EXPECT_TRUE(state.globals().isNil("reached")) << c.call;
		EXPECT_EQ(0, state.top());
	}
}

TEST(ScriptError, TheErrorCanBeBuiltWithoutRaisingIt)
{
	lua::LuaState state;
	Refuser refuser(&state);
	state.globals().setTable("refuser", refuser);
	run(state, "refuser.build()", "build.lua");
	EXPECT_TRUE(startsWith(refuser.built, "built\nCall stack:\nbuild.lua(1)\n")) << refuser.built;

	// Outside every script call there is no stack to name.
	EXPECT_EQ("outside (call stack not available)", std::string(lua::scriptException(state.getLuaState(), lang::Format("outside")).what()));
	EXPECT_THROW(lua::scriptError(&state, lang::Format("outside")), lua::LuaException);
}
