#include "GameFiles.h"

#include "Cipher.h"
#include "GameSettings.h"

#include <framework/App.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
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
#include <lua/LuaState.h>
#include <util/JSONVisitor.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

/** Writes data to path through path + ".tmp": written, synced, closed, then renamed over path. */
void writeAtomically(const std::string& path, const std::vector<char>& data)
{
	const std::string temporary = path + ".tmp";
	const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		throw io::IOException(lang::Format("Failed to open {0} for writing with errno {1}", temporary, errno));
	size_t done = 0;
	bool ok = true;
	while (ok && done < data.size())
	{
		const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		ok = n > 0;
		if (ok)
			done += size_t(n);
	}
	ok = ok && ::fsync(fd) == 0;
	ok = ::close(fd) == 0 && ok;
	if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0)
	{
		::unlink(temporary.c_str());
		throw io::IOException(lang::Format("Failed to write {1} bytes to {0}", path, double(data.size())));
	}
}

} // namespace

const int GameFiles::MAX_PERSISTENT_FILE_SIZE = 64 << 20;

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
	return openBundleFile(m_app->path(file), m_bundleKey);
}

void GameFiles::readInto(const std::string& file, lua::LuaTable& target) const
{
	BundleEntry entry = open(file);
	target.read(*entry.stream);
}

void GameFiles::compile(const std::string& file, lua::LuaTable& environment) const
{
	BundleEntry entry = open(file);
	m_state->compile(*entry.stream, entry.path, &environment);
}

void GameFiles::readText(const std::vector<unsigned char>& text, lua::LuaTable& target)
{
	lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(text.data(), int(text.size()));
	target.read(*in);
}

lua::LuaTable GameFiles::loadPersistent(const std::string& file, std::string* failure) const
{
	lua::LuaTable table(m_state);
	// No save yet is the normal first start: an empty table, and nothing to report.
	struct stat st;
	if (stat(io::PathName(io::detail::appdataPath(), file).fullPath(), &st) != 0 && errno == ENOENT)
		return table;
	try
	{
		std::vector<unsigned char> bytes;
		{
			lang::Ptr<io::AppDataInputStream> in = new io::AppDataInputStream(file);
			bytes = readAll(*in, MAX_PERSISTENT_FILE_SIZE, file);
		}
		std::vector<unsigned char> plain;
		bool deciphered = false;
		if (decrypt(m_persistentKey, bytes, plain))
		{
			deciphered = true;
			try
			{
				readText(plain, table);
				return table;
			}
			catch (const lua::LuaException& e)
			{
				// A wrong key can leave valid padding: the device key may still fit.
				if (failure)
					*failure = e.what();
			}
		}
		if (decrypt(m_deviceKey, bytes, plain))
		{
			deciphered = true;
			lua::LuaTable second(m_state);
			try
			{
				readText(plain, second);
				if (failure)
					failure->clear();
				return second;
			}
			catch (const lua::LuaException& e)
			{
				if (failure)
					*failure = e.what();
				return second;
			}
		}
		if (!deciphered)
			LANG_LOG_WARNING(TAG, "%s deciphers under no key: read as empty", file.c_str());
	}
	catch (const lang::Exception&)
	{
		// A missing or unreadable file reads as an empty table.
	}
	return table;
}

bool GameFiles::savePersistent(const std::string& file, const lua::LuaTable& table) const
{
	std::vector<unsigned char> cipher;
	{
		lang::Ptr<io::ByteArrayOutputStream> text = new io::ByteArrayOutputStream();
		table.write(*text, 0, false);
		const std::vector<unsigned char> plain(text->data().begin(), text->data().end());
		if (!encrypt(m_persistentKey, plain, cipher))
		{
			LANG_LOG_ERROR(TAG, "Enciphering %s failed: the file is not saved and keeps its old content", file.c_str());
			return false;
		}
	}
	// The stream commits (renames over the file) when released after a complete write.
	lang::Ptr<io::AppDataOutputStream> out = new io::AppDataOutputStream(file);
	out->write(cipher.data(), int(cipher.size()));
	return true;
}

void GameFiles::savePlain(const std::string& file, const lua::LuaTable& table) const
{
	lang::Ptr<io::ByteArrayOutputStream> text = new io::ByteArrayOutputStream();
	table.write(*text, 0, false);
	writeAtomically(io::PathName(io::detail::bundlePath(), m_app->path(file)).fullPath(), text->data());
}

std::string GameFiles::exportJSON(const lua::LuaTable& table)
{
	lua::JSONExporter exporter;
	table.traverse(exporter);
	return exporter.getJSON();
}

void GameFiles::importJSON(const std::string& json, lua::LuaTable& target)
{
	lua::JSONImporter importer(target);
	util::traverseJSON(json.c_str(), importer);
}
