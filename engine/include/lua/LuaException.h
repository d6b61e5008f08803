#ifndef LUA_LUAEXCEPTION_H
#define LUA_LUAEXCEPTION_H

#include <lang/Exception.h>
#include <lang/Format.h>

namespace lua
{

/**
 * Script failure: a script error (with the script call stack appended), a
 * compile error, or a strictly typed stack read that found another type.
 */
class LuaException : public lang::Exception
{
public:
	LuaException() {}
	explicit LuaException(const lang::Format& message) :
		lang::Exception(message)
	{}
	~LuaException() override;
};

} // lua

#endif // LUA_LUAEXCEPTION_H
