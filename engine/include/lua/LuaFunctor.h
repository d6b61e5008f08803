#ifndef LUA_LUAFUNCTOR_H
#define LUA_LUAFUNCTOR_H

#include <cstring>

namespace lua
{

/**
 * A native method bound to its object, as three plain words: the object
 * pointer and the two words of the member-function pointer. The words travel
 * as light-userdata upvalues of the method's Lua closure and come back
 * unchanged.
 */
struct LuaFunctor
{
	void* object;
	void* method[2];

	LuaFunctor() :
		object(nullptr),
		method{nullptr, nullptr}
	{}

	template<class T, class Method>
	LuaFunctor(T* target, Method function) :
		object(static_cast<void*>(target)),
		method{nullptr, nullptr}
	{
		static_assert(sizeof(Method) <= sizeof(method), "member-function pointer does not fit two words");
		std::memcpy(method, &function, sizeof(Method));
	}

	template<class T>
	T* getObject() const
	{
		return static_cast<T*>(object);
	}

	template<class Method>
	Method getMethod() const
	{
		static_assert(sizeof(Method) <= sizeof(method), "member-function pointer does not fit two words");
		Method function;
		std::memcpy(&function, method, sizeof(Method));
		return function;
	}
};

class LuaState;

/**
 * The one upvalue of a native method's closure, a full userdata: the bound
 * method and its owning state. The published object clears functor.object
 * when it is destroyed, so a closure that outlives its object fails instead
 * of reaching freed memory.
 */
struct LuaBinding
{
	LuaFunctor functor;
	LuaState* state;
};

} // lua

#endif // LUA_LUAFUNCTOR_H
