/*
 * Reads the enciphered bundle files named through the App and runs their text into Lua tables,
 * either as table text, as code or as a compiled chunk. It also loads and saves the enciphered
 * persistent tables of the documents folder and converts tables to and from JSON. m_unreadable is
 * the state shared between the persistent calls. loadPersistent records each existing path it
 * could not read there and clears the path on every new read. savePersistent consults it and moves
 * such a file aside before its atomic write, so a file is only moved aside when a load of it has
 * come first.
 */
#include "GameFiles.h"

#include "Cipher.h"
#include "FileNames.h"
#include "GameSettings.h"
#include "TableText.h"

#include <framework/App.h>
#include <io/AppDataInputStream.h>
#include <io/AtomicFile.h>
#include <io/FileNames.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaState.h>
#include <util/JSONVisitor.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files
{

namespace
{

const char* const TAG = "GameFiles";

const size_t KEY_SIZE = 32;

/** The whole stream (available() bytes, at most limit). */
std::vector<unsigned char> readAll(io::InputStream& in, int limit, const std::string& name)
{
	const int size = in.available();
	// available() is taken as the whole length, so an oversized or unknown size is refused before
	// anything is allocated.
	if (size < 0 || size > limit)
		throw io::IOException(lang::Format("{0} has {1} bytes, more than the {2} allowed", name, size, limit));
	std::vector<unsigned char> bytes(size_t(size), 0);
	int done = 0;
	while (done < size)
	{
		// read may return fewer bytes than asked, so the loop repeats until size bytes are in; 0
		// or a negative count means the stream ended early.
		const int n = in.read(bytes.data() + done, size - done);
		if (n <= 0)
			throw io::IOException(lang::Format("Unexpected end of file in {0}.", name));
		done += n;
	}
	return bytes;
}

/** Refuses a name that would leave the folder it is resolved against. */
void checkName(const std::string& file)
{
	const std::string refused = files::refuseFileName(file);
	if (!refused.empty())
		throw io::IOException(lang::Format("Refused the file name \"{0}\": {1}", file, refused));
}

/** The path of a name of the documents folder. */
std::string documentsPath(const std::string& file)
{
	return io::PathName(io::detail::appdataPath(), file).fullPath();
}

/** The first line of a message (a script error goes on with its call stack). */
std::string firstLine(const std::string& text)
{
	// With no newline (npos) the whole text is returned.
	const size_t newline = text.find('\n');
	return newline == std::string::npos ? text : text.substr(0, newline);
}

} // namespace

// 64 << 20 is 67,108,864 bytes (64 MiB); MAX_JSON_TEXT_SIZE and TABLE_TEXT_MEMORY_BASE have the
// same value.
const int GameFiles::MAX_PERSISTENT_FILE_SIZE = 64 << 20;
const size_t GameFiles::MAX_JSON_TEXT_SIZE = 64 << 20;
const long GameFiles::MAX_TABLE_TEXT_INSTRUCTIONS = 50000000L;
const double GameFiles::MAX_TABLE_TEXT_SECONDS = 60.0;
const size_t GameFiles::TABLE_TEXT_MEMORY_BASE = 64 << 20;
const size_t GameFiles::TABLE_TEXT_MEMORY_PER_BYTE = 32;

void GameFiles::setTableTextTimeLimit(double seconds)
{
	files::setTableTextTimeLimit(seconds);
}

GameFiles::GameFiles(framework::App* app, lua::LuaState* state, const GameSettings& settings, const std::string& uniqueID) :
	m_app(app),
	m_state(state),
	m_bundleKey(settings.bundleKey()),
	m_persistentKey(settings.persistentKey()),
	m_deviceKey(deriveDeviceKey(settings.bundleKey(), uniqueID))
{
	// A shorter settings key is padded with zero bytes and a longer one is cut, so every key is
	// exactly KEY_SIZE bytes.
	m_bundleKey.resize(KEY_SIZE, 0);
	m_persistentKey.resize(KEY_SIZE, 0);
}

std::vector<unsigned char> GameFiles::deriveDeviceKey(const std::vector<unsigned char>& bundleKey, const std::string& uniqueID)
{
	std::vector<unsigned char> key(KEY_SIZE, 0);
	// Only the first 32 characters count, and bytes past the identifier stay 0. For the identifier
	// "ab", byte 0 is 'a' XOR bundle byte 0, byte 1 is 'b' XOR bundle byte 1, and bytes 2 to 31
	// are 0.
	for (size_t i = 0; i < KEY_SIZE && i < uniqueID.size(); ++i)
		key[i] = static_cast<unsigned char>(uniqueID[i]) ^ (i < bundleKey.size() ? bundleKey[i] : 0);
	return key;
}

BundleEntry GameFiles::open(const std::string& file) const
{
	// The name is checked before App::path resolves it, so a refused name never reaches the file
	// system.
	checkName(file);
	return openBundleFile(m_app->path(file), m_bundleKey);
}

void GameFiles::readInto(const std::string& file, lua::LuaTable& target) const
{
	BundleEntry entry = open(file);
	readTableText(target, *entry.stream, entry.path);
}

void GameFiles::runInto(const std::string& file, lua::LuaTable& target) const
{
	BundleEntry entry = open(file);
	readCode(target, *entry.stream, entry.path);
}

void GameFiles::compile(const std::string& file, lua::LuaTable& environment) const
{
	BundleEntry entry = open(file);
	m_state->compile(*entry.stream, entry.path, &environment);
}

void GameFiles::readText(const std::vector<unsigned char>& text, const std::string& name, lua::LuaTable& target) const
{
	lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(text.data(), int(text.size()));
	readTableText(target, *in, name);
}

lua::LuaTable GameFiles::loadPersistent(const std::string& file, std::string* failure)
{
	lua::LuaTable table(m_state);
	// Unlike checkName, a refused name is only logged and gives an empty table; nothing is marked,
	// since no path was resolved.
	const std::string refused = files::refuseFileName(file);
	if (!refused.empty())
	{
		LANG_LOG_WARNING(TAG, "Not reading the persistent file \"%s\": %s", file.c_str(), refused.c_str());
		return table;
	}
	const std::string path = documentsPath(file);
	// A stale mark is dropped first, so a file that now reads is never moved aside; each failure
	// below marks it again with its current reason.
	m_unreadable.erase(path);
	struct stat st;
	// A missing file is no fault; what is not a file cannot be moved aside (and is never replaced: the save fails).
	if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return table;
	std::vector<unsigned char> bytes;
	try
	{
		lang::Ptr<io::AppDataInputStream> in = new io::AppDataInputStream(file);
		// A file over MAX_PERSISTENT_FILE_SIZE throws here and is marked unreadable like any read
		// error.
		bytes = readAll(*in, MAX_PERSISTENT_FILE_SIZE, file);
	}
	catch (const lang::Exception& e)
	{
		markUnreadable(path, firstLine(e.what()));
		return table;
	}

	std::vector<unsigned char> plain;
	std::string textFailure;
	// When deciphering under the persistent key fails, control goes straight to the device key
	// with textFailure still empty.
	if (decrypt(m_persistentKey, bytes, plain))
	{
		try
		{
			readText(plain, path, table);
			return table;
		}
		catch (const lang::Exception& e)
		{
			// A wrong key can leave valid padding: the device key may still fit.
			textFailure = e.what();
			if (failure)
				*failure = textFailure;
		}
	}
	// Reached when the persistent key did not decipher the file or its text failed. The attempt
	// fills a fresh table so assignments from the failed first run do not mix in.
	if (decrypt(m_deviceKey, bytes, plain))
	{
		lua::LuaTable second(m_state);
		try
		{
			readText(plain, path, second);
			// Success under the device key is not marked, and the next savePersistent rewrites the
			// file under the persistent key.
			if (failure)
				failure->clear();
			return second;
		}
		catch (const lang::Exception& e)
		{
			if (failure)
				*failure = e.what();
			// The partly filled table is still returned, as far as its text ran.
			markUnreadable(path, "its text does not read: " + firstLine(e.what()));
			return second;
		}
	}
	// An empty textFailure means neither key deciphered the file. Otherwise the persistent text
	// failed and the device key did not decipher, and *failure still holds that first error.
	if (textFailure.empty())
	{
		LANG_LOG_WARNING(TAG, "%s deciphers under no key: read as empty", file.c_str());
		markUnreadable(path, "it deciphers under no key");
	}
	else
	{
		markUnreadable(path, "its text does not read: " + firstLine(textFailure));
	}
	return table;
}

void GameFiles::markUnreadable(const std::string& path, const std::string& reason)
{
	// A later failure on the same path replaces the earlier reason.
	m_unreadable[path] = reason;
}

void GameFiles::moveAsideIfUnreadable(const std::string& path)
{
	auto it = m_unreadable.find(path);
	if (it == m_unreadable.end())
		return;
	// The reason is copied because the entry may be erased before the log line uses it.
	const std::string reason = it->second;
	struct stat st;
	// Only ENOENT counts as gone. Any other lstat failure goes on to rename, which then reports
	// its own error.
	if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
	{
		// Gone meanwhile: nothing is left to keep.
		m_unreadable.erase(it);
		return;
	}
	const std::string aside = io::asideName(path, ".unreadable");
	// On failure the entry stays, so the next save tries to move the file again; the throw keeps
	// the save from overwriting it.
	if (rename(path.c_str(), aside.c_str()) != 0)
	{
		throw io::IOException(lang::Format("Cannot save {0}: the file there could not be read ({1}) and cannot be moved aside: {2}",
			path, reason, std::string(std::strerror(errno))));
	}
	m_unreadable.erase(it);
	LANG_LOG_ERROR(TAG, "%s could not be read (%s); moved aside to %s before saving over it", path.c_str(), reason.c_str(),
		aside.c_str());
}

bool GameFiles::savePersistent(const std::string& file, const lua::LuaTable& table)
{
	checkName(file);
	const std::string path = documentsPath(file);
	std::vector<unsigned char> cipher;
	{
		// Nothing is saved that loadPersistent would refuse as too large.
		const std::vector<unsigned char> plain = tableTextOf(table, largestPlainSize(MAX_PERSISTENT_FILE_SIZE), path);
		if (!encrypt(m_persistentKey, plain, cipher))
		{
			LANG_LOG_ERROR(TAG, "Enciphering %s failed: the file is not saved and keeps its old content", file.c_str());
			return false;
		}
	}
	// Nothing the game could not read is ever replaced.
	moveAsideIfUnreadable(path);
	io::AtomicFile::save(path, cipher.data(), cipher.size());
	return true;
}

void GameFiles::savePlain(const std::string& file, const lua::LuaTable& table) const
{
	checkName(file);
	// The data-folder name is resolved through App::path and then under the bundle path.
	const std::string path = io::PathName(io::detail::bundlePath(), m_app->path(file)).fullPath();
	const std::vector<unsigned char> text = tableTextOf(table, MAX_PLAIN_TABLE_TEXT_SIZE, path);
	io::AtomicFile::save(path, text.data(), text.size());
}

std::string GameFiles::exportJSON(const lua::LuaTable& table)
{
	lua::JSONExporter exporter(MAX_JSON_TEXT_SIZE);
	table.traverse(exporter);
	return exporter.getJSON();
}

void GameFiles::importJSON(const std::string& json, lua::LuaTable& target)
{
	// The size is checked before parsing, so an oversized text is never traversed.
	if (json.size() > MAX_JSON_TEXT_SIZE)
		throw lang::Exception(lang::Format("The JSON text has {0} bytes, more than the {1} allowed", json.size(), MAX_JSON_TEXT_SIZE));
	lua::JSONImporter importer(target);
	util::traverseJSON(json.c_str(), importer);
}

} // files
