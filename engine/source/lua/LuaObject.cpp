/*
 * Ties a native object to a Lua table. The constructor stores the object's address at index 0 and
 * sets _G and this in the table. registerClosure adds named native methods whose bindings are kept
 * alive in an anchor table held in the registry. The destructor clears each binding's object
 * pointer, releases the anchor and removes index 0, so later calls of its methods raise a script
 * error. Numbers are pushed as float.
 */
#include <lua/LuaObject.h>
#include <lua/LuaException.h>
#include <lauxlib.h>

static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace lua
{

LuaObject::LuaObject(LuaState* state) :
	LuaTable(state),
	m_anchorRef(LUA_NOREF)
{
	LANG_ASSERT(state);
	lua_State* L = state->getLuaState();
	LuaStackRestore restore(L);

	// The method bindings stay alive while the object lives, so that it can
	// clear them when it goes.
	lua_newtable(L);
	// The anchor holds the binding userdata at 1, 2, ... in the same order as m_bindings.
	m_anchorRef = luaL_ref(L, LUA_REGISTRYINDEX);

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
	// Once the LuaState is destroyed, this handle is detached and nothing is left to release.
	if (!state)
		return;
	for (LuaBinding* binding : m_bindings)
		binding->functor.object = nullptr;
	lua_State* L = state->getLuaState();
	luaL_unref(L, LUA_REGISTRYINDEX, m_anchorRef);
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
	lua_State* L = checkedState();
	LuaStackRestore restore(L);
	LuaState::pushTable(L, this);
	int table = lua_gettop(L);
	state->pushString(name);
	// Reserving first means the push_back below cannot throw after the binding is anchored.
	m_bindings.reserve(m_bindings.size() + 1);
	LuaBinding* binding = state->pushBinding(*functor, dispatcher);
	// Anchored before anything else can fail, so the list never names a collected binding.
	lua_rawgeti(L, LUA_REGISTRYINDEX, m_anchorRef);
	// The binding userdata is the closure's first upvalue; the third method's binding goes to
	// anchor slot 3.
	lua_getupvalue(L, -2, 1);
	lua_rawseti(L, -2, static_cast<int>(m_bindings.size()) + 1);
	lua_pop(L, 1);
	m_bindings.push_back(binding);
	state->setTable(table);
}

void LuaObject::call(const char* name)
{
	checkedState();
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
	// lua_Number is single precision, so large values lose digits: the int 16777217 arrives as
	// 16777216.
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
