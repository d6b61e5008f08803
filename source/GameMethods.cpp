// The game table's native methods. Each layer declares the rows of its own
// parts beside them (physics/PhysicsMethods.cpp, draw/DrawMethods.cpp,
// input/InputMethods.cpp, platform/PlatformMethods.cpp), each row naming the
// member that does the work; the application's rows are here. The table is
// those lists taken in runs, in the order the game registers them: the
// scripts' interface. A new method is a member of its part, a row in its
// layer's list, and a run here that places it.

#include "GameMethods.h"

#include "GameLua.h"
#include "GameParts.h"
#include "LevelLoader.h"
#include "ScriptConsole.h"
#include "ScriptFiles.h"
#include "WindowControl.h"

#include <lua/MethodRow.h>

#include <iterator>

namespace
{

/** The size of the scripts' interface: a row added or lost by mistake fails the build. */
constexpr int METHOD_COUNT = 153;

/** The application's methods, in the order they take in the table. */
const lua::MethodRow<GameParts> APP_METHODS[] = {
	{"requestExit", lua::bindMember<&GameParts::window, &WindowControl::requestExit>},
	{"print", lua::bindMember<&GameParts::console, &ScriptConsole::print>},
	{"setBGColor", lua::bindMember<&GameParts::game, &GameLua::setBGColor>},
	{"captureMouse", lua::bindMember<&GameParts::window, &WindowControl::captureMouse>},
	{"isMouseCaptured", lua::bindMember<&GameParts::window, &WindowControl::isMouseCaptured>},
	{"setFullScreenMode", lua::bindMember<&GameParts::window, &WindowControl::setFullScreenMode>},
	{"setResolution", lua::bindMember<&GameParts::window, &WindowControl::setResolution>},
	{"setRetinaResolution", lua::bindMember<&GameParts::window, &WindowControl::setRetinaResolution>},
	{"isInFullScreenMode", lua::bindMember<&GameParts::window, &WindowControl::isInFullScreenMode>},
	{"setWorldScale", lua::bindMember<&GameParts::game, &GameLua::setWorldScale>},
	{"loadLevel", lua::bindMember<&GameParts::levels, &LevelLoader::loadLevel>},
	{"saveLevel", lua::bindMember<&GameParts::levels, &LevelLoader::saveLevel>},
	{"saveLuaFile", lua::bindMember<&GameParts::files, &ScriptFiles::saveLuaFile>},
	{"createDirectory", lua::bindMember<&GameParts::files, &ScriptFiles::createDirectory>},
	{"checkDirectory", lua::bindMember<&GameParts::files, &ScriptFiles::checkDirectory>},
	{"drawGameNative", lua::bindMember<&GameParts::game, &GameLua::drawGame>},
	{"drawBackgroundNative", lua::bindMember<&GameParts::game, &GameLua::drawBackground>},
	{"updateBackgroundAndForegroundScrollingNative", lua::bindMember<&GameParts::game, &GameLua::updateBackgroundAndForegroundScrolling>},
	{"drawLayer", lua::bindMember<&GameParts::game, &GameLua::drawLayer>},
	{"drawAimglassNative", lua::bindMember<&GameParts::game, &GameLua::drawAimglass>},
	{"drawForegroundNative", lua::bindMember<&GameParts::game, &GameLua::drawForegroundNative>},
	{"setLevelLimits", lua::bindMember<&GameParts::game, &GameLua::setLevelLimits>},
	{"setGameOn", lua::bindMember<&GameParts::window, &WindowControl::setGameOn>},
	{"checkForLuaFile", lua::bindMember<&GameParts::files, &ScriptFiles::checkForLuaFile>},
	{"printGlobals", lua::bindMember<&GameParts::console, &ScriptConsole::printGlobals>},
	{"loadLuaFileToObject", lua::bindMember<&GameParts::files, &ScriptFiles::loadLuaFileToObject>},
	{"loadLuaFile", lua::bindMember<&GameParts::files, &ScriptFiles::loadLuaFileForScript>},
	{"exportLuaTableAsJSON", lua::bindMember<&GameParts::files, &ScriptFiles::exportLuaTableAsJSON>},
	{"importJSONToLuaTable", lua::bindMember<&GameParts::files, &ScriptFiles::importJSONToLuaTable>},
};

/** The layers that declare rows. */
enum Layer
{
	APP,
	INPUT,
	PHYSICS,
	DRAW,
	PLATFORM,
	LAYERS
};

const char* const LAYER_NAMES[LAYERS] = {"app", "input", "physics", "draw", "platform"};

/** The number of rows of each layer's list. */
constexpr int LAYER_ROWS[LAYERS] = {
	int(std::size(APP_METHODS)),
	input::METHOD_COUNT,
	physics::METHOD_COUNT,
	draw::METHOD_COUNT,
	platform::METHOD_COUNT,
};

/** The next rows of one layer's list, in the order that list has them. */
struct Run
{
	Layer layer;
	int rows;
};

/** The table: runs of the layers' lists, in the order the game registers the methods (their positions in comments). */
constexpr Run ORDER[] = {
	{APP, 9}, // 1-9
	{INPUT, 1}, // 10
	{PLATFORM, 1}, // 11
	{INPUT, 1}, // 12
	{PLATFORM, 2}, // 13-14
	{DRAW, 1}, // 15
	{PHYSICS, 6}, // 16-21
	{DRAW, 5}, // 22-26
	{PHYSICS, 18}, // 27-44
	{INPUT, 1}, // 45
	{PHYSICS, 2}, // 46-47
	{APP, 1}, // 48
	{DRAW, 2}, // 49-50
	{PHYSICS, 1}, // 51
	{DRAW, 1}, // 52
	{APP, 10}, // 53-62
	{DRAW, 6}, // 63-68
	{PHYSICS, 1}, // 69
	{DRAW, 2}, // 70-71
	{PHYSICS, 1}, // 72
	{DRAW, 3}, // 73-75
	{APP, 1}, // 76
	{PHYSICS, 3}, // 77-79
	{DRAW, 4}, // 80-83
	{APP, 1}, // 84
	{DRAW, 1}, // 85
	{PLATFORM, 1}, // 86
	{APP, 2}, // 87-88
	{PLATFORM, 38}, // 89-126
	{PHYSICS, 6}, // 127-132
	{APP, 1}, // 133
	{PHYSICS, 1}, // 134
	{APP, 2}, // 135-136
	{PHYSICS, 1}, // 137
	{PLATFORM, 10}, // 138-147
	{APP, 2}, // 148-149
	{PLATFORM, 4}, // 150-153
};

/** The rows that the runs take from the layer (all of them). */
constexpr int rowsTaken(int layer)
{
	int rows = 0;
	for (const Run& run : ORDER)
	{
		if (run.layer == layer)
			rows += run.rows;
	}
	return rows;
}

/** Whether the runs take every row of every layer once, and together make the table. */
constexpr bool runsTakeEveryRow()
{
	int total = 0;
	for (int layer = 0; layer < LAYERS; ++layer)
	{
		if (rowsTaken(layer) != LAYER_ROWS[layer])
			return false;
		total += LAYER_ROWS[layer];
	}
	return total == METHOD_COUNT;
}

static_assert(runsTakeEveryRow(), "the game table has 153 methods, and the runs take each layer's rows once");

/** Calls visit(rows, parts) with the list of the layer and the layer's parts. */
template<class Visit>
void visitLayer(Layer layer, const GameParts& parts, Visit visit)
{
	switch (layer)
	{
	case APP:
		visit(APP_METHODS, parts);
		break;
	case INPUT:
		visit(input::METHODS, parts.input);
		break;
	case PHYSICS:
		visit(physics::METHODS, parts.physics);
		break;
	case DRAW:
		visit(draw::METHODS, parts.draw);
		break;
	case PLATFORM:
		visit(platform::METHODS, parts.platform);
		break;
	case LAYERS:
		break;
	}
}

/** Calls visit(layer, row, parts) for each row of the table, in table order. */
template<class Visit>
void forEachRow(const GameParts& parts, Visit visit)
{
	int next[LAYERS] = {};
	for (const Run& run : ORDER)
	{
		visitLayer(run.layer, parts, [&](const auto* rows, const auto& layerParts) {
			for (int i = 0; i < run.rows; ++i)
				visit(run.layer, rows[next[run.layer] + i], layerParts);
		});
		next[run.layer] += run.rows;
	}
}

} // namespace

const int GAME_METHOD_COUNT = METHOD_COUNT;

std::vector<GameMethod> gameMethods()
{
	std::vector<GameMethod> methods;
	forEachRow(GameParts(), [&](Layer layer, const auto& row, const auto&) { methods.push_back({row.name, LAYER_NAMES[layer]}); });
	return methods;
}

int registerGameMethods(lua::LuaObject& table, const GameParts& parts)
{
	int registered = 0;
	forEachRow(parts, [&](Layer, const auto& row, const auto& layerParts) {
		if (row.bind(table, layerParts, row.name))
			++registered;
	});
	return registered;
}
