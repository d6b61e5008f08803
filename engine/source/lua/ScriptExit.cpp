/*
 * ScriptExit carries a script's exit status, and what() returns a message naming that status while
 * the object lives.
 */
#include <lua/ScriptExit.h>

namespace lua
{

ScriptExit::ScriptExit(int status) :
	m_status(status),
	m_text("The script asked to exit with status " + std::to_string(status))
{
}

ScriptExit::~ScriptExit() {}

const char* ScriptExit::what() const noexcept
{
	return m_text.c_str();
}

} // lua
