#ifndef LUA_METHODROW_H
#define LUA_METHODROW_H

#include <lua/LuaObject.h>

#include <type_traits>

namespace lua
{

/**
 * One native method of a script table, as a list of rows declares it: the
 * script name and the binder that registers a member of a part under that
 * name. Parts is a struct of pointers to the parts whose members the rows
 * bind; a part left null has its rows left out, so a test builds just the
 * parts it needs and registers their rows.
 *
 * A row is written with lua::bindMember:
 *
 *     {"createBox", lua::bindMember<&Parts::world, &World::createBox>}
 *
 * A member int (T::*)(LuaState*) becomes a raw method (it reads the script
 * stack itself, LuaObject::registerLuaMethod); any other member a typed
 * method (LuaObject::registerMethod). The registered closure reaches the
 * part's member directly.
 */
template<class Parts>
struct MethodRow
{
	const char* name;
	/** Registers the method under name on the table; false, registering nothing, when parts lacks its part. */
	bool (*bind)(LuaObject& table, const Parts& parts, const char* name);
};

namespace detail
{

/** The struct that holds a part pointer, from the pointer to that member. */
template<class Member>
struct PartOf;

template<class Parts, class T>
struct PartOf<T * Parts::*>
{
	typedef Parts Owner;
};

/** The class of a member function, and whether it is a raw method. */
template<class Method>
struct MethodOf;

template<class T, class R, class... Args>
struct MethodOf<R (T::*)(Args...)>
{
	typedef T Class;
	static constexpr bool RAW = std::is_same<R(Args...), int(LuaState*)>::value;
};

template<class T, class R, class... Args>
struct MethodOf<R (T::*)(Args...) const>
{
	typedef T Class;
	static constexpr bool RAW = false;
};

} // namespace detail

/** The binder of a row: Method, a member of the part that the member Part of the parts struct points to. */
template<auto Part, auto Method>
bool bindMember(LuaObject& table, const typename detail::PartOf<decltype(Part)>::Owner& parts, const char* name)
{
	typedef detail::MethodOf<decltype(Method)> Of;
	typename Of::Class* part = parts.*Part;
	if (!part)
		return false;
	if constexpr (Of::RAW)
		table.registerLuaMethod(name, part, Method);
	else
		table.registerMethod(name, part, Method);
	return true;
}

/** Registers the count rows whose part parts holds, in order; returns how many it registered. */
template<class Parts>
int registerRows(LuaObject& table, const MethodRow<Parts>* rows, int count, const Parts& parts)
{
	int registered = 0;
	for (int i = 0; i < count; ++i)
	{
		if (rows[i].bind(table, parts, rows[i].name))
			++registered;
	}
	return registered;
}

} // namespace lua

#endif // LUA_METHODROW_H
