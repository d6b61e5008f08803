/*
 * Throws a LuaException whose text is the message followed directly by the Lua call stack of
 * state.
 */
#include "draw/ScriptError.h"

#include <lua/LuaException.h>
#include <lua/LuaState.h>

namespace draw
{

void scriptError(lua::LuaState* state, const lang::Format& message)
{
	throw lua::LuaException(lang::Format("{0}{1}", message.format(), lua::LuaState::getStackTrace(state->getLuaState())));
}

} // draw
