#include "files/GameSettings.h"

#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/String.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace files
{

namespace
{

const char* const TAG = "GameSettings";

const char* const BUNDLE_KEY = "bundleKey";
const char* const PERSISTENT_KEY = "persistentKey";
const char* const ANALYTICS_KEY = "analyticsKey";

/** The text members that the game's services read through get(). */
const char* const SERVICE_MEMBERS[] = {"analyticsServer", "promotionServer", "reviewPage"};

/** The built-in values; data/flindor-settings.json holds the same. */
const char* const DEFAULT_BUNDLE_KEY = "f572a5f6f2c775642a4b50cab04c2354f1bb11b68bfab13cf0bccd5c8b118d9b";
const char* const DEFAULT_PERSISTENT_KEY = "e6291901e694048531a85036ef0df7715a5ce38177c81d60bcfc3c3dd91ff94b";
const char* const DEFAULT_ANALYTICS_KEY = "QZ7RXW2MPLT4HNB8KDVC";

const size_t KEY_SIZE = 32;

/** A settings file is a few hundred bytes; a larger one is refused before it is parsed. */
const int MAX_FILE_SIZE = 1 << 20;

/** The 32 bytes of 64 hexadecimal digits; false for any other text. */
bool decodeKey(const std::string& hex, std::vector<unsigned char>& key)
{
	if (hex.size() != 2 * KEY_SIZE)
		return false;
	std::vector<unsigned char> bytes(KEY_SIZE);
	for (size_t i = 0; i < KEY_SIZE; ++i)
	{
		int high = lang::string::hexValue(hex[2 * i]);
		int low = lang::string::hexValue(hex[2 * i + 1]);
		if (high < 0 || low < 0)
			return false;
		bytes[i] = static_cast<unsigned char>(high * 16 + low);
	}
	key.swap(bytes);
	return true;
}

std::vector<unsigned char> builtInKey(const char* hex)
{
	std::vector<unsigned char> key;
	decodeKey(hex, key);
	return key;
}

std::string readText(const std::string& path)
{
	io::FileInputStream in(path);
	std::string text;
	char buffer[4096];
	for (;;)
	{
		int n = in.read(buffer, sizeof(buffer));
		if (n <= 0)
			break;
		if (static_cast<int>(text.size()) > MAX_FILE_SIZE - n)
			throw lang::Exception(lang::Format("Settings file {0} is larger than {1} bytes", path, MAX_FILE_SIZE));
		text.append(buffer, static_cast<size_t>(n));
	}
	return text;
}

/** Owns a parsed document. */
struct Document
{
	explicit Document(const std::string& text) :
		root(cJSON_ParseWithLength(text.data(), text.size()))
	{}
	~Document() { cJSON_Delete(root); }
	Document(const Document&) = delete;
	Document& operator=(const Document&) = delete;

	cJSON* root;
};

bool isServiceMember(const std::string& name)
{
	for (const char* known : SERVICE_MEMBERS)
	{
		if (name == known)
			return true;
	}
	return false;
}

/** True for the members the game reads: the keys and the services' addresses. */
bool isReadMember(const std::string& name)
{
	return name == BUNDLE_KEY || name == PERSISTENT_KEY || name == ANALYTICS_KEY || isServiceMember(name);
}

/** Whether one member of the root object holds a NUL in its name or in its text value. */
struct NulsOfMember
{
	bool inName;
	bool inValue;
};

/**
 * The members of the root object of text, in their order, as the text
 * writes them. The parser ends a name or a text at its first NUL (written
 * "\u0000" or as the byte itself) without a word, so only the text tells.
 * text is one that the parser read as an object.
 */
std::vector<NulsOfMember> nulsOfMembers(const std::string& text)
{
	std::vector<NulsOfMember> members;
	int depth = 0;
	bool nameNext = false; // the next text at depth 1 is a member's name
	for (size_t i = 0; i < text.size(); ++i)
	{
		const char c = text[i];
		if (c == '"')
		{
			bool nul = false;
			for (++i; i < text.size() && text[i] != '"'; ++i)
			{
				if (text[i] == '\0')
					nul = true;
				else if (text[i] == '\\')
				{
					// The escaped character is passed over; the digits of a \u escape hold neither a quote nor a backslash.
					nul = nul || text.compare(i + 1, 5, "u0000") == 0;
					++i;
				}
			}
			if (depth == 1 && nameNext)
			{
				members.push_back({nul, false});
				nameNext = false;
			}
			else if (depth == 1 && !members.empty())
				members.back().inValue = nul;
		}
		else if (c == '{' || c == '[')
			nameNext = ++depth == 1;
		else if (c == '}' || c == ']')
		{
			if (--depth == 0)
				break;
		}
		else if (c == ',' && depth == 1)
			nameNext = true;
	}
	return members;
}

[[noreturn]] void badMember(const std::string& path, const std::string& name, const char* what)
{
	throw lang::Exception(lang::Format("Settings file {0}: member \"{1}\" {2}", path, name, what));
}

} // namespace

GameSettings::GameSettings() :
	m_bundleKey(builtInKey(DEFAULT_BUNDLE_KEY)),
	m_persistentKey(builtInKey(DEFAULT_PERSISTENT_KEY)),
	m_analyticsKey(DEFAULT_ANALYTICS_KEY)
{}

GameSettings GameSettings::load(const std::string& path, bool required)
{
	GameSettings settings;
	struct stat st;
	if (stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
	{
		// Keys named by the user and not found must not fall back to others:
		// every save made under the real keys would then read as empty.
		if (required)
			throw io::IOException(lang::Format("Cannot read the settings file {0}: {1}", path, std::string(std::strerror(errno))));
		LANG_LOG_INFO(TAG, "Settings file %s not found: using the built-in settings", path.c_str());
		return settings;
	}
	const std::string text = readText(path);
	Document document(text);
	if (!cJSON_IsObject(document.root))
		throw lang::Exception(lang::Format("Settings file {0} is not a JSON object", path));

	// A member the game reads is given once and whole: which of two values
	// holds, or a text cut at a NUL, would otherwise be taken without a word
	// (saves made under the real key would read as noise).
	const std::vector<NulsOfMember> nuls = nulsOfMembers(text);
	std::set<std::string> named;
	bool hasBundleKey = false;
	bool hasPersistentKey = false;
	size_t index = 0;
	for (const cJSON* member = document.root->child; member; member = member->next, ++index)
	{
		const std::string name = member->string ? member->string : "";
		const bool isText = cJSON_IsString(member) && member->valuestring;
		if (isReadMember(name))
		{
			const NulsOfMember nul = index < nuls.size() ? nuls[index] : NulsOfMember{false, false};
			if (nul.inName)
				badMember(path, name, "holds a NUL character (\\u0000) in its name");
			if (!named.insert(name).second)
				badMember(path, name, "is named more than once");
			if (nul.inValue)
				badMember(path, name, "holds a NUL character (\\u0000)");
		}
		if (name == BUNDLE_KEY || name == PERSISTENT_KEY)
		{
			if (!isText)
				badMember(path, name, "must be a string of 64 hexadecimal digits");
			std::vector<unsigned char>& key = name == BUNDLE_KEY ? settings.m_bundleKey : settings.m_persistentKey;
			if (!decodeKey(member->valuestring, key))
				badMember(path, name, "must be 64 hexadecimal digits (a key of 32 bytes)");
			(name == BUNDLE_KEY ? hasBundleKey : hasPersistentKey) = true;
		}
		else if (name == ANALYTICS_KEY)
		{
			if (!isText)
				badMember(path, name, "must be a string");
			settings.m_analyticsKey = member->valuestring;
		}
		else
		{
			// A misspelt name would otherwise leave its service unconfigured without a word.
			if (!isServiceMember(name))
				LANG_LOG_WARNING(TAG, "Settings file %s: unknown member \"%s\" (the game does not read it)", path.c_str(), name.c_str());
			if (isText)
				settings.m_others[name] = member->valuestring;
		}
	}
	// A file without a key would read every save under the built-in key: as
	// noise, and moved aside at the next save.
	if (!hasBundleKey || !hasPersistentKey)
	{
		const std::string missing = !hasBundleKey && !hasPersistentKey ? "members \"bundleKey\" and \"persistentKey\" are missing"
																	   : std::string("member \"") + (hasBundleKey ? PERSISTENT_KEY : BUNDLE_KEY) + "\" is missing";
		throw lang::Exception(lang::Format("Settings file {0}: {1} (a settings file names both keys, \"{2}\" and \"{3}\")", path, missing,
			BUNDLE_KEY, PERSISTENT_KEY));
	}
	LANG_LOG_INFO(TAG, "Settings read from %s", path.c_str());
	return settings;
}

std::string GameSettings::get(const std::string& name) const
{
	auto it = m_others.find(name);
	return it == m_others.end() ? std::string() : it->second;
}

} // files
