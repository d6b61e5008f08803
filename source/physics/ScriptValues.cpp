/*
 * Typed, raw reads of single script table fields, plus a saturating float-to-int conversion. Each
 * reader returns early on an empty handle without touching the interpreter. Otherwise it opens a
 * LuaStackRestore, pushes the table and the field through pushField, and inspects only the top
 * slot, so the stack is back at its old height however the reader returns.
 */
#include "physics/ScriptValues.h"
#include <lua/LuaStackRestore.h>
#include <climits>
#include <cmath>

namespace physics
{

namespace
{

/** Pushes table[key] (raw) on the table's state; the caller restores the stack. */
lua_State* pushField(const lua::LuaTable& table, const std::string& key)
{
	lua_State* L = table.luaState()->getLuaState();
	lua::LuaState::pushTable(L, &table);
	lua_pushlstring(L, key.data(), key.size());
	// lua_rawget skips __index, so a field that only a metatable supplies reads as nil here.
	lua_rawget(L, -2);
	return L;
}

} // namespace

lua::LuaState::Type fieldType(const lua::LuaTable& table, const std::string& key)
{
	if (table.isEmpty())
		return lua::LuaState::NIL;
	lua::LuaStackRestore restore(table.luaState());
	lua_State* L = pushField(table, key);
	return static_cast<lua::LuaState::Type>(lua_type(L, -1));
}

float numberOr(const lua::LuaTable& table, const std::string& key, float fallback)
{
	if (table.isEmpty())
		return fallback;
	lua::LuaStackRestore restore(table.luaState());
	lua_State* L = pushField(table, key);
	return lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
}

bool booleanOr(const lua::LuaTable& table, const std::string& key, bool fallback)
{
	if (table.isEmpty())
		return fallback;
	lua::LuaStackRestore restore(table.luaState());
	lua_State* L = pushField(table, key);
	return lua_type(L, -1) == LUA_TBOOLEAN ? lua_toboolean(L, -1) != 0 : fallback;
}

std::string stringOr(const lua::LuaTable& table, const std::string& key, const std::string& fallback)
{
	if (table.isEmpty())
		return fallback;
	lua::LuaStackRestore restore(table.luaState());
	lua_State* L = pushField(table, key);
	if (lua_type(L, -1) != LUA_TSTRING)
		return fallback;
	size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	return std::string(text, length);
}

lua::LuaTable tableOr(const lua::LuaTable& table, const std::string& key)
{
	// A missing field, a number or anything else but a table gives the empty handle, so further
	// reads on the result just return their fallbacks.
	if (table.isEmpty() || fieldType(table, key) != lua::LuaState::TABLE)
		return lua::LuaTable();
	return table.getTable(key);
}

int sequenceLength(const lua::LuaTable& table)
{
	if (table.isEmpty())
		return 0;
	lua::LuaStackRestore restore(table.luaState());
	lua_State* L = table.luaState()->getLuaState();
	lua::LuaState::pushTable(L, &table);
	// lua_objlen ignores __len; its size_t result is cast to int.
	return static_cast<int>(lua_objlen(L, -1));
}

int truncateToInt(float value)
{
	if (std::isnan(value))
		return 0;
	// 2147483648.0f is 2^31, the first float above INT_MAX: 3e9f gives INT_MAX, while -2.7f falls
	// through to the cast and gives -2.
	if (value >= 2147483648.0f)
		return INT_MAX;
	if (value <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(value);
}

} // physics
