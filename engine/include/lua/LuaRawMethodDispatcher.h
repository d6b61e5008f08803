#ifndef LUA_LUARAWMETHODDISPATCHER_H
#define LUA_LUARAWMETHODDISPATCHER_H

#include <lua/LuaState.h>
#include <lua/ReturnValue.h>

namespace lua
{

/**
 * Closure function of a typed method of T: Method is the member-function
 * pointer type, R (T::*)(Args...). Scripts call such methods with a dot,
 * so argument i is stack position i.
 */
template<class T, class Method>
class LuaRawMethodDispatcher;

template<class T, class R, class... Args>
class LuaRawMethodDispatcher<T, R (T::*)(Args...)>
{
public:
	typedef R (T::*Method)(Args...);

	static int dispatch(lua_State* L)
	{
		return LuaState::dispatchMethod(L, [](LuaState* state, const LuaFunctor& functor) -> int {
			return ReturnValue<R>::callMethod(state, functor.getObject<T>(), functor.getMethod<Method>());
		});
	}
};

template<class T, class R, class... Args>
class LuaRawMethodDispatcher<T, R (T::*)(Args...) const>
{
public:
	typedef R (T::*Method)(Args...) const;

	static int dispatch(lua_State* L)
	{
		return LuaState::dispatchMethod(L, [](LuaState* state, const LuaFunctor& functor) -> int {
			return ReturnValue<R>::callMethod(state, functor.getObject<T>(), functor.getMethod<Method>());
		});
	}
};

} // lua

#endif // LUA_LUARAWMETHODDISPATCHER_H
