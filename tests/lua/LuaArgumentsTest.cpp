/*
 * Exercises two ways of writing methods that scripts call on a LuaObject. Raw methods read the
 * stack through LuaArguments and hand their values to args.results; typed methods have their
 * parameters and return values converted from C++ types. Game registers both kinds, each test
 * publishes it as the global game in a new state, and results runs a call from Lua and joins what
 * comes back into comma-separated text. The cases show that defaults, truncation and error
 * messages agree between the two kinds, and that a type error escapes a script's pcall.
 */
#include "LuaTestSupport.h"

#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <tuple>

using lua::LuaArguments;
using lua::LuaException;
using lua::LuaObject;
using lua::LuaState;
using lua::LuaTable;
using luatest::luaError;
using luatest::run;
using luatest::startsWith;

namespace
{

/** Raw methods written with lua::LuaArguments, and typed methods with the newer result kinds. */
class Game : public LuaObject
{
public:
	explicit Game(LuaState* state) :
		LuaObject(state)
	{
		// Raw methods go through registerLuaMethod and take the LuaState; typed ones go through
		// registerMethod with their own signatures.
		registerLuaMethod("play", this, &Game::play);
		registerLuaMethod("options", this, &Game::options);
		registerLuaMethod("later", this, &Game::later);
		registerLuaMethod("pushFirst", this, &Game::pushFirst);
		registerLuaMethod("nothing", this, &Game::nothing);
		registerLuaMethod("name", this, &Game::name);
		registerMethod("count", this, &Game::count);
		registerMethod("triple", this, &Game::triple);
	}

	/** name [, volume [, loop [, track]]] -> the values read. */
	int play(LuaState* state)
	{
		// Positions start at 1. The second parameter of number, boolean and integer is used when
		// the call stops before that position; an argument given as nil is still a type error (see
		// game.play('a', nil)).
		LuaArguments args(state);
		const std::string name = args.string(1);
		const float volume = args.number(2, 1.0f);
		const bool loop = args.boolean(3, false);
		// integer truncates toward zero and saturates at the int range: 2.9 gives 2, -2.9 gives -2
		// and NaN gives 0. The int goes back as a Lua number, so INT_MAX prints as 2.14748365e+09.
		const int track = args.integer(4, 0);
		return args.results(name, volume, loop, track);
	}

	/** [table [, reload [, callback]]] -> table size or -1, reload, callback, argument count. */
	int options(LuaState* state)
	{
		LuaArguments args(state);
		// A default lets the argument be missing but not nil, as game.options(nil, true) shows.
		// isEmpty() tells that default apart from a real empty table: -1 against 0.
		const LuaTable table = args.table(1, LuaTable());
		// ifBoolean takes the default without an error whenever position 2 holds no boolean, so
		// 'yes' and 5 both give false.
		const bool reload = args.ifBoolean(2, false);
		// With the argument missing, callback yields an empty string; with a number it still
		// raises.
		const std::string callback = args.callback(3);
		// count() includes extra arguments, giving 4 for game.options({}, 5, 'cb', 'extra').
		return args.results(table.isEmpty() ? -1 : table.size(), reload, callback, args.count());
	}

	/** function -> stored as "stored" of the object's table; nil. */
	int later(LuaState* state)
	{
		LuaArguments args(state);
		// The value returned is an int that push can put back on the stack later.
		const int function = args.function(1);
		// The object's table goes on the stack first so that rawSet(-3) finds it below the key and
		// the value. The pop removes it again, leaving only the results.
		LuaState::pushTable(state->getLuaState(), this);
		state->pushString("stored");
		state->push(function);
		state->rawSet(-3);
		state->pop(1);
		// lua::nil yields one nil result, unlike nothing, which yields none: "nil" against "".
		return args.results(lua::nil);
	}

	/** Values the method pushes are not arguments. */
	int pushFirst(LuaState* state)
	{
		LuaArguments args(state);
		// The pushed 5 sits above where the arguments end, yet number(1) still raises with no
		// argument, so LuaArguments counts only the values present when it was built.
		state->pushNumber(5);
		return args.results(args.number(1));
	}

	// Zero results: show() receives nothing and returns an empty string.
	int nothing(LuaState* state) { return LuaArguments(state).results(); }

	/** The first argument as a C string and its length. */
	int name(LuaState* state)
	{
		LuaArguments args(state);
		// cString gives a char pointer, so the text ends at the first zero byte: 'ab\0cd' gives ab
		// and length 2, while string keeps zero bytes.
		const char* text = args.cString(1);
		return args.results(text, static_cast<int>(std::strlen(text)));
	}

	// A typed method receives the table directly. Its size of 3 is doubled to 6.
	int count(LuaTable table) { return table.size() * 2; }

	// A tuple becomes that many results, in order.
	std::tuple<float, std::string, bool> triple(float x) { return std::make_tuple(x * 3, std::string("three"), true); }
};

/** Runs expression and returns its results as text: "a,1,true". */
std::string results(LuaState& state, const std::string& expression)
{
	// show passes each result through tostring and joins them with commas. select('#', ...) counts
	// trailing nils, so a nil result still prints. The chunk name args.lua is what error messages
	// are matched against.
	run(state,
		"local function show(...)\n"
		"  local t = {}\n"
		"  for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end\n"
		"  return table.concat(t, ',')\n"
		"end\n"
		"out = show(" +
			expression + ")",
		"args.lua");
	return state.globals().getString("out");
}

} // namespace

TEST(LuaArguments, OptionalArgumentsAndTypedResults)
{
	const struct
	{
		const char* call;
		const char* results;
	} cases[] = {
		{"game.play('a')", "a,1,false,0"},
		{"game.play('a', 0.5)", "a,0.5,false,0"},
		{"game.play('a', 0.5, true, 2.9)", "a,0.5,true,2"},
		{"game.play('a', 0.5, true, -2.9)", "a,0.5,true,-2"},
		{"game.play('a', 1, false, 1e10)", "a,1,false,2.14748365e+09"},
		{"game.play('a', 1, false, -1/0)", "a,1,false,-2.14748365e+09"},
		{"game.play('a', 1, false, 0/0)", "a,1,false,0"},
		{"game.options()", "-1,false,,0"},
		{"game.options({1, 2, x = 3}, true, 'onDone')", "3,true,onDone,3"},
		{"game.options({}, 'yes')", "0,false,,2"},
		{"game.options({}, 5, 'cb', 'extra')", "0,false,cb,4"},
		{"game.later(print)", "nil"},
		{"game.nothing()", ""},
		{"game.name('ab\\0cd')", "ab,2"},
		{"game.count({1, 2, 3})", "6"},
		{"game.triple(2)", "6,three,true"},
	};
	for (const auto& c : cases)
	{
		// A fresh state and object per case, so a stored function or a failure does not carry
		// over.
		LuaState state;
		Game game(&state);
		state.globals().setTable("game", game);
		EXPECT_EQ(std::string(c.results), results(state, c.call)) << c.call;
	}
	// Strings keep their zero bytes.
	LuaState state;
	Game game(&state);
	state.globals().setTable("game", game);
	// The length 13 keeps the zero byte that a plain literal would end at.
	EXPECT_EQ(std::string("a\0b,1,false,0", 13), results(state, "game.play('a\\0b')"));
}

TEST(LuaArguments, ErrorsAreThoseOfTheTypedPath)
{
	const struct
	{
		const char* call;
		const char* message;
	} cases[] = {
		{"game.play()", "Excepted type STRING at stack position 1 but found INVALID\nCall stack:\n"},
		{"game.play(1)", "Excepted type STRING at stack position 1 but found NUMBER\nCall stack:\n"},
		{"game.play('a', '2')", "Excepted type NUMBER at stack position 2 but found STRING\nCall stack:\n"},
		{"game.play('a', nil)", "Excepted type NUMBER at stack position 2 but found NIL\nCall stack:\n"},
		{"game.play('a', 1, 1)", "Excepted type BOOLEAN at stack position 3 but found NUMBER\nCall stack:\n"},
		{"game.play('a', 1, true, '4')", "Excepted type NUMBER at stack position 4 but found STRING\nCall stack:\n"},
		{"game.play('a', 'x', 'y')", "Excepted type NUMBER at stack position 2 but found STRING\nCall stack:\n"},
		{"game:play('a')", "Excepted type STRING at stack position 1 but found TABLE\nCall stack:\n"},
		{"game.options('t')", "Excepted type TABLE at stack position 1 but found STRING\nCall stack:\n"},
		{"game.options(nil, true)", "Excepted type TABLE at stack position 1 but found NIL\nCall stack:\n"},
		{"game.options({}, true, 7)", "Excepted type STRING at stack position 3 but found NUMBER\nCall stack:\n"},
		{"game.later({})", "Excepted type FUNCTION at stack position 1 but found TABLE\nCall stack:\n"},
		{"game.later()", "Excepted type FUNCTION at stack position 1 but found INVALID\nCall stack:\n"},
		{"game.name(5)", "Excepted type STRING at stack position 1 but found NUMBER\nCall stack:\n"},
		{"game.pushFirst()", "Excepted type NUMBER at stack position 1 but found INVALID\nCall stack:\n"},
		{"game.count(5)", "Excepted type TABLE at stack position 1 but found NUMBER\nCall stack:\n"},
	};
	for (const auto& c : cases)
	{
		LuaState state;
		Game game(&state);
		state.globals().setTable("game", game);
		// Not caught by the script's pcall either.
		std::string message = luaError([&] { run(state, std::string("pcall(function()\n") + c.call + "\nend)\nreached = true", "args.lua"); });
		EXPECT_TRUE(startsWith(message, c.message)) << c.call << "\n-> " << message;
		EXPECT_NE(std::string::npos, message.find("args.lua(2)\n")) << message;
		EXPECT_TRUE(state.globals().isNil("reached")) << c.call;
		EXPECT_EQ(0, state.top());
	}
}

TEST(LuaArguments, FunctionArgumentsCanBeKept)
{
	LuaState state;
	Game game(&state);
	state.globals().setTable("game", game);
	// stored is called after later has returned, so the function value read from the arguments
	// outlives that call.
	run(state, "game.later(function() return 42 end)\nanswer = game.stored()");
	EXPECT_EQ(42.0f, state.globals().getNumber("answer"));
}
