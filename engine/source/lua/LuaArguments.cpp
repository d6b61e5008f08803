/*
 * Holds the out-of-line parts of argument access: type and stack errors raised through
 * scriptError, and table fetches that check the type before taking a registry reference.
 */
#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/ScriptError.h>
#include <lang/Format.h>

static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace lua
{
namespace detail
{

void throwTypeError(lua_State* L, int index, int wanted, int found)
{
	// wanted and found are raw Lua type codes, cast only to get their names.
	scriptError(L, lang::Format("Excepted type {0} at stack position {1} but found {2}", LuaState::toString(static_cast<LuaState::Type>(wanted)), index, LuaState::toString(static_cast<LuaState::Type>(found))));
}

void throwStackOverflow(lua_State* L)
{
	scriptError(L, lang::Format("Lua stack overflow"));
}

} // detail

LuaTable LuaArguments::table(int index) const
{
	check(index, LUA_TTABLE);
	return m_state->toTable(index);
}

LuaTable LuaArguments::table(int index, const LuaTable& otherwise) const
{
	// An argument of the wrong type still throws through check; only an absent one gives
	// otherwise.
	return has(index) ? table(index) : otherwise;
}

} // lua
