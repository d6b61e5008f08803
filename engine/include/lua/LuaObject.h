#ifndef LUA_LUAOBJECT_H
#define LUA_LUAOBJECT_H

#include <lang/Assert.h>
#include <lang/Format.h>
#include <lua/LuaException.h>
#include <lua/LuaFunctor.h>
#include <lua/LuaRawMethodDispatcher.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaStateMethodDispatcher.h>
#include <lua/LuaTable.h>
#include <string>

namespace lua
{

/**
 * A native object published to scripts as one Lua table. The table holds
 * [0] = light userdata of the object, "_G" = the globals, "this" = the
 * table itself, and one closure per registered method.
 *
 * Scripts may keep the table after the native object is gone: its methods
 * then end the script call with a lua::LuaException instead of reaching
 * the destroyed object.
 */
class LuaObject : public LuaTable
{
public:
	explicit LuaObject(LuaState* state);

	~LuaObject() override;

	LuaObject(const LuaObject&) = delete;
	LuaObject& operator=(const LuaObject&) = delete;

	/** table[name] = closure of dispatcher over the functor's three words. */
	void registerClosure(const char* name, const LuaFunctor* functor, int (*dispatcher)(lua_State*));

	/** table[name] = a raw method: it reads its own arguments and returns the number of results it pushed. */
	template<class T>
	void registerLuaMethod(const char* name, T* object, int (T::*method)(LuaState*))
	{
		LANG_ASSERT(object && method);
		LuaFunctor functor(object, method);
		registerClosure(name, &functor, &LuaStateMethodDispatcher<T>::dispatch);
	}

	/** table[name] = a typed method (parameters std::string, float, int, bool, LuaTable). */
	template<class T, class Method>
	void registerMethod(const char* name, T* object, Method method)
	{
		LANG_ASSERT(object && method);
		LuaFunctor functor(object, method);
		registerClosure(name, &functor, &LuaRawMethodDispatcher<T, Method>::dispatch);
	}

	/** Calls the script function table[name] with no arguments and no results. */
	void call(const char* name);

	/**
	 * Calls the script function table[name] with the arguments: std::string,
	 * const char* (and character arrays), float, int, bool.
	 * @exception LuaException for a script error or a field that holds no function.
	 */
	template<class... Args>
	void call(const char* name, const Args&... args)
	{
		LuaState* state = luaState();
		LuaStackRestore restore(state);
		if (!lua_checkstack(state->getLuaState(), static_cast<int>(sizeof...(Args)) + 2))
			throw LuaException(lang::Format("Lua stack overflow calling {0}", name));
		pushMember(name);
		int dummy[] = {0, (pushArgument(state, args), 0)...};
		(void)dummy;
		state->call(static_cast<int>(sizeof...(Args)), 0);
	}

private:
	struct Liveness;

	static void pushArgument(LuaState* state, const std::string& value);
	static void pushArgument(LuaState* state, const char* value);
	static void pushArgument(LuaState* state, float value);
	static void pushArgument(LuaState* state, double value);
	static void pushArgument(LuaState* state, int value);
	static void pushArgument(LuaState* state, bool value);

	Liveness* m_liveness;
	int m_livenessRef;
};

} // lua

#endif // LUA_LUAOBJECT_H
