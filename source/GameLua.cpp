#include "GameLua.h"

#include "GameMethods.h"
#include "GameParts.h"
#include "WindowControl.h"

#include "files/DeviceIdentity.h"
#include "files/FileNames.h"
#include "files/GameSettings.h"
#include "files/LevelFiles.h"
#include "files/ScriptSettings.h"
#include "input/GameInput.h"
#include "platform/GameRatePrompt.h"
#include "platform/LocalTime.h"

#include <audio/AudioOutput.h>
#include <box2d/b2_common.h>
#include <framework/App.h>
#include <framework/OSInterface.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/Assert.h>
#include <lang/Debug.h>
#include <lang/Functor.h>
#include <lang/log.h>
#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/ScriptError.h>
#include <pf/DeviceID.h>
#include <pf/MainQueue.h>
#include <pf/DeviceInfo.h>
#include <tally/Tally.h>

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{

const char* const TAG = "GameLua";

/** A colour channel from a script number: clamped to 0..255, truncated. */
uint32_t colourChannel(float value)
{
	if (!(value > 0.0f))
		return 0;
	return value >= 255.0f ? 255u : uint32_t(value);
}

} // namespace

const int GameLua::METHOD_COUNT = GAME_METHOD_COUNT;

GameLua::GameLua(framework::App* app, input::GameInput* input, game::Resources* resources, lua::LuaState* state,
	gr::Context* context, const files::GameSettings& settings) :
	lua::LuaObject(state),
	m_context(context),
	m_app(app),
	m_input(input),
	m_audioActive(false),
	m_resources(resources),
	m_files(app, state, settings, files::getUniqueID()),
	m_bgColor(0xFFFFFFFFu),
	m_objects(state),
	m_clippedText(state),
	m_definitions(state),
	m_contactScript(*this),
	m_physics(state, resources, m_contactScript),
	m_sounds(resources),
	m_frame(m_physics, *this, m_sounds),
	m_scriptDrawing(context, resources),
	m_trajectories(state),
	m_textClipper(resources, m_clippedText),
	m_maskedImage(new draw::MaskedImage(context)),
	m_theme(context, resources, state, m_definitions),
	m_aimGuide(context, resources, *this),
	m_objectDrawer(context, resources, m_physics, m_trajectories, *m_maskedImage),
	m_scriptLoaded(false),
	m_tally(nullptr),
	m_purchases(*this),
	m_gameCenterGlue(*this),
	m_inGameParticlesEnabled(true),
	m_notifications(this),
	m_fetches(this, resources, context, settings.get("promotionServer")),
	m_webViewLibrary(new platform::WebViewLuaInterface(app, state))
{
	m_physics.setGameTable(*this);
	m_physics.setObjectsTable(m_objects);
	m_physics.setDefinitions(m_definitions);
	m_particles = new draw::Particles(state, *this, resources);
	m_window.reset(new WindowControl(app, context, *this, *m_particles));
	registerMethods();

	{
		lang::Ptr<pf::DeviceID> deviceID = new pf::DeviceID();
		setString("uniqueDeviceId", deviceID->getDeviceIDHash());
	}
	setNumber("screenWidth", float(m_context->width()));
	setNumber("screenHeight", float(m_context->height()));

	m_input->attach(*this);
	setTable("clippedText", m_clippedText);
	setTable("objects", m_objects);

	setTable("highscores", loadPersistentFile("highscores.lua"));
	setTable("settings", loadPersistentFile("settings.lua"));
	setTable("bi_data", loadPersistentFile("bi_data.lua"));
}

GameLua::~GameLua()
{
	// A running background thread ends before anything it could reach goes.
	m_thread = nullptr;
	saveOnExit("bi_data.lua", "bi_data");
	saveOnExit("settings.lua", "settings");
}

void GameLua::registerMethods()
{
	GameParts parts;
	parts.game = this;
	parts.input = m_input;
	parts.window = m_window.get();
	parts.physics = &m_physics;
	parts.joints = &m_physics.joints();
	parts.bodies = &m_physics.bodies();
	parts.theme = &m_theme;
	parts.scriptDrawing = &m_scriptDrawing;
	parts.objectDrawer = &m_objectDrawer;
	parts.textClipper = &m_textClipper;
	parts.trajectories = &m_trajectories;
	parts.gameCenter = &m_gameCenterGlue;
	parts.purchases = &m_purchases;
	const int registered = registerGameMethods(*this, parts);
	LANG_ASSERT(registered == METHOD_COUNT);
	(void)registered;
}

void GameLua::checkFileName(const char* method, const std::string& name)
{
	const std::string refused = files::refuseFileName(name);
	if (!refused.empty())
		lua::scriptError(luaState(), lang::Format("{0}: {1}: \"{2}\"", method, refused, name));
}

void GameLua::saveOnExit(const char* file, const char* table)
{
	try
	{
		saveLuaFile(file, table, true);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(TAG, "Saving %s failed: %s", file, e.what());
	}
}

void GameLua::prepareTally(tally::Tally* tally)
{
	m_tally = tally;
	m_tallyGlue.setTally(tally);
}

void GameLua::update(float dt)
{
	m_fetches.finishPromotion();

	if (m_audioActive && m_resources->getAudioOutput() && files::ScriptSettings(*this).audioEnabledEachFrame())
		m_resources->startAudioOutput();

	pollServices();
	m_notifications.poll();
	platform::GameRatePrompt::update();
	m_webViews.update(dt);
	m_video.update(dt);
	if (m_video.isShowing())
		return;

	setNumber("screenWidth", float(m_context->width()));
	setNumber("screenHeight", float(m_context->height()));

	m_input->publishTouches(m_app->touches());

	if (m_physics.isPhysicsEnabled())
		m_frame.simulate(dt);
	else
		m_frame.stopSounds();

	m_fetches.finishInstalledApps();
	call("update", dt, dt);

	// The game and level particles live in game time: they stand still while the simulation does.
	if (m_physics.isPhysicsEnabled())
		m_particles->updateGameParticles(dt, m_context);
}

void GameLua::pollServices()
{
	// A script callback that fails is logged like a failing frame, and the
	// frame goes on; the outcomes after it wait for the next frame.
	try
	{
		pf::MainQueue::poll();
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_ERROR(TAG, "Script error in a platform callback: %s", e.what());
	}
}

void GameLua::activate(bool active)
{
	if (!m_scriptLoaded)
		return;
	// A player who switched notifications off gets none of those still pending.
	m_notifications.cancelAllWhenSwitchedOff();
	call(active ? "gameResumed" : "gamePaused");
}

void GameLua::draw()
{
	if (!m_video.isShowing())
	{
		call("draw");
		m_webViews.draw(m_context);
	}
	m_video.draw(m_context);
}

void GameLua::createAssets()
{
	call("createStartUpAssets");
	if (audio::AudioOutput* output = m_resources->getAudioOutput())
	{
		output->setClipCountLimit(1, 4);
		output->setClipCountLimit(2, 6);
		output->setClipCountLimit(3, 3);
		output->setClipCountLimit(4, 5);
		output->setClipCountLimit(5, 5);
	}
}

void GameLua::loadLuaFile(const std::string& file, const std::string& table, bool definition, bool blocks)
{
	try
	{
		if (blocks)
		{
			lua::LuaTable groups(luaState());
			m_files.readInto(file, groups);
			m_physics.addToBlocksTable(groups);
			return;
		}
		if (table.empty())
		{
			m_files.readInto(file, *this);
			return;
		}
		lua::LuaTable loaded(luaState());
		m_files.readInto(file, loaded);
		if (definition)
		{
			if (table == "materials")
				physics::PhysicsWorld::removeUnsimulatableMaterials(loaded, file);
			m_definitions.setTable(table.c_str(), loaded);
		}
		else
			setTable(table.c_str(), loaded);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "Unable to load lua file %s: %s", file.c_str(), e.what());
	}
}

void GameLua::compile(const std::string& file)
{
	try
	{
		m_files.compile(file, *this);
		call("updateValues");
		m_scriptLoaded = true;
		m_compileFailure.clear();
	}
	catch (const lang::Exception& e)
	{
		m_compileFailure = e.what();
		LANG_LOG_WARNING(TAG, "Loading gamelogic failed: %s", e.what());
		if (m_tally)
			m_tally->logEvent("Loading gamelogic failed", "Reason", m_compileFailure);
	}
}

lua::LuaTable GameLua::loadPersistentFile(const std::string& file)
{
	std::string failure;
	lua::LuaTable table = m_files.loadPersistent(file, &failure);
	if (!failure.empty())
	{
		LANG_LOG_WARNING(TAG, "Load failed: %s: %s", file.c_str(), failure.c_str());
		if (m_tally)
			m_tally->logEvent("Load failed", std::map<std::string, std::string>{{"Filename", file}, {"Reason", failure}});
	}
	return table;
}

draw::WorldView GameLua::worldView()
{
	draw::WorldView view;
	view.topLeftX = m_physics.topLeft().x;
	view.topLeftY = m_physics.topLeft().y;
	view.worldScale = m_physics.worldScale();
	view.simulationScale = m_physics.simulationScale();
	view.editing = m_physics.isEditing();
	view.physicsEnabled = m_physics.isPhysicsEnabled();
	return view;
}

void GameLua::drawGame()
{
	m_objectDrawer.drawGame(worldView());
	if (m_inGameParticlesEnabled)
		m_particles->draw(m_context, particleView());
}

void GameLua::drawBackground()
{
	m_bgColor = m_theme.skyColour();
	m_theme.drawBackground(worldView());
}

void GameLua::drawForegroundNative()
{
	m_theme.drawForeground(worldView());
}

void GameLua::drawLayer(float layer)
{
	m_bgColor = m_theme.skyColour();
	m_theme.drawLayer(worldView(), layer);
}

void GameLua::updateBackgroundAndForegroundScrolling(float dt, bool force)
{
	m_theme.updateScrolling(worldView(), dt, force);
}

void GameLua::drawAimglass(float vx, float vy)
{
	m_aimGuide.draw(vx, vy, m_physics.world().GetGravity().y, b2_maxTranslation);
}

void GameLua::setLevelLimits(float left, float top, float right, float)
{
	frame::LevelLimits limits;
	limits.left = lua::toInteger(left);
	limits.right = lua::toInteger(right);
	limits.top = lua::toInteger(top);
	m_frame.setLevelLimits(limits);
	m_particles->setLevelLimits(left, right);
}


void GameLua::setWorldScale(float scale)
{
	m_physics.setWorldScale(scale);
	m_input->setZoom(scale);
}



void GameLua::setBGColor(float r, float g, float b)
{
	m_bgColor = colourChannel(r) << 16 | colourChannel(g) << 8 | colourChannel(b);
}















bool GameLua::checkForLuaFile(std::string file)
{
	checkFileName("checkForLuaFile", file);
	try
	{
		lang::Ptr<io::BundleInputStream> in = new io::BundleInputStream(m_app->path(file));
		return true;
	}
	catch (const io::IOException&)
	{
		return false;
	}
}


namespace
{

/** Clears the level-loading flag however loading ends. */
class LevelLoadingScope
{
public:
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
	{"Loading stone blocks...\n", "/blocks_stone.lua", ""},
	{"Loading glass blocks...\n", "/blocks_glass.lua", ""},
	{"Loading misc blocks...\n", "/blocks_misc.lua", ""},
	{"Loading static blocks...\n", "/blocks_static.lua", ""},
	{"Loading static fragile blocks...\n", "/blocks_staticfragile.lua", ""},
	{"Loading decoration blocks...\n", "/blocks_decorations.lua", ""},
	{"Loading themes...\n", "/themes.lua", "themes"},
	{"Loading groups...\n", "/groups.lua", "groups"},
};

} // namespace

void GameLua::loadLevel(std::string name)
{
	const std::string refused = files::refuseLevelLoadName(name);
	if (!refused.empty())
		lua::scriptError(luaState(), lang::Format("loadLevel: {0}: \"{1}\"", refused, name));
	m_physics.requireUnlocked("loadLevel");

	m_frame.resetForLevel();
	LevelLoadingScope loading(m_physics);

	lua::LuaTable blocks(luaState());
	lua::LuaTable ground(luaState());
	ground.setString("type", "box");
	ground.setString("sprite", "");
	ground.setString("texture", "");
	ground.setString("theme", "");
	ground.setString("material", "immovable");
	blocks.setTable("Ground", ground);
	setTable("blockTable", m_definitions);
	m_definitions.setTable("blocks", blocks);
	if (isTable("deadBlocks"))
		m_physics.setDeadList(getTable("deadBlocks"));

	const std::string scriptPath = isString("scriptPath") ? getString("scriptPath") : std::string();
	for (const auto& definition : DEFINITION_FILES)
	{
		lang::Debug::printf("%s", definition.log);
		const bool isBlocks = definition.table[0] == 0;
		loadLuaFile(scriptPath + definition.file, definition.table, true, isBlocks);
	}

	physics::PhysicsWorld::resetMaxTranslation();

	lang::Debug::printf("Removing physics objects...\n");
	if (m_physics.deterministicPhysics())
		m_physics.renewWorld();
	else
		m_physics.clearObjects();
	m_particles->clearGameParticles();
	m_particles->clearMenuParticles();
	m_trajectories.clear();

	lang::Debug::printf("Loading level from file...\n");
	const std::string file = name + ".lua";
	try
	{
		lua::LuaTable level(luaState());
		m_files.readInto(file, level);
		if (!files::ownsFileName(level, file))
			throw lang::Exception(lang::Format("the level file {0} says it is {1}", file, level.getString("filename")));
		setTable("loadedObjects", level);
	}
	catch (const lang::Exception& e)
	{
		lang::Debug::printf("Unable to load level.\n");
		LANG_LOG_WARNING(TAG, "Level %s: %s", file.c_str(), e.what());
	}
}

void GameLua::saveLevel(std::string name)
{
	const std::string refused = files::refuseLevelSaveName(name);
	if (!refused.empty())
		lua::scriptError(luaState(), lang::Format("saveLevel: {0}: \"{1}\"", refused, name));
	const lua::LuaTable objects = isTable("objects") ? getTable("objects") : lua::LuaTable(luaState());
	files::saveLevel(name, files::levelTable(luaState(), objects));
}

void GameLua::saveLuaFile(std::string file, std::string table, bool persistent)
{
	checkFileName("saveLuaFile", file);
	// Without the table the old file stays as it is.
	if (!isTable(table))
	{
		LANG_LOG_WARNING(TAG, "Not saving %s: the game table has no table \"%s\"", file.c_str(), table.c_str());
		return;
	}
	const lua::LuaTable source = getTable(table);
	if (persistent)
		m_files.savePersistent(file, source);
	else
		m_files.savePlain(file, source);
}

void GameLua::createDirectory(std::string path)
{
	checkFileName("createDirectory", path);
}

bool GameLua::checkDirectory(std::string path)
{
	checkFileName("checkDirectory", path);
	return false;
}

int GameLua::loadLuaFileToObject(lua::LuaState* state)
{
	if (state->top() != 3)
		lua::scriptError(luaState(), lang::Format("loadLuaFileToObject takes 3 arguments (file, table, field name), not {0}", state->top()));
	state->checkType(1, lua::LuaState::STRING);
	state->checkType(2, lua::LuaState::TABLE);
	state->checkType(3, lua::LuaState::STRING);
	const std::string file = state->toString(1);
	lua::LuaTable target = state->toTable(2);
	const std::string field = state->toString(3);
	checkFileName("loadLuaFileToObject", file);
	try
	{
		// A table like every native object's, which sees the game while it is read and afterwards.
		lua::LuaObject object(luaState());
		object.setTable("gamelua", *this);
		m_files.readInto(file, object);
		target.setTable(field, object);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "Unable to load lua file %s: %s", file.c_str(), e.what());
	}
	return 0;
}

void GameLua::lua_loadLuaFile(std::string file, std::string table)
{
	checkFileName("loadLuaFile", file);
	loadLuaFile(file, table, false);
}

std::string GameLua::exportLuaTableAsJSON(std::string table)
{
	if (!isTable(table))
		return "";
	try
	{
		return files::GameFiles::exportJSON(getTable(table));
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "AN EXCEPTION WAS THROWN: %s", e.what());
		return "";
	}
}

void GameLua::importJSONToLuaTable(std::string json, std::string table)
{
	if (!isTable(table))
		return;
	try
	{
		lua::LuaTable target = getTable(table);
		files::GameFiles::importJSON(json, target);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "JSON import to lua table failed!: %s", e.what());
	}
}
























