#ifndef FILES_GAMEFILES_H
#define FILES_GAMEFILES_H

#include "BundleFile.h"

#include <lua/LuaTable.h>
#include <map>
#include <string>
#include <vector>

namespace framework
{
class App;
}

namespace lua
{
class LuaState;
}

namespace files
{

class GameSettings;

/**
 * The game's files: the enciphered bundle files (scripts, definition tables,
 * levels) read from the application's data folder, the enciphered persistent
 * tables of the documents folder, plain table files, and the JSON text of
 * tables.
 *
 * Three keys: the bundle key deciphers bundle files; the persistent key
 * enciphers every persistent table and is tried first when one is read; the
 * device key (the device identifier XOR the bundle key) is tried second, so
 * a file saved under it is read and rewritten under the persistent key at
 * its next save.
 *
 * File names are checked (files::refuseFileName): a name that would leave its
 * folder raises io::IOException. Table text (saves, levels, definition
 * tables read into a table of their own) runs as files::readTableText runs
 * it: under an instruction budget (MAX_TABLE_TEXT_INSTRUCTIONS) and a time
 * limit (MAX_TABLE_TEXT_SECONDS of the reading thread's processor time),
 * within a memory cap (TABLE_TEXT_MEMORY_BASE plus TABLE_TEXT_MEMORY_PER_BYTE
 * for each byte of text), without the string library (strings have no
 * methods while it runs) and with the scripts' finalisers held (the
 * collector frees garbage, no finaliser runs in its middle): text that
 * runs longer, holds more memory or calls a string method fails like any
 * broken file. The game's own code that runs
 * in the game table or in a native object's table (runInto) keeps the
 * string library and runs under the instruction budget and time limit.
 * Every save goes through io::AtomicFile.
 *
 * Writers and readers agree: a save whose text its reader would refuse (too
 * large, or past any other limit of the reader, the parser's own included)
 * raises io::IOException and leaves the old file as it was; the size limit
 * holds while the text is made, so a table whose text would grow without
 * bound fails early instead of exhausting memory.
 */
class GameFiles
{
public:
	/** Bundle files resolve through app->path(); the keys come from the settings, the device key from uniqueID. */
	GameFiles(framework::App* app, lua::LuaState* state, const GameSettings& settings, const std::string& uniqueID);

	/** 32 bytes: byte i is character i of the identifier XOR byte i of the bundle key, 0 past the identifier. */
	static std::vector<unsigned char> deriveDeviceKey(const std::vector<unsigned char>& bundleKey, const std::string& uniqueID);

	/**
	 * Entry 0 of the bundle file at the data-folder name, deciphered.
	 * @exception io::IOException for a missing file, lang::Exception for one that does not decipher or unpack.
	 */
	BundleEntry open(const std::string& file) const;

	/** Runs the bundle file's table text with target as its environment (its assignments land in target). */
	void readInto(const std::string& file, lua::LuaTable& target) const;

	/**
	 * Runs the bundle file with target as its environment, as code that may
	 * use the string library (target sees the game's globals): under the
	 * instruction budget and the time limit, not the memory cap.
	 */
	void runInto(const std::string& file, lua::LuaTable& target) const;

	/** Runs the bundle file as a script chunk named by its path, with environment as its globals. */
	void compile(const std::string& file, lua::LuaTable& environment) const;

	/**
	 * The persistent table saved under the documents-folder name: always a
	 * table, empty when the file is missing or deciphers under neither key.
	 * When the text deciphered under the persistent key fails to run, the
	 * device key is tried on a fresh table. When the last text tried fails
	 * too, its table is returned as far as it was filled and *failure (when
	 * given) receives the script error.
	 *
	 * A file that exists but does not read (it cannot be read, is too large,
	 * deciphers under neither key, or its text fails) is remembered: the
	 * next savePersistent of it first moves it aside.
	 */
	lua::LuaTable loadPersistent(const std::string& file, std::string* failure);

	/**
	 * Saves the table as persistent file: its table text enciphered under the
	 * persistent key, committed atomically. A file there that loadPersistent
	 * could not read is first moved aside to "<name>.unreadable-<UTC date and
	 * time>" (logged at ERROR with the file and the reason): what the game
	 * could not read is never overwritten. Returns false, keeping the old
	 * file, when enciphering fails (logged).
	 * @exception io::IOException when the file cannot be written, would be
	 * larger than MAX_PERSISTENT_FILE_SIZE, or an unreadable file is not
	 * moved aside (the old file is kept).
	 */
	bool savePersistent(const std::string& file, const lua::LuaTable& table);

	/**
	 * Saves the table's plain table text at the data-folder name, replacing
	 * the file only after a complete, synced write.
	 * @exception io::IOException when the file cannot be written or its text
	 * would be longer than MAX_PLAIN_TABLE_TEXT_SIZE (the old file is kept).
	 */
	void savePlain(const std::string& file, const lua::LuaTable& table) const;

	/**
	 * The compact JSON text of the table.
	 * @exception io::IOException when it would be longer than MAX_JSON_TEXT_SIZE.
	 */
	static std::string exportJSON(const lua::LuaTable& table);

	/**
	 * Fills target from JSON text.
	 * @exception lang::Exception for text that does not parse or is longer than MAX_JSON_TEXT_SIZE.
	 */
	static void importJSON(const std::string& json, lua::LuaTable& target);

	/** Largest persistent file read (bytes); a larger one reads as empty (and is unreadable). */
	static const int MAX_PERSISTENT_FILE_SIZE;

	/** Longest JSON text exported or imported (bytes). */
	static const size_t MAX_JSON_TEXT_SIZE;

	/** Instructions that one table text may run before it fails. */
	static const long MAX_TABLE_TEXT_INSTRUCTIONS;

	/** Processor seconds of the reading thread that one table text may use before it fails. */
	static const double MAX_TABLE_TEXT_SECONDS;

	/** Memory that table text may add, as a base and bytes for each byte of its text. */
	static const size_t TABLE_TEXT_MEMORY_BASE;
	static const size_t TABLE_TEXT_MEMORY_PER_BYTE;

	/** Sets the time limit of the table text read from now on (MAX_TABLE_TEXT_SECONDS unless a test changes it; processor seconds). */
	static void setTableTextTimeLimit(double seconds);

private:
	/** Runs plain table text (of the file name) into target, as table text. */
	void readText(const std::vector<unsigned char>& text, const std::string& name, lua::LuaTable& target) const;

	void markUnreadable(const std::string& path, const std::string& reason);

	/**
	 * Moves the file at path aside when loadPersistent could not read it.
	 * @exception io::IOException when it cannot be moved.
	 */
	void moveAsideIfUnreadable(const std::string& path);

	framework::App* m_app;
	lua::LuaState* m_state;
	std::vector<unsigned char> m_bundleKey;
	std::vector<unsigned char> m_persistentKey;
	std::vector<unsigned char> m_deviceKey;
	/** The documents paths read that did not read, with the reason (never a key). */
	std::map<std::string, std::string> m_unreadable;
};

} // files

#endif // FILES_GAMEFILES_H
