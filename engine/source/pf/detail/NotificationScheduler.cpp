#include <pf/detail/NotificationScheduler.h>

#include <io/AtomicFile.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/log.h>
#include <util/JSONValue.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace pf
{
namespace detail
{

namespace
{

const char* const TAG = "LocalNotifications";

/** Largest schedule file read. */
const std::streamoff MAX_FILE_SIZE = 1 << 20;

/** Longest sleep of the thread: a clock set forward is noticed within it. */
const double MAX_WAIT_SECONDS = 1.0;

} // namespace

const char* const NotificationScheduler::FILE_NAME = "notifications.json";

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
	m_nextId(1),
	m_stopping(false)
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
	m_thread.join();
	if (m_poster.cancel)
		m_poster.cancel(this);
}

std::string NotificationScheduler::path() const
{
	return io::PathName(io::detail::appdataPath(), m_fileName).fullPath();
}

void NotificationScheduler::insert(ScheduledNotification entry)
{
	entry.id = m_nextId++;
	const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry.fireTime,
		[](double t, const ScheduledNotification& e) { return t < e.fireTime; });
	m_entries.insert(at, std::move(entry));
}

bool NotificationScheduler::add(const std::string& eventName, double seconds, const std::string& message, bool sound)
{
	if (!std::isfinite(seconds))
		return false;
	ScheduledNotification entry;
	entry.eventName = eventName;
	entry.fireTime = m_clock() + seconds;
	entry.message = message;
	entry.sound = sound;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		const auto same = std::find_if(m_entries.begin(), m_entries.end(),
			[&](const ScheduledNotification& e) { return e.eventName == eventName; });
		if (same != m_entries.end())
			m_entries.erase(same);
		insert(std::move(entry));
		save();
	}
	m_changed.notify_all();
	return true;
}

bool NotificationScheduler::remove(const std::string& eventName)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	const auto found = std::find_if(m_entries.begin(), m_entries.end(),
		[&](const ScheduledNotification& e) { return e.eventName == eventName; });
	if (found == m_entries.end())
		return false;
	m_entries.erase(found);
	save();
	return true;
}

void NotificationScheduler::removeAll()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_entries.empty())
		return;
	m_entries.clear();
	save();
}

std::vector<ScheduledNotification> NotificationScheduler::pending() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_entries;
}

void NotificationScheduler::run()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	while (!m_stopping)
	{
		const double now = m_clock();
		std::vector<uint64_t> due;
		double next = now + MAX_WAIT_SECONDS;
		for (ScheduledNotification& e : m_entries)
		{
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
		m_changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, next - now)));
	}
}

void NotificationScheduler::deliver(uint64_t id)
{
	std::string name;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		const auto found = std::find_if(m_entries.begin(), m_entries.end(),
			[&](const ScheduledNotification& e) { return e.id == id; });
		if (found == m_entries.end())
			return;
		name = found->eventName;
		m_entries.erase(found);
		save();
	}
	if (m_onDelivery)
		m_onDelivery(name);
}

void NotificationScheduler::save()
{
	util::JSONValue list = util::JSONValue::array();
	for (const ScheduledNotification& e : m_entries)
	{
		util::JSONValue item = util::JSONValue::dictionary();
		item.set("eventName", e.eventName);
		item.set("fireTime", e.fireTime);
		item.set("message", e.message);
		item.set("sound", e.sound);
		list.append(item);
	}
	util::JSONValue root = util::JSONValue::dictionary();
	root.set("notifications", list);
	const std::string text = util::dictionaryToJSON(root) + "\n";
	try
	{
		io::AtomicFile::save(path(), text);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(TAG, "Cannot save the notification schedule %s: %s", path().c_str(), e.what());
	}
}

void NotificationScheduler::load()
{
	const std::string file = path();
	std::ifstream in(file, std::ios::binary);
	if (!in)
		return;
	in.seekg(0, std::ios::end);
	const std::streamoff size = in.tellg();
	if (size < 0 || size > MAX_FILE_SIZE)
	{
		LANG_LOG_WARNING(TAG, "%s is not a notification schedule (size); read as empty", file.c_str());
		return;
	}
	in.seekg(0);
	std::string text(size_t(size), '\0');
	if (!in.read(&text[0], size))
	{
		LANG_LOG_WARNING(TAG, "Cannot read %s; read as empty", file.c_str());
		return;
	}
	const char* end = nullptr;
	cJSON* root = cJSON_ParseWithOpts(text.c_str(), &end, 1);
	const cJSON* list = root ? cJSON_GetObjectItemCaseSensitive(root, "notifications") : nullptr;
	if (!root || !cJSON_IsObject(root) || end != text.c_str() + text.size() || !cJSON_IsArray(list))
	{
		LANG_LOG_WARNING(TAG, "%s is not a notification schedule; read as empty", file.c_str());
		cJSON_Delete(root);
		return;
	}
	std::lock_guard<std::mutex> lock(m_mutex);
	const cJSON* item = nullptr;
	cJSON_ArrayForEach(item, list)
	{
		const cJSON* name = cJSON_GetObjectItemCaseSensitive(item, "eventName");
		const cJSON* fire = cJSON_GetObjectItemCaseSensitive(item, "fireTime");
		const cJSON* message = cJSON_GetObjectItemCaseSensitive(item, "message");
		const cJSON* sound = cJSON_GetObjectItemCaseSensitive(item, "sound");
		if (!cJSON_IsString(name) || !cJSON_IsNumber(fire) || !std::isfinite(fire->valuedouble))
		{
			LANG_LOG_WARNING(TAG, "%s: an entry without event name or fire time is dropped", file.c_str());
			continue;
		}
		const std::string eventName = name->valuestring;
		if (std::any_of(m_entries.begin(), m_entries.end(), [&](const ScheduledNotification& e) { return e.eventName == eventName; }))
			continue;
		ScheduledNotification entry;
		entry.eventName = eventName;
		entry.fireTime = fire->valuedouble;
		entry.message = cJSON_IsString(message) ? message->valuestring : "";
		entry.sound = cJSON_IsTrue(sound);
		insert(std::move(entry));
	}
	cJSON_Delete(root);
}

} // detail
} // pf
