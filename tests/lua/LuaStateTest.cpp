/*
 * Exercises LuaState through gtest: most tests build a fresh interpreter, run chunks through the
 * support helper run or through compile on a stream, and check globals, stack height and the text
 * of the LuaException thrown. luaError turns a throwing call into its message, so expected
 * messages are compared as whole strings. A script error reads as its text, a "Call stack:" line,
 * one "name(line)" per frame and "(end)". Two stream classes feed compile known or failing bytes,
 * and TightMemory swaps the interpreter's allocator for one with a growth cap. Many tests then
 * check that the same state still runs later chunks after a failure.
 */
#include "LuaTestSupport.h"

#include <io/IOException.h>
#include <io/InputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaKeywordChecker.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/ScriptExit.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using lua::LuaException;
using lua::LuaState;
using luatest::run;
using luatest::startsWith;

namespace
{

/** The message of the LuaException that fn throws ("" when it throws none). */
template<class F>
std::string luaError(F fn)
{
	// Only LuaException is caught; exceptions of other types propagate to the test, so a wrong
	// exception type fails the test instead of reading as a message.
	try
	{
		fn();
	}
	catch (const LuaException& e)
	{
		return e.what();
	}
	return std::string();
}

/** A stream of known bytes that records the size of every read request. */
class RecordingStream : public io::InputStream
{
public:
	explicit RecordingStream(const std::string& data) :
		m_data(data),
		m_pos(0)
	{}

	// The request is recorded before clamping, so m_requests shows what the caller asked for, not
	// what it got. Once m_pos reaches the end, n is 0, which the reader sees as end of stream; for
	// 5000 bytes read in pieces of 2048 it returns 2048, 2048, then 904.
	int read(void* buffer, int count) override
	{
		m_requests.push_back(count);
		int n = std::min<int>(count, static_cast<int>(m_data.size()) - m_pos);
		std::memcpy(buffer, m_data.data() + m_pos, static_cast<size_t>(n));
		m_pos += n;
		return n;
	}
	// Reports the bytes still unread; a subclass in a later test returns -1 instead to hide the
	// length.
	int available() const override { return static_cast<int>(m_data.size()) - m_pos; }
	std::string toString() const override { return "RecordingStream"; }

	// Public so tests can compare the whole sequence of request sizes directly.
	std::vector<int> m_requests;

private:
	std::string m_data;
	int m_pos;
};

/** A stream whose read fails. */
class FailingStream : public io::InputStream
{
public:
	// Throws on the first read; available reports 100 bytes, so the stream looks non-empty to a
	// caller that checks it first.
	int read(void*, int) override { throw io::IOException(lang::Format("disk gone in {0}", "failing")); }
	int available() const override { return 100; }
	std::string toString() const override { return "failing"; }
};

/**
 * Garbage with a finaliser that fails once, then a collector that works
 * hard from the next allocation on: a parser's own allocations run it.
 */
const char* const FAILS_ONCE_WHILE_PARSING =
	"collectgarbage('stop')\n"
	"for i = 1, 200 do\n"
	"  local p = newproxy(true)\n"
	"  getmetatable(p).__gc = function() if not failed then failed = true error('finaliser failed once') end end\n"
	"end\n"
	"collectgarbage('setpause', 50) collectgarbage('setstepmul', 1000) collectgarbage('restart')\n";

/** A chunk long enough for the parser to allocate a good deal. */
std::string longChunk()
{
	// Twenty thousand quoted entries make a chunk of a few hundred kilobytes, so parsing it
	// allocates often enough for the hard-working collector set up by FAILS_ONCE_WHILE_PARSING to
	// step and run a finaliser mid-parse.
	std::string chunk = "list = {";
	for (int i = 0; i < 20000; ++i)
		chunk += "'entry " + std::to_string(i) + "',";
	return chunk + "}\n";
}

} // namespace

// Checks that each enum value equals the interpreter's own type constant, so casting between the
// two keeps the meaning, and that toString maps NONE and any unknown value such as 42 to
// "INVALID".
TEST(LuaState, TypeNamesFollowTheInterpreterNumbering)
{
	const struct
	{
		LuaState::Type type;
		int number;
		const char* name;
	} cases[] = {
		{LuaState::NIL, LUA_TNIL, "NIL"},
		{LuaState::BOOLEAN, LUA_TBOOLEAN, "BOOLEAN"},
		{LuaState::LIGHTUSERDATA, LUA_TLIGHTUSERDATA, "LIGHTUSERDATA"},
		{LuaState::NUMBER, LUA_TNUMBER, "NUMBER"},
		{LuaState::STRING, LUA_TSTRING, "STRING"},
		{LuaState::TABLE, LUA_TTABLE, "TABLE"},
		{LuaState::FUNCTION, LUA_TFUNCTION, "FUNCTION"},
		{LuaState::USERDATA, LUA_TUSERDATA, "USERDATA"},
		{LuaState::THREAD, LUA_TTHREAD, "THREAD"},
		{LuaState::NONE, LUA_TNONE, "INVALID"},
		{static_cast<LuaState::Type>(42), 42, "INVALID"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.number, static_cast<int>(c.type));
		EXPECT_STREQ(c.name, LuaState::toString(c.type));
	}
}

// A string "5" sits at index 1 and a number 5 at index 2: the is-tests accept either by
// convertibility, but toNumber and toString demand the exact type and throw.
TEST(LuaState, StrictReadsDoNotCoerceWhileIsTestsDo)
{
	LuaState state;
	lua::LuaStackRestore restore(&state);
	state.pushString("5");
	state.pushNumber(5);
	EXPECT_TRUE(state.isNumber(1));
	EXPECT_TRUE(state.isString(2));
	EXPECT_EQ("Excepted type NUMBER at stack position 1 but found STRING (call stack not available)",
		luaError([&] { state.toNumber(1); }));
	EXPECT_EQ("Excepted type STRING at stack position -1 but found NUMBER (call stack not available)",
		luaError([&] { state.toString(-1); }));
	EXPECT_EQ(5.0f, state.toNumber(2));
	EXPECT_STREQ("5", state.toString(1));
	// Top is still 2 and both slots keep their types; a coercing read such as lua_tolstring on the
	// number would have replaced slot 2 by a string in place.
	EXPECT_EQ(2, state.top());
}

TEST(LuaState, ReadingBeyondTheTopReportsInvalid)
{
	LuaState state;
	// Index 3 on an empty stack holds no value, which the message names INVALID, the same text
	// toString gives for NONE.
	EXPECT_EQ("Excepted type BOOLEAN at stack position 3 but found INVALID (call stack not available)",
		luaError([&] { state.toBoolean(3); }));
}

TEST(LuaState, PushedStringsKeepTheirZeroBytes)
{
	LuaState state;
	lua::LuaStackRestore restore(&state);
	// The std::string carries an explicit length of 3 including the zero byte; reading back length
	// 3 shows pushString did not stop at it as a C-string push would.
	state.pushString(std::string("a\0b", 3));
	size_t length = 0;
	lua_tolstring(state.getLuaState(), -1, &length);
	EXPECT_EQ(3u, length);
}

TEST(LuaState, ScriptErrorEscapesEveryScriptLevelCatch)
{
	// The script's own catches do not stop "error": the lines after them never run.
	const char* scripts[] = {
		"reached = false\npcall(function() error('boom') end)\nreached = true",
		"reached = false\nxpcall(function() error('boom') end, function(m) return 'handled' end)\nreached = true",
		"reached = false\nlocal co = coroutine.create(function() error('boom') end)\ncoroutine.resume(co)\nreached = true",
		"reached = false\nlocal f = coroutine.wrap(function() error('boom') end)\npcall(f)\nreached = true",
		"reached = false\npcall(pcall, function() error('boom') end)\nreached = true",
		"reached = false\nerror('boom', 2)\nreached = true",
	};
	// Each script gets a fresh state, so a reached flag cannot leak between cases. The message
	// starts with the bare text boom, without the chunk-and-line prefix interpreter errors carry,
	// even for error('boom', 2).
	for (const char* script : scripts)
	{
		LuaState state;
		std::string message = luaError([&] { run(state, script); });
		EXPECT_TRUE(startsWith(message, "boom\nCall stack:\n")) << script << "\n-> " << message;
		EXPECT_FALSE(state.globals().getBoolean("reached")) << script;
	}
}

// Errors raised by the interpreter itself, unlike calls to error, stay catchable: pcall and xpcall
// return false with the message, xpcall's handler rewrites it, and coroutine.resume returns false.
TEST(LuaState, InterpreterErrorsAreCaughtByPcallAsUsual)
{
	LuaState state;
	run(state,
		"ok, msg = pcall(function() local t = nil; return t.x end)\n"
		"xok, xmsg = xpcall(function() return {} + 1 end, function(m) return 'handled: ' .. m end)\n"
		"local co = coroutine.create(function() local f; f() end)\n"
		"cok = coroutine.resume(co)\n");
	EXPECT_FALSE(state.globals().getBoolean("ok"));
	EXPECT_NE(std::string::npos, state.globals().getString("msg").find("attempt to index"));
	EXPECT_FALSE(state.globals().getBoolean("xok"));
	EXPECT_TRUE(startsWith(state.globals().getString("xmsg"), "handled: "));
	EXPECT_FALSE(state.globals().getBoolean("cok"));
}

TEST(LuaState, ErrorMessageAndCallStack)
{
	LuaState state;
	const std::string script =
		"local function inner()\n"
		"  error('bad value ' .. 7)\n"
		"end\n"
		"function outer()\n"
		"  inner()\n"
		"end\n"
		"outer()\n";
	EXPECT_EQ("bad value 7\nCall stack:\nlevel.lua(2)\nlevel.lua(5)\nlevel.lua(7)\n(end)\n",
		luaError([&] { run(state, script, "level.lua"); }));
	// A number message is converted to its text; a message that is no text is empty.
	EXPECT_TRUE(startsWith(luaError([&] { run(state, "error(12.5)"); }), "12.5\nCall stack:\n"));
	// error({}) has a table as its message, so the text before "Call stack:" is empty.
	EXPECT_TRUE(startsWith(luaError([&] { run(state, "error({})"); }), "\nCall stack:\n"));
}

TEST(LuaState, InterpreterErrorOutsidePcallCarriesTheStackWhereItHappened)
{
	LuaState state;
	std::string message = luaError([&] { run(state, "local x = 1\nlocal y = x .. {}\n", "arith.lua"); });
	EXPECT_TRUE(startsWith(message, "[string \"arith.lua\"]:2: attempt to concatenate a table value\nCall stack:\n")) << message;
	EXPECT_NE(std::string::npos, message.find("\nCall stack:\narith.lua(2)\n")) << message;
	// The last six characters are exactly "(end)\n", so nothing follows the stack listing.
	EXPECT_EQ("(end)\n", message.substr(message.size() - 6));
}

TEST(LuaState, ScriptErrorInAFinaliserOutsideAnyCallKeepsItsMessage)
{
	// A failing finaliser that runs while native code collects garbage,
	// outside every protected call.
	LuaState state;
	// Setting p to nil leaves the proxy as garbage whose finaliser raises; lua_gc below is called
	// straight from native code, outside any protected call.
	run(state, "local p = newproxy(true)\ngetmetatable(p).__gc = function() error('finaliser failed') end\np = nil", "gc.lua");
	std::string message = luaError([&] { lua_gc(state.getLuaState(), LUA_GCCOLLECT, 0); });
	EXPECT_TRUE(startsWith(message, "finaliser failed\nCall stack:\ngc.lua(2)\n")) << message;
	// A later run succeeding shows the failure left nothing pending in the state.
	run(state, "ok = true");
	EXPECT_TRUE(state.globals().getBoolean("ok"));
}

TEST(LuaState, AFinaliserThatFailsWhileAChunkIsParsedFailsThatChunkAlone)
{
	LuaState state;
	// Leaves 200 unreachable proxies and a collector tuned to step hard, so the first finaliser
	// fires during the next chunk's parse.
	run(state, FAILS_ONCE_WHILE_PARSING, "gc.lua");
	const std::string chunk = longChunk();
	const std::string message = luaError([&] { run(state, chunk, "materials.lua"); });
	EXPECT_TRUE(startsWith(message, "finaliser failed once\nCall stack:\ngc.lua(4)\n")) << message;
	EXPECT_TRUE(state.globals().isNil("list"));
	// Nothing of it is left for the next file.
	EXPECT_EQ("", luaError([&] { run(state, "second = 2", "scoreobjects.lua"); }));
	EXPECT_FLOAT_EQ(2.0f, state.globals().getNumber("second"));
	run(state, "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)");
}

TEST(LuaState, LoadstringAndLoadfilePassOnAFinaliserThatFailsWhileTheyParse)
{
	// The script's own loaders report such a failure as the game's loaders
	// do: the finaliser's error ends the script call, and nothing of it is
	// left for the next one. Their ordinary errors stay results.
	char folder[] = "/tmp/loaders-XXXXXX";
	// mkdtemp replaces the XXXXXX suffix in place, so folder then holds the created directory,
	// used for both files and for the rmdir at the end.
	ASSERT_NE(nullptr, mkdtemp(folder));
	const std::string path = std::string(folder) + "/materials.lua";
	const std::string chunk = longChunk();
	FILE* file = fopen(path.c_str(), "w");
	ASSERT_NE(nullptr, file);
	fputs(chunk.c_str(), file);
	fclose(file);
	// Both loaders parse the same long text, once from the global chunk and once from the file, so
	// the mid-parse finaliser failure is tried through each.
	const std::string loaders[] = {"loadstring(chunk)", "loadfile('" + path + "')"};
	for (const std::string& loader : loaders)
	{
		SCOPED_TRACE(loader);
		LuaState state;
		// The chunk goes in through the raw API as a global so the script can hand it to
		// loadstring without quoting its text.
		lua_pushlstring(state.getLuaState(), chunk.data(), chunk.size());
		lua_setglobal(state.getLuaState(), "chunk");
		run(state, FAILS_ONCE_WHILE_PARSING, "gc.lua");
		// reached staying nil shows the error ended the whole script call instead of becoming the
		// loader's nil-plus-message result.
		const std::string message = luaError([&] { run(state, "local f, e = " + loader + "\nreached = true", "load.lua"); });
		EXPECT_TRUE(startsWith(message, "finaliser failed once\nCall stack:\ngc.lua(4)\n")) << message;
		EXPECT_TRUE(state.globals().isNil("reached"));
		EXPECT_EQ("", luaError([&] { run(state, "second = 2", "scoreobjects.lua"); }));
		EXPECT_FLOAT_EQ(2.0f, state.globals().getNumber("second"));
		const std::string missing = std::string(folder) + "/missing.lua";
		// Milder collector settings before the ordinary checks, so the remaining runs do not
		// depend on when finalisers fire.
		run(state, "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)");
		// Ordinary failures stay results: a syntax error and a missing file each give nil and a
		// string, and the intact file gives a function.
		run(state, "f, e = loadstring('x = ')\nfnil, etype = f == nil, type(e)");
		run(state, "g, m = loadfile('" + missing + "')\ngnil, mtype = g == nil, type(m)");
		run(state, "h = loadfile('" + path + "')\nhtype = type(h)");
		EXPECT_TRUE(state.globals().getBoolean("fnil"));
		EXPECT_EQ("string", state.globals().getString("etype"));
		EXPECT_TRUE(state.globals().getBoolean("gnil"));
		EXPECT_EQ("string", state.globals().getString("mtype"));
		EXPECT_EQ("function", state.globals().getString("htype"));
	}
	// The file is removed first because rmdir refuses a directory that is not empty.
	std::remove(path.c_str());
	rmdir(folder);
}

TEST(LuaState, TheLoadersArgumentErrorsNameTheLoaderAndTheScriptLine)
{
	const struct
	{
		const char* call;
		const char* error;
	} cases[] = {
		{"loadstring({})", "bad argument #1 to 'loadstring' (string expected, got table)"},
		{"loadstring(nil)", "bad argument #1 to 'loadstring' (string expected, got nil)"},
		{"loadfile({})", "bad argument #1 to 'loadfile' (string expected, got table)"},
		{"load(nil)", "bad argument #1 to 'load' (function expected, got nil)"},
	};
	for (const auto& c : cases)
	{
		LuaState state;
		const std::string message = luaError([&] { run(state, std::string("x = 1\nlocal f = ") + c.call, "args.lua"); });
		EXPECT_TRUE(startsWith(message, std::string("[string \"args.lua\"]:2: ") + c.error + "\nCall stack:\n")) << message;
	}
}

namespace
{

/** Refuses every allocation that would take the interpreter more than a few megabytes past where it stood. */
class TightMemory
{
public:
	explicit TightMemory(lua_State* L) :
		m_L(L),
		m_grown(0)
	{
		// Keeps the allocator in use now, so every permitted request is forwarded to it and the
		// destructor can put it back.
		m_previous = lua_getallocf(L, &m_previousData);
		lua_setallocf(L, &TightMemory::allocate, this);
	}
	// Tests declare TightMemory after LuaState, so it is destroyed first and the state is closed
	// through the previous allocator, never through a pointer to this destroyed object.
	~TightMemory() { lua_setallocf(m_L, m_previous, m_previousData); }

private:
	// 16 << 20 is 16 MiB of net growth, counted from when the allocator was installed.
	static const long long ROOM = 16 << 20;

	lua_State* m_L;
	lua_Alloc m_previous;
	void* m_previousData;
	// Net bytes gained since installation; freeing blocks allocated earlier can push it below
	// zero, which only adds room.
	long long m_grown;

	static void* allocate(void* data, void* block, size_t oldSize, size_t newSize)
	{
		TightMemory* memory = static_cast<TightMemory*>(data);
		const long long change = (long long)newSize - (long long)oldSize;
		// With m_grown at 16 MiB minus 100 bytes, growing a block from 64 to 256 bytes has change
		// 192 and returns nullptr, which the interpreter treats as out of memory; shrinking and
		// freeing are never refused.
		if (newSize > oldSize && memory->m_grown + change > ROOM)
			return nullptr;
		void* result = memory->m_previous(memory->m_previousData, block, oldSize, newSize);
		// The count moves only when the previous allocator succeeded or on a free, where a null
		// result is expected, so a failed growth leaves m_grown unchanged.
		if (result || newSize == 0)
			memory->m_grown += change;
		return result;
	}
};

} // namespace

TEST(LuaState, ACollectorTheScriptStoppedStaysStoppedWhenItsPcallRanOutOfMemory)
{
	const char* calls[] = {"pcall(grow)", "xpcall(grow, function(m) return m end)"};
	for (const char* call : calls)
	{
		SCOPED_TRACE(call);
		LuaState state;
		// The script stops the collector, then its protected grow runs into the cap. Afterwards
		// 100 proxies with counting finalisers and 40000 small tables give a running collector
		// many chances; runs staying 0 shows the out-of-memory handling did not restart the
		// collector the script stopped.
		TightMemory memory(state.getLuaState());
		// After the call, garbage with finalisers, and enough more for many cycles of a collector that runs.
		const std::string script = std::string("runs = 0\n"
											   "function grow() local t = nil while true do t = {t, 2, 3, 4, 5, 6, 7, 8} end end\n"
											   "collectgarbage('stop')\n"
											   "ok, message = ") +
			call +
			"\n"
			"for i = 1, 100 do local p = newproxy(true) getmetatable(p).__gc = function() runs = runs + 1 end end\n"
			"for i = 1, 40000 do local t = {i} end\n";
		run(state, script);
		EXPECT_FALSE(state.globals().getBoolean("ok"));
		// The memory error comes back as the ordinary false and message from pcall or xpcall, not
		// as an escaping LuaException.
		EXPECT_EQ("not enough memory", state.globals().getString("message"));
		EXPECT_FLOAT_EQ(0.0f, state.globals().getNumber("runs")) << "the collector ran again";
	}
}

TEST(LuaState, CallStackStopsAtTenLevels)
{
	LuaState state;
	// f(30) nests 31 calls of f under the chunk, yet exactly ten frames name deep.lua, so the
	// listing is capped at ten levels.
	std::string message = luaError([&] { run(state, "local function f(n) if n == 0 then error('deep') end f(n - 1) end\nf(30)\n", "deep.lua"); });
	size_t lines = 0;
	for (size_t pos = message.find("deep.lua("); pos != std::string::npos; pos = message.find("deep.lua(", pos + 1))
		++lines;
	EXPECT_EQ(10u, lines);
}

TEST(LuaState, LongSourceNamesAreCutToOneLineOf512Bytes)
{
	LuaState state;
	std::string name(2000, 'n');
	std::string message = luaError([&] { run(state, "error('x')", name); });
	// 12 is the length of "Call stack:\n", so start points at the first frame line.
	size_t start = message.find("Call stack:\n") + 12;
	size_t end = message.find('\n', start);
	std::string line = message.substr(start, end - start + 1);
	// With its newline, the frame line for a 2000-character name comes to 511 bytes and still ends
	// in "(1)", so the name is cut and the line number kept.
	EXPECT_EQ(511u, line.size());
	EXPECT_EQ("(1)\n", line.substr(line.size() - 4));
}

TEST(LuaState, StateStaysUsableAfterErrors)
{
	LuaState state;
	int top = state.top();
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_THROW(run(state, "error('again')"), LuaException);
		EXPECT_THROW(run(state, "local t; t.x = 1"), LuaException);
		EXPECT_THROW(run(state, "this is not lua"), LuaException);
		// Each round of a script error, an interpreter error and a syntax error leaves the stack
		// height where it started.
		EXPECT_EQ(top, state.top());
	}
	run(state, "after = 1 + 1");
	EXPECT_EQ(2.0f, state.globals().getNumber("after"));
}

TEST(LuaState, CompileEmptyStreamRunsAnEmptyChunk)
{
	LuaState state;
	// An empty source is no error; it compiles and runs as a chunk that does nothing.
	EXPECT_NO_THROW(run(state, ""));
}

TEST(LuaState, CompileReadsTheStreamInBlocksOf2048)
{
	LuaState state;
	std::string code = "x = 1";
	code.resize(5000, ' ');
	RecordingStream stream(code);
	state.compile(stream, "blocks", nullptr);
	// Reads ask for at most 2048 bytes: 2048 + 2048 + 904 = 5000, and no further request follows,
	// so with the length known compile stops without a read that returns zero.
	EXPECT_EQ((std::vector<int>{2048, 2048, 904}), stream.m_requests);
	EXPECT_EQ(1.0f, state.globals().getNumber("x"));
}

TEST(LuaState, CompileReadsAStreamOfUnknownLengthToItsEnd)
{
	class UnknownLength : public RecordingStream
	{
	public:
		using RecordingStream::RecordingStream;
		int available() const override { return -1; }
	};
	LuaState state;
	std::string code = "y = 2";
	code.resize(3000, ' ');
	UnknownLength stream(code);
	state.compile(stream, "unknown", nullptr);
	EXPECT_EQ(2.0f, state.globals().getNumber("y"));
	// With available at -1 there is no length to stop at: the 3000 bytes come back as 2048 and
	// 952, and a third request of 2048 returns 0, which marks the end.
	EXPECT_EQ((std::vector<int>{2048, 2048, 2048}), stream.m_requests);
}

TEST(LuaState, XpcallWithAHandlerThatIsNoFunction)
{
	LuaState state;
	// A handler that is no function turns an interpreter error into the result "error in error
	// handling" and the script goes on, while error() with the same handler still escapes as a
	// LuaException.
	run(state, "ok, msg = xpcall(function() local t; t.x = 1 end, 5)\nreached = true");
	EXPECT_FALSE(state.globals().getBoolean("ok"));
	EXPECT_EQ("error in error handling", state.globals().getString("msg"));
	EXPECT_THROW(run(state, "xpcall(function() error('boom') end, 5)"), LuaException);
}

TEST(LuaState, CompileErrorNamesTheChunk)
{
	LuaState state;
	std::string message = luaError([&] { run(state, "x = = 1", "broken.lua"); });
	// Syntax errors get the prefix "Error while compiling Lua: " ahead of the interpreter's
	// chunk-and-line text.
	EXPECT_TRUE(startsWith(message, "Error while compiling Lua: [string \"broken.lua\"]:1:")) << message;
}

TEST(LuaState, CompileRefusesPrecompiledChunks)
{
	LuaState state;
	run(state, "code = string.dump(function() injected = true end)");
	std::string bytes = state.globals().getString("code");
	// Checks the dumped bytes start with the escape byte of a binary chunk, so the test really
	// feeds compile a precompiled chunk.
	ASSERT_EQ('\033', bytes[0]);
	std::string message = luaError([&] { run(state, bytes, "save.lua"); });
	// The refusal names save.lua without the [string ...] wrapper, and injected stays nil, so none
	// of the dumped function ran.
	EXPECT_TRUE(startsWith(message, "Error while compiling Lua: save.lua: precompiled")) << message;
	EXPECT_TRUE(state.globals().isNil("injected"));
}

TEST(LuaState, StreamFailureReachesTheCallerWithItsType)
{
	LuaState state;
	FailingStream stream;
	// The stream's IOException reaches the caller as itself, not wrapped in a LuaException, and
	// the stack is left empty.
	EXPECT_THROW(state.compile(stream, "failing", nullptr), io::IOException);
	EXPECT_EQ(0, state.top());
}

TEST(LuaState, CompileWithEnvironmentKeepsGlobalsApart)
{
	LuaState state;
	lua::LuaTable env(&state);
	// With env as the chunk's environment, assignments land in env and print is not visible;
	// sawPrint being a boolean false, not nil, shows the line did run.
	run(state, "a = 5\nsawPrint = (print ~= nil)", "env.lua", &env);
	EXPECT_EQ(5.0f, env.getNumber("a"));
	EXPECT_TRUE(env.isBoolean("sawPrint"));
	EXPECT_FALSE(env.getBoolean("sawPrint"));
	EXPECT_TRUE(state.globals().isNil("a"));

	lua::LuaTable empty;
	// A default-constructed LuaTable puts a NIL at the stack top where a table is expected,
	// reported as a type error.
	std::string message = luaError([&] { run(state, "a = 1", "env.lua", &empty); });
	EXPECT_TRUE(startsWith(message, "Excepted type TABLE at stack position -1 but found NIL")) << message;
}

TEST(LuaState, LibrariesAndModuleSearch)
{
	LuaState state;
	run(state,
		"libs = (type(table) == 'table' and type(io) == 'table' and type(os) == 'table' and type(string) == 'table'\n"
		"  and type(math) == 'table' and type(package) == 'table' and type(coroutine) == 'table')\n"
		"nodebug = (debug == nil)\n"
		"path, cpath = package.path, package.cpath\n");
	EXPECT_TRUE(state.globals().getBoolean("libs"));
	// debug is absent and both search paths are empty; require still finds a loaded library such
	// as os, while an unknown name throws.
	EXPECT_TRUE(state.globals().getBoolean("nodebug"));
	EXPECT_EQ("", state.globals().getString("path"));
	EXPECT_EQ("", state.globals().getString("cpath"));
	EXPECT_THROW(run(state, "require('os')  require('nosuchmodule')"), LuaException);

	luatest::TempFile module("return { answer = 42 }");
	std::string folder = module.path().substr(0, module.path().rfind('/'));
	std::string name = module.path().substr(folder.size() + 1);
	// Drops the last four characters of the file name to form the module name passed to require.
	name = name.substr(0, name.size() - 4);
	// setScriptFolder is what lets require find that name inside the temporary file's folder.
	state.setScriptFolder(folder);
	run(state, "answer = require('" + name + "').answer");
	EXPECT_EQ(42.0f, state.globals().getNumber("answer"));
}

TEST(LuaState, NumbersAreSinglePrecision)
{
	LuaState state;
	// 16777217 is 2^24 + 1, which a single-precision float cannot hold, so it prints as 16777216
	// and adding 1 to 16777216 changes nothing; 0.1 prints with nine significant digits as
	// 0.100000001.
	run(state, "big = tostring(16777217)\nfrac = tostring(0.1)\nsum = 16777216 + 1 == 16777216");
	EXPECT_EQ("16777216", state.globals().getString("big"));
	EXPECT_EQ("0.100000001", state.globals().getString("frac"));
	EXPECT_TRUE(state.globals().getBoolean("sum"));

	// The same facts from the stand-alone float interpreter built from the same sources.
	std::string output;
	// Runs a separate interpreter binary as a command line with the same expressions and expects
	// the same tab-separated output.
	ASSERT_EQ(0, testbundle::run(std::string("'") + FLINDOR_LUA_INTERPRETER + "' -e 'print(tostring(16777217), tostring(0.1), 16777216 + 1 == 16777216)'", &output));
	EXPECT_EQ("16777216\t0.100000001\ttrue\n", output);
}

TEST(LuaState, CallLeavesResultsAndRestoresOnFailure)
{
	LuaState state;
	run(state, "function add(a, b) return a + b end\nfunction fail() error('no') end");
	int top = state.top();
	state.globals().pushMember("add");
	state.pushNumber(2);
	state.pushNumber(3);
	// call(2, 1) consumes the function and both arguments and leaves one result, 2 + 3 = 5, at top
	// + 1.
	state.call(2, 1);
	EXPECT_EQ(top + 1, state.top());
	EXPECT_EQ(5.0f, state.toNumber(-1));
	state.pop(1);

	state.globals().pushMember("fail");
	EXPECT_THROW(state.call(0, 0), LuaException);
	// On failure the function is gone too, so the stack is back at its height before pushMember.
	EXPECT_EQ(top, state.top());

	state.globals().pushMember("missing");
	std::string message = luaError([&] { state.call(0, 0); });
	// Calling nil from native code gives the interpreter's message with no chunk-and-line prefix,
	// and the stack is again restored.
	EXPECT_TRUE(startsWith(message, "attempt to call a nil value")) << message;
	EXPECT_EQ(top, state.top());
}

TEST(LuaState, SetTableHonoursMetamethodsAndReportsTheirErrors)
{
	LuaState state;
	run(state, "seen = {}\nproxy = setmetatable({}, { __newindex = function(t, k, v) if v == 0 then error('zero') end rawset(seen, k, v) end })");
	lua::LuaStackRestore restore(&state);
	state.globals().pushMember("proxy");
	state.pushString("k");
	state.pushNumber(3);
	// The table sits at index 1 below key and value, hence -3; setTable pops key and value,
	// leaving top 1, and __newindex records the value in seen.
	state.setTable(-3);
	EXPECT_EQ(1, state.top());
	EXPECT_EQ(3.0f, state.globals().getTable("seen").getNumber("k"));
	state.pushString("k");
	state.pushNumber(0);
	// An error from __newindex comes back as a LuaException in script-error form; a positive table
	// index works as well.
	EXPECT_TRUE(startsWith(luaError([&] { state.setTable(1); }), "zero\nCall stack:\n"));
}

TEST(LuaState, StackRestoreSetsTheTopBackAlsoOnExceptions)
{
	LuaState state;
	try
	{
		lua::LuaStackRestore restore(&state);
		state.pushNumber(1);
		state.pushNumber(2);
		// Reading the number as a string throws; the restore's destructor runs during unwinding
		// and drops both values.
		state.toString(-1);
	}
	catch (const LuaException&)
	{
	}
	EXPECT_EQ(0, state.top());
}

TEST(LuaKeywordChecker, ValidKeyNames)
{
	const struct
	{
		const char* name;
		bool valid;
	} cases[] = {
		{"", false},
		{"end", false},
		{"2x", false},
		{"a-b", false},
		{"caf\xc3\xa9", false},
		{"\xe4", false},
		{"my key", false},
		{"nil", false},
		{"while", false},
		{"_", true},
		{"End", true},
		{"a_2", true},
		{"score", true},
		{"_G", true},
		{"andy", true},
	};
	// Valid names are ASCII identifiers that are not reserved words: a letter or underscore first,
	// no spaces or dashes. Matching is case-sensitive, so End passes, a keyword as a prefix as in
	// andy is fine, and names with bytes above ASCII are refused, as are the empty name and null.
	for (const auto& c : cases)
		EXPECT_EQ(c.valid, lua::LuaKeywordChecker::isValidKeyName(c.name)) << c.name;
	EXPECT_FALSE(lua::LuaKeywordChecker::isValidKeyName(nullptr));
}

TEST(LuaState, ErrorEscapesEveryPlaceTheInterpreterCatchesErrorsItself)
{
	const char* scripts[] = {
		"local f, e = load(function() error('E4') end)",
		"local ok, f, e = pcall(load, function() error('E4') end)",
		"local f = coroutine.wrap(function() return load(function() error('E4') end) end)\nf()",
		"string.gsub('abc', '%w', function(c) error('E4') end)",
		"table.sort({3, 1, 2}, function(a, b) error('E4') end)",
		"local t = setmetatable({}, { __index = function() error('E4') end })\nlocal x = t.key",
		"local t = setmetatable({}, { __add = function() error('E4') end })\nlocal x = t + 1",
		"print(setmetatable({}, { __tostring = function() error('E4') end }))",
	};
	// Each script raises error() inside a protected call of the interpreter's own: load's reader,
	// pcall, coroutine.wrap, gsub's callback, sort's comparator, and the __index, __add and
	// __tostring metamethods. In every case the run ends, reached stays false, and the state still
	// runs the next chunk.
	for (const char* script : scripts)
	{
		LuaState state;
		std::string message = luaError([&] { run(state, std::string("reached = false\n") + script + "\nreached = true", "catch.lua"); });
		EXPECT_TRUE(startsWith(message, "E4\nCall stack:\n")) << script << "\n-> " << message;
		EXPECT_FALSE(state.globals().getBoolean("reached")) << script;
		run(state, "after = 1 + 1");
		EXPECT_EQ(2.0f, state.globals().getNumber("after"));
	}
}

TEST(LuaState, AFailureThatNativeLibraryCodeDropsStillReachesTheCaller)
{
	// A C function that runs its argument protected and ignores the outcome,
	// as library code of the interpreter's kind may do.
	struct Dropper
	{
		static int run(lua_State* L)
		{
			// The status of lua_pcall is discarded and the function returns no results, yet the
			// test expects E5 to reach the caller of run.
			lua_pcall(L, lua_gettop(L) - 1, 0, 0);
			return 0;
		}
	};
	LuaState state;
	// lua_register makes the function reachable from scripts as the global dropper.
	lua_register(state.getLuaState(), "dropper", &Dropper::run);
	std::string message = luaError([&] { run(state, "dropper(function() error('E5') end)\nreached = true", "drop.lua"); });
	EXPECT_TRUE(startsWith(message, "E5\nCall stack:\n")) << message;
	run(state, "after = 1 + 1");
	EXPECT_EQ(2.0f, state.globals().getNumber("after"));
}

TEST(LuaState, LoadStillReturnsOrdinaryReaderErrors)
{
	LuaState state;
	// A reader raising an interpreter error makes load return nil and the message; a reader that
	// returns nil at once yields an empty chunk, still a function.
	run(state, "f, e = load(function() local t; return t.x end)\nfnil = (f == nil)\ng = load(function() return nil end)\ngtype = type(g)");
	EXPECT_TRUE(state.globals().getBoolean("fnil"));
	EXPECT_NE(std::string::npos, state.globals().getString("e").find("attempt to index")) << state.globals().getString("e");
	EXPECT_EQ("function", state.globals().getString("gtype"));
}

TEST(LuaState, StaysUsableAfterAScriptRanOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
	// In a child process whose address space may grow by 64 MB at most.
	unsigned long pages = 0;
	FILE* statm = std::fopen("/proc/self/statm", "r");
	ASSERT_TRUE(statm);
	// The first field of /proc/self/statm is the process's total size in pages; times the page
	// size plus 64 MiB it gives the child's address-space cap.
	ASSERT_EQ(1, std::fscanf(statm, "%lu", &pages));
	std::fclose(statm);
	const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64ul << 20);
	// Forking keeps the limit and any crash out of the test process; the child reports through its
	// exit status.
	const pid_t pid = fork();
	ASSERT_NE(-1, pid);
	if (pid == 0)
	{
		struct rlimit limit = {room, room};
		// Exit code 20 marks a limit that could not be set, apart from the codes 2 to 5 below.
		if (setrlimit(RLIMIT_AS, &limit) != 0)
			_exit(20);
		// Whether the interpreter's own collector frees the garbage in time
		// depends on where its cycle stands, and a failing growth of one big
		// array leaves small blocks free; a chain of small tables with the
		// collector stopped leaves nothing.
		const char* scripts[] = {
			"local t = {} while true do t[#t + 1] = {1, 2, 3, 4, 5, 6, 7, 8} end",
			"collectgarbage('stop') local t = nil while true do t = {t, 2, 3, 4, 5, 6, 7, 8} end",
		};
		int result = 0;
		try
		{
			LuaState state;
			for (const char* script : scripts)
			{
				std::string message = luaError([&] { run(state, script); });
				if (!startsWith(message, "not enough memory"))
					result = 2;
				// After each out-of-memory failure three rounds of a chunk and a fresh table must
				// succeed; the loop stops as soon as result is nonzero.
				for (int i = 0; i < 3 && result == 0; ++i)
				{
					run(state, "x = 1 + 1");
					lua::LuaTable fresh(&state);
					fresh.setNumber("n", 1);
				}
				if (result == 0 && state.globals().getNumber("x") != 2.0f)
					result = 3;
				// Nothing kept from the failure is reported again.
				if (result == 0 && !startsWith(luaError([&] { run(state, "error('next')"); }), "next\nCall stack:\n"))
					result = 4;
				// Clears x so the next script's check cannot pass on the previous value.
				state.globals().remove("x");
			}
		}
		catch (const std::exception& e)
		{
			std::fprintf(stderr, "%s\n", e.what());
			result = 5;
		}
		// _exit ends the child without running the exit handlers and stdio flushing it inherited
		// from the test process.
		_exit(result);
	}
	int status = 0;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	// WIFEXITED rules out a child killed by a signal before WEXITSTATUS is read.
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no out-of-memory error, 3: wrong result, 4: wrong later error, 5: a later call failed";
}

TEST(LuaState, OsExitEndsTheScriptCallAndReachesTheCallerWithItsStatus)
{
	// Whatever wraps it, os.exit ends the script call (nothing after it runs)
	// and the caller receives the status; the process goes on.
	const struct
	{
		const char* script;
		int status;
	} cases[] = {
		{"os.exit(3) after = true", 3},
		{"os.exit() after = true", 0},
		{"os.exit(7.9) after = true", 7},
		{"local ok = pcall(os.exit, 4) after = true", 4},
		{"local ok = pcall(function() os.exit(5) end) after = true", 5},
		{"xpcall(function() os.exit(6) end, function(e) return e end) after = true", 6},
		{"local co = coroutine.create(function() os.exit(8) end) coroutine.resume(co) after = true", 8},
	};
	LuaState state;
	std::vector<int> handled;
	// The handler records each status it gets; handled is cleared per case, so exactly one call
	// per exit can be checked.
	state.setExitHandler([&handled](int status) { handled.push_back(status); });
	for (const auto& c : cases)
	{
		handled.clear();
		int status = -1;
		std::string text;
		try
		{
			// os.exit reaches the caller as ScriptExit even from within pcall, xpcall or a
			// coroutine; a fractional status such as 7.9 is cut to 7.
			run(state, c.script);
		}
		catch (const lua::ScriptExit& e)
		{
			status = e.status();
			text = e.what();
		}
		EXPECT_EQ(c.status, status) << c.script;
		EXPECT_EQ("The script asked to exit with status " + std::to_string(c.status), text) << c.script;
		EXPECT_EQ(std::vector<int>{c.status}, handled) << c.script;
		// after stays nil in each case, so nothing following os.exit ran.
		EXPECT_TRUE(state.globals().isNil("after")) << c.script;
	}

	// A status that is not a number is a script error, as in the stock library; the state stays usable.
	handled.clear();
	EXPECT_NE(std::string::npos, luaError([&] { run(state, "os.exit('soon')"); }).find("bad argument #1 to 'exit'"));
	EXPECT_TRUE(handled.empty());
	// A status the process could not keep (only its low 8 bits survive) is refused, never turned into success.
	for (const char* script : {"os.exit(256)", "os.exit(-1)", "os.exit(0/0)", "os.exit(1e10)"})
	{
		// 256, -1, not-a-number and 1e10 are each refused with a script error before the handler
		// is reached, so handled stays empty.
		EXPECT_NE(std::string::npos, luaError([&] { run(state, script); }).find("an exit status lies from 0 to 255")) << script;
		EXPECT_TRUE(handled.empty()) << script;
	}
	// The same state still runs chunks after all these exits and refusals.
	run(state, "x = 1 + 1");
	EXPECT_EQ(2.0f, state.globals().getNumber("x"));

	// Without a handler the caller still receives the request.
	LuaState plain;
	// Without setExitHandler, os.exit still throws ScriptExit to the caller.
	EXPECT_THROW(run(plain, "os.exit(9)"), lua::ScriptExit);
}
