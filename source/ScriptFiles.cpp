/*
 * Connects the game's Lua table to files::GameFiles. Bundle table files are read into the game
 * table, its definitions or the physics blocks table, the game logic script is compiled, and
 * persistent tables are loaded and saved. Tables are also turned into JSON and back. Methods that
 * take a file name from a script pass it through checkFileName first, which raises a script error
 * before any file is touched. Loader failures arrive as lang::Exception and are logged, and are
 * also reported through m_tally when one was set.
 */
#include "ScriptFiles.h"

#include "files/DeviceIdentity.h"
#include "files/FileNames.h"
#include "physics/PhysicsWorld.h"

#include <framework/App.h>
#include <io/BundleInputStream.h>
#include <io/IOException.h>
#include <io/detail/detail.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <lua/ScriptError.h>
#include <tally/Tally.h>

#include <map>

namespace
{

// The game object's channel: the scripts' files are the game's.
const char* const TAG = "GameLua";

} // namespace

ScriptFiles::ScriptFiles(framework::App* app, lua::LuaObject& game, const files::GameSettings& settings,
	physics::PhysicsWorld& physics, lua::LuaTable& definitions) :
	m_app(app),
	m_game(game),
	m_files(app, game.luaState(), settings, files::getUniqueID()),
	m_physics(physics),
	m_definitions(definitions),
	m_tally(nullptr),
	m_scriptLoaded(false)
{
}

void ScriptFiles::checkFileName(const char* method, const std::string& name)
{
	// refuseFileName gives an empty string for an accepted name and the reason otherwise; the
	// error then carries the calling method's name, the reason and the escaped name.
	const std::string refused = files::refuseFileName(name);
	if (!refused.empty())
		lua::scriptError(m_game.luaState(), lang::Format("{0}: {1}: {2}", method, refused, lua::LuaTable::quoteString(name.data(), name.size())));
}

void ScriptFiles::loadLuaFile(const std::string& file, const std::string& table, bool definition, bool blocks)
{
	try
	{
		// The blocks mode is tested first and ignores table and definition: the file is read into
		// a fresh table and merged by the physics world under the file's name.
		if (blocks)
		{
			lua::LuaTable groups(m_game.luaState());
			m_files.readInto(file, groups);
			m_physics.addToBlocksTable(groups, file);
			return;
		}
		if (table.empty())
		{
			m_files.runInto(file, m_game);
			return;
		}
		// The file is read fully into a new table before anything is stored, so a read failure
		// leaves the existing field untouched.
		lua::LuaTable loaded(m_game.luaState());
		m_files.readInto(file, loaded);
		if (definition)
		{
			if (table == "materials")
				physics::PhysicsWorld::removeUnsimulatableMaterials(loaded, file);
			m_definitions.setTable(table.c_str(), loaded);
		}
		else
			m_game.setTable(table.c_str(), loaded);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "Unable to load lua file %s: %s", file.c_str(), e.what());
	}
}

void ScriptFiles::compile(const std::string& file)
{
	try
	{
		m_files.compile(file, m_game);
		// m_scriptLoaded turns true only once both the script and its "updateValues" returned;
		// either one throwing lands in the catch below.
		m_game.call("updateValues");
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

lua::LuaTable ScriptFiles::loadPersistentFile(const std::string& file)
{
	std::string failure;
	// GameFiles reports a failure through the out-parameter rather than by throwing, and the
	// returned table is handed on either way.
	lua::LuaTable table = m_files.loadPersistent(file, &failure);
	if (!failure.empty())
	{
		LANG_LOG_WARNING(TAG, "Load failed: %s: %s", file.c_str(), failure.c_str());
		if (m_tally)
			m_tally->logEvent("Load failed", std::map<std::string, std::string>{{"Filename", file}, {"Reason", failure}});
	}
	return table;
}

void ScriptFiles::saveOnExit(const char* file, const char* table)
{
	// Nothing to say when the documents folder cannot be written: the start said it.
	if (io::detail::savesRefused(io::detail::appdataPath() + "/" + file))
		return;
	try
	{
		// Saved in the persistent form; any std::exception from the save is logged here so the
		// exit path carries on.
		saveLuaFile(file, table, true);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(TAG, "Saving %s failed: %s", file, e.what());
	}
}

void ScriptFiles::saveLuaFile(const std::string& file, const std::string& table, bool persistent)
{
	// The name check runs before the table lookup, so a refused name is an error even when the
	// table is missing.
	checkFileName("saveLuaFile", file);
	// Without the table the old file stays as it is.
	if (!m_game.isTable(table))
	{
		LANG_LOG_WARNING(TAG, "Not saving %s: the game table has no table \"%s\"", file.c_str(), table.c_str());
		return;
	}
	const lua::LuaTable source = m_game.getTable(table);
	if (persistent)
		m_files.savePersistent(file, source);
	else
		m_files.savePlain(file, source);
}

void ScriptFiles::createDirectory(const std::string& path)
{
	checkFileName("createDirectory", path);
}

bool ScriptFiles::checkDirectory(const std::string& path)
{
	checkFileName("checkDirectory", path);
	return false;
}

bool ScriptFiles::checkForLuaFile(const std::string& file)
{
	checkFileName("checkForLuaFile", file);
	try
	{
		// Opening the bundle stream is the whole test, and the stream is dropped at once. Only
		// io::IOException means absent; other exceptions pass to the caller.
		lang::Ptr<io::BundleInputStream> in = new io::BundleInputStream(m_app->path(file));
		return true;
	}
	catch (const io::IOException&)
	{
		return false;
	}
}

int ScriptFiles::loadLuaFileToObject(lua::LuaState* state)
{
	if (state->top() != 3)
		lua::scriptError(m_game.luaState(), lang::Format("loadLuaFileToObject takes 3 arguments (file, table, field name), not {0}", state->top()));
	state->checkType(1, lua::LuaState::STRING);
	state->checkType(2, lua::LuaState::TABLE);
	state->checkType(3, lua::LuaState::STRING);
	// With their lengths: a NUL byte in a name is refused, never a cut.
	size_t length = 0;
	const char* text = lua_tolstring(state->getLuaState(), 1, &length);
	const std::string file(text, length);
	lua::LuaTable target = state->toTable(2);
	text = lua_tolstring(state->getLuaState(), 3, &length);
	const std::string field(text, length);
	checkFileName("loadLuaFileToObject", file);
	try
	{
		// A table like every native object's, which sees the game while it is read and afterwards.
		lua::LuaObject object(m_game.luaState());
		object.setTable("gamelua", m_game);
		m_files.runInto(file, object);
		// target[field] is set only after the file ran without throwing; on failure the field
		// keeps its old value, and the script gets 0 results either way.
		target.setTable(field, object);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "Unable to load lua file %s: %s", file.c_str(), e.what());
	}
	return 0;
}

void ScriptFiles::loadLuaFileForScript(const std::string& file, const std::string& table)
{
	checkFileName("loadLuaFile", file);
	// The check names "loadLuaFile", the script's name for this method, and the file goes to the
	// game table, never to the definitions or blocks.
	loadLuaFile(file, table, false);
}

std::string ScriptFiles::exportLuaTableAsJSON(const std::string& table)
{
	if (!m_game.isTable(table))
		return "";
	try
	{
		return files::GameFiles::exportJSON(m_game.getTable(table));
	}
	catch (const io::IOException&)
	{
		// Text longer than any reader takes: the script learns it was not made.
		throw;
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "AN EXCEPTION WAS THROWN: %s", e.what());
		return "";
	}
}

void ScriptFiles::importJSONToLuaTable(const std::string& json, const std::string& table)
{
	// JSON goes into the existing table, so a missing table means nothing is imported and nothing
	// is logged.
	if (!m_game.isTable(table))
		return;
	try
	{
		lua::LuaTable target = m_game.getTable(table);
		files::GameFiles::importJSON(json, target);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING(TAG, "JSON import to lua table failed!: %s", e.what());
	}
}
