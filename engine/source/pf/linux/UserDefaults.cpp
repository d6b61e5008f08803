/*
 * Keeps key/value settings (booleans, numbers and texts) as one JSON object in a file in the app
 * data folder, reading it lazily and writing it only on flush. Each public accessor takes m_mutex,
 * then reloadIfChanged compares the file's stat stamp (existence, nanosecond mtime, size, inode)
 * with the one recorded at the last read or save, and rereads when any field differs. Sets and
 * removals not yet saved are kept in m_changed and m_removed and replayed over every fresh read.
 * flush clears that pending state and saves the whole dictionary; the destructor flushes too.
 */
#include <pf/UserDefaults.h>
#include <io/AppDataInputStream.h>
#include <io/AtomicFile.h>
#include <io/detail/detail.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <sys/stat.h>

namespace pf
{

namespace
{

const char* const TAG = "UserDefaults";

/** Larger files are not user defaults this program wrote. */
const int MAX_FILE_SIZE = 1 << 20;

// Recursion stops past 64 levels, where the node becomes an empty JSONValue, as do null and any
// kind not listed here; keys without a name become "".
util::JSONValue fromJSON(const cJSON* node, int depth)
{
	if (!node || depth > 64)
		return util::JSONValue();
	if (cJSON_IsBool(node))
		return util::JSONValue(cJSON_IsTrue(node) != 0);
	if (cJSON_IsNumber(node))
		return util::JSONValue(node->valuedouble);
	if (cJSON_IsString(node))
		return util::JSONValue(node->valuestring ? node->valuestring : "");
	if (cJSON_IsArray(node))
	{
		util::JSONValue array = util::JSONValue::array();
		for (const cJSON* child = node->child; child; child = child->next)
			array.append(fromJSON(child, depth + 1));
		return array;
	}
	if (cJSON_IsObject(node))
	{
		util::JSONValue dictionary = util::JSONValue::dictionary();
		for (const cJSON* child = node->child; child; child = child->next)
			dictionary.set(child->string ? child->string : "", fromJSON(child, depth + 1));
		return dictionary;
	}
	return util::JSONValue();
}

/** The dictionary without the key. */
util::JSONValue withoutKey(const util::JSONValue& dictionary, const std::string& key)
{
	// Copies every other entry into a fresh dictionary, so a missing key just yields an equal
	// copy.
	util::JSONValue kept = util::JSONValue::dictionary();
	for (const auto& entry : dictionary.dictionaryValue())
	{
		if (entry.first != key)
			kept.set(entry.first, entry.second);
	}
	return kept;
}

/** Two values the setters store (booleans, numbers, texts) are the same; other kinds count as different. */
bool sameValue(const util::JSONValue& a, const util::JSONValue& b)
{
	// set uses this to skip writes that change nothing.
	if (a.type() != b.type())
		return false;
	switch (a.type())
	{
	case util::JSONValue::TYPE_BOOL:
		return a.boolValue() == b.boolValue();
	case util::JSONValue::TYPE_NUMBER:
		return a.numberValue() == b.numberValue();
	case util::JSONValue::TYPE_STRING:
		return a.stringValue() == b.stringValue();
	default:
		return false;
	}
}

// Avoids out-of-range double to int64 conversion: NaN gives 0 and values at or beyond ±2^63
// saturate, so 1e19 gives INT64_MAX, while -3.7 truncates to -3.
int64_t clampToInt64(double v)
{
	if (std::isnan(v))
		return 0;
	if (v >= 9.2233720368547758e18)
		return INT64_MAX;
	if (v <= -9.2233720368547758e18)
		return INT64_MIN;
	return int64_t(v);
}

} // namespace

const char* const UserDefaults::FILE_NAME = "userdefaults.json";

UserDefaults::UserDefaults(const std::string& fileName) :
	m_fileName(fileName),
	m_values(util::JSONValue::dictionary()),
	m_loaded(false),
	m_stampTime(0),
	m_stampSize(0),
	m_stampInode(0),
	m_stampExists(false),
	m_changed(util::JSONValue::dictionary()),
	m_dirty(false)
{
}

UserDefaults::~UserDefaults()
{
	flush();
}

// Built once by static initialisation; the reference added here is never given back in this code.
UserDefaults& UserDefaults::standard()
{
	static UserDefaults* store = []() {
		UserDefaults* s = new UserDefaults(FILE_NAME);
		s->addReference();
		return s;
	}();
	return *store;
}

std::string UserDefaults::path() const
{
	// Adds the separator only when missing, so root "data" gives "data/userdefaults.json" and an
	// empty root gives the bare file name.
	std::string root = io::detail::appdataPath();
	if (!root.empty() && root[root.size() - 1] != '/')
		root += '/';
	return root + m_fileName;
}

void UserDefaults::readStamp(bool* exists, int64_t* time, int64_t* size, uint64_t* inode) const
{
	struct stat st;
	// A failed stat records exists=false with zeros, so a file that vanishes differs from the last
	// stamp and the next access reloads.
	if (stat(path().c_str(), &st) != 0)
	{
		*exists = false;
		*time = 0;
		*size = 0;
		*inode = 0;
		return;
	}
	*exists = true;
	*time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
	*size = int64_t(st.st_size);
	*inode = uint64_t(st.st_ino);
}

void UserDefaults::reloadIfChanged()
{
	bool exists;
	int64_t time;
	int64_t size;
	uint64_t inode;
	readStamp(&exists, &time, &size, &inode);
	// Any one field differing forces a reload; a replaced file changes its inode even if size and
	// mtime happen to match.
	if (m_loaded && exists == m_stampExists && time == m_stampTime && size == m_stampSize && inode == m_stampInode)
		return;
	m_stampExists = exists;
	m_stampTime = time;
	m_stampSize = size;
	m_stampInode = inode;
	m_loaded = true;
	// Cleared before load so that a missing, oversized or unparsable file reads as empty.
	m_values = util::JSONValue::dictionary();
	if (exists)
		load();
	// Changes not yet saved stay on top of what the file holds now.
	for (const auto& entry : m_changed.dictionaryValue())
		m_values.set(entry.first, entry.second);
	// Keys removed here but still present in the file stay hidden until a flush rewrites it.
	for (const std::string& key : m_removed)
	{
		if (m_values.find(key))
			m_values = withoutKey(m_values, key);
	}
}

void UserDefaults::load()
{
	std::string text;
	try
	{
		io::AppDataInputStream in(m_fileName);
		// available() is only a first check; the loop below counts again, so a file that reports
		// fewer bytes than it yields still stops at the limit.
		const int size = in.available();
		if (size > MAX_FILE_SIZE)
		{
			LANG_LOG_WARNING(TAG, "%s is larger than %d bytes; read as empty", path().c_str(), MAX_FILE_SIZE);
			return;
		}
		char buffer[4096];
		for (;;)
		{
			const int n = in.read(buffer, int(sizeof(buffer)));
			if (n <= 0)
				break;
			text.append(buffer, size_t(n));
			if (text.size() > size_t(MAX_FILE_SIZE))
			{
				LANG_LOG_WARNING(TAG, "%s is larger than %d bytes; read as empty", path().c_str(), MAX_FILE_SIZE);
				return;
			}
		}
	}
	catch (const std::exception& e)
	{
		LANG_LOG_WARNING(TAG, "Cannot read %s: %s", path().c_str(), e.what());
		return;
	}

	// The whole text must be one object: trailing text (or a NUL byte) is refused, not ignored.
	const char* end = nullptr;
	// Passing 1 makes cJSON refuse text after the object; comparing end with the full size also
	// catches a NUL byte: for "{}\0x" parsing stops at 2 of 4 bytes.
	cJSON* root = cJSON_ParseWithOpts(text.c_str(), &end, 1);
	if (!root || !cJSON_IsObject(root) || end != text.c_str() + text.size())
	{
		LANG_LOG_WARNING(TAG, "%s is not a JSON object; read as empty", path().c_str());
		cJSON_Delete(root);
		return;
	}
	// m_values is replaced only here, after every check passed.
	m_values = fromJSON(root, 0);
	cJSON_Delete(root);
}

void UserDefaults::save()
{
	const std::string text = util::dictionaryToJSON(m_values) + "\n";
	// A documents folder that cannot be written: the values live in memory
	// for this run.
	if (io::detail::savesRefused(path()))
		return;
	try
	{
		io::AtomicFile::save(path(), text);
		// Recording the stamp of our own write keeps the next access from rereading it.
		readStamp(&m_stampExists, &m_stampTime, &m_stampSize, &m_stampInode);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(TAG, "Cannot save %s: %s", path().c_str(), e.what());
		// Read the file again on the next access: memory holds the change, the file not.
		m_loaded = false;
	}
}

void UserDefaults::synchronize()
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	reloadIfChanged();
}

// Caller must hold m_mutex; the pointer lives in m_values and is only good until it next changes.
const util::JSONValue* UserDefaults::find(const std::string& key)
{
	reloadIfChanged();
	return m_values.find(key);
}

bool UserDefaults::contains(const std::string& key)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	return find(key) != nullptr;
}

// Skips leading whitespace, one sign and leading zeros, then looks at one character: "  -0012" and
// "Yes" give true, "0", "" and "no" give false.
bool UserDefaults::textBooleanValue(const std::string& text)
{
	size_t i = 0;
	while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
		++i;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		++i;
	while (i < text.size() && text[i] == '0')
		++i;
	if (i >= text.size())
		return false;
	const char c = text[i];
	return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool UserDefaults::booleanValue(const util::JSONValue& value)
{
	switch (value.type())
	{
	case util::JSONValue::TYPE_BOOL:
		return value.boolValue();
	case util::JSONValue::TYPE_NUMBER:
		return value.numberValue() != 0.0;
	case util::JSONValue::TYPE_STRING:
		return textBooleanValue(value.stringValue());
	default:
		return false;
	}
}

bool UserDefaults::getBoolean(const std::string& key)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	const util::JSONValue* value = find(key);
	return value && booleanValue(*value);
}

int64_t UserDefaults::getInteger(const std::string& key)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	const util::JSONValue* value = find(key);
	if (!value)
		return 0;
	switch (value->type())
	{
	case util::JSONValue::TYPE_BOOL:
		return value->boolValue() ? 1 : 0;
	case util::JSONValue::TYPE_NUMBER:
		return clampToInt64(value->numberValue());
	case util::JSONValue::TYPE_STRING:
		// strtoll reads a leading decimal number: "12abc" gives 12, non-numeric text gives 0, and
		// overflow saturates at LLONG_MAX or LLONG_MIN.
		return std::strtoll(value->stringValue().c_str(), nullptr, 10);
	default:
		return 0;
	}
}

double UserDefaults::getDouble(const std::string& key)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	const util::JSONValue* value = find(key);
	if (!value)
		return 0.0;
	switch (value->type())
	{
	case util::JSONValue::TYPE_BOOL:
		return value->boolValue() ? 1.0 : 0.0;
	case util::JSONValue::TYPE_NUMBER:
		return value->numberValue();
	case util::JSONValue::TYPE_STRING:
	{
		const double v = std::strtod(value->stringValue().c_str(), nullptr);
		// strtod yields infinity for "inf" or "1e999" and NaN for "nan"; those read as 0.
		return std::isfinite(v) ? v : 0.0;
	}
	default:
		return 0.0;
	}
}

std::string UserDefaults::getString(const std::string& key)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	const util::JSONValue* value = find(key);
	if (!value)
		return std::string();
	if (value->type() == util::JSONValue::TYPE_STRING)
		return value->stringValue();
	if (value->type() == util::JSONValue::TYPE_NUMBER)
	{
		const double v = value->numberValue();
		char buffer[64];
		// Whole numbers below 1e15 print without a fraction (42.0 gives "42"); others use 17
		// significant digits, so 0.1 gives "0.10000000000000001".
		if (v == std::floor(v) && std::fabs(v) < 1e15)
			std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(v));
		else
			std::snprintf(buffer, sizeof(buffer), "%.17g", v);
		return buffer;
	}
	// Booleans and any other kind give an empty text.
	return std::string();
}

void UserDefaults::set(const std::string& key, const util::JSONValue& value)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	reloadIfChanged();
	const util::JSONValue* stored = m_values.find(key);
	// An unchanged value leaves m_dirty alone, so a later flush writes nothing.
	if (stored && sameValue(*stored, value))
		return;
	m_values.set(key, value);
	m_changed.set(key, value);
	// Setting a key cancels a pending removal of it, so the next reload keeps the new value.
	m_removed.erase(key);
	m_dirty = true;
}

void UserDefaults::setBoolean(const std::string& key, bool value)
{
	set(key, util::JSONValue(value));
}

// Stored as a double, so integers past 2^53 lose precision: 2^53+1 is stored as 2^53.
void UserDefaults::setInteger(const std::string& key, int64_t value)
{
	set(key, util::JSONValue(double(value)));
}

void UserDefaults::setDouble(const std::string& key, double value)
{
	set(key, util::JSONValue(std::isfinite(value) ? value : 0.0));
}

void UserDefaults::setString(const std::string& key, const std::string& value)
{
	set(key, util::JSONValue(value));
}

void UserDefaults::remove(const std::string& key)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	reloadIfChanged();
	// Removing an absent key neither records a removal nor marks the store dirty.
	if (!m_values.find(key))
		return;
	m_values = withoutKey(m_values, key);
	// Dropping the pending set keeps reloadIfChanged from putting the key back.
	if (m_changed.find(key))
		m_changed = withoutKey(m_changed, key);
	m_removed.insert(key);
	m_dirty = true;
}

void UserDefaults::flush()
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	flushLocked();
}

// Caller holds m_mutex; the pending changes are cleared before save, because m_values already
// holds them and save writes all of m_values.
void UserDefaults::flushLocked()
{
	if (!m_dirty)
		return;
	// Saved, or (a failed save) dropped for what the file holds: either way nothing waits any more.
	m_dirty = false;
	m_changed = util::JSONValue::dictionary();
	m_removed.clear();
	save();
}

bool UserDefaults::hasUnsavedChanges()
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	return m_dirty;
}

} // pf
