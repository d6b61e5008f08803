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

#include <lauxlib.h>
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
	// However the text ends: read whole, stopped by the memory cap, the
	// instruction budget or the time limit, or by a syntax error.
	const double whole = files::GameFiles::MAX_TABLE_TEXT_SECONDS;
	std::string unfinished = longList(40000);
	unfinished.resize(unfinished.size() - 3);
	const struct
	{
		const char* what;
		std::string text;
		const char* failure; // null: read whole
		bool stopped; // the script stopped the collector before
		double seconds; // the time limit
	} cases[] = {
		{"read whole", longList(40000), nullptr, false, whole},
		{"read whole, the collector stopped", longList(40000), nullptr, true, whole},
		{"past the memory cap", longList(20000) + "s = \"a\" for i = 1, 33 do s = s .. s end\n",
			"scores.lua: not enough memory: the table text may hold at most", false, whole},
		{"past the memory cap, the collector stopped", longList(20000) + "s = \"a\" for i = 1, 33 do s = s .. s end\n",
			"scores.lua: not enough memory: the table text may hold at most", true, whole},
		{"past the instruction budget", longList(20000) + "for i = 1, 1e9 do end\n", "instructions", false, whole},
		{"past the time limit",
			longList(20000) + "s = \"a\" for i = 1, 22 do s = s .. s end\nlocal u = s .. \"b\"\nfor i = 1, 10000000 do local _ = s < u end\n",
			"runs longer than", false, 0.3},
		{"a syntax error", unfinished, "expected", false, whole},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		TimeLimit limit(c.seconds);
		lang::Ptr<lua::LuaState> state = new lua::LuaState();
		// Garbage whose finalisers use string methods, and one that fails, with a
		// collector that works hard: reading the text sets it off.
		runCode(*state, std::string("runs, failures = 0, 0\n"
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
									"collectgarbage('setpause', 50) collectgarbage('setstepmul', 1000)\n") +
				(c.stopped ? "collectgarbage('stop')\n" : ""));
		// With the collector stopped nothing can run a finaliser before the text.
		const float before = c.stopped ? state->globals().getNumber("runs") : 0.0f;
		lua::LuaTable target(state.get());
		const std::string message = readText(target, c.text);

		// The finalisers run afterwards, with their string methods; the failing
		// one fails outside the text. Nothing but a protected call touches the
		// interpreter until then: any step of the collector may run them.
		std::string failed;
		try
		{
			if (c.stopped)
			{
				// Garbage enough for many cycles: a collector still stopped runs none.
				runCode(*state, "for i = 1, 200000 do local t = {i} end\nstoppedRuns = runs\ncollectgarbage('restart')");
			}
			runCode(*state, "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage()");
		}
		catch (const lua::LuaException& e)
		{
			failed = e.what();
		}
		EXPECT_NE(std::string::npos, failed.find("finaliser failed")) << "the failing finaliser fails afterwards: " << failed;
		runCode(*state, "collectgarbage()");
		EXPECT_FLOAT_EQ(3000.0f, state->globals().getNumber("runs"));
		EXPECT_FLOAT_EQ(0.0f, state->globals().getNumber("failures")) << "no finaliser ran inside the text";
		if (c.stopped)
		{
			EXPECT_FALSE(state->globals().isNil("stoppedRuns")) << "the collector stays stopped";
			if (!state->globals().isNil("stoppedRuns"))
			{
				EXPECT_FLOAT_EQ(before, state->globals().getNumber("stoppedRuns")) << "the collector stays stopped";
			}
		}
		EXPECT_EQ(std::string::npos, message.find("finaliser")) << message;
		if (c.failure)
		{
			EXPECT_NE(std::string::npos, message.find(c.failure)) << message;
		}
		else
		{
			EXPECT_EQ("", message);
			EXPECT_EQ(40000, target.getTable("list").size()) << "the text is read whole";
		}
	}
}

namespace
{

/** A definition table of about 70 KB, as a level's blocks or materials. */
std::string definitionText()
{
	std::string text = "blocks = {\n";
	for (int i = 0; i < 800; ++i)
	{
		const std::string n = std::to_string(i);
		text += "  {name = \"block " + n + "\", sprite = \"BLOCK_WOOD_" + n +
			"\", width = 1.5, height = 0.5, density = 2, friction = 0.6},\n";
	}
	return text + "}\n";
}

/** The text readDefinition() reads. */
std::string s_definition;

/** readDefinition(): the script reads s_definition as table text into a table of its own, as loadLuaFile does. */
int readDefinition(lua_State* L)
{
	std::string message;
	{
		lua::LuaTable target(lua::LuaState::fromLuaState(L));
		message = readText(target, s_definition);
	}
	if (!message.empty())
		return luaL_error(L, "the definition did not read: %s", message.c_str());
	return 0;
}

/** A state whose scripts can call readDefinition() to read text. */
lang::Ptr<lua::LuaState> definitionReader(const std::string& text)
{
	s_definition = text;
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lua_register(state->getLuaState(), "readDefinition", &readDefinition);
	return state;
}

} // namespace

TEST(TableText, FinalisersHeldByTableTextRunAtTheFirstCollectorStepAfterIt)
{
	// A game that drops 40 objects with finalisers every frame and reads a
	// definition every few frames, which does most of the allocating: what
	// falls due while a definition is read waits for that read alone, so
	// the finalisers due and not yet run stay within a few frames' drops.
	const struct
	{
		const char* what;
		int every; // frames between two reads
	} cases[] = {
		{"a definition every 5 frames", 5},
		{"a definition every frame", 1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		lang::Ptr<lua::LuaState> state = definitionReader(definitionText());
		runCode(*state, "dropped, finalised, backlog = 0, 0, 0\n"
						"local function finalise() finalised = finalised + 1 end\n"
						"function frame(read)\n"
						"  for i = 1, 40 do local p = newproxy(true) getmetatable(p).__gc = finalise end\n"
						"  dropped = dropped + 40\n"
						"  if read then readDefinition() end\n"
						"  backlog = math.max(backlog, dropped - finalised)\n"
						"end\n");
		for (int frame = 1; frame <= 1000; ++frame)
			runCode(*state, frame % c.every == 0 ? "frame(true)" : "frame(false)");
		const float backlog = state->globals().getNumber("backlog");
		// A few frames: the collector finds garbage some way into its cycle after it was dropped.
		EXPECT_LE(backlog, 40.0f * 15) << "finalisers due and not yet run at once, of " << state->globals().getNumber("dropped");
		runCode(*state, "collectgarbage()");
		EXPECT_EQ(state->globals().getNumber("dropped"), state->globals().getNumber("finalised"));
	}
}

TEST(TableText, AFullCollectionReturnsOnlyWhenEveryDueFinaliserHasRun)
{
	// One finaliser among 3,000 reads a definition that makes garbage enough
	// for the memory cap to collect in its middle, while the others wait:
	// the script's full collection still runs them all before it returns.
	lang::Ptr<lua::LuaState> state =
		definitionReader("t = {} for i = 1, 1000000 do local pair = { i, i * 2 } t[i % 100 + 1] = pair end\n");
	runCode(*state, "runs = 0\n"
					"for i = 1, 3000 do local p = newproxy(true) getmetatable(p).__gc = function() runs = runs + 1 end end\n"
					"local last = newproxy(true)\n"
					"getmetatable(last).__gc = function() readDefinition() runs = runs + 1 end\n"
					"last = nil\n"
					"collectgarbage()\n"
					"afterCollection = runs\n");
	EXPECT_FLOAT_EQ(3001.0f, state->globals().getNumber("afterCollection"));
}

TEST(TableText, TheMemoryCapBoundsWhatTheTextHoldsNotWhatItEverAllocated)
{
	// A definition file of 80 bytes that keeps 100 small tables of the
	// million it makes: the collector frees the others while it runs.
	const std::string pairs = "t = {} for i = 1, 1000000 do local pair = { i, i * 2 } t[i % 100 + 1] = pair end\n";
	const struct
	{
		const char* what;
		const char* setup;
		const char* failure; // null: read whole
	} cases[] = {
		{"the collector at its pace", "", nullptr},
		// The interpreter's own pace would collect only once its memory grew tenfold.
		{"the collector paced to wait long", "collectgarbage('setpause', 1000) big = {} for i = 1, 100000 do big[i] = {i} end collectgarbage()",
			nullptr},
		// A collector the script stopped frees nothing, so the text runs into the cap.
		{"the collector stopped", "collectgarbage('stop')", "pairs.lua: not enough memory: the table text may hold at most "},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		lang::Ptr<lua::LuaState> state = new lua::LuaState();
		runCode(*state, c.setup);
		lua::LuaTable target(state.get());
		io::ByteArrayInputStream in(pairs.data(), int(pairs.size()));
		std::string message;
		try
		{
			files::readTableText(target, in, "pairs.lua");
		}
		catch (const lua::LuaException& e)
		{
			message = e.what();
		}
		if (c.failure)
		{
			EXPECT_EQ(0u, message.find(c.failure)) << message;
			const size_t cap = files::GameFiles::TABLE_TEXT_MEMORY_BASE + files::GameFiles::TABLE_TEXT_MEMORY_PER_BYTE * pairs.size();
			EXPECT_NE(std::string::npos, message.find(std::to_string(cap) + " bytes")) << message;
		}
		else
		{
			EXPECT_EQ("", message);
			EXPECT_EQ(100, target.getTable("t").size());
		}
	}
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
