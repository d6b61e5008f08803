#ifndef LUA_SCRIPTEXIT_H
#define LUA_SCRIPTEXIT_H

#include <exception>
#include <string>

namespace lua
{

/**
 * A script's os.exit(status): the script call ends at once (pcall, xpcall
 * and coroutine.resume pass it on, like the function "error") and the
 * native code that entered the interpreter receives this exception. It is
 * not a lua::LuaException and not a lang::Exception: handlers of script
 * errors let it through to the code that ends the program.
 */
class ScriptExit : public std::exception
{
public:
	explicit ScriptExit(int status);
	~ScriptExit() override;

	/** The status the script asked the program to end with. */
	int status() const { return m_status; }

	/** "The script asked to exit with status {status}". */
	const char* what() const noexcept override;

private:
	int m_status;
	std::string m_text;
};

} // lua

#endif // LUA_SCRIPTEXIT_H
