/*
 * Converts values between the Lua stack and C++. The LuaArgument specializations read a stack slot
 * as a string, float, int, bool or LuaTable. The pushResult overloads push a C++ value back. Every
 * conversion goes through LuaState.
 */
#include <lua/ReturnValue.h>
#include <climits>

// The readers and pushers pass numbers as float, which matches lua_Number only in a
// single-precision Lua build.
static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace lua
{
namespace detail
{

std::string LuaArgument<std::string>::read(LuaState* state, int index)
{
	// The type is checked before reading. Taking the length from lua_tolstring keeps any embedded
	// zero bytes in the returned string.
	state->checkType(index, LuaState::STRING);
	size_t length = 0;
	const char* text = lua_tolstring(state->getLuaState(), index, &length);
	return std::string(text, length);
}

float LuaArgument<float>::read(LuaState* state, int index)
{
	return state->toNumber(index);
}

int LuaArgument<int>::read(LuaState* state, int index)
{
	float value = state->toNumber(index);
	// Only NaN compares unequal to itself, so NaN maps to 0.
	if (value != value)
		return 0;
	// Out-of-range values saturate to INT_MAX or INT_MIN. In-range values truncate toward zero, so
	// 3.9 gives 3 and -3.9 gives -3.
	if (value >= 2147483648.0f)
		return INT_MAX;
	if (value <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(value);
}

bool LuaArgument<bool>::read(LuaState* state, int index)
{
	return state->toBoolean(index);
}

LuaTable LuaArgument<LuaTable>::read(LuaState* state, int index)
{
	return state->toTable(index);
}

void pushResult(LuaState* state, bool value)
{
	state->pushBoolean(value);
}

void pushResult(LuaState* state, float value)
{
	state->pushNumber(value);
}

void pushResult(LuaState* state, const std::string& value)
{
	state->pushString(value);
}

void pushResult(LuaState* state, const LuaTable& value)
{
	LuaState::pushTable(state->getLuaState(), &value);
}

} // detail
} // lua
