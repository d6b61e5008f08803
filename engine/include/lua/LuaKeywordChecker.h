#ifndef LUA_LUAKEYWORDCHECKER_H
#define LUA_LUAKEYWORDCHECKER_H

namespace lua
{

/**
 * Tells whether a name can stand as a bare key in Lua text.
 */
class LuaKeywordChecker
{
public:
	/**
	 * True when name is at least one character long, starts with an ASCII
	 * letter or '_', continues with ASCII letters, digits or '_', and is not
	 * one of the 21 reserved words of Lua 5.1 (compared case-sensitively).
	 * A null name is not valid.
	 */
	static bool isValidKeyName(const char* name);
};

} // lua

#endif // LUA_LUAKEYWORDCHECKER_H
