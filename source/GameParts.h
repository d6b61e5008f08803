#ifndef GAMEPARTS_H
#define GAMEPARTS_H

#include "draw/DrawMethods.h"
#include "input/InputMethods.h"
#include "physics/PhysicsMethods.h"
#include "platform/PlatformMethods.h"

class GameLua;
class LevelLoader;
class ScriptConsole;
class ScriptFiles;
class WindowControl;

/**
 * The parts of the game whose members the game table's methods are: the
 * application's own, whose rows GameMethods.cpp declares, and each layer's
 * parts, whose rows the layer declares beside them. Borrowed, never owned. A
 * part left null has its rows left out: a test registers the rows of the
 * parts it builds.
 */
struct GameParts
{
	/** The drawing that combines parts. */
	GameLua* game = nullptr;

	ScriptConsole* console = nullptr;
	ScriptFiles* files = nullptr;
	LevelLoader* levels = nullptr;
	WindowControl* window = nullptr;

	input::MethodParts input;
	physics::MethodParts physics;
	draw::MethodParts draw;
	platform::MethodParts platform;
};

#endif // GAMEPARTS_H
