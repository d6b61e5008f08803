#ifndef LUA_LUASTATEMETHODDISPATCHER_H
#define LUA_LUASTATEMETHODDISPATCHER_H

#include <lua/LuaState.h>

namespace lua
{

/**
 * Closure function of a raw method int (T::*)(LuaState*): the method reads
 * its own arguments from the state, pushes its results and returns their count.
 */
template <class T>
class LuaStateMethodDispatcher
{
public:
	typedef int ( T::*Method )( LuaState* );

	static int dispatch( lua_State* L )
	{
		return LuaState::dispatchMethod( L, []( LuaState* state, const LuaFunctor& functor ) -> int {
			T* object = functor.getObject<T>();
			Method method = functor.getMethod<Method>();
			return ( object->*method )( state );
		} );
	}
};

} // lua

#endif // LUA_LUASTATEMETHODDISPATCHER_H
