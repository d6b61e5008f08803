/*
 * Sends the scripts' debug output to the debug log and lists the game table's non-function keys.
 */
#include "ScriptConsole.h"

#include <lang/Debug.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <lua.h>

ScriptConsole::ScriptConsole(const lua::LuaTable& game) :
	m_game(game)
{
}

void ScriptConsole::print(const std::string& text)
{
	lang::Debug::printf("%s", text.c_str());
}

void ScriptConsole::printGlobals()
{
	lua::LuaState* state = m_game.luaState();
	lua_State* L = state->getLuaState();
	// Restores the stack on return, dropping the pushed table.
	lua::LuaStackRestore restore(state);
	lua_rawgeti(L, LUA_REGISTRYINDEX, m_game.registryReference());
	lua_pushnil(L);
	// lua_next needs the key kept on the stack, so only the value is popped; keys other than
	// numbers and strings are skipped.
	while (lua_next(L, -2))
	{
		if (lua_type(L, -1) != LUA_TFUNCTION)
		{
			if (lua_type(L, -2) == LUA_TNUMBER)
				lang::Debug::printf("Number: %f\n", double(lua_tonumber(L, -2)));
			else if (lua_type(L, -2) == LUA_TSTRING)
				lang::Debug::printf("Name: %s\n", lua_tostring(L, -2));
		}
		lua_pop(L, 1);
	}
}
