#ifndef LUA_RETURNVALUE_H
#define LUA_RETURNVALUE_H

#include <lua/LuaArguments.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lua
{

namespace detail
{

/**
 * Strict reads of one typed-method argument from stack position index.
 * A missing argument or one of another type raises the type exception.
 */
template<class A>
struct LuaArgument;

template<>
struct LuaArgument<std::string>
{
	static std::string read(LuaState*, lua_State* L, int index) { return readString(L, index); }
};

template<>
struct LuaArgument<float>
{
	static float read(LuaState*, lua_State* L, int index) { return readNumber(L, index); }
};

/** Truncated toward zero, saturating at the int limits; NaN gives 0. */
template<>
struct LuaArgument<int>
{
	static int read(LuaState*, lua_State* L, int index) { return readInteger(L, index); }
};

template<>
struct LuaArgument<bool>
{
	static bool read(LuaState*, lua_State* L, int index) { return readBoolean(L, index); }
};

template<>
struct LuaArgument<LuaTable>
{
	static LuaTable read(LuaState* state, lua_State* L, int index)
	{
		checkType(L, index, LUA_TTABLE);
		return state->toTable(index);
	}
};

/** Reads the arguments left to right (so the first bad one is reported) and calls the method. */
template<class R, class T, class Method, class... Args, std::size_t... I>
inline R invokeMethod(LuaState* state, lua_State* L, T* object, Method method, std::index_sequence<I...>)
{
	(void)state;
	(void)L;
	// A braced list evaluates its elements in order.
	std::tuple<typename std::decay<Args>::type...> arguments{
		LuaArgument<typename std::decay<Args>::type>::read(state, L, static_cast<int>(I) + 1)...};
	return (object->*method)(std::get<I>(std::move(arguments))...);
}

} // detail

/**
 * Calls a typed method with arguments read from the stack and pushes its
 * result: bool, float, any integer (as a number), std::string and
 * lua::LuaTable (nil for an empty handle) give one result, a std::tuple of
 * these one per element, void none. Parameters may be std::string, float,
 * int, bool and lua::LuaTable (also as const references).
 */
template<class R>
struct ReturnValue
{
	template<class T, class... Args>
	static int callMethod(LuaState* state, T* object, R (T::*method)(Args...))
	{
		lua_State* L = state->getLuaState();
		return detail::pushResult(
			L, detail::invokeMethod<R, T, R (T::*)(Args...), Args...>(state, L, object, method, std::index_sequence_for<Args...>()));
	}

	template<class T, class... Args>
	static int callMethod(LuaState* state, T* object, R (T::*method)(Args...) const)
	{
		lua_State* L = state->getLuaState();
		return detail::pushResult(
			L, detail::invokeMethod<R, T, R (T::*)(Args...) const, Args...>(state, L, object, method, std::index_sequence_for<Args...>()));
	}
};

template<>
struct ReturnValue<void>
{
	template<class T, class... Args>
	static int callMethod(LuaState* state, T* object, void (T::*method)(Args...))
	{
		detail::invokeMethod<void, T, void (T::*)(Args...), Args...>(
			state, state->getLuaState(), object, method, std::index_sequence_for<Args...>());
		return 0;
	}

	template<class T, class... Args>
	static int callMethod(LuaState* state, T* object, void (T::*method)(Args...) const)
	{
		detail::invokeMethod<void, T, void (T::*)(Args...) const, Args...>(
			state, state->getLuaState(), object, method, std::index_sequence_for<Args...>());
		return 0;
	}
};

} // lua

#endif // LUA_RETURNVALUE_H
