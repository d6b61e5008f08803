#ifndef LUA_LUAARGUMENTS_H
#define LUA_LUAARGUMENTS_H

#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lua.h>
#include <climits>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lua
{

/** A script number as an int: truncated toward zero, saturated at the int limits; NaN gives 0. */
inline int toInteger(float value)
{
	if (value != value)
		return 0;
	if (value >= 2147483648.0f)
		return INT_MAX;
	if (value <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(value);
}

/** The value nil as a result of a native method: `return args.results(lua::nil);`. */
struct Nil
{
};
constexpr Nil nil{};

namespace detail
{

/**
 * Raises lua::LuaException "Excepted type {0} at stack position {1} but
 * found {2}{3}": the wanted type's name, the index, the found type's name
 * ("INVALID" for no value) and the call stack of L.
 */
[[noreturn]] void throwTypeError(lua_State* L, int index, int wanted, int found) __attribute__((cold, noinline));

/** Raises lua::LuaException "Lua stack overflow" with the call stack. */
[[noreturn]] void throwStackOverflow(lua_State* L) __attribute__((cold, noinline));

inline void checkType(lua_State* L, int index, int wanted)
{
	const int found = lua_type(L, index);
	if (__builtin_expect(found != wanted, 0))
		throwTypeError(L, index, wanted, found);
}

// Strict reads: the value at index must have exactly the type (no coercion between strings and numbers).

inline float readNumber(lua_State* L, int index)
{
	checkType(L, index, LUA_TNUMBER);
	return lua_tonumber(L, index);
}

inline int readInteger(lua_State* L, int index)
{
	return toInteger(readNumber(L, index));
}

inline bool readBoolean(lua_State* L, int index)
{
	checkType(L, index, LUA_TBOOLEAN);
	return lua_toboolean(L, index) != 0;
}

/** With the string's own length (zero bytes kept). */
inline std::string readString(lua_State* L, int index)
{
	checkType(L, index, LUA_TSTRING);
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return std::string(text, length);
}

// Result pushes: one value each.

inline void push(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
}

inline void push(lua_State* L, float value)
{
	lua_pushnumber(L, value);
}

inline void push(lua_State* L, double value)
{
	lua_pushnumber(L, static_cast<lua_Number>(value));
}

/** Integers as numbers (a float holds integers exactly up to 2^24). */
template<class T>
inline typename std::enable_if<std::is_integral<T>::value && !std::is_same<T, bool>::value>::type push(lua_State* L, T value)
{
	lua_pushnumber(L, static_cast<lua_Number>(value));
}

/** Nil for a null pointer. */
inline void push(lua_State* L, const char* value)
{
	if (value)
		lua_pushstring(L, value);
	else
		lua_pushnil(L);
}

inline void push(lua_State* L, const std::string& value)
{
	lua_pushlstring(L, value.data(), value.size());
}

/** Nil for an empty handle. */
inline void push(lua_State* L, const LuaTable& value)
{
	LuaState::pushTable(L, &value);
}

inline void push(lua_State* L, Nil)
{
	lua_pushnil(L);
}

/** Pushes a typed method's result; returns the number of values (a std::tuple gives one per element). */
template<class R>
inline int pushResult(lua_State* L, const R& value)
{
	push(L, value);
	return 1;
}

template<class... Values, std::size_t... I>
inline int pushTuple(lua_State* L, const std::tuple<Values...>& values, std::index_sequence<I...>)
{
	if (!lua_checkstack(L, static_cast<int>(sizeof...(Values))))
		throwStackOverflow(L);
	int pushed[] = {0, (push(L, std::get<I>(values)), 1)...};
	(void)pushed;
	return static_cast<int>(sizeof...(Values));
}

template<class... Values>
inline int pushResult(lua_State* L, const std::tuple<Values...>& values)
{
	return pushTuple(L, values, std::index_sequence_for<Values...>());
}

} // detail

/**
 * Checked argument reads and typed results for raw native methods
 * (int (T::*)(lua::LuaState*), registered with LuaObject::registerLuaMethod).
 *
 * Scripts call native methods with a dot, so argument i is stack position
 * i (1 is the first). Every read is strict, as in typed methods: a missing
 * argument or one of another type raises lua::LuaException "Excepted type
 * {0} at stack position {1} but found {2}{3}" with the script call stack,
 * and there is no coercion between strings and numbers.
 *
 * Optional arguments are decided by the argument count: the overloads with
 * a second parameter give that default when the script passed fewer than
 * index arguments; an argument that is there (nil included) must have the
 * type. ifBoolean is the one lenient read: a boolean when there is one,
 * anything else gives the default.
 *
 * Function-call arguments are evaluated in an unspecified order, so read
 * arguments in separate statements (or a braced list) for the first bad
 * one to be the one reported. A method in two lines:
 *
 *     int Game::playSound(lua::LuaState* state)
 *     {
 *         lua::LuaArguments args(state);
 *         const std::string name = args.string(1);
 *         const float volume = args.number(2, 1.0f);
 *         const int track = args.integer(3, 0);
 *         return args.results(m_audio.play(name, volume, track));
 *     }
 *
 * registered with `registerLuaMethod("playSound", this, &Game::playSound);`.
 * results(...) pushes its values in order and returns their count, which
 * the method returns: bool, any integer (as a number), float, double,
 * const char* (nil for null), std::string (with its length), lua::LuaTable
 * (nil for an empty handle) and lua::nil; results() gives none.
 */
class LuaArguments
{
public:
	explicit LuaArguments(LuaState* state) :
		m_state(state),
		m_L(state->getLuaState()),
		m_count(lua_gettop(m_L))
	{}

	LuaState* state() const { return m_state; }

	/** The number of arguments the script passed. */
	int count() const { return m_count; }

	/** True when the script passed at least index arguments (nil counts). */
	bool has(int index) const { return index >= 1 && index <= m_count; }

	/** The type of argument index; NONE when it was not passed. */
	LuaState::Type type(int index) const { return has(index) ? static_cast<LuaState::Type>(lua_type(m_L, index)) : LuaState::NONE; }

	/** A number. */
	float number(int index) const
	{
		check(index, LUA_TNUMBER);
		return lua_tonumber(m_L, index);
	}

	float number(int index, float otherwise) const { return has(index) ? number(index) : otherwise; }

	/** A number as an int: truncated toward zero, saturated at the int limits, NaN as 0. */
	int integer(int index) const { return toInteger(number(index)); }

	int integer(int index, int otherwise) const { return has(index) ? integer(index) : otherwise; }

	/** A boolean. */
	bool boolean(int index) const
	{
		check(index, LUA_TBOOLEAN);
		return lua_toboolean(m_L, index) != 0;
	}

	bool boolean(int index, bool otherwise) const { return has(index) ? boolean(index) : otherwise; }

	/** The boolean at index when there is one; any other value (or none) gives otherwise. */
	bool ifBoolean(int index, bool otherwise) const { return type(index) == LuaState::BOOLEAN ? lua_toboolean(m_L, index) != 0 : otherwise; }

	/** A string, with its own length (zero bytes kept). */
	std::string string(int index) const
	{
		check(index, LUA_TSTRING);
		size_t length = 0;
		const char* text = lua_tolstring(m_L, index, &length);
		return std::string(text, length);
	}

	std::string string(int index, const std::string& otherwise) const { return has(index) ? string(index) : otherwise; }

	/**
	 * A string as a zero-terminated C string (a zero byte inside ends it),
	 * pointing into the interpreter's memory: valid while the method runs.
	 */
	const char* cString(int index) const
	{
		check(index, LUA_TSTRING);
		return lua_tostring(m_L, index);
	}

	/** A new handle on the table argument. */
	LuaTable table(int index) const;

	/** The table, or otherwise (often an empty handle) when not passed. */
	LuaTable table(int index, const LuaTable& otherwise) const;

	/**
	 * Checks that argument index is a function and returns index, for the
	 * method to push (state()->push(index)) and keep where it needs it.
	 */
	int function(int index) const
	{
		check(index, LUA_TFUNCTION);
		return index;
	}

	/**
	 * The name of a script function of the object's table that native code
	 * calls later (LuaObject::call): a string; "" (no callback) when not passed.
	 */
	std::string callback(int index) const { return string(index, std::string()); }

	/** Pushes the values in order and returns their count. */
	template<class... Values>
	int results(const Values&... values) const
	{
		if (!lua_checkstack(m_L, static_cast<int>(sizeof...(Values))))
			detail::throwStackOverflow(m_L);
		int pushed[] = {0, (detail::push(m_L, values), 1)...};
		(void)pushed;
		return static_cast<int>(sizeof...(Values));
	}

private:
	void check(int index, int wanted) const
	{
		// Only the arguments count: values the method pushed are not arguments.
		const int found = index >= 1 && index <= m_count ? lua_type(m_L, index) : LUA_TNONE;
		if (__builtin_expect(found != wanted, 0))
			detail::throwTypeError(m_L, index, wanted, found);
	}

	LuaState* m_state;
	lua_State* m_L;
	int m_count;
};

} // lua

#endif // LUA_LUAARGUMENTS_H
