#ifndef LUA_LUASTATEMETHODDISPATCHER_H
#define LUA_LUASTATEMETHODDISPATCHER_H

#include <lua/LuaState.h>

namespace lua
{

/**
 * Closure function of a raw method int (T::*)(LuaState*): the method reads
 * its own arguments from the state, pushes its results and returns their count.
 * A raw method reports failures by throwing (LuaException from the strict
 * reads, or any std::exception): the script call then ends and the native
 * caller receives the exception. A Lua error raised with the interpreter's
 * own API (luaL_error) stays an ordinary script error that pcall can catch.
 */
template<class T>
class LuaStateMethodDispatcher
{
public:
	typedef int (T::*Method)(LuaState*);

	static int dispatch(lua_State* L)
	{
		return LuaState::dispatchMethod(L, [](LuaState* state, const LuaFunctor& functor) -> int {
			T* object = functor.getObject<T>();
			Method method = functor.getMethod<Method>();
			return (object->*method)(state);
		});
	}
};

} // lua

#endif // LUA_LUASTATEMETHODDISPATCHER_H
