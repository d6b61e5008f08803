#ifndef GAMEMETHODS_H
#define GAMEMETHODS_H

#include <vector>

struct GameParts;

namespace lua
{
class LuaObject;
}

/** One method of the game table: its script name and the layer whose list declares its row ("app", "physics", ...). */
struct GameMethod
{
	const char* name;
	const char* layer;
};

/** The number of the game table's methods. */
extern const int GAME_METHOD_COUNT;

/** The game table's methods in the order the game registers them: the scripts' interface. */
std::vector<GameMethod> gameMethods();

/**
 * Registers the methods whose part parts holds, in table order; returns how
 * many it registered. Each closure is the one lua::LuaObject::registerMethod
 * (typed arguments) or registerLuaMethod (a method that reads the script
 * stack itself) makes: a call from a script reaches the part's member
 * directly.
 */
int registerGameMethods(lua::LuaObject& table, const GameParts& parts);

#endif // GAMEMETHODS_H
