/*
 * Calls the game table's two collision functions. Each method reserves stack room, pushes the
 * named field of the table and then its arguments, and calls it with no results. The
 * LuaStackRestore puts the stack back as it was, also when the call throws.
 */
#include "physics/ContactScript.h"
#include <lang/Format.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

namespace physics
{

namespace
{

/** Pushes table[name], checking room for the arguments that follow. */
lua::LuaState* pushFunction(const lua::LuaTable& table, const char* name, int arguments)
{
	lua::LuaState* state = table.luaState();
	// Room for the function and its arguments plus one spare slot: blockCollision's five arguments
	// ask for seven.
	if (!lua_checkstack(state->getLuaState(), arguments + 2))
		throw lua::LuaException(lang::Format("Lua stack overflow calling {0}", name));
	table.pushMember(name);
	return state;
}

} // namespace

void TableContactScript::blockCollision(const std::string& a, const std::string& b, float impact, bool damaged)
{
	lua::LuaStackRestore restore(m_table.luaState());
	lua::LuaState* state = pushFunction(m_table, "blockCollision", 5);
	state->pushString(a);
	state->pushString(b);
	state->pushNumber(impact);
	state->pushBoolean(damaged);
	// The fifth argument of "blockCollision" is false on every call made from here.
	state->pushBoolean(false);
	state->call(5, 0);
}

void TableContactScript::projectileCollision(const std::string& projectile, const std::string& other, float impact, float scoreValue)
{
	lua::LuaStackRestore restore(m_table.luaState());
	lua::LuaState* state = pushFunction(m_table, "projectileCollision", 4);
	state->pushString(projectile);
	state->pushString(other);
	state->pushNumber(impact);
	state->pushNumber(scoreValue);
	state->call(4, 0);
}

} // physics
