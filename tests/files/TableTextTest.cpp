// Table text runs as data: bounded by its own work, alone (no script
// finaliser runs in its middle), and a writer's text is checked against the
// reader's limits before it is saved.

#include "files/GameFiles.h"
#include "files/TableText.h"

#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <lang/Ptr.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <lua.h>

#include <ctime>
#include <string>
#include <vector>

namespace
{

void runCode(lua::LuaState& state, const std::string& code)
{
	io::ByteArrayInputStream in(code.data(), int(code.size()));
	state.compile(in, "setup.lua", nullptr);
}

/** Reads text as table text into target; the script error's message, or "" when it reads. */
std::string readText(lua::LuaTable& target, const std::string& text)
{
	io::ByteArrayInputStream in(text.data(), int(text.size()));
	try
	{
		files::readTableText(target, in, "scores.lua");
	}
	catch (const lua::LuaException& e)
	{
		return e.what();
	}
	return std::string();
}

/** A list of count distinct strings as table text: enough for the collector to work while it is read. */
std::string longList(int count)
{
	std::string text = "list = {\n";
	for (int i = 0; i < count; ++i)
		text += "\"entry " + std::to_string(i) + "\",";
	return text + "\n}\n";
}

/** Sleeps for 0.6 s of wall-clock time and uses no processor time meanwhile, as a stopped process does. */
int stopForAWhile(lua_State*)
{
	timespec pause = {0, 600000000};
	while (nanosleep(&pause, &pause) != 0)
	{
	}
	return 0;
}

class TimeLimit
{
public:
	explicit TimeLimit(double seconds) { files::setTableTextTimeLimit(seconds); }
	~TimeLimit() { files::setTableTextTimeLimit(files::GameFiles::MAX_TABLE_TEXT_SECONDS); }
};

} // namespace

TEST(TableText, TheTimeLimitCountsTheTextsOwnWorkNotTheClock)
{
	TimeLimit limit(0.3);
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	const struct
	{
		const char* what;
		const char* text;
		const char* failure;
	} cases[] = {
		// The process stands still for longer than the limit in the middle of the text.
		{"stopped while reading", "a = 1\nstop()\nfor i = 1, 5000 do end\nb = 2\n", nullptr},
		// Each comparison of two 4 MiB strings is one instruction, but real work.
		{"busy comparing", "s = \"a\" for i = 1, 22 do s = s .. s end\nlocal u = s .. \"b\"\nfor i = 1, 10000000 do local _ = s < u end\nb = 2\n",
			"runs longer than"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		lua::LuaTable target(state.get());
		lua_State* L = state->getLuaState();
		lua::LuaState::pushTable(L, &target);
		lua_pushcfunction(L, &stopForAWhile);
		lua_setfield(L, -2, "stop");
		lua_pop(L, 1);
		const std::string message = readText(target, c.text);
		if (c.failure)
		{
			EXPECT_NE(std::string::npos, message.find(c.failure)) << message;
			EXPECT_TRUE(target.isNil("b"));
		}
		else
		{
			EXPECT_EQ("", message);
			EXPECT_FLOAT_EQ(2.0f, target.getNumber("b"));
		}
	}
}

TEST(TableText, NoScriptFinaliserRunsInTheMiddleOfTableText)
{
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	// Garbage whose finalisers use string methods, and one that fails, with a
	// collector that works hard: reading the list sets it off.
	runCode(*state,
		"runs, failures = 0, 0\n"
		"for i = 1, 3000 do\n"
		"  local p = newproxy(true)\n"
		"  getmetatable(p).__gc = function()\n"
		"    runs = runs + 1\n"
		"    if not pcall(function() return ('x %d'):format(1) end) then failures = failures + 1 end\n"
		"  end\n"
		"end\n"
		"local p = newproxy(true)\n"
		"getmetatable(p).__gc = function() error('finaliser failed') end\n"
		"p = nil\n"
		"collectgarbage('setpause', 50) collectgarbage('setstepmul', 1000)\n");
	lua::LuaTable target(state.get());
	EXPECT_EQ("", readText(target, longList(40000)));
	EXPECT_EQ(40000, target.getTable("list").size()) << "the text is read whole";
	EXPECT_FLOAT_EQ(0.0f, state->globals().getNumber("failures"));

	// The finalisers run afterwards, with their string methods; the failing one fails outside the text.
	try
	{
		runCode(*state, "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage()");
	}
	catch (const lua::LuaException& e)
	{
		EXPECT_NE(std::string::npos, std::string(e.what()).find("finaliser failed")) << e.what();
	}
	runCode(*state, "collectgarbage()");
	EXPECT_FLOAT_EQ(3000.0f, state->globals().getNumber("runs"));
	EXPECT_FLOAT_EQ(0.0f, state->globals().getNumber("failures"));
}

TEST(TableText, AWritersTextIsCheckedAgainstEveryLimitOfItsReader)
{
	auto bytes = [](const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); };
	std::string constants = "t = {\n";
	for (int i = 0; i < 263000; ++i)
		constants += std::to_string(i) + ".5,";
	constants += "\n}\n";
	std::string deep = "t = ";
	for (int depth = 0; depth < 6; ++depth)
	{
		deep += "{\n";
		for (int i = 1; i <= 49; ++i)
			deep += std::to_string(i) + ",";
	}
	deep += std::string(6, '}') + "\n";
	const struct
	{
		const char* what;
		std::string text;
		const char* reason;
	} cases[] = {
		{"well formed", "score = 5\nlevels = {\n    1,2,{\n        a = true,\n    },\n}\n", nullptr},
		{"too many constants", constants, "constant table overflow"},
		{"lists nested past the registers", deep, "function or expression too complex"},
		{"past the instruction budget", "for i = 1, 1e9 do end\n", "instructions"},
		{"past the memory cap", "s = \"a\" for i = 1, 33 do s = s .. s end\n", "not enough memory"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		try
		{
			files::checkTableTextReadsBack(bytes(c.text), "/documents/highscores.lua");
			EXPECT_EQ(nullptr, c.reason) << "accepted";
		}
		catch (const io::IOException& e)
		{
			const std::string message = e.what();
			ASSERT_NE(nullptr, c.reason) << message;
			EXPECT_EQ(0u, message.find("Cannot save /documents/highscores.lua: its table text would not read back (")) << message;
			EXPECT_NE(std::string::npos, message.find(c.reason)) << message;
		}
	}
}
