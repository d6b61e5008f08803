#include "GameFiles.h"

#include "Cipher.h"
#include "FileNames.h"
#include "GameSettings.h"

#include <framework/App.h>
#include <io/AppDataInputStream.h>
#include <io/AtomicFile.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/ScriptError.h>
#include <util/JSONVisitor.h>

#include <lauxlib.h>
#include <lua.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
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
	if (size < 0 || size > limit)
		throw io::IOException(lang::Format("{0} has {1} bytes, more than the {2} allowed", name, size, limit));
	std::vector<unsigned char> bytes(size_t(size), 0);
	int done = 0;
	while (done < size)
	{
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
	const size_t newline = text.find('\n');
	return newline == std::string::npos ? text : text.substr(0, newline);
}

/** The current UTC date and time as 20240518T101502Z. */
std::string utcStamp()
{
	const time_t now = time(nullptr);
	struct tm utc;
	gmtime_r(&now, &utc);
	char text[32];
	strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &utc);
	return text;
}

/**
 * Runs table text under an instruction budget and a time limit: text that
 * runs for ever (or nearly) fails like any other broken file instead of
 * hanging the game. Both are far above what any real save, level or
 * definition table needs. The time limit catches the instructions whose
 * cost grows with their operands (comparing or joining long strings), which
 * the count alone cannot see. The failure cannot be caught by the text itself.
 */
class InstructionBudget
{
public:
	InstructionBudget(lua_State* L, const std::string& name) :
		m_L(L),
		m_name(name),
		m_used(0),
		m_deadline(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s_seconds.load()))),
		m_outer(s_current),
		m_previousHook(lua_gethook(L)),
		m_previousMask(lua_gethookmask(L)),
		m_previousCount(lua_gethookcount(L))
	{
		s_current = this;
		lua_sethook(L, &InstructionBudget::hook, LUA_MASKCOUNT, STEP);
	}

	~InstructionBudget()
	{
		lua_sethook(m_L, m_previousHook, m_previousMask, m_previousCount);
		s_current = m_outer;
	}

	InstructionBudget(const InstructionBudget&) = delete;
	InstructionBudget& operator=(const InstructionBudget&) = delete;

	static std::atomic<double> s_seconds;

private:
	static const int STEP = 1000;

	lua_State* m_L;
	std::string m_name;
	long m_used;
	std::chrono::steady_clock::time_point m_deadline;
	InstructionBudget* m_outer;
	lua_Hook m_previousHook;
	int m_previousMask;
	int m_previousCount;

	static InstructionBudget* s_current;

	static void hook(lua_State* L, lua_Debug*)
	{
		InstructionBudget* budget = s_current;
		if (!budget)
			return;
		budget->m_used += STEP;
		if (budget->m_used > GameFiles::MAX_TABLE_TEXT_INSTRUCTIONS)
		{
			lua::LuaState::raiseFailure(L, std::make_exception_ptr(lua::scriptException(L, lang::Format("{0}: the table text runs more than {1} instructions", budget->m_name, std::to_string(GameFiles::MAX_TABLE_TEXT_INSTRUCTIONS)))));
		}
		if (std::chrono::steady_clock::now() > budget->m_deadline)
		{
			lua::LuaState::raiseFailure(L, std::make_exception_ptr(lua::scriptException(L, lang::Format("{0}: the table text runs longer than {1} seconds", budget->m_name, s_seconds.load()))));
		}
	}
};

InstructionBudget* InstructionBudget::s_current = nullptr;
std::atomic<double> InstructionBudget::s_seconds(GameFiles::MAX_TABLE_TEXT_SECONDS);

/**
 * Takes the string library out of reach while table text runs: strings
 * lose their metatable, so ("a"):rep(n) or s:find(pattern) in a file fail
 * like any broken text. Those functions run as single instructions however
 * long they take, so the instruction budget alone cannot stop them. The
 * metatable comes back when the scope ends, also when the text fails.
 */
class StringMethodsHidden
{
public:
	explicit StringMethodsHidden(lua_State* L) :
		m_L(L),
		m_ref(LUA_NOREF)
	{
		lua::LuaStackRestore restore(L);
		lua_pushliteral(L, "");
		if (!lua_getmetatable(L, -1))
			return;
		m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		lua_pushnil(L);
		lua_setmetatable(L, -2);
	}

	~StringMethodsHidden()
	{
		if (m_ref == LUA_NOREF)
			return;
		// Nothing here allocates: "" is interned and the reference's slot exists.
		lua::LuaStackRestore restore(m_L);
		lua_pushliteral(m_L, "");
		lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref);
		lua_setmetatable(m_L, -2);
		luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
	}

	StringMethodsHidden(const StringMethodsHidden&) = delete;
	StringMethodsHidden& operator=(const StringMethodsHidden&) = delete;

private:
	lua_State* m_L;
	int m_ref;
};

/**
 * Caps what table text may add to the interpreter's memory: joining long
 * strings is one instruction, so a few lines of text could ask for
 * gigabytes before the instruction budget looks. Past the cap an allocation
 * fails, which fails the text like any broken file ("not enough memory").
 * The interpreter's own allocator does the work throughout and is put back
 * when the scope ends.
 */
class MemoryCap
{
public:
	MemoryCap(lua_State* L, size_t textSize) :
		m_L(L),
		m_limit(GameFiles::TABLE_TEXT_MEMORY_BASE + GameFiles::TABLE_TEXT_MEMORY_PER_BYTE * textSize),
		m_grown(0)
	{
		m_previous = lua_getallocf(L, &m_previousData);
		lua_setallocf(L, &MemoryCap::allocate, this);
	}

	~MemoryCap() { lua_setallocf(m_L, m_previous, m_previousData); }

	MemoryCap(const MemoryCap&) = delete;
	MemoryCap& operator=(const MemoryCap&) = delete;

private:
	lua_State* m_L;
	lua_Alloc m_previous;
	void* m_previousData;
	/** Bytes the text may add to what the interpreter held when it started. */
	size_t m_limit;
	/** Bytes added since then (negative when the collector freed more). */
	long long m_grown;

	static void* allocate(void* data, void* block, size_t oldSize, size_t newSize)
	{
		MemoryCap* cap = static_cast<MemoryCap*>(data);
		const long long change = (long long)newSize - (long long)oldSize;
		// Freeing and shrinking always succeed, as the interpreter requires.
		if (newSize > oldSize && cap->m_grown + change > (long long)cap->m_limit)
			return nullptr;
		void* result = cap->m_previous(cap->m_previousData, block, oldSize, newSize);
		if (result || newSize == 0)
			cap->m_grown += change;
		return result;
	}
};

/** Everything table text runs under: data only, in bounded memory, for a bounded number of instructions. */
class TableTextScope
{
public:
	TableTextScope(lua_State* L, const std::string& name, size_t textSize) :
		m_strings(L),
		m_memory(L, textSize),
		m_budget(L, name)
	{}

private:
	StringMethodsHidden m_strings;
	MemoryCap m_memory;
	InstructionBudget m_budget;
};

} // namespace

const int GameFiles::MAX_PERSISTENT_FILE_SIZE = 64 << 20;
const size_t GameFiles::MAX_JSON_TEXT_SIZE = 64 << 20;
const long GameFiles::MAX_TABLE_TEXT_INSTRUCTIONS = 50000000L;
const double GameFiles::MAX_TABLE_TEXT_SECONDS = 60.0;
const size_t GameFiles::TABLE_TEXT_MEMORY_BASE = 64 << 20;
const size_t GameFiles::TABLE_TEXT_MEMORY_PER_BYTE = 32;

void GameFiles::setTableTextTimeLimit(double seconds)
{
	InstructionBudget::s_seconds.store(seconds);
}

GameFiles::GameFiles(framework::App* app, lua::LuaState* state, const GameSettings& settings, const std::string& uniqueID) :
	m_app(app),
	m_state(state),
	m_bundleKey(settings.bundleKey()),
	m_persistentKey(settings.persistentKey()),
	m_deviceKey(deriveDeviceKey(settings.bundleKey(), uniqueID))
{
	m_bundleKey.resize(KEY_SIZE, 0);
	m_persistentKey.resize(KEY_SIZE, 0);
}

std::vector<unsigned char> GameFiles::deriveDeviceKey(const std::vector<unsigned char>& bundleKey, const std::string& uniqueID)
{
	std::vector<unsigned char> key(KEY_SIZE, 0);
	for (size_t i = 0; i < KEY_SIZE && i < uniqueID.size(); ++i)
		key[i] = static_cast<unsigned char>(uniqueID[i]) ^ (i < bundleKey.size() ? bundleKey[i] : 0);
	return key;
}

BundleEntry GameFiles::open(const std::string& file) const
{
	checkName(file);
	return openBundleFile(m_app->path(file), m_bundleKey);
}

void GameFiles::readInto(const std::string& file, lua::LuaTable& target) const
{
	BundleEntry entry = open(file);
	TableTextScope scope(m_state->getLuaState(), entry.path, size_t(std::max(0, entry.stream->available())));
	target.read(*entry.stream);
}

void GameFiles::runInto(const std::string& file, lua::LuaTable& target) const
{
	BundleEntry entry = open(file);
	InstructionBudget budget(m_state->getLuaState(), entry.path);
	target.read(*entry.stream);
}

void GameFiles::compile(const std::string& file, lua::LuaTable& environment) const
{
	BundleEntry entry = open(file);
	m_state->compile(*entry.stream, entry.path, &environment);
}

void GameFiles::readText(const std::vector<unsigned char>& text, const std::string& name, lua::LuaTable& target) const
{
	lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(text.data(), int(text.size()));
	TableTextScope scope(m_state->getLuaState(), name, text.size());
	target.read(*in);
}

lua::LuaTable GameFiles::loadPersistent(const std::string& file, std::string* failure)
{
	lua::LuaTable table(m_state);
	const std::string refused = files::refuseFileName(file);
	if (!refused.empty())
	{
		LANG_LOG_WARNING(TAG, "Not reading the persistent file \"%s\": %s", file.c_str(), refused.c_str());
		return table;
	}
	const std::string path = documentsPath(file);
	m_unreadable.erase(path);
	struct stat st;
	// A missing file is no fault; what is not a file cannot be moved aside (and is never replaced: the save fails).
	if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return table;
	std::vector<unsigned char> bytes;
	try
	{
		lang::Ptr<io::AppDataInputStream> in = new io::AppDataInputStream(file);
		bytes = readAll(*in, MAX_PERSISTENT_FILE_SIZE, file);
	}
	catch (const lang::Exception& e)
	{
		markUnreadable(path, firstLine(e.what()));
		return table;
	}

	std::vector<unsigned char> plain;
	std::string textFailure;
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
	if (decrypt(m_deviceKey, bytes, plain))
	{
		lua::LuaTable second(m_state);
		try
		{
			readText(plain, path, second);
			if (failure)
				failure->clear();
			return second;
		}
		catch (const lang::Exception& e)
		{
			if (failure)
				*failure = e.what();
			markUnreadable(path, "its text does not read: " + firstLine(e.what()));
			return second;
		}
	}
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
	m_unreadable[path] = reason;
}

void GameFiles::moveAsideIfUnreadable(const std::string& path)
{
	auto it = m_unreadable.find(path);
	if (it == m_unreadable.end())
		return;
	const std::string reason = it->second;
	struct stat st;
	if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
	{
		// Gone meanwhile: nothing is left to keep.
		m_unreadable.erase(it);
		return;
	}
	const std::string stamp = utcStamp();
	std::string aside = path + ".unreadable-" + stamp;
	for (int n = 2; lstat(aside.c_str(), &st) == 0; ++n)
		aside = path + ".unreadable-" + stamp + "-" + std::to_string(n);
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
	if (json.size() > MAX_JSON_TEXT_SIZE)
		throw lang::Exception(lang::Format("The JSON text has {0} bytes, more than the {1} allowed", json.size(), MAX_JSON_TEXT_SIZE));
	lua::JSONImporter importer(target);
	util::traverseJSON(json.c_str(), importer);
}

} // files
