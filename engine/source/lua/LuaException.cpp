/*
 * Defines the empty destructor of LuaException.
 */
#include <lua/LuaException.h>

namespace lua
{

LuaException::~LuaException() {}

} // lua
