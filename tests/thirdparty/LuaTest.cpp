// Our Lua: float numbers, compiled as C++ (errors unwind through C++ frames),
// math.random kept in range, and the standalone float interpreter.
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// lua_Number is four bytes wide, so every Lua number in these tests is a float.
static_assert(sizeof(lua_Number) == 4, "lua_Number is float");

namespace
{

// The deleter lets LuaPtr call lua_close whenever the state leaves scope, including when a failed
// ASSERT returns early.
struct LuaCloser
{
	void operator()(lua_State* L) const { lua_close(L); }
};
using LuaPtr = std::unique_ptr<lua_State, LuaCloser>;

LuaPtr newLua()
{
	LuaPtr L(luaL_newstate());
	luaL_openlibs(L.get());
	return L;
}

// Runs `return <expr>` and gives the result as a string (tostring).
std::string evalToString(lua_State* L, const std::string& expr)
{
	// Wrapping the expression in tostring gives a string for any result type. On a load or run
	// error, the message is popped from the stack and returned after "error: ", so the stack stays
	// balanced either way.
	std::string code = "return tostring(" + expr + ")";
	if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
	{
		std::string err = lua_tostring(L, -1);
		lua_pop(L, 1);
		return "error: " + err;
	}
	std::string out = lua_tostring(L, -1);
	lua_pop(L, 1);
	return out;
}

TEST(Lua, NumbersAreFloats)
{
	struct Case
	{
		const char* expr;
		const char* text;
	};
	// In float, 2^24 + 1 cannot be stored and rounds to 16777216, and 123456789 becomes the
	// nearest float, 123456792. 0.1 parses to the same float from source and through tonumber.
	const Case cases[] = {
		{"0.1", "0.100000001"},
		{"1/3", "0.333333343"},
		{"2^24 + 1", "16777216"},
		{"tonumber('0.1') == 0.1", "true"},
		{"123456789", "123456792"},
		{"-2.5", "-2.5"},
	};
	LuaPtr L = newLua();
	for (const Case& c : cases)
	{
		EXPECT_EQ(evalToString(L.get(), c.expr), c.text) << c.expr;
	}
}

struct SetOnDestroy
{
	bool* flag;
	// The destructor sets the flag, so the flag shows whether this frame was unwound.
	~SetOnDestroy() { *flag = true; }
};

int raiseFromCpp(lua_State* L)
{
	// The flag's address arrives as upvalue 1, which is pushed by the test before the closure is
	// made.
	bool* destroyed = static_cast<bool*>(lua_touserdata(L, lua_upvalueindex(1)));
	SetOnDestroy guard{destroyed};
	// luaL_error does not return normally, so the guard is destroyed only if the error unwinds
	// this C++ frame.
	return luaL_error(L, "raised from C++");
}

TEST(Lua, ErrorInsidePcallUnwindsCppFrames)
{
	LuaPtr L = newLua();
	bool destroyed = false;
	lua_pushlightuserdata(L.get(), &destroyed);
	lua_pushcclosure(L.get(), raiseFromCpp, 1);
	lua_setglobal(L.get(), "raise");

	ASSERT_EQ(luaL_loadstring(L.get(), "raise()"), 0);
	EXPECT_EQ(lua_pcall(L.get(), 0, 0, 0), LUA_ERRRUN);
	EXPECT_NE(std::string(lua_tostring(L.get(), -1)).find("raised from C++"), std::string::npos);
	// longjmp would skip the destructor; a C++ exception runs it.
	EXPECT_TRUE(destroyed);

	// The stack is cleared of the first error message before the second script is loaded.
	lua_settop(L.get(), 0);
	ASSERT_EQ(luaL_loadstring(L.get(), "error('plain')"), 0);
	EXPECT_EQ(lua_pcall(L.get(), 0, 0, 0), LUA_ERRRUN);
	EXPECT_NE(std::string(lua_tostring(L.get(), -1)).find("plain"), std::string::npos);
}

TEST(Lua, RandomStaysInRange)
{
	LuaPtr L = newLua();
	// 20000 draws each check that math.random(3) gives an integer from 1 to 3 and that
	// math.random() gives a value in [0, 1). The script returns a message naming the first bad
	// value, or 'ok'.
	const char* script = R"(
    math.randomseed(7)
    for i = 1, 20000 do
      local n = math.random(3)
      if n < 1 or n > 3 or n ~= math.floor(n) then return 'math.random(3) gave ' .. n end
      local x = math.random()
      if x < 0 or x >= 1 then return 'math.random() gave ' .. x end
    end
    return 'ok'
  )";
	ASSERT_EQ(luaL_loadstring(L.get(), script), 0);
	ASSERT_EQ(lua_pcall(L.get(), 0, 1, 0), 0) << lua_tostring(L.get(), -1);
	EXPECT_STREQ(lua_tostring(L.get(), -1), "ok");
}

// With this seed, one of glibc's first draws is within 64 of RAND_MAX: a
// quotient computed in float rounds up to 1 there, and math.random(3) would
// give 4.
TEST(Lua, RandomNearRandMaxStaysBelowUpperBound)
{
	const int seed = 2003054;
	std::srand(seed);
	int index = -1;
	for (int i = 0; i < 200 && index < 0; ++i)
	{
		// Finds the first of up to 200 draws within 64 of RAND_MAX, keeping its index.
		if (RAND_MAX - std::rand() % RAND_MAX <= 64)
		{
			index = i;
		}
	}
	ASSERT_GE(index, 0) << "this C library's rand() no longer reaches the edge case";

	LuaPtr L = newLua();
	for (const char* call : {"math.random(3)", "math.random(1, 3)", "math.random()"})
	{
		// Each script reseeds, spends index draws with math.random(), and then makes the call
		// under test on the next draw, which is the one near RAND_MAX.
		std::string script = "math.randomseed(" + std::to_string(seed) + ")\n" +
			"for i = 1, " + std::to_string(index) + " do math.random() end\n" +
			"return " + call;
		ASSERT_EQ(luaL_loadstring(L.get(), script.c_str()), 0);
		ASSERT_EQ(lua_pcall(L.get(), 0, 1, 0), 0) << lua_tostring(L.get(), -1);
		lua_Number n = lua_tonumber(L.get(), -1);
		lua_pop(L.get(), 1);
		if (std::string(call) == "math.random()")
		{
			EXPECT_LT(n, 1.0f) << call;
		}
		else
		{
			// At that draw, both range forms must give exactly 3, the top of the range.
			EXPECT_EQ(n, 3.0f) << call;
		}
	}
}

TEST(Lua, StandaloneInterpreterUsesFloats)
{
	// The interpreter path is single-quoted for the shell. A pclose result of 0 means the
	// interpreter exited with status zero.
	std::string command = std::string("'") + FLINDOR_LUA_INTERPRETER + "' -e 'print(0.1)'";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::string out;
	char buf[256];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
	{
		out.append(buf, n);
	}
	EXPECT_EQ(pclose(pipe), 0);
	EXPECT_EQ(out, "0.100000001\n");
}

} // namespace
