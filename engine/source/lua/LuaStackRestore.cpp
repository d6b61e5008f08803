/*
 * Saves the stack top on construction and sets it back on destruction, dropping whatever was
 * pushed in between.
 */
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

namespace lua
{

LuaStackRestore::LuaStackRestore(LuaState* state) :
	m_L(state->getLuaState()),
	m_top(lua_gettop(m_L))
{}

LuaStackRestore::LuaStackRestore(lua_State* L) :
	m_L(L),
	m_top(lua_gettop(L))
{}

LuaStackRestore::~LuaStackRestore()
{
	lua_settop(m_L, m_top);
}

} // lua
