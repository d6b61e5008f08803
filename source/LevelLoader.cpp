/*
 * Prepares the scripts' levels. loadLevel checks the name and the world lock, resets the frame and
 * raises the physics level-loading flag for the length of the call. It then rebuilds the block
 * definitions with a built-in "Ground", loads the sixteen definition files, empties the world,
 * particles and trajectories, and finally publishes the bundle level file. saveLevel writes the
 * "objects" table under a checked name.
 */
#include "LevelLoader.h"

#include "ScriptFiles.h"
#include "draw/Particles.h"
#include "draw/Trajectories.h"
#include "files/FileNames.h"
#include "files/LevelFiles.h"
#include "frame/FrameStep.h"
#include "physics/PhysicsWorld.h"

#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lua/LuaObject.h>
#include <lua/ScriptError.h>

namespace
{

// The game object's channel: the levels are the game's.
const char* const TAG = "GameLua";

/** Clears the level-loading flag however loading ends. */
class LevelLoadingScope
{
public:
	// The flag is cleared in the destructor, so a script error or a failing definition file that
	// leaves loadLevel early still clears it.
	explicit LevelLoadingScope(physics::PhysicsWorld& world) :
		m_world(world)
	{
		m_world.setLevelLoading(true);
	}
	~LevelLoadingScope() { m_world.setLevelLoading(false); }

private:
	physics::PhysicsWorld& m_world;
};

/** The definition files of a level in the order they load: log line, file, definitions field ("" for blocks). */
const struct
{
	const char* log;
	const char* file;
	const char* table;
} DEFINITION_FILES[] = {
	{"Loading materials...\n", "/materials.lua", "materials"},
	{"Loading damageFactors...\n", "/damagefactors.lua", "damageFactors"},
	{"Loading targets...\n", "/targets.lua", ""},
	{"Loading levelgoals...\n", "/levelgoals.lua", ""},
	{"Loading scoreobjects...\n", "/scoreobjects.lua", ""},
	{"Loading projectiles...\n", "/projectiles.lua", ""},
	{"Loading hazard blocks...\n", "/blocks_hazard.lua", ""},
	{"Loading wood blocks...\n", "/blocks_wood.lua", ""},
	// The stone blocks are announced as "steel": the line keeps its established words.
	{"Loading steel blocks...\n", "/blocks_stone.lua", ""},
	{"Loading glass blocks...\n", "/blocks_glass.lua", ""},
	{"Loading misc blocks...\n", "/blocks_misc.lua", ""},
	{"Loading static blocks...\n", "/blocks_static.lua", ""},
	{"Loading static fragile blocks...\n", "/blocks_staticfragile.lua", ""},
	{"Loading decoration blocks...\n", "/blocks_decorations.lua", ""},
	{"Loading themes...\n", "/themes.lua", "themes"},
	{"Loading groups...\n", "/groups.lua", "groups"},
};

} // namespace

LevelLoader::LevelLoader(lua::LuaObject& game, ScriptFiles& files, lua::LuaTable& definitions, physics::PhysicsWorld& physics,
	frame::FrameStep& frame, draw::Particles& particles, draw::Trajectories& trajectories) :
	m_game(game),
	m_files(files),
	m_definitions(definitions),
	m_physics(physics),
	m_frame(frame),
	m_particles(particles),
	m_trajectories(trajectories)
{
}

void LevelLoader::loadLevel(const std::string& name)
{
	lua::LuaState* state = m_game.luaState();
	const std::string refused = files::refuseLevelLoadName(name);
	// A refused name raises a script error before the frame or the world is touched.
	if (!refused.empty())
		lua::scriptError(state, lang::Format("loadLevel: {0}: \"{1}\"", refused, name));
	// Checked before anything is reset, so a locked world refuses the load with the frame's state
	// unchanged.
	m_physics.requireUnlocked("loadLevel");

	m_frame.resetForLevel();
	LevelLoadingScope loading(m_physics);

	// Each load starts with a fresh "blocks" table holding only "Ground", an immovable box. The
	// block definition files then add to this table.
	lua::LuaTable blocks(state);
	lua::LuaTable ground(state);
	ground.setString("type", "box");
	ground.setString("sprite", "");
	ground.setString("texture", "");
	ground.setString("theme", "");
	ground.setString("material", "immovable");
	blocks.setTable("Ground", ground);
	m_game.setTable("blockTable", m_definitions);
	m_definitions.setTable("blocks", blocks);
	// "deadBlocks" is optional; without it the world's dead list is left as it was.
	if (m_game.isTable("deadBlocks"))
		m_physics.setDeadList(m_game.getTable("deadBlocks"));

	// Without a "scriptPath" the paths stay root-relative, for example "/materials.lua".
	const std::string scriptPath = m_game.isString("scriptPath") ? m_game.getString("scriptPath") : std::string();
	for (const auto& definition : DEFINITION_FILES)
	{
		lang::Debug::printf("%s", definition.log);
		// An empty definitions field marks a blocks file, and loadLuaFile is told so.
		const bool isBlocks = definition.table[0] == 0;
		m_files.loadLuaFile(scriptPath + definition.file, definition.table, true, isBlocks);
	}

	physics::PhysicsWorld::resetMaxTranslation();

	lang::Debug::printf("Removing physics objects...\n");
	// With deterministic physics the whole world is renewed; otherwise only its objects are
	// removed.
	if (m_physics.deterministicPhysics())
		m_physics.renewWorld();
	else
		m_physics.clearObjects();
	m_particles.clearGameParticles();
	m_particles.clearMenuParticles();
	m_trajectories.clear();

	lang::Debug::printf("Loading level from file...\n");
	const std::string file = name + ".lua";
	// Only reading the level file is caught. A failure here is logged and leaves "loadedObjects"
	// unpublished, while the definitions and the emptied world stay as loaded. Earlier failures
	// reach the script.
	try
	{
		lua::LuaTable level(state);
		m_files.gameFiles().readInto(file, level);
		// For name "a" the file is "a.lua"; its own "filename" must name that file, or the level
		// goes to the warning instead.
		if (!files::ownsFileName(level, file))
			throw lang::Exception(lang::Format("the level file {0} says it is {1}", file, level.getString("filename")));
		m_game.setTable("loadedObjects", level);
	}
	catch (const lang::Exception& e)
	{
		lang::Debug::printf("Unable to load level.\n");
		LANG_LOG_WARNING(TAG, "Level %s: %s", file.c_str(), e.what());
	}
}

void LevelLoader::saveLevel(const std::string& name)
{
	lua::LuaState* state = m_game.luaState();
	const std::string refused = files::refuseLevelSaveName(name);
	if (!refused.empty())
		lua::scriptError(state, lang::Format("saveLevel: {0}: \"{1}\"", refused, name));
	// Without an "objects" table an empty table is saved.
	const lua::LuaTable objects = m_game.isTable("objects") ? m_game.getTable("objects") : lua::LuaTable(state);
	files::saveLevel(name, files::levelTable(state, objects));
}
