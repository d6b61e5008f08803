#ifndef SCRIPTCONSOLE_H
#define SCRIPTCONSOLE_H

#include <string>

namespace lua
{
class LuaTable;
}

/** The scripts' debug output: "print" and "printGlobals". */
class ScriptConsole
{
public:
	/** Over the game table (which outlives it). */
	explicit ScriptConsole(const lua::LuaTable& game);

	/** The text to the debug log as it is. */
	void print(const std::string& text);

	/** Every field of the game table that is not a function: "Number: %f" for a number key, "Name: %s" for a string key. */
	void printGlobals();

private:
	const lua::LuaTable& m_game;

	ScriptConsole(const ScriptConsole&) = delete;
	ScriptConsole& operator=(const ScriptConsole&) = delete;
};

#endif // SCRIPTCONSOLE_H
