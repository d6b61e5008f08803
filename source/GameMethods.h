#ifndef GAMEMETHODS_H
#define GAMEMETHODS_H

struct GameParts;

namespace lua
{
class LuaObject;
}

/**
 * One native method of the game table: its script name and the binder that
 * registers it as a method of the part that does the work. The registered
 * closure is the one lua::LuaObject::registerMethod (typed arguments) or
 * registerLuaMethod (a method that reads the script stack itself) makes: a
 * call from a script reaches the part's member directly.
 */
struct GameMethod
{
	const char* name;
	/** Registers the method under name on the table; false, registering nothing, when parts lacks its part. */
	bool (*bind)(lua::LuaObject& table, const GameParts& parts, const char* name);
};

/** The game table's native methods in the order the game registers them: the scripts' interface. */
extern const GameMethod GAME_METHODS[];

/** The number of rows of GAME_METHODS. */
extern const int GAME_METHOD_COUNT;

/** Registers the rows whose part parts holds, in table order; returns how many it registered. */
int registerGameMethods(lua::LuaObject& table, const GameParts& parts);

#endif // GAMEMETHODS_H
