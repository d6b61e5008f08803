#ifndef DRAW_SCRIPTERROR_H
#define DRAW_SCRIPTERROR_H

#include <lang/Format.h>

namespace lua
{
class LuaState;
}

namespace draw
{

/**
 * Ends the calling script: raises lua::LuaException with the message and
 * the script call stack of state.
 */
[[noreturn]] void scriptError(lua::LuaState* state, const lang::Format& message);

} // draw

#endif // DRAW_SCRIPTERROR_H
