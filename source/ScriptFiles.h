#ifndef SCRIPTFILES_H
#define SCRIPTFILES_H

#include "files/GameFiles.h"

#include <string>

namespace files
{
class GameSettings;
}

namespace framework
{
class App;
}

namespace lua
{
class LuaObject;
class LuaState;
class LuaTable;
} // namespace lua

namespace physics
{
class PhysicsWorld;
}

namespace tally
{
class Tally;
}

/**
 * The game's script and table files as the game and its scripts reach them:
 * the game logic script, bundle table files read into the game table or
 * the level definitions, the persistent tables of the documents folder,
 * plain table files, JSON text of tables, and the file names the scripts
 * give (which never leave their folder). The files themselves, with their
 * ciphers and keys, are files::GameFiles.
 *
 * Failures of the loaders are logged and the game goes on (a persistent
 * table then reads as empty); a file name that would leave its folder is a
 * script error. Main thread only.
 */
class ScriptFiles
{
public:
	/**
	 * Over the game table (which outlives it), the files of the settings'
	 * keys, the physics world whose blocks table the block files merge into,
	 * and the level definitions.
	 */
	ScriptFiles(framework::App* app, lua::LuaObject& game, const files::GameSettings& settings, physics::PhysicsWorld& physics,
		lua::LuaTable& definitions);

	/** The analytics facade that hears of failed loads (borrowed; may stay null). */
	void setTally(tally::Tally* tally) { m_tally = tally; }

	/** The game's files with their keys. */
	files::GameFiles& gameFiles() { return m_files; }

	/**
	 * Reads a bundle table file: with an empty table name into the game table
	 * itself, else as the game table's field table, or as the field of the
	 * definitions when definition is set. With blocks set, the file's groups
	 * of blocks are merged into the definitions' "blocks" instead. Failures
	 * are logged, nothing is loaded.
	 */
	void loadLuaFile(const std::string& file, const std::string& table, bool definition, bool blocks = false);

	/**
	 * Runs the game logic script with the game table as its globals, then its
	 * "updateValues". A failure is logged and reported to analytics; the
	 * script then counts as not loaded (compileFailure() tells why).
	 */
	void compile(const std::string& file);

	/** True once the game logic script ran with its "updateValues". */
	bool isScriptLoaded() const { return m_scriptLoaded; }

	/** Why the last compile failed ("" when it did not). */
	const std::string& compileFailure() const { return m_compileFailure; }

	/** The persistent table of the documents-folder file; always a table. */
	lua::LuaTable loadPersistentFile(const std::string& file);

	/** Saves the game table's table as the persistent file at exit: failures are logged, never thrown. */
	void saveOnExit(const char* file, const char* table);

	// Script methods
	/** Saves the game table's table (persistent: enciphered in the documents folder; else plain in the data folder). */
	void saveLuaFile(const std::string& file, const std::string& table, bool persistent);
	void createDirectory(const std::string& path);
	bool checkDirectory(const std::string& path);
	/** True when the data file can be opened. */
	bool checkForLuaFile(const std::string& file);
	/** loadLuaFileToObject(file, table, field): the file read into a new table (which sees the game as "gamelua") at table[field]. */
	int loadLuaFileToObject(lua::LuaState* state);
	/** "loadLuaFile"(file, table): the bundle table file as the game table's field table. */
	void loadLuaFileForScript(const std::string& file, const std::string& table);
	/** The JSON text of the game table's table ("" when it is none or fails); text too long to import raises io::IOException. */
	std::string exportLuaTableAsJSON(const std::string& table);
	void importJSONToLuaTable(const std::string& json, const std::string& table);

private:
	framework::App* m_app;
	lua::LuaObject& m_game;
	files::GameFiles m_files;
	physics::PhysicsWorld& m_physics;
	lua::LuaTable& m_definitions;
	tally::Tally* m_tally;
	bool m_scriptLoaded;
	std::string m_compileFailure;

	/** A script error "{method}: {reason}: \"{name}\"" (the name quoted with escapes) when a file name from a script would leave its folder. */
	void checkFileName(const char* method, const std::string& name);

	ScriptFiles(const ScriptFiles&) = delete;
	ScriptFiles& operator=(const ScriptFiles&) = delete;
};

#endif // SCRIPTFILES_H
