#include <lua/LuaObject.h>
#include <lua/LuaException.h>
#include <lauxlib.h>

static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace lua
{

/**
 * Shared between the object and its method closures (a full userdata, kept
 * alive by the closures): the object clears it when it is destroyed, so a
 * closure that outlives the object fails instead of reaching freed memory.
 * The layout (object word, then state word) is read by
 * LuaState::getDispatchData.
 */
struct LuaObject::Liveness
{
	void* object;
	LuaState* state;
};

LuaObject::LuaObject(LuaState* state) :
	LuaTable(state),
	m_liveness(nullptr),
	m_livenessRef(LUA_NOREF)
{
	LANG_ASSERT(state);
	lua_State* L = state->getLuaState();
	LuaStackRestore restore(L);

	m_liveness = static_cast<Liveness*>(lua_newuserdata(L, sizeof(Liveness)));
	m_liveness->object = this;
	m_liveness->state = state;
	m_livenessRef = luaL_ref(L, LUA_REGISTRYINDEX);

	LuaState::pushTable(L, this);
	int table = lua_gettop(L);
	lua_pushlightuserdata(L, this);
	state->rawSetI(table, 0);

	state->pushString("_G");
	state->pushTable(L, &state->globals());
	state->setTable(table);

	state->pushString("this");
	lua_pushvalue(L, table);
	state->setTable(table);
}

LuaObject::~LuaObject()
{
	LuaState* state = luaState();
	if (!state)
		return;
	lua_State* L = state->getLuaState();
	m_liveness->object = nullptr;
	luaL_unref(L, LUA_REGISTRYINDEX, m_livenessRef);
	// Scripts may keep the table: it no longer names the object.
	LuaStackRestore restore(L);
	LuaState::pushTable(L, this);
	lua_pushnil(L);
	lua_rawseti(L, -2, 0);
}

void LuaObject::registerClosure(const char* name, const LuaFunctor* functor, int (*dispatcher)(lua_State*))
{
	LANG_ASSERT(name && functor && dispatcher);
	LuaState* state = luaState();
	lua_State* L = state->getLuaState();
	LuaStackRestore restore(L);
	LuaState::pushTable(L, this);
	int table = lua_gettop(L);
	state->pushString(name);
	lua_pushlightuserdata(L, functor->object);
	lua_pushlightuserdata(L, functor->method[0]);
	lua_pushlightuserdata(L, functor->method[1]);
	lua_rawgeti(L, LUA_REGISTRYINDEX, m_livenessRef);
	lua_pushcclosure(L, dispatcher, 4);
	state->setTable(table);
}

void LuaObject::call(const char* name)
{
	LuaState* state = luaState();
	LuaStackRestore restore(state);
	pushMember(name);
	state->call(0, 0);
}

void LuaObject::pushArgument(LuaState* state, const std::string& value)
{
	state->pushString(value);
}

void LuaObject::pushArgument(LuaState* state, const char* value)
{
	state->pushString(value);
}

void LuaObject::pushArgument(LuaState* state, float value)
{
	state->pushNumber(value);
}

void LuaObject::pushArgument(LuaState* state, double value)
{
	state->pushNumber(static_cast<float>(value));
}

void LuaObject::pushArgument(LuaState* state, int value)
{
	state->pushNumber(static_cast<float>(value));
}

void LuaObject::pushArgument(LuaState* state, bool value)
{
	state->pushBoolean(value);
}

} // lua
