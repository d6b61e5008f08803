/*
 * Tests how a LuaObject publishes a native object to scripts as a table of methods, and how calls
 * cross between the two sides. Probe registers typed and raw methods; most tests publish it as the
 * global probe, run script text, and then check its fields or the globals the script set. Calls
 * into Lua go through call. The tests follow native exceptions, script errors and argument errors
 * across pcall, coroutines and load readers, checking that each reaches the native caller with its
 * type, that the Lua stack returns to its old height, and that the state still works afterwards.
 * Handles and objects used after their state or object is destroyed must fail with a fixed
 * message.
 */
#include "LuaTestSupport.h"

#include <io/IOException.h>
#include <lang/Exception.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using lua::LuaException;
using lua::LuaObject;
using lua::LuaState;
using lua::LuaTable;
using luatest::luaError;
using luatest::run;
using luatest::startsWith;

namespace
{

/** A published object with one method of each kind the game uses. */
class Probe : public LuaObject
{
public:
	// Methods that take a LuaState* are registered with registerLuaMethod and manage the stack
	// themselves; the rest are converted according to their signatures.
	explicit Probe(LuaState* state) :
		LuaObject(state)
	{
		registerMethod("setLabel", this, &Probe::setLabel);
		registerMethod("setInt", this, &Probe::setInt);
		registerMethod("join", this, &Probe::join);
		registerMethod("negate", this, &Probe::negate);
		registerMethod("half", this, &Probe::half);
		registerMethod("both", this, &Probe::both);
		registerMethod("count", this, &Probe::count);
		registerMethod("maybeTable", this, &Probe::maybeTable);
		registerMethod("fail", this, &Probe::fail);
		registerMethod("failStd", this, &Probe::failStd);
		registerMethod("failOdd", this, &Probe::failOdd);
		registerLuaMethod("failOddRaw", this, &Probe::failOddRaw);
		registerLuaMethod("luaError", this, &Probe::luaError);
		registerMethod("callBack", this, &Probe::callBack);
		registerMethod("label", this, &Probe::label);
		registerLuaMethod("minmax", this, &Probe::minmax);
	}

	// Arguments past the signature are ignored, as the script's third argument shows.
	void setLabel(std::string text, float value)
	{
		m_label = text;
		m_value = value;
	}
	void setInt(int value) { m_int = value; }
	std::string join(const std::string& a, const std::string& b) { return a + "|" + b; }
	bool negate(bool value) { return !value; }
	float half(float value) { return value / 2; }
	void both(std::string, std::string) {}
	float count(LuaTable table) { return static_cast<float>(table.size()); }
	// A default LuaTable reaches Lua as nil; one made on the state reaches it as a table.
	LuaTable maybeTable(bool give) { return give ? LuaTable(luaState()) : LuaTable(); }
	// Throws a non-Lua exception type, so tests can check that it reaches the native caller with
	// its type and message intact.
	void fail(std::string path) { throw io::IOException(lang::Format("Failed to open {0} with errno {1}", path, 2)); }
	void failStd() { throw std::runtime_error("plain failure"); }
	// Throws a value of no exception class; the call wrapper reports it as an unknown native
	// exception, as does the raw version below.
	void failOdd() { throw 42; }
	int failOddRaw(LuaState*) { throw "text"; }
	// luaL_error raises an ordinary interpreter error, which a script's pcall catches, unlike the
	// thrown exceptions.
	int luaError(LuaState* state) { return luaL_error(state->getLuaState(), "raised with %s", "luaL_error"); }
	// Calls the function stored under name in this object's table, putting a native frame between
	// two script frames.
	void callBack(std::string name) { call(name.c_str(), std::string("from native")); }
	std::string label() const { return m_label; }

	int minmax(LuaState* state)
	{
		// Reads every argument from position 1 up to top(). toNumber raises on a non-number and
		// names its position, as minmax(1, 'x') shows.
		int n = state->top();
		float lo = state->toNumber(1);
		float hi = lo;
		for (int i = 2; i <= n; ++i)
		{
			float v = state->toNumber(i);
			lo = std::min(lo, v);
			hi = std::max(hi, v);
		}
		state->pushNumber(lo);
		state->pushNumber(hi);
		// The count of values pushed is taken as the number of results: lo first, then hi.
		return 2;
	}

	std::string m_label;
	float m_value = 0;
	// The start value differs from every expected result, so a call that stored nothing would
	// show.
	int m_int = 12345;
};

} // namespace

TEST(LuaObject, PublishedTableFields)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// probe[0] holds a userdata, this refers back to the table and _G is the global table; these
	// sit in the object's table beside its methods.
	run(state,
		"zero = type(probe[0])\n"
		"selfOk = (probe.this == probe)\n"
		"globalsOk = (probe._G == _G)\n"
		"methodType = type(probe.setLabel)\n");
	EXPECT_EQ("userdata", state.globals().getString("zero"));
	EXPECT_TRUE(state.globals().getBoolean("selfOk"));
	EXPECT_TRUE(state.globals().getBoolean("globalsOk"));
	EXPECT_EQ("function", state.globals().getString("methodType"));

	// Returns the stack to its height at this point when the test ends, dropping the member and
	// the value read from it.
	lua::LuaStackRestore restore(&state);
	probe.pushMember("this");
	// Index 0 of the table holds the native object as light userdata. It is compared after a cast
	// to LuaObject*, the type stored there.
	lua_rawgeti(state.getLuaState(), -1, 0);
	EXPECT_EQ(LuaState::LIGHTUSERDATA, state.type(-1));
	EXPECT_EQ(static_cast<LuaObject*>(&probe), lua_touserdata(state.getLuaState(), -1));
}

TEST(LuaObject, TypedMethodsReceiveAndReturnValues)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// minmax(3, -1, 7, 2) starts from 3 and scans the rest, giving -1 and 7. count({1, 2, x = 3})
	// gives 3, so size counts the named key too.
	run(state,
		"probe.setLabel('hello', 2.5, 'ignored extra')\n"
		"joined = probe.join('a', 'b')\n"
		"negated = probe.negate(false)\n"
		"halved = probe.half(5)\n"
		"counted = probe.count({1, 2, x = 3})\n"
		"given = type(probe.maybeTable(true))\n"
		"missing = (probe.maybeTable(false) == nil)\n"
		"label = probe.label()\n"
		"lo, hi = probe.minmax(3, -1, 7, 2)\n");
	EXPECT_EQ("hello", probe.m_label);
	EXPECT_EQ(2.5f, probe.m_value);
	LuaTable& g = state.globals();
	EXPECT_EQ("a|b", g.getString("joined"));
	EXPECT_TRUE(g.getBoolean("negated"));
	EXPECT_EQ(2.5f, g.getNumber("halved"));
	EXPECT_EQ(3.0f, g.getNumber("counted"));
	EXPECT_EQ("table", g.getString("given"));
	EXPECT_TRUE(g.getBoolean("missing"));
	EXPECT_EQ("hello", g.getString("label"));
	EXPECT_EQ(-1.0f, g.getNumber("lo"));
	EXPECT_EQ(7.0f, g.getNumber("hi"));
}

TEST(LuaObject, IntParametersTruncateAndSaturate)
{
	const struct
	{
		const char* argument;
		int expected;
	} cases[] = {
		{"2.9", 2},
		{"-2.9", -2},
		{"0", 0},
		{"16777216", 16777216},
		{"1e10", INT_MAX},
		{"-1e10", INT_MIN},
		{"1/0", INT_MAX},
		{"-1/0", INT_MIN},
		{"0/0", 0},
	};
	for (const auto& c : cases)
	{
		LuaState state;
		Probe probe(&state);
		state.globals().setTable("probe", probe);
		// 16777216 is 2^24, still exact in a float, and 0/0 maps to 0.
		run(state, std::string("probe.setInt(") + c.argument + ")");
		EXPECT_EQ(c.expected, probe.m_int) << c.argument;
	}
}

TEST(LuaObject, ArgumentErrorsNameTheFirstBadPosition)
{
	const struct
	{
		const char* call;
		const char* message;
	} cases[] = {
		{"probe.setLabel('a', '2')", "Excepted type NUMBER at stack position 2 but found STRING\nCall stack:\n"},
		{"probe:setLabel('a', 2)", "Excepted type STRING at stack position 1 but found TABLE\nCall stack:\n"},
		{"probe.setLabel('a')", "Excepted type NUMBER at stack position 2 but found INVALID\nCall stack:\n"},
		{"probe.both(1, 2)", "Excepted type STRING at stack position 1 but found NUMBER\nCall stack:\n"},
		{"probe.negate(nil)", "Excepted type BOOLEAN at stack position 1 but found NIL\nCall stack:\n"},
		{"probe.count('t')", "Excepted type TABLE at stack position 1 but found STRING\nCall stack:\n"},
		{"probe.setInt('3')", "Excepted type NUMBER at stack position 1 but found STRING\nCall stack:\n"},
		{"probe.minmax(1, 'x')", "Excepted type NUMBER at stack position 2 but found STRING\nCall stack:\n"},
	};
	for (const auto& c : cases)
	{
		LuaState state;
		Probe probe(&state);
		state.globals().setTable("probe", probe);
		// Set before each call, so a call that got as far as setLabel's body would show.
		probe.m_label = "untouched";
		// A script's pcall does not stop the failure either.
		std::string message = luaError([&] { run(state, std::string("pcall(function()\n") + c.call + "\nend)\nreached = true", "args.lua"); });
		EXPECT_TRUE(startsWith(message, c.message)) << c.call << "\n-> " << message;
		EXPECT_NE(std::string::npos, message.find("args.lua(2)\n")) << message;
		EXPECT_EQ("untouched", probe.m_label);
		EXPECT_TRUE(state.globals().isNil("reached"));
	}
}

TEST(LuaObject, NativeExceptionsReachTheNativeCallerWithTheirType)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// viaPcall is stored in the object's table so that call can find it. The pcall inside it does
	// not stop the IOException, so reached stays nil.
	run(state, "function probe.viaPcall(path) pcall(probe.fail, path) reached = true end\nfunction plain() probe.failStd() end");
	try
	{
		probe.call("viaPcall", "missing.png");
		FAIL() << "no exception";
	}
	catch (const io::IOException& e)
	{
		EXPECT_STREQ("Failed to open missing.png with errno 2", e.what());
	}
	EXPECT_TRUE(state.globals().isNil("reached"));
	try
	{
		// plain is a global, so it is pushed and called through the state rather than through the
		// object.
		state.globals().pushMember("plain");
		state.call(0, 0);
		FAIL() << "no exception";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_STREQ("plain failure", e.what());
	}
	// The stack is empty after both exceptions and a new call still works, so unwinding left the
	// state usable.
	EXPECT_EQ(0, state.top());
	run(state, "ok = probe.half(4) == 2");
	EXPECT_TRUE(state.globals().getBoolean("ok"));
}

TEST(LuaObject, NativeExceptionsInsideCoroutinesKeepTheirType)
{
	// Thrown on a coroutine's thread, under pcall there and resumed under xpcall.
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// Two protected layers and a thread switch lie between the throw and call; none of them may
	// swallow the exception.
	run(state,
		"function probe.viaCoroutine(path)\n"
		"  local co = coroutine.create(function() pcall(probe.fail, path) end)\n"
		"  xpcall(function() coroutine.resume(co) end, function(m) return m end)\n"
		"  reached = true\n"
		"end\n");
	try
	{
		probe.call("viaCoroutine", "deep.png");
		FAIL() << "no exception";
	}
	catch (const io::IOException& e)
	{
		EXPECT_STREQ("Failed to open deep.png with errno 2", e.what());
	}
	EXPECT_TRUE(state.globals().isNil("reached"));
	EXPECT_EQ(0, state.top());
}

TEST(LuaObject, NestedScriptErrorsCrossNativeFrames)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	probe.setNumber("x", 1);
	// outer calls callBack, a native method, which calls inner back in Lua. inner's error must
	// pass through that native frame and stop outer before after is set.
	run(state,
		"function probe.inner(text) seen = text error('inner failed') end\n"
		"function probe.outer() probe.callBack('inner') after = true end\n");
	std::string message = luaError([&] { probe.call("outer"); });
	EXPECT_TRUE(startsWith(message, "inner failed\nCall stack:\n")) << message;
	EXPECT_EQ("from native", state.globals().getString("seen"));
	EXPECT_TRUE(state.globals().isNil("after"));
	EXPECT_EQ(0, state.top());
}

TEST(LuaObject, CallPassesArgumentsInOrder)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	run(state, "function probe.record(...) args = {...} n = select('#', ...) end");
	LuaTable& g = state.globals();
	// Mixed C++ types arrive as separate values in order: a std::string, a literal, a float, an
	// int and a bool, so n is 5.
	probe.call("record", std::string("s"), "literal10!", 1.5f, 7, true);
	EXPECT_EQ(5.0f, g.getNumber("n"));
	LuaTable args = g.getTable("args");
	EXPECT_EQ("s", args.getString(1));
	EXPECT_EQ("literal10!", args.getString(2));
	EXPECT_EQ(1.5f, args.getNumber(3));
	EXPECT_EQ(7.0f, args.getNumber(4));
	run(state, "fifth = args[5]");
	EXPECT_TRUE(g.isBoolean("fifth"));
	EXPECT_TRUE(g.getBoolean("fifth"));
	// With no arguments select('#', ...) gives 0, so n is reset.
	probe.call("record");
	EXPECT_EQ(0.0f, g.getNumber("n"));
	EXPECT_EQ(0, state.top());
}

TEST(LuaObject, CallingAMissingFunctionRaisesAndRestoresTheStack)
{
	LuaState state;
	Probe probe(&state);
	// A value is pushed first so the check shows the stack back at its earlier height, not merely
	// empty.
	state.pushNumber(1);
	int top = state.top();
	std::string message = luaError([&] { probe.call("f", true); });
	EXPECT_TRUE(startsWith(message, "attempt to call a nil value")) << message;
	EXPECT_EQ(top, state.top());
	// Only the object's own table is searched, not the globals.
	run(state, "function g() end");
	EXPECT_THROW(probe.call("g"), LuaException);
	EXPECT_EQ(top, state.top());
}

TEST(LuaObject, MethodsOfADestroyedObjectFailInsteadOfReachingIt)
{
	LuaState state;
	auto probe = std::make_unique<Probe>(&state);
	state.globals().setTable("probe", *probe);
	run(state, "keep = probe\nlabel = keep.label()");
	// The object is destroyed while keep still holds its table. A method call must then raise the
	// fixed message, and index 0 no longer holds the pointer.
	probe.reset();
	std::string message = luaError([&] { run(state, "keep.setLabel('x', 1)"); });
	EXPECT_TRUE(startsWith(message, "Native method called after its object was destroyed\nCall stack:\n")) << message;
	run(state, "zeroGone = (keep[0] == nil)");
	EXPECT_TRUE(state.globals().getBoolean("zeroGone"));
}

TEST(LuaObject, MethodsWorkFromCoroutines)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// coroutine.wrap runs the body on another thread. half runs on the first resume, setLabel
	// after the yield gets the 4 passed by the second resume, and join's result is what that
	// resume returns.
	run(state,
		"local co = coroutine.wrap(function(a)\n"
		"  local first = probe.half(a)\n"
		"  local second = coroutine.yield(first)\n"
		"  probe.setLabel('from coroutine', second)\n"
		"  return probe.join('x', 'y')\n"
		"end)\n"
		"r1 = co(10)\n"
		"r2 = co(4)\n");
	EXPECT_EQ(5.0f, state.globals().getNumber("r1"));
	EXPECT_EQ("x|y", state.globals().getString("r2"));
	EXPECT_EQ("from coroutine", probe.m_label);
	EXPECT_EQ(4.0f, probe.m_value);

	// A type error inside a wrapped coroutine passes out through the wrapper to run instead of
	// staying in the thread.
	std::string message = luaError([&] { run(state, "coroutine.wrap(function() probe.half('no') end)()"); });
	EXPECT_TRUE(startsWith(message, "Excepted type NUMBER at stack position 1 but found STRING\nCall stack:\n")) << message;
	EXPECT_EQ(0, state.top());
}

TEST(LuaObject, WalkOfAPublishedTableSkipsGlobalsAndItself)
{
	LuaState state;
	Probe probe(&state);
	probe.setNumber("score", 3);
	// saved writes the object's table as script text. Only score appears: the methods, this, _G
	// and index 0 are all absent.
	EXPECT_EQ("score = 3\n", luatest::saved(probe));
}

TEST(LuaObject, NativeExceptionsOfOtherTypesAreNamedWithTheCallStack)
{
	const char* calls[] = {"probe.failOdd()", "pcall(probe.failOddRaw)"};
	for (const char* call : calls)
	{
		LuaState state;
		Probe probe(&state);
		state.globals().setTable("probe", probe);
		std::string message = luaError([&] { run(state, std::string("\n") + call + "\nreached = true", "odd.lua"); });
		EXPECT_TRUE(startsWith(message, "unknown native exception\nCall stack:\n")) << message;
		EXPECT_NE(std::string::npos, message.find("odd.lua(2)\n")) << message;
		EXPECT_TRUE(state.globals().isNil("reached"));
		// The state stays usable after the unknown exception.
		run(state, "ok = probe.half(4) == 2");
		EXPECT_TRUE(state.globals().getBoolean("ok"));
	}
}

TEST(LuaObject, InterpreterErrorsRaisedByRawMethodsStayCatchable)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// Here pcall does catch the error and returns its text, so reached is set, unlike with thrown
	// native exceptions.
	run(state, "ok, msg = pcall(probe.luaError)\nreached = true");
	EXPECT_FALSE(state.globals().getBoolean("ok"));
	EXPECT_EQ("raised with luaL_error", state.globals().getString("msg"));
	EXPECT_TRUE(state.globals().getBoolean("reached"));
}

TEST(LuaObject, NativeExceptionsInsideALoadReaderKeepTheirType)
{
	LuaState state;
	Probe probe(&state);
	state.globals().setTable("probe", probe);
	// load calls the given function as a reader for the chunk. The IOException thrown inside it
	// must surface from call, not come back as load's error result.
	run(state, "function probe.viaLoad(path)\n  local f, e = load(function() probe.fail(path) end)\n  reached = true\nend");
	try
	{
		probe.call("viaLoad", "reader.png");
		FAIL() << "no exception";
	}
	catch (const io::IOException& e)
	{
		EXPECT_STREQ("Failed to open reader.png with errno 2", e.what());
	}
	EXPECT_TRUE(state.globals().isNil("reached"));
	EXPECT_EQ(0, state.top());
	// Nothing stale is left to surface in a later call.
	run(state, "ok = probe.half(4) == 2");
	EXPECT_TRUE(state.globals().getBoolean("ok"));
	// A later script error must carry its own message, not one left over from the reader failure.
	EXPECT_TRUE(startsWith(luaError([&] { run(state, "error('later')"); }), "later\nCall stack:\n"));
}

TEST(LuaObject, HandlesAndObjectsThatOutliveTheirStateAreCutLoose)
{
	auto state = std::make_unique<LuaState>();
	LuaTable table(state.get());
	table.setNumber("x", 1);
	LuaTable copy = table;
	LuaTable globals = state->globals();
	auto probe = std::make_unique<Probe>(state.get());
	state->globals().setTable("probe", *probe);
	run(*state, "keep = probe\nfunction probe.f() end");
	// Destroys the state while the table, its copy, the globals handle and the object still exist;
	// afterwards they report a null state.
	state.reset();

	EXPECT_EQ(nullptr, table.luaState());
	EXPECT_EQ(nullptr, probe->luaState());
	const std::string gone = "Lua table used after its Lua state was destroyed";
	// Every later use raises the same message instead of touching the destroyed state, including a
	// call with an argument and registering a method.
	EXPECT_EQ(gone, luaError([&] { table.getNumber("x"); }));
	EXPECT_EQ(gone, luaError([&] { globals.setNumber("y", 2); }));
	EXPECT_EQ(gone, luaError([&] { probe->call("f"); }));
	EXPECT_EQ(gone, luaError([&] { probe->call("f", 1.0f); }));
	EXPECT_EQ(gone, luaError([&] { probe->registerMethod("half", probe.get(), &Probe::half); }));
	// A copy made after the state is gone carries the same detached status.
	LuaTable copyOfCopy = copy;
	EXPECT_EQ(gone, luaError([&] { copyOfCopy.size(); }));
	// Releasing them now touches nothing (the address sanitizer build checks this).
	copy = LuaTable();
	EXPECT_TRUE(copy.isEmpty());
	probe.reset();
}
