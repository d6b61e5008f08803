/*
 * Holds the level rules used by scripts and the level editor: checks on names to load and to save,
 * and a check that a level's own "filename" matches its file. levelTable builds an editor level
 * from the game's "objects" table, copying only the listed fields and only when their Lua type
 * matches. saveLevel writes such a table as plain table text into the "levels" folder of the
 * documents root, through an atomic save.
 */
#include "LevelFiles.h"

#include "BundleFile.h"

#include <io/AtomicFile.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/Format.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lua.h>

#include <filesystem>
#include <system_error>

namespace files
{

const char* const LEVEL_SAVE_FOLDER = "levels";

namespace
{

/** The fields of "objects" a saved level keeps, with the type each must have. */
const struct
{
	const char* name;
	// A Lua type tag compared with lua_type; a field holding any other type is left out of the
	// copy.
	int type;
} LEVEL_FIELDS[] = {
	{"trainCarts", LUA_TTABLE},
	{"theme", LUA_TSTRING},
	{"projectileCameraData", LUA_TTABLE},
	{"castleCameraData", LUA_TTABLE},
	{"levelTNTCrateSpawnBox", LUA_TTABLE},
	{"physicsToWorld", LUA_TNUMBER},
	{"joints", LUA_TTABLE},
	{"counts", LUA_TTABLE},
	{"doNotWaitForMovingObjects", LUA_TBOOLEAN},
	{"themeSprites", LUA_TTABLE},
	{"particlesBG", LUA_TTABLE},
};

/** The fields of an object entry: the always-written ones, then those written when present. */
const struct
{
	const char* name;
	int type;
	bool always;
} OBJECT_FIELDS[] = {
	{"angle", LUA_TNUMBER, true},
	{"x", LUA_TNUMBER, true},
	{"y", LUA_TNUMBER, true},
	{"name", LUA_TSTRING, true},
	{"definition", LUA_TSTRING, true},
	{"startNumber", LUA_TNUMBER, false},
	{"respawn", LUA_TBOOLEAN, false},
};

/** Copies source.name (at index source) into the table on top when its type is type. */
bool copyField(lua_State* L, int source, const char* name, int type)
{
	// On a match, setfield moves the pushed value into the table at -2, and on a mismatch it is
	// popped, so the stack is balanced either way. The target table must be directly on top.
	lua_getfield(L, source, name);
	if (lua_type(L, -1) != type)
	{
		lua_pop(L, 1);
		return false;
	}
	lua_setfield(L, -2, name);
	return true;
}

} // namespace

std::string refuseLevelLoadName(const std::string& name)
{
	if (name.empty())
		return "a level name is empty";
	if (name[0] == '/')
		return "a level name is no absolute path";
	if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
		return "a level name has no backslash or NUL";
	// Each '/'-separated part is tested for "..". Looping while start <= size also tests the final
	// part after a trailing '/'. For "a/../b" the parts are "a", "..", "b", so it is refused.
	size_t start = 0;
	while (start <= name.size())
	{
		size_t end = name.find('/', start);
		if (end == std::string::npos)
			end = name.size();
		if (name.compare(start, end - start, "..") == 0)
			return "a level name cannot leave its folder";
		start = end + 1;
	}
	return "";
}

std::string refuseLevelSaveName(const std::string& name)
{
	const std::string refused = refuseLevelLoadName(name);
	if (!refused.empty())
		return refused;
	// A saved level sits directly in LEVEL_SAVE_FOLDER, so any '/' is refused here.
	if (name.find('/') != std::string::npos)
		return "a level to save is named without folders";
	// "." passes the part check above, which refuses only ".." parts.
	if (name == ".")
		return "a level name cannot leave its folder";
	return "";
}

bool ownsFileName(const lua::LuaTable& level, const std::string& file)
{
	if (!level.isString("filename"))
		return true;
	// Compared with the base name including its extension: for "levels/castle.lua" the field must
	// be "castle.lua".
	return level.getString("filename") == std::filesystem::path(file).filename().string();
}

lua::LuaTable levelTable(lua::LuaState* state, const lua::LuaTable& objects)
{
	lua_State* L = state->getLuaState();
	// Every value pushed below is popped when restore leaves scope.
	lua::LuaStackRestore restore(L);
	lua::LuaState::pushTable(L, &objects);
	const int source = lua_gettop(L);
	lua_newtable(L);
	const int level = lua_gettop(L);
	for (const auto& field : LEVEL_FIELDS)
		copyField(L, source, field.name, field.type);

	lua_newtable(L);
	const int world = lua_gettop(L);
	lua_getfield(L, source, "world");
	const int objectWorld = lua_gettop(L);
	if (lua_type(L, objectWorld) == LUA_TTABLE)
	{
		lua_pushnil(L);
		// lua_next leaves key and value pushed. Popping only the value at the end of each pass
		// keeps the key for the next call. Non-table values are skipped.
		while (lua_next(L, objectWorld))
		{
			if (lua_type(L, -1) == LUA_TTABLE)
			{
				const int object = lua_gettop(L);
				// Pushes the key and a new entry table. copyField reads from the object slot and
				// fills the table on top, then rawset stores world[key] and pops both.
				lua_pushvalue(L, -2); // the key
				lua_newtable(L);
				for (const auto& field : OBJECT_FIELDS)
					copyField(L, object, field.name, field.type);
				lua_rawset(L, world);
			}
			lua_pop(L, 1);
		}
	}
	// Pops objects.world, or nil when it is absent, so the new world table is on top; the level
	// gets a "world" even when objects has none.
	lua_pop(L, 1);
	lua_setfield(L, level, "world");
	return state->toTable(level);
}

void saveLevel(const std::string& name, const lua::LuaTable& level)
{
	const std::string refused = refuseLevelSaveName(name);
	if (!refused.empty())
		throw io::IOException(lang::Format("Cannot save level \"{0}\": {1}", name, refused));
	std::error_code error;
	// With an error_code this overload does not throw, and an existing folder is no error.
	std::filesystem::create_directories(std::filesystem::path(io::detail::appdataPath()) / LEVEL_SAVE_FOLDER, error);
	if (error)
		throw io::IOException(lang::Format("Cannot make the folder {0} for levels: {1}", LEVEL_SAVE_FOLDER, error.message()));
	// The name gets ".lua" appended: the name "castle" is written to levels/castle.lua.
	const std::string path = io::PathName(io::detail::appdataPath(), std::string(LEVEL_SAVE_FOLDER) + "/" + name + ".lua").fullPath();
	// A level is packed into a bundle file to be played: no more text than one can hold.
	const std::vector<unsigned char> text = tableTextOf(level, MAX_PLAIN_TABLE_TEXT_SIZE, path);
	io::AtomicFile::save(path, text.data(), text.size());
}

} // files
