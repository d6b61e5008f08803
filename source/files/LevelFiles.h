#ifndef FILES_LEVELFILES_H
#define FILES_LEVELFILES_H

#include <lua/LuaTable.h>
#include <string>

namespace lua
{
class LuaState;
}

/**
 * Level files: the rules for the names scripts give, the check of a loaded
 * level's own "filename", and the level editor's plain table file.
 *
 * The editor saves into the folder "levels" of the documents root (the
 * data folder is read-only); a saved level's name is a plain file name.
 */
namespace files
{

/** The documents-root folder the editor saves into. */
extern const char* const LEVEL_SAVE_FOLDER;

/**
 * Why a level name to load is refused ("" when it is fine): empty, an
 * absolute path, a ".." part or a backslash. Folders below the data
 * folder are allowed.
 */
std::string refuseLevelLoadName(const std::string& name);

/** Why a level name to save is refused ("" when it is fine): also any folder separator. */
std::string refuseLevelSaveName(const std::string& name);

/** True when the level's "filename" is missing, not a string, or the file's own name (base name and extension). */
bool ownsFileName(const lua::LuaTable& level, const std::string& file);

/**
 * The editor's level table from the game's "objects" table: the level's
 * fields of their listed types and "world" (always there), one entry per
 * object table with its "angle", "x", "y", "name", "definition", and
 * "startNumber" and "respawn" when it has them.
 */
lua::LuaTable levelTable(lua::LuaState* state, const lua::LuaTable& objects);

/**
 * Writes the table's plain text as top-level assignments to
 * LEVEL_SAVE_FOLDER/name.lua of the documents root, replacing the file only after
 * a complete, synced write.
 * @exception io::IOException when it cannot be written or its text would be
 * longer than MAX_PLAIN_TABLE_TEXT_SIZE (BundleFile.h); the old file is kept.
 */
void saveLevel(const std::string& name, const lua::LuaTable& level);

} // files

#endif // FILES_LEVELFILES_H
