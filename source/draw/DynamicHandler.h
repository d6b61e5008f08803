#ifndef DRAW_DYNAMICHANDLER_H
#define DRAW_DYNAMICHANDLER_H

#include <lua/LuaObject.h>

#include <map>
#include <string>
#include <vector>

namespace game
{
class Resources;
}

namespace lua
{
class LuaState;
}

namespace draw
{

/**
 * Loads and releases sprite sheets and composite sprite sets in groups that
 * the scripts name by requirement id (a menu, an episode, a level's theme).
 *
 * Every file has a reference count: it is queued for loading when its count
 * rises from 0 and released when it falls back to 0, so a sheet that several
 * loaded ids share stays loaded until the last of them is released. A
 * delayed release keeps the file until the next load, so that a load which
 * needs it again does not read it again. The files are read by the
 * resource manager's load queue: at once ("load") or spread over frames
 * ("queueload", then "loadqueued").
 *
 * A sheet's path is the base path, the profile folder that the script
 * function set with "setselector" returns for the sheet's name, and the name
 * with ".dat" appended unless it ends so. A selector that fails or returns
 * no string gives the base path itself (logged).
 *
 * The script table's methods: "setselector", "addreq", "load", "queueload",
 * "loadqueued", "release", "delayrelease", "reload" and "printloaded".
 * Misuse from a script (wrong argument types, one path named as a sheet and
 * as a composite set, no selector) is a script error with the call stack.
 *
 * Main thread only. The handler must not outlive the resource manager: its
 * destructor releases every file it loaded.
 */
class DynamicHandler : public lua::LuaObject
{
public:
	enum SheetType
	{
		Invalid = 0,
		SpriteSheetType = 1,
		CompoSpriteSetType = 2,
	};

	/** A file of a requirement. */
	struct Sheet
	{
		std::string path;
		SheetType type;
	};

	DynamicHandler(lua::LuaState& state, game::Resources& resources, const std::string& basePath);
	/** Releases every file it ever loaded. */
	~DynamicHandler() override;

	// Script methods
	/** (function): the profile selector, stored raw as "__selectprofile". */
	int setSelector(lua::LuaState* state);
	/** (table): for each string key id, the names in its "sheets" and "compos" arrays join id's requirements. */
	int addRequirements(lua::LuaState* state);
	/** (id or array of ids): loads the ids, releases files no longer needed, then reads the pending files. */
	int load(lua::LuaState* state);
	/** (id or array of ids): as "load", but leaves the files pending in the load queue. */
	int queueLoad(lua::LuaState* state);
	/** ([n]): reads n pending files (all without n); returns how many it read. */
	int loadQueued(lua::LuaState* state);
	/** "release" (id or array of ids): releases the ids; files whose count reaches 0 are released at once (named apart from lang::Object::release). */
	int releaseRequirements(lua::LuaState* state);
	/** (id or array of ids): releases the ids; files whose count reaches 0 stay until the next load. */
	int delayRelease(lua::LuaState* state);
	/** Releases every file ever loaded, then reads each again. */
	void reloadAssets();
	/** Logs the ids now loaded. */
	void printLoaded();

	/** Adds a file to a requirement id; the profile comes from the selector. */
	void addSheetRequirement(const std::string& id, const std::string& name, SheetType type);
	/** Loads the ids and releases unused files; reads the pending files unless queued. */
	void loadImpl(const std::vector<std::string>& ids, bool queued);
	/** Releases an id: at once, or with delay at the next load. */
	void removeFromCurrent(const std::string& id, bool delay);

	/** The reference count of a path; -1 when it was never loaded. */
	int refCount(const std::string& path) const;
	/** True while the id is loaded. */
	bool isCurrent(const std::string& id) const { return m_currentRequirements.count(id) != 0; }
	/** The files of a requirement id (empty when it has none). */
	std::vector<Sheet> requirements(const std::string& id) const;

private:
	struct Asset
	{
		SheetType type;
		int ref;
	};

	/** The ids of argument 1: one string, or the strings of an array up to the first entry that is not one. */
	std::vector<std::string> parseRequirements(lua::LuaState* state) const;
	/** Counts the id's files and queues those that were not loaded. */
	void addToCurrent(const std::string& id);
	/** Releases every file whose count is 0. */
	void releaseUnused();
	/** The profile folder of a sheet name, or "" for the base path. */
	std::string selectProfile(const std::string& name);
	void queueAsset(const std::string& path, SheetType type);
	void releaseAsset(const std::string& path, SheetType type);


	game::Resources& m_resources;
	std::string m_basePath;
	std::map<std::string, std::vector<Sheet>> m_requirements;
	std::map<std::string, Asset> m_currentAssets;
	/**
	 * The ids now loaded, each with the files it counted when it was loaded:
	 * releasing it gives back exactly those, even when "addreq" added files
	 * to it since.
	 */
	std::map<std::string, std::vector<Sheet>> m_currentRequirements;
};

} // draw

#endif // DRAW_DYNAMICHANDLER_H
