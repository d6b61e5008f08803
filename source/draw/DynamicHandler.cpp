/*
 * Tracks sprite sheets and composite sprite sets that scripts request by id, loading and releasing
 * them through game::Resources with a count per file path. addreq turns a table of requirements
 * into lists of .dat paths per id in m_requirements. It asks the selector that setselector stored
 * for each file's profile folder, so setselector has to come first. load and queueload move ids
 * into m_currentRequirements, counting each path in m_currentAssets and queueing it on its first
 * count. release and delayrelease take ids out again and lower the counts.
 */
#include "draw/DynamicHandler.h"

#include <game/Resources.h>
#include <lang/Debug.h>
#include <lang/log.h>
#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lua.h>

#include <algorithm>
#include <exception>
#include <lua/ScriptError.h>

namespace draw
{

namespace
{

const char* const TAG = "DynamicHandler";
// Stored in the handler's own table by rawset and read back with pushMember, so the selector lives
// beside the handler's methods.
const char* const SELECTOR = "__selectprofile";

/** The strings of the table on top of the stack at 1, 2, ... up to the first entry that is not a string. */
std::vector<std::string> leadingStrings(lua_State* L)
{
	std::vector<std::string> strings;
	for (int i = 1;; ++i)
	{
		// Raw access skips metamethods. For {"a", "b", 3, "c"} the loop stops at 3 and returns a
		// and b, leaving the table itself on the stack.
		lua_rawgeti(L, -1, i);
		if (lua_type(L, -1) != LUA_TSTRING)
		{
			lua_pop(L, 1);
			return strings;
		}
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		strings.emplace_back(text, length);
		lua_pop(L, 1);
	}
}

const char* typeName(DynamicHandler::SheetType type)
{
	return type == DynamicHandler::SpriteSheetType ? "sprite sheet" : "composite sprite set";
}

} // namespace

DynamicHandler::DynamicHandler(lua::LuaState& state, game::Resources& resources, const std::string& basePath) :
	lua::LuaObject(&state),
	m_resources(resources),
	m_basePath(basePath)
{
	lang::Debug::printf("Initializing dynamic asset handler...\n");
	// The registerLuaMethod entries take the raw Lua state and return their result count; reload
	// and printloaded take no arguments.
	registerLuaMethod("setselector", this, &DynamicHandler::setSelector);
	registerLuaMethod("addreq", this, &DynamicHandler::addRequirements);
	registerLuaMethod("load", this, &DynamicHandler::load);
	registerLuaMethod("queueload", this, &DynamicHandler::queueLoad);
	registerLuaMethod("loadqueued", this, &DynamicHandler::loadQueued);
	registerLuaMethod("release", this, &DynamicHandler::releaseRequirements);
	registerLuaMethod("delayrelease", this, &DynamicHandler::delayRelease);
	registerMethod("reload", this, &DynamicHandler::reloadAssets);
	registerMethod("printloaded", this, &DynamicHandler::printLoaded);
}

DynamicHandler::~DynamicHandler()
{
	// Every tracked path is released, whatever its count, and each failure is logged so that the
	// rest are still released and no exception leaves the destructor.
	for (const auto& asset : m_currentAssets)
	{
		try
		{
			releaseAsset(asset.first, asset.second.type);
		}
		catch (const std::exception& e)
		{
			LANG_LOG_ERROR(TAG, "Releasing %s failed: %s", asset.first.c_str(), e.what());
		}
	}
}

int DynamicHandler::setSelector(lua::LuaState* state)
{
	lua::LuaArguments args(state);
	const int function = args.function(1);
	lua_State* L = state->getLuaState();
	lua::LuaStackRestore restore(state);
	lua::LuaState::pushTable(L, this);
	lua_pushstring(L, SELECTOR);
	lua_pushvalue(L, function);
	lua_rawset(L, -3);
	return 0;
}

int DynamicHandler::addRequirements(lua::LuaState* state)
{
	lua::LuaArguments args(state);
	if (args.count() != 1)
		lua::scriptError(luaState(), lang::Format("addreq takes one table of requirements, not {0} arguments", args.count()));
	args.table(1);

	// The ids first: the selector runs script code while the files are added.
	lua_State* L = state->getLuaState();
	std::vector<std::string> ids;
	{
		lua::LuaStackRestore restore(state);
		lua_pushnil(L);
		// Only entries whose value is a table are requirements. A table under a non-string key is
		// reported and skipped, and other values are skipped silently.
		while (lua_next(L, 1))
		{
			if (lua_type(L, -1) == LUA_TTABLE)
			{
				if (lua_type(L, -2) == LUA_TSTRING)
				{
					size_t length = 0;
					const char* id = lua_tolstring(L, -2, &length);
					ids.emplace_back(id, length);
				}
				else
				{
					lang::Debug::printf("Invalid requirement id in dynamic asset profile, should be a string\n");
				}
			}
			lua_pop(L, 1);
		}
	}

	for (const std::string& id : ids)
	{
		for (SheetType type : {SpriteSheetType, CompoSpriteSetType})
		{
			std::vector<std::string> names;
			{
				lua::LuaStackRestore restore(state);
				lua_pushlstring(L, id.data(), id.size());
				lua_rawget(L, 1);
				// The entry is looked up again for each type, so a continue here moves on to the
				// next type with the stack restored.
				if (lua_type(L, -1) != LUA_TTABLE)
					continue;
				lua_getfield(L, -1, type == SpriteSheetType ? "sheets" : "compos");
				if (lua_type(L, -1) != LUA_TTABLE)
					continue;
				names = leadingStrings(L);
			}
			for (const std::string& name : names)
				addSheetRequirement(id, name, type);
		}
	}
	return 0;
}

std::string DynamicHandler::selectProfile(const std::string& name)
{
	lua::LuaState* state = luaState();
	lua_State* L = state->getLuaState();
	lua::LuaStackRestore restore(state);
	pushMember(SELECTOR);
	// Without a selector function no path can be built, so this is a script error rather than a
	// fallback.
	if (lua_type(L, -1) != LUA_TFUNCTION)
		lua::scriptError(luaState(), lang::Format("dynamic assets: no profile selector for \"{0}\" (setselector takes the function)", name));
	lua_pushlstring(L, name.data(), name.size());
	// A selector that throws or returns a non-string gives the empty profile, so the file is
	// looked for in the base folder itself.
	try
	{
		state->call(1, 1);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_WARNING(TAG, "The dynamic asset profile selector failed for %s, using the base folder: %s", name.c_str(), e.what());
		return "";
	}
	if (lua_type(L, -1) != LUA_TSTRING)
	{
		LANG_LOG_WARNING(TAG, "The dynamic asset profile selector returned a %s for %s, not a string: using the base folder",
			lua_typename(L, lua_type(L, -1)), name.c_str());
		return "";
	}
	size_t length = 0;
	const char* profile = lua_tolstring(L, -1, &length);
	return std::string(profile, length);
}

void DynamicHandler::addSheetRequirement(const std::string& id, const std::string& name, SheetType type)
{
	if (type != SpriteSheetType && type != CompoSpriteSetType)
		lang::throwError(lang::Exception(lang::Format("Invalid sheet type")));
	const std::string profile = selectProfile(name);
	std::string path = m_basePath + "/";
	if (!profile.empty())
		path += profile + "/";
	path += name;
	static const std::string DAT = ".dat";
	// Example: base "img", profile "hd" and name "birds" give "img/hd/birds.dat". With no profile,
	// "birds.dat" gives "img/birds.dat" without a second suffix.
	if (path.size() < DAT.size() || path.compare(path.size() - DAT.size(), DAT.size(), DAT) != 0)
		path += DAT;
	// Appends: a second addreq for the same id adds its paths to the ones already listed.
	m_requirements[id].push_back(Sheet{path, type});
}

std::vector<std::string> DynamicHandler::parseRequirements(lua::LuaState* state) const
{
	lua::LuaArguments args(state);
	// A single string is one id; otherwise the table's leading strings are the ids, as in {"menu",
	// "level1"}.
	if (args.type(1) == lua::LuaState::STRING)
		return {args.string(1)};
	args.table(1);
	lua_State* L = state->getLuaState();
	lua::LuaStackRestore restore(state);
	lua_pushvalue(L, 1);
	return leadingStrings(L);
}

int DynamicHandler::load(lua::LuaState* state)
{
	loadImpl(parseRequirements(state), false);
	return 0;
}

int DynamicHandler::queueLoad(lua::LuaState* state)
{
	loadImpl(parseRequirements(state), true);
	return 0;
}

int DynamicHandler::loadQueued(lua::LuaState* state)
{
	lua::LuaArguments args(state);
	const int pending = m_resources.queueSize();
	if (!args.has(1))
	{
		m_resources.loadAllQueued();
		return args.results(pending);
	}
	// The count is clamped: with 5 queued, 3 loads 3, 9 loads 5 and -2 loads none.
	const int count = std::max(0, std::min(args.integer(1), pending));
	for (int i = 0; i < count; ++i)
		m_resources.loadQueued();
	return args.results(count);
}

int DynamicHandler::releaseRequirements(lua::LuaState* state)
{
	for (const std::string& id : parseRequirements(state))
		removeFromCurrent(id, false);
	return 0;
}

int DynamicHandler::delayRelease(lua::LuaState* state)
{
	for (const std::string& id : parseRequirements(state))
		removeFromCurrent(id, true);
	return 0;
}

void DynamicHandler::loadImpl(const std::vector<std::string>& ids, bool queued)
{
	for (const std::string& id : ids)
		addToCurrent(id);
	// Runs after the new ids are counted, so a delayed file that these ids want again is back
	// above zero and is not released.
	releaseUnused();
	// queueload stops here and leaves the queued files for loadqueued.
	if (!queued)
		m_resources.loadAllQueued();
}

void DynamicHandler::addToCurrent(const std::string& id)
{
	auto requirement = m_requirements.find(id);
	if (requirement == m_requirements.end())
	{
		lang::Debug::printf("Asset requirements missing for %s\n", id.c_str());
		return;
	}
	// An id that is already current is skipped, so loading it twice still takes only a single
	// release.
	if (m_currentRequirements.count(id))
		return;

	// Every file keeps one type: check them all before counting any.
	std::map<std::string, SheetType> types;
	for (const Sheet& sheet : requirement->second)
	{
		auto known = m_currentAssets.find(sheet.path);
		SheetType type = known != m_currentAssets.end() ? known->second.type : Invalid;
		auto named = types.find(sheet.path);
		if (named != types.end())
			type = named->second;
		// Example: a path tracked as a composite set but listed here as a sheet, or listed both
		// ways in this requirement, raises the error before any count changes.
		if (type != Invalid && type != sheet.type)
		{
			lua::scriptError(luaState(), lang::Format("sheet type mismatch: {0} of requirement \"{1}\" is a {2}, and elsewhere a {3}", sheet.path, id, typeName(sheet.type), typeName(type)));
		}
		types[sheet.path] = sheet.type;
	}

	for (const Sheet& sheet : requirement->second)
	{
		Asset& asset = m_currentAssets.emplace(sheet.path, Asset{sheet.type, 0}).first->second;
		asset.type = sheet.type;
		// Only the first count queues the file; a path listed twice in one requirement is counted
		// twice but queued once.
		if (asset.ref++ == 0)
			queueAsset(sheet.path, sheet.type);
	}
	// A copy, so paths appended later by addreq are not decremented by this id's release.
	m_currentRequirements[id] = requirement->second;
}

void DynamicHandler::removeFromCurrent(const std::string& id, bool delay)
{
	// An undeclared id is reported, while a declared id that is not current is ignored.
	if (!m_requirements.count(id))
	{
		lang::Debug::printf("Asset requirements missing for %s\n", id.c_str());
		return;
	}
	auto current = m_currentRequirements.find(id);
	if (current == m_currentRequirements.end())
		return;

	// Every path is checked before any count changes, so an error leaves the counts as they were.
	for (const Sheet& sheet : current->second)
	{
		auto asset = m_currentAssets.find(sheet.path);
		if (asset == m_currentAssets.end() || asset->second.ref <= 0)
			lua::scriptError(luaState(), lang::Format("dynamic assets: {0} of requirement \"{1}\" is not counted as loaded", sheet.path, id));
		if (asset->second.type != sheet.type)
			lua::scriptError(luaState(), lang::Format("Sheet type mismatch encountered: {0} of requirement \"{1}\"", sheet.path, id));
	}
	for (const Sheet& sheet : current->second)
	{
		Asset& asset = m_currentAssets[sheet.path];
		// With delay, a file that reaches zero stays until releaseUnused runs at the next load.
		if (--asset.ref == 0 && !delay)
			releaseAsset(sheet.path, sheet.type);
	}
	m_currentRequirements.erase(current);
}

void DynamicHandler::releaseUnused()
{
	for (const auto& asset : m_currentAssets)
	{
		if (asset.second.ref < 0)
			lua::scriptError(luaState(), lang::Format("dynamic assets: {0} has the count {1}", asset.first, asset.second.ref));
		if (asset.second.ref == 0)
			releaseAsset(asset.first, asset.second.type);
	}
}

void DynamicHandler::queueAsset(const std::string& path, SheetType type)
{
	if (type == SpriteSheetType)
		m_resources.queueCreateSpriteSheet(path);
	else
		m_resources.queueCreateCompoSpriteSet(path);
}

void DynamicHandler::releaseAsset(const std::string& path, SheetType type)
{
	if (type == SpriteSheetType)
		m_resources.releaseSpriteSheet(path);
	else
		m_resources.releaseCompoSpriteSet(path);
}

void DynamicHandler::reloadAssets()
{
	// Every tracked path is released and then created again directly, not through the queue.
	for (const auto& asset : m_currentAssets)
		releaseAsset(asset.first, asset.second.type);
	// Sheets before composite sets: a composite finds its sprites when it is read.
	for (SheetType type : {SpriteSheetType, CompoSpriteSetType})
	{
		for (const auto& asset : m_currentAssets)
		{
			if (asset.second.type != type)
				continue;
			if (type == SpriteSheetType)
				m_resources.createSpriteSheet(asset.first, false);
			else
				m_resources.createCompoSpriteSet(asset.first, false);
		}
	}
}

void DynamicHandler::printLoaded()
{
	lang::Debug::printf("Currently loaded:\n");
	for (const auto& current : m_currentRequirements)
		lang::Debug::printf("  %s\n", current.first.c_str());
}

int DynamicHandler::refCount(const std::string& path) const
{
	auto asset = m_currentAssets.find(path);
	return asset == m_currentAssets.end() ? -1 : asset->second.ref;
}

std::vector<DynamicHandler::Sheet> DynamicHandler::requirements(const std::string& id) const
{
	auto requirement = m_requirements.find(id);
	return requirement == m_requirements.end() ? std::vector<Sheet>() : requirement->second;
}

} // draw
