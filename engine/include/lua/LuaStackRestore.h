#ifndef LUA_LUASTACKRESTORE_H
#define LUA_LUASTACKRESTORE_H

struct lua_State;

namespace lua
{

class LuaState;

/**
 * Scope guard: remembers the interpreter's stack top and sets it back when
 * the scope ends, also when an exception leaves the scope.
 */
class LuaStackRestore
{
public:
	/** Guards the stack of the thread the state currently works on. */
	explicit LuaStackRestore(LuaState* state);

	explicit LuaStackRestore(lua_State* L);

	~LuaStackRestore();

	LuaStackRestore(const LuaStackRestore&) = delete;
	LuaStackRestore& operator=(const LuaStackRestore&) = delete;

private:
	lua_State* m_L;
	int m_top;
};

} // lua

#endif // LUA_LUASTACKRESTORE_H
