#include <pf/detail/NotificationScheduler.h>

#include <pf/detail/DataFiles.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/log.h>
#include <util/JSONValue.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pf
{
namespace detail
{

namespace
{

const char* const TAG = "LocalNotifications";

/** Longest sleep of the thread: a clock set forward is noticed within it. */
const double MAX_WAIT_SECONDS = 1.0;

/** After a failed write the next waits this long, doubled on each failure up to the longest. */
const double FIRST_RETRY_SECONDS = 1.0;
const double LONGEST_RETRY_SECONDS = 30.0;

// The file holds one entry per line, so that a damaged part costs only the
// entries it touches.
const std::string FILE_HEAD = "{\"notifications\":[\n";
const std::string FILE_TAIL = "\n]}\n";
const std::string SEPARATOR = ",\n";

double steadySeconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string entryText(const ScheduledNotification& e)
{
	util::JSONValue item = util::JSONValue::dictionary();
	item.set("eventName", e.eventName);
	item.set("fireTime", e.fireTime);
	item.set("message", e.message);
	item.set("sound", e.sound);
	return util::dictionaryToJSON(item);
}

/** The entry of one object of the file; false when it has no event name or no finite fire time. */
bool readEntry(const cJSON* item, ScheduledNotification* entry)
{
	const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "eventName");
	const cJSON* fire = cJSON_GetObjectItemCaseSensitive(item, "fireTime");
	const cJSON* message = cJSON_GetObjectItemCaseSensitive(item, "message");
	const cJSON* sound = cJSON_GetObjectItemCaseSensitive(item, "sound");
	if (!cJSON_IsObject(item) || !cJSON_IsString(name) || !cJSON_IsNumber(fire) || !std::isfinite(fire->valuedouble))
		return false;
	entry->eventName = name->valuestring;
	entry->fireTime = fire->valuedouble;
	entry->message = cJSON_IsString(message) ? message->valuestring : "";
	entry->sound = cJSON_IsTrue(sound);
	return true;
}

/**
 * Calls take with each object that still reads in the "notifications" array
 * of a text that is not valid JSON as a whole (cut short, or damaged in
 * places), in file order. Inside a JSON text a '{' followed by '"' only
 * begins an object (a quote inside a string is escaped), so after a damaged
 * part the next entry is found again.
 */
template<class Take>
void recoverEntries(const std::string& text, Take take)
{
	const size_t list = text.find("\"notifications\"");
	if (list == std::string::npos)
		return;
	size_t at = text.find('[', list);
	while (at != std::string::npos)
	{
		at = text.find("{\"", at + 1);
		if (at == std::string::npos)
			break;
		const char* end = nullptr;
		cJSON* item = cJSON_ParseWithOpts(text.c_str() + at, &end, 0);
		if (item)
		{
			take(item);
			at = size_t(end - text.c_str()) - 1;
		}
		cJSON_Delete(item);
	}
}

} // namespace

const char* const NotificationScheduler::FILE_NAME = "notifications.json";
const size_t NotificationScheduler::MAX_FILE_SIZE = 1 << 20;
const double NotificationScheduler::SAVE_DELAY = 1.0;

double NotificationScheduler::systemClock()
{
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

NotificationScheduler::NotificationScheduler(const std::string& fileName, Poster poster,
	std::function<void(const std::string&)> onDelivery, Clock clock) :
	m_fileName(fileName),
	m_poster(std::move(poster)),
	m_onDelivery(std::move(onDelivery)),
	m_clock(clock ? clock : &systemClock),
	m_entriesSize(0),
	m_nextId(1),
	m_stopping(false),
	m_version(0),
	m_savedVersion(0),
	m_attemptedVersion(0),
	m_flushRequested(false),
	m_dirtySince(-1),
	m_retryAfter(0),
	m_retryDelay(FIRST_RETRY_SECONDS),
	m_writes(0)
{
	load();
	m_thread = std::thread([this] { run(); });
}

NotificationScheduler::~NotificationScheduler()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_stopping = true;
	}
	m_changed.notify_all();
	// The thread writes what changed before it ends.
	m_thread.join();
	if (m_poster.cancel)
		m_poster.cancel(this);
}

std::string NotificationScheduler::path() const
{
	return io::PathName(io::detail::appdataPath(), m_fileName).fullPath();
}

size_t NotificationScheduler::fileSize(size_t entriesSize, size_t count)
{
	return FILE_HEAD.size() + FILE_TAIL.size() + entriesSize - (count > 0 ? SEPARATOR.size() : 0);
}

uint64_t NotificationScheduler::insert(ScheduledNotification entry)
{
	entry.id = m_nextId++;
	if (entry.text.empty())
		entry.text = entryText(entry);
	m_entriesSize += entry.text.size() + SEPARATOR.size();
	const double fireTime = entry.fireTime;
	// Placed after the entries of the same time.
	const Entries::iterator at = m_entries.emplace(fireTime, std::move(entry));
	m_byName[at->second.eventName] = at;
	return at->second.id;
}

void NotificationScheduler::erase(Entries::iterator at)
{
	m_entriesSize -= at->second.text.size() + SEPARATOR.size();
	m_byName.erase(at->second.eventName);
	m_entries.erase(at);
}

void NotificationScheduler::changed()
{
	++m_version;
	if (m_dirtySince < 0)
	{
		// The first change since the last write: the thread keeps its time.
		m_dirtySince = steadySeconds();
		m_changed.notify_all();
	}
}

bool NotificationScheduler::add(const std::string& eventName, double seconds, const std::string& message, bool sound)
{
	if (!std::isfinite(seconds))
		return false;
	if (eventName.find('\0') != std::string::npos)
	{
		LANG_LOG_ERROR(TAG, "The notification \"%s\" is not scheduled: its name holds a zero byte", eventName.c_str());
		return false;
	}
	ScheduledNotification entry;
	entry.eventName = eventName;
	entry.fireTime = m_clock() + seconds;
	entry.message = message;
	entry.sound = sound;
	entry.text = entryText(entry);
	const size_t entrySize = entry.text.size() + SEPARATOR.size();
	bool refused = false;
	bool wake = false;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		const auto same = m_byName.find(eventName);
		const bool replaces = same != m_byName.end();
		const size_t newSize = m_entriesSize - (replaces ? same->second->second.text.size() + SEPARATOR.size() : 0) + entrySize;
		const size_t newCount = m_entries.size() + (replaces ? 0 : 1);
		refused = fileSize(newSize, newCount) > MAX_FILE_SIZE;
		if (!refused)
		{
			if (replaces)
				erase(same->second);
			const uint64_t id = insert(std::move(entry));
			changed();
			// The thread sleeps until the earliest entry not handed over: only
			// a new earliest one needs it awake.
			auto first = m_entries.begin();
			while (first != m_entries.end() && first->second.posted)
				++first;
			wake = first != m_entries.end() && first->second.id == id;
		}
	}
	if (refused)
	{
		LANG_LOG_ERROR(TAG, "The notification \"%s\" is not scheduled: the schedule would grow past %d bytes",
			eventName.c_str(), int(MAX_FILE_SIZE));
		return false;
	}
	if (wake)
		m_changed.notify_all();
	return true;
}

bool NotificationScheduler::remove(const std::string& eventName)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	const auto found = m_byName.find(eventName);
	if (found == m_byName.end())
		return false;
	erase(found->second);
	changed();
	return true;
}

void NotificationScheduler::removeAll()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_entries.empty())
		return;
	m_entries.clear();
	m_byName.clear();
	m_entriesSize = 0;
	changed();
}

std::vector<ScheduledNotification> NotificationScheduler::pending() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	std::vector<ScheduledNotification> entries;
	entries.reserve(m_entries.size());
	for (const auto& e : m_entries)
		entries.push_back(e.second);
	return entries;
}

void NotificationScheduler::flush()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_version == m_savedVersion || m_flushRequested)
		return;
	m_flushRequested = true;
	m_changed.notify_all();
}

void NotificationScheduler::sync()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	const uint64_t version = m_version;
	if (m_savedVersion >= version)
		return;
	m_flushRequested = true;
	m_retryAfter = 0;
	m_changed.notify_all();
	m_written.wait(lock, [&] { return m_attemptedVersion >= version || m_stopping; });
}

uint64_t NotificationScheduler::writeCount() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_writes;
}

void NotificationScheduler::run()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	while (!m_stopping)
	{
		const double now = m_clock();
		std::vector<uint64_t> due;
		double next = now + MAX_WAIT_SECONDS;
		for (auto& at : m_entries)
		{
			ScheduledNotification& e = at.second;
			if (e.posted)
				continue;
			if (e.fireTime <= now)
			{
				e.posted = true;
				due.push_back(e.id);
			}
			else
			{
				next = std::min(next, e.fireTime);
				break; // in fire order: the rest come later
			}
		}
		if (!due.empty())
		{
			lock.unlock();
			for (uint64_t id : due)
				m_poster.post(this, [this, id] { deliver(id); });
			lock.lock();
			continue;
		}
		double wait = std::max(0.0, next - now);
		if (m_version == m_savedVersion)
			m_flushRequested = false;
		else
		{
			const double steadyNow = steadySeconds();
			const double writeAt =
				std::max(m_retryAfter, m_flushRequested ? 0.0 : (m_dirtySince < 0 ? steadyNow : m_dirtySince) + SAVE_DELAY);
			if (steadyNow >= writeAt)
			{
				writeChanges(lock);
				continue;
			}
			wait = std::min(wait, writeAt - steadyNow);
		}
		m_changed.wait_for(lock, std::chrono::duration<double>(wait));
	}
	writeChanges(lock);
}

void NotificationScheduler::writeChanges(std::unique_lock<std::mutex>& lock)
{
	m_flushRequested = false;
	if (m_version == m_savedVersion)
		return;
	const uint64_t version = m_version;
	const std::string text = this->text();
	m_dirtySince = -1;
	lock.unlock();
	const bool written = writeFile(text);
	lock.lock();
	++m_writes;
	m_attemptedVersion = std::max(m_attemptedVersion, version);
	if (written)
	{
		m_savedVersion = std::max(m_savedVersion, version);
		m_retryAfter = 0;
		m_retryDelay = FIRST_RETRY_SECONDS;
	}
	else
	{
		// The changes wait for a later write; a broken disk is not hammered.
		const double now = steadySeconds();
		if (m_dirtySince < 0)
			m_dirtySince = now;
		m_retryAfter = now + m_retryDelay;
		m_retryDelay = std::min(LONGEST_RETRY_SECONDS, m_retryDelay * 2);
	}
	m_written.notify_all();
}

std::string NotificationScheduler::text() const
{
	std::string out;
	out.reserve(fileSize(m_entriesSize, m_entries.size()));
	out += FILE_HEAD;
	bool first = true;
	for (const auto& e : m_entries)
	{
		if (!first)
			out += SEPARATOR;
		first = false;
		out += e.second.text;
	}
	out += FILE_TAIL;
	return out;
}

bool NotificationScheduler::writeFile(const std::string& text) const
{
	return saveDocumentsFile(m_fileName, text, TAG);
}

void NotificationScheduler::deliver(uint64_t id)
{
	std::string name;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		const auto found = std::find_if(m_entries.begin(), m_entries.end(),
			[&](const Entries::value_type& e) { return e.second.id == id; });
		if (found == m_entries.end())
			return;
		name = found->second.eventName;
		// It leaves the file with the next write (the frame's flush).
		erase(found);
		changed();
	}
	if (m_onDelivery)
		m_onDelivery(name);
}

void NotificationScheduler::load()
{
	const std::string file = path();
	std::ifstream in(file, std::ios::binary);
	if (!in)
		return;
	in.seekg(0, std::ios::end);
	const std::streamoff size = in.tellg();
	if (size < 0)
	{
		LANG_LOG_WARNING(TAG, "Cannot read %s; read as empty", file.c_str());
		return;
	}
	// A larger file (written before the limit held) is read as far as the
	// limit goes: the entries in that part are kept.
	const bool oversized = uint64_t(size) > MAX_FILE_SIZE;
	if (oversized)
	{
		LANG_LOG_WARNING(TAG, "%s is larger than %d bytes: only the entries of its first %d bytes are read", file.c_str(),
			int(MAX_FILE_SIZE), int(MAX_FILE_SIZE));
	}
	const size_t length = oversized ? MAX_FILE_SIZE : size_t(size);
	in.seekg(0);
	std::string text(length, '\0');
	if (length > 0 && !in.read(&text[0], std::streamsize(length)))
	{
		LANG_LOG_WARNING(TAG, "Cannot read %s; read as empty", file.c_str());
		return;
	}

	std::vector<ScheduledNotification> read;
	int dropped = 0;
	const auto take = [&](const cJSON* item) {
		ScheduledNotification entry;
		if (readEntry(item, &entry))
			read.push_back(std::move(entry));
		else
			++dropped;
	};
	const char* end = nullptr;
	cJSON* root = cJSON_ParseWithOpts(text.c_str(), &end, 1);
	if (root && end == text.c_str() + text.size())
	{
		const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "notifications");
		if (!cJSON_IsObject(root) || !cJSON_IsArray(list))
		{
			LANG_LOG_WARNING(TAG, "%s is not a notification schedule; read as empty", file.c_str());
			cJSON_Delete(root);
			return;
		}
		const cJSON* item = nullptr;
		cJSON_ArrayForEach(item, list)
		{
			take(item);
		}
	}
	else
	{
		recoverEntries(text, take);
		if (read.empty())
			LANG_LOG_WARNING(TAG, "%s is not a notification schedule; read as empty", file.c_str());
		else if (!oversized)
			LANG_LOG_WARNING(TAG, "%s is damaged: the %d entries that still read are kept", file.c_str(), int(read.size()));
	}
	cJSON_Delete(root);
	if (dropped > 0)
		LANG_LOG_WARNING(TAG, "%s: %d entries without event name or fire time are dropped", file.c_str(), dropped);

	std::lock_guard<std::mutex> lock(m_mutex);
	for (ScheduledNotification& entry : read)
	{
		if (m_byName.count(entry.eventName) == 0)
			insert(std::move(entry));
	}
	// What is kept must fit the limit as this writer writes it: the latest entries give way.
	int trimmed = 0;
	while (!m_entries.empty() && fileSize(m_entriesSize, m_entries.size()) > MAX_FILE_SIZE)
	{
		erase(std::prev(m_entries.end()));
		++trimmed;
	}
	if (trimmed > 0)
		LANG_LOG_WARNING(TAG, "%s: the %d latest entries are dropped to keep the schedule within %d bytes", file.c_str(),
			trimmed, int(MAX_FILE_SIZE));
}

} // detail
} // pf
