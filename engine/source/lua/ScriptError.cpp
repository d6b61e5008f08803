/*
 * Builds a LuaException whose text is the formatted message followed by the Lua stack trace of L.
 * scriptError throws it, and the LuaState overload forwards its raw lua_State.
 */
#include <lua/LuaState.h>
#include <lua/ScriptError.h>

namespace lua
{

LuaException scriptException(lua_State* L, const lang::Format& message)
{
	return LuaException(lang::Format("{0}{1}", message.format(), LuaState::getStackTrace(L)));
}

void scriptError(lua_State* L, const lang::Format& message)
{
	throw scriptException(L, message);
}

void scriptError(LuaState* state, const lang::Format& message)
{
	scriptError(state->getLuaState(), message);
}

} // lua
