#ifndef INPUT_INPUTMETHODS_H
#define INPUT_INPUTMETHODS_H

#include <lua/MethodRow.h>

namespace input
{

class GameInput;

/** The input part whose members the game table's input methods are (borrowed; null leaves their rows out). */
struct MethodParts
{
	GameInput* gameInput = nullptr;
};

/** The number of the game table's input methods. */
constexpr int METHOD_COUNT = 3;

/** The game table's input methods, in the order they take in the table. */
extern const lua::MethodRow<MethodParts> METHODS[];

/** Registers the rows of METHODS whose part parts holds; returns how many it registered. */
int registerMethods(lua::LuaObject& table, const MethodParts& parts);

} // namespace input

#endif // INPUT_INPUTMETHODS_H
