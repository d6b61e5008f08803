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
#include <vector>

namespace lua
{

/**
 * A native object published to scripts as one Lua table. The table holds
 * [0] = light userdata of the object, "_G" = the globals, "this" = the
 * table itself, and one closure per registered method.
 *
 * Scripts may keep the table after the native object is gone: its methods
 * then end the script call with a lua::LuaException instead of reaching
 * the destroyed object. An object that outlives its state is cut loose
 * like every lua::LuaTable: its destruction then does nothing, and
 * registering or calling raises lua::LuaException.
 *
 * Each method is a C closure whose one upvalue is a lua::LuaBinding (the
 * object, the method and the state in one full userdata); the object
 * clears the object word of all its bindings when it is destroyed.
 */
class LuaObject : public LuaTable
{
public:
	explicit LuaObject(LuaState* state);

	~LuaObject() override;

	LuaObject(const LuaObject&) = delete;
	LuaObject& operator=(const LuaObject&) = delete;

	/** table[name] = closure of dispatcher over a binding of the functor. */
	void registerClosure(const char* name, const LuaFunctor* functor, int (*dispatcher)(lua_State*));

	/**
	 * table[name] = a raw method: it reads its own arguments (see
	 * lua::LuaArguments) and returns the number of results it pushed.
	 */
	template<class T>
	void registerLuaMethod(const char* name, T* object, int (T::*method)(LuaState*))
	{
		LANG_ASSERT(object && method);
		LuaFunctor functor(object, method);
		registerClosure(name, &functor, &LuaStateMethodDispatcher<T>::dispatch);
	}

	/**
	 * table[name] = a typed method: parameters std::string, float, int, bool
	 * and LuaTable; results void, bool, float, int, std::string, LuaTable or
	 * a std::tuple of these for several results.
	 */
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
		checkedState();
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
	static void pushArgument(LuaState* state, const std::string& value);
	static void pushArgument(LuaState* state, const char* value);
	static void pushArgument(LuaState* state, float value);
	static void pushArgument(LuaState* state, double value);
	static void pushArgument(LuaState* state, int value);
	static void pushArgument(LuaState* state, bool value);

	/** The bindings of the registered methods, kept alive by the anchor table. */
	std::vector<LuaBinding*> m_bindings;
	int m_anchorRef;
};

} // lua

#endif // LUA_LUAOBJECT_H
