/*
 * Tells whether a string can be written as a bare Lua table key: an ASCII letter or underscore,
 * then letters, digits or underscores, and not a reserved word.
 */
#include <lua/LuaKeywordChecker.h>
#include <map>
#include <string>

namespace lua
{

namespace
{

bool isAsciiLetter(unsigned char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

} // namespace

bool LuaKeywordChecker::isValidKeyName(const char* name)
{
	// Only the keys are looked up; the bool values are never read.
	static const std::map<std::string, bool> reserved = {
		{"and", true},
		{"break", true},
		{"do", true},
		{"else", true},
		{"elseif", true},
		{"end", true},
		{"false", true},
		{"for", true},
		{"function", true},
		{"if", true},
		{"in", true},
		{"local", true},
		{"nil", true},
		{"not", true},
		{"or", true},
		{"repeat", true},
		{"return", true},
		{"then", true},
		{"true", true},
		{"until", true},
		{"while", true},
	};
	// Null and empty names are refused; "_x1" passes, while "1x" and "end" fail, and the test is
	// case-sensitive, so "End" passes.
	if (!name || !*name)
		return false;
	const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
	if (!isAsciiLetter(*p) && *p != '_')
		return false;
	for (++p; *p; ++p)
	{
		if (!isAsciiLetter(*p) && !isAsciiDigit(*p) && *p != '_')
			return false;
	}
	return reserved.find(name) == reserved.end();
}

} // lua
