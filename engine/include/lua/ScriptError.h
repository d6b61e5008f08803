#ifndef LUA_SCRIPTERROR_H
#define LUA_SCRIPTERROR_H

#include <lang/Format.h>
#include <lua/LuaException.h>

struct lua_State;

namespace lua
{

class LuaState;

/**
 * The error of a script's misuse of a native method (a wrong argument, a
 * call at the wrong moment): the message followed by the script call stack
 * of L, as lua::LuaState::getStackTrace writes it ("\nCall stack:\n...").
 */
LuaException scriptException(lua_State* L, const lang::Format& message);

/**
 * Ends the calling script with scriptException(L, message). Native code
 * reports a script's misuse through this and nothing else: the exception
 * keeps its type through the script call (lua::LuaState's error model) and
 * reaches the native caller with the script's call stack.
 */
[[noreturn]] void scriptError(lua_State* L, const lang::Format& message);

/** The same on the state's interpreter. */
[[noreturn]] void scriptError(LuaState* state, const lang::Format& message);

} // lua

#endif // LUA_SCRIPTERROR_H
