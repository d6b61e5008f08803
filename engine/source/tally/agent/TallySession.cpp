/*
 * Records one analytics session, with its events, errors and user facts, and manages the sessions
 * kept on disk. Each change to the current session calls changed, which archives it as JSON
 * through TallyArchiveWriter under a file named from the API key. createActiveTallySession must
 * run first to set that key, because every path is empty before it. At that start a leftover
 * archive is read back with unarchive, trimmed to the library's limits and, unless its identity is
 * already saved, stored as a crashed session. Ended sessions go into the saved-sessions file as
 * binary records built by data, and dataForSessions wraps such records in the report envelope with
 * a trailing checksum.
 */
#include <tally/agent/TallySession.h>
#include <tally/agent/Tally.h>
#include <tally/agent/TallyFileCache.h>
#include <tally/agent/TallyNetworkUtil.h>
#include <tally/agent/TallyProtocolData.h>
#include "TallyArchiveWriter.h"
#include "TallyFiles.h"
#include "TallyPlatform.h"
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>

namespace tally
{
namespace agent
{

namespace
{

// Goes into the names of the stored, current and sent files and, read as a number, into the
// envelope, so changing it moves those files to new names.
const char* const AGENT_VERSION = "95";

/** State of the class operations (under the library lock). */
struct ClassState
{
	// The session whose changes are archived; null between sessions.
	lang::Ptr<TallySession> current;
	std::string apiKey;
	// Stays false until createActiveTallySession sets it, and until then every session path is
	// empty.
	bool keyKnown = false;
	// Shared by all sessions, so the page-view debounce carries over a change of session.
	std::optional<Date> lastPageView;
};

ClassState& state()
{
	// Never deleted, so it outlives static destruction.
	static ClassState* s = new ClassState();
	return *s;
}

// --- JSON helpers ------------------------------------------------------------------

struct JsonDeleter
{
	void operator()(cJSON* node) const { cJSON_Delete(node); }
};
typedef std::unique_ptr<cJSON, JsonDeleter> Json;

std::string print(cJSON* node)
{
	char* text = cJSON_PrintUnformatted(node);
	// A print failure is raised as bad_alloc rather than returned as empty text.
	if (!text)
		throw std::bad_alloc();
	std::string out(text);
	cJSON_free(text);
	return out;
}

void addNumber(cJSON* object, const char* key, double value)
{
	cJSON_AddItemToObject(object, key, cJSON_CreateNumber(value));
}

void addString(cJSON* object, const char* key, const std::string& value)
{
	cJSON_AddItemToObject(object, key, cJSON_CreateString(value.c_str()));
}

void addBool(cJSON* object, const char* key, bool value)
{
	cJSON_AddItemToObject(object, key, cJSON_CreateBool(value));
}

/** Reading an archive: the first type fault makes the whole archive unreadable. */
class Reader
{
public:
	// Sticky: once any read fails it stays false. Later reads return 0, false or "", so parsing
	// can run on and be judged once at the end.
	bool ok = true;

	const cJSON* member(const cJSON* object, const char* key, bool required = true)
	{
		const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
		// Optional members pass required false so that their absence is not a fault.
		if (!item && required)
			ok = false;
		return item;
	}

	/** A finite number: 1e999 parses as infinity, which archives as null and would not read back. */
	double number(const cJSON* object, const char* key)
	{
		const cJSON* item = member(object, key);
		if (!item || !cJSON_IsNumber(item) || !std::isfinite(item->valuedouble))
		{
			ok = false;
			return 0;
		}
		return item->valuedouble;
	}

	/** A number that may have been written as null (not a number). */
	double real(const cJSON* object, const char* key)
	{
		const cJSON* item = member(object, key);
		if (item && cJSON_IsNull(item))
			return NAN;
		return number(object, key);
	}

	int64_t integer(const cJSON* object, const char* key, double min, double max)
	{
		const double v = number(object, key);
		// NaN fails the range test and 2.5 fails the floor test; 3.0 within range gives 3.
		if (!(v >= min && v <= max) || v != std::floor(v))
		{
			ok = false;
			return 0;
		}
		return int64_t(v);
	}

	bool boolean(const cJSON* object, const char* key)
	{
		const cJSON* item = member(object, key);
		if (!item || !cJSON_IsBool(item))
		{
			ok = false;
			return false;
		}
		return cJSON_IsTrue(item) != 0;
	}

	std::string text(const cJSON* item)
	{
		if (!item || !cJSON_IsString(item) || !item->valuestring)
		{
			ok = false;
			return std::string();
		}
		return item->valuestring;
	}

	std::string string(const cJSON* object, const char* key) { return text(member(object, key)); }

	std::optional<std::string> optionalString(const cJSON* object, const char* key)
	{
		const cJSON* item = member(object, key, false);
		// Absent and null both mean none; any other non-string is a fault.
		if (!item || cJSON_IsNull(item))
			return std::nullopt;
		return text(item);
	}

	std::optional<Date> optionalDate(const cJSON* object, const char* key)
	{
		const cJSON* item = member(object, key, false);
		if (!item || cJSON_IsNull(item))
			return std::nullopt;
		// A present member that is neither null nor a number is a fault.
		return number(object, key);
	}
};

cJSON* parametersToJson(const Parameters& parameters)
{
	cJSON* object = cJSON_CreateObject();
	for (const auto& pair : parameters)
		addString(object, pair.first.c_str(), pair.second);
	return object;
}

/** 32 hexadecimal digits of random bytes; "" when the system gives none. */
std::string newIdentity()
{
	unsigned char bytes[16];
	// When random bytes are unavailable the identity is "". archive then leaves it out, and the
	// saved record carries none.
	if (!platform::randomBytes(bytes, sizeof(bytes)))
		return std::string();
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (unsigned char b : bytes)
	{
		// High nibble first: the byte 0xA5 gives "a5".
		text.push_back(digits[b >> 4]);
		text.push_back(digits[b & 15]);
	}
	return text;
}

/** Drops the first items of a list until at most max remain; how many went. */
template<class T>
size_t dropOldest(std::vector<T>& items, size_t max)
{
	if (items.size() <= max)
		return 0;
	// Example: seven items with max 5 lose the first two, and 2 is returned.
	const size_t dropped = items.size() - max;
	items.erase(items.begin(), items.begin() + long(dropped));
	return dropped;
}

/**
 * Cuts the counted names to at most max while every kept event stays
 * counted: the names the events use come first, then the newest others. When
 * the events use more names than that, the names of the newest events are
 * kept and the events of the other names go too. An event whose name is not
 * counted at all goes whatever the number of names. The counts keep their
 * order. How many names went; *droppedEvents tells the events of dropped
 * names that went, *uncountedEvents those whose name was never counted.
 */
size_t dropNamesKeepingThoseInUse(std::vector<std::pair<std::string, int>>& counts, std::vector<TallyEvent>& log, size_t max,
	size_t* droppedEvents, size_t* uncountedEvents)
{
	*droppedEvents = 0;
	// Example with max 2: counts a, b, c, d and events a, c, d, x. The uncounted x goes first
	// (uncounted 1). The newest events give keep {d, c}, so the a event goes (droppedEvents 1).
	// keep is then full, so counts a and b go and 2 is returned, leaving c, d in their order.
	std::set<std::string> counted;
	for (const auto& count : counts)
		counted.insert(count.first);
	const size_t logged = log.size();
	log.erase(std::remove_if(log.begin(), log.end(), [&](const TallyEvent& event) { return !counted.count(event.name()); }),
		log.end());
	*uncountedEvents = logged - log.size();
	// Within the limit no name goes, but uncounted events are already gone.
	if (counts.size() <= max)
		return 0;
	// The names in use, newest event first; each once.
	std::set<std::string> keep;
	for (auto event = log.rbegin(); event != log.rend() && keep.size() < max; ++event)
		keep.insert(event->name());
	const size_t before = log.size();
	log.erase(std::remove_if(log.begin(), log.end(), [&](const TallyEvent& event) { return !keep.count(event.name()); }),
		log.end());
	*droppedEvents = before - log.size();
	// Any room left in keep is filled from the newest counted names, which sit at the end.
	for (auto count = counts.rbegin(); count != counts.rend() && keep.size() < max; ++count)
		keep.insert(count->first);
	const size_t names = counts.size();
	counts.erase(std::remove_if(counts.begin(), counts.end(),
					 [&](const std::pair<std::string, int>& count) { return !keep.count(count.first); }),
		counts.end());
	return names - counts.size();
}

std::string keyFileName(const char* format)
{
	// format: "%s/.tallyStored%d_%s.archive" and the like.
	char buffer[1024];
	std::snprintf(buffer, sizeof(buffer), format, TallySession::filePathDirectory().c_str(),
		int(TallyUtil::stableHash(state().apiKey)), AGENT_VERSION);
	return buffer;
}

/** The older name when that file exists, else the dotted one; "" before a key is known. */
std::string sessionFilePath(const char* dotted, const char* older)
{
	if (!state().keyKnown)
		return std::string();
	const std::string old = keyFileName(older);
	// A file that exists under the older undotted name keeps being used.
	if (files::exists(old))
		return old;
	return keyFileName(dotted);
}

} // namespace

// --- a session ----------------------------------------------------------------------------

TallySession::TallySession() :
	m_serializationVersion(0),
	m_startTime(0),
	m_totalPauseIntervalMillis(0),
	m_eventLogComplete(true),
	m_totalErrorCount(0),
	m_latitude(0),
	m_longitude(0),
	m_accuracy(0),
	m_crashed(false),
	m_pageViewCount(0),
	m_internetAvailable(true),
	m_gender(-1),
	m_eventLoggingEnabled(false),
	m_sessionReportsOnCloseEnabled(false),
	m_sessionReportsOnPauseEnabled(false)
{
}

// Starts a live session: the start time is now and the identity is fresh, and the locale and zone
// come from the machine. The default constructor leaves all of these empty for unarchive to fill.
TallySession::TallySession(const std::string& apiKey, const std::string& appVersion) :
	TallySession()
{
	m_startTime = TallyUtil::now();
	m_apiKey = apiKey;
	m_identity = newIdentity();
	m_appVersion = appVersion;
	m_locale = platform::localeIdentifier();
	m_timeZone = platform::timeZoneName();
	m_eventLoggingEnabled = true;
	m_sessionReportsOnCloseEnabled = true;
	m_sessionReportsOnPauseEnabled = false;
}

TallySession::~TallySession()
{
}

void TallySession::changed()
{
	// Only the current session is archived, so a copy or a session read back from disk can change
	// freely without touching the archive file.
	if (state().current.get() == this)
		saveToDisk();
}

void TallySession::pauseSession()
{
	m_pauseTime = TallyUtil::now();
	changed();
}

void TallySession::resumeSession()
{
	// With no pause time set, timeIntervalFrom gives 0, so a resume without a pause adds nothing.
	m_totalPauseIntervalMillis += TallyProtocolData::timeIntervalFrom(m_pauseTime, TallyUtil::now());
	m_pauseTime.reset();
	changed();
}

void TallySession::endSessionAndSend(bool send, bool removeCurrentSession)
{
	// The end time is set before timed events are closed so that they take it. Then the archive is
	// written and the report may be sent, and only after that is the session moved to the saved
	// list.
	m_endTime = TallyUtil::now();
	endTimedEvents();
	changed();
	if (send && m_sessionReportsOnCloseEnabled)
		sendSessionsToServerForEndOfSession();
	if (removeCurrentSession)
		saveSession();
}

void TallySession::saveSession()
{
	// The saved record carries the identity: once it is written the session is
	// handed over, whether or not the archive's removal gets done.
	addToSavedSessions(*this);
	// If the program stops after the record is saved but before this removal,
	// createActiveTallySession finds the identity among the saved records and leaves the archive
	// alone.
	const std::string path = currentSessionPath();
	if (!path.empty())
		TallyArchiveWriter::instance().remove(path);
	// Clearing current stops changed from archiving this session again.
	setCurrentSession(nullptr);
}

void TallySession::recordEvent(const std::string& name, const std::optional<Parameters>& parameters, bool timed)
{
	// An empty name or too many parameters is neither counted nor logged; it only marks the log
	// incomplete.
	if (name.empty() || (parameters && parameters->size() > size_t(Tally::MAX_EVENT_PARAMETERS)))
	{
		m_eventLogComplete = false;
		changed();
		return;
	}
	auto count = m_eventCounts.begin();
	// A linear search keeps the names in the order first seen, which is the order archive writes
	// and data reports.
	while (count != m_eventCounts.end() && count->first != name)
		++count;
	if (count == m_eventCounts.end())
	{
		// A new name beyond MAX_EVENT_COUNTS is dropped whole, so every logged event keeps a
		// counted name.
		if (m_eventCounts.size() >= size_t(Tally::MAX_EVENT_COUNTS))
		{
			m_eventLogComplete = false;
			changed();
			return;
		}
		m_eventCounts.emplace_back(name, 0);
		count = m_eventCounts.end() - 1;
	}
	// The count rises even when the event is not logged below; a full log or disabled logging
	// marks the log incomplete instead.
	count->second += 1;
	if (m_eventLog.size() < size_t(Tally::MAX_EVENT_LOG_COUNT) && m_eventLoggingEnabled)
	{
		TallyEvent event(name, timed, parameters);
		event.setEventLogId(TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::EVENT_COUNTER));
		m_eventLog.push_back(event);
	}
	else
	{
		m_eventLogComplete = false;
	}
	changed();
}

void TallySession::endTimedEvent(const std::string& name, const std::optional<Parameters>& parameters)
{
	const Date now = TallyUtil::now();
	for (TallyEvent& event : m_eventLog)
	{
		// Every open event of that name is ended at the same moment, not only the newest one.
		if (event.isUnterminated() && event.name() == name)
		{
			event.setEnded(now);
			if (parameters)
				event.setParameters(parameters);
		}
	}
	changed();
}

void TallySession::endTimedEvents()
{
	for (TallyEvent& event : m_eventLog)
	{
		// Events that were ended automatically before are stamped again, so a second end moves
		// them to the newest end time.
		if (event.isUnterminated() || event.automaticallyEnded())
		{
			event.setEnded(m_endTime);
			event.setAutomaticallyEnded(true);
		}
	}
	changed();
}

void TallySession::recordError(const std::string& errorId, const std::string& message, const std::string& exceptionString)
{
	// The total counts every error, but only the first MAX_ERRORS are kept in detail.
	m_totalErrorCount += 1;
	if (m_errors.size() < size_t(Tally::MAX_ERRORS))
	{
		TallyError error;
		error.number = TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::ERROR_COUNTER);
		error.date = TallyUtil::now();
		error.errorId = errorId;
		error.message = message;
		error.exception = exceptionString;
		m_errors.push_back(error);
	}
	changed();
}

void TallySession::recordError(const std::string& errorId, const std::string& message, const std::exception* exception)
{
	// A null exception is reported as "nil".
	recordError(errorId, message, exception ? TallyUtil::platformText(TallyUtil::describeException(*exception)) : "nil");
}

void TallySession::recordError(const std::string& errorId, const std::string& message, const std::string& description,
	const std::string& failureReason)
{
	recordError(errorId, message, description + ": " + failureReason);
}

void TallySession::maybeIncrementPageView()
{
	const Date now = TallyUtil::now();
	std::optional<Date>& last = state().lastPageView;
	// A hit within 0.3 seconds of the last counted one is ignored. With the last at 10.0, a hit at
	// 10.2 is skipped and one at 10.4 counts.
	if (!last || now - *last > 0.3)
	{
		last = now;
		m_pageViewCount += 1;
		changed();
	}
}

void TallySession::setPageViewCount(int count)
{
	m_pageViewCount = count;
	changed();
}

void TallySession::setCrashed(bool crashed)
{
	m_crashed = crashed;
	changed();
}

void TallySession::setInternetAvailable(bool available)
{
	m_internetAvailable = available;
	changed();
}

void TallySession::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
	// Truncated toward zero to three decimals: 52.51999 gives 52.519 and -13.4057 gives -13.405.
	m_latitude = std::trunc(latitude * 1000.0) / 1000.0;
	m_longitude = std::trunc(longitude * 1000.0) / 1000.0;
	// The accuracy is the mean of both absolute accuracies, also cut to three decimals.
	const double mean = (std::fabs(double(horizontalAccuracy)) + std::fabs(double(verticalAccuracy))) / 2.0;
	m_accuracy = float(std::trunc(mean * 1000.0) / 1000.0);
	changed();
}

void TallySession::setGender(const std::string& gender)
{
	// -1 marks any value other than "m" or "f".
	m_gender = gender == "m" ? 1 : gender == "f" ? 0
												 : -1;
	changed();
}

void TallySession::setAge(int age)
{
	// An age outside 1 to 150 is ignored and leaves the stored age as it was.
	if (age < 1 || age > 150)
		return;
	const time_t now = time_t(std::floor(TallyUtil::now()));
	struct tm local;
	if (!localtime_r(&now, &local))
		return;
	struct tm birth = {};
	// The age is stored as a birth date: local midnight on 1 January, age years before the current
	// year. Age 30 in year Y gives 1 January Y−30.
	birth.tm_year = local.tm_year - age;
	birth.tm_mon = 0;
	birth.tm_mday = 1;
	// tm_isdst -1 lets mktime work out daylight saving for that date.
	birth.tm_isdst = -1;
	const time_t t = mktime(&birth);
	if (t == time_t(-1))
		return;
	m_age = Date(t);
	changed();
}

void TallySession::setUserID(const std::optional<std::string>& userID)
{
	m_userID = userID;
	changed();
}

// --- archive ----------------------------------------------------------------------------

void TallySession::saveToDisk()
{
	const std::string path = currentSessionPath();
	if (path.empty())
		return;
	// The version is stamped before the copy is made, so the archived copy carries it.
	m_serializationVersion = SERIALIZATION_VERSION;
	try
	{
		// A copy taken now goes to the writer, so later changes to this session do not alter it. A
		// failure is handled here, not thrown.
		TallyArchiveWriter::instance().write(path, new TallySession(*this));
	}
	catch (const std::exception& e)
	{
		TallyUtil::handleException(e);
	}
}

void TallySession::flushArchive()
{
	TallyArchiveWriter::instance().flush();
}

std::string TallySession::archive()
{
	// Absent fields (end, pause, user, age and an empty identity) are left out rather than written
	// as null; unarchive treats absence and null alike for these.
	m_serializationVersion = SERIALIZATION_VERSION;
	Json root(cJSON_CreateObject());
	cJSON* o = root.get();
	addNumber(o, "serializationVersion", m_serializationVersion);
	addNumber(o, "startTime", m_startTime);
	if (m_endTime)
		addNumber(o, "endTime", *m_endTime);
	if (m_pauseTime)
		addNumber(o, "pauseTime", *m_pauseTime);
	addNumber(o, "pauseIntervalMillis", double(m_totalPauseIntervalMillis));
	cJSON* counts = cJSON_CreateObject();
	// The counts become one object keyed by name, in counting order.
	for (const auto& count : m_eventCounts)
		addNumber(counts, count.first.c_str(), count.second);
	cJSON_AddItemToObject(o, "eventCounts", counts);
	cJSON* log = cJSON_CreateArray();
	for (const TallyEvent& event : m_eventLog)
	{
		cJSON* e = cJSON_CreateObject();
		addString(e, "name", event.name());
		addNumber(e, "started", event.started());
		if (event.ended())
			addNumber(e, "ended", *event.ended());
		addBool(e, "timed", event.timed());
		if (event.parameters())
			cJSON_AddItemToObject(e, "parameters", parametersToJson(*event.parameters()));
		addBool(e, "automaticallyEnded", event.automaticallyEnded());
		addNumber(e, "eventLogId", event.eventLogId());
		cJSON_AddItemToArray(log, e);
	}
	cJSON_AddItemToObject(o, "eventLog", log);
	addBool(o, "eventLogComplete", m_eventLogComplete);
	cJSON* errors = cJSON_CreateArray();
	for (const TallyError& error : m_errors)
	{
		// Each error is a five-item array of number, date, id, message and exception, and
		// unarchive requires exactly five.
		cJSON* e = cJSON_CreateArray();
		cJSON_AddItemToArray(e, cJSON_CreateNumber(error.number));
		cJSON_AddItemToArray(e, cJSON_CreateNumber(error.date));
		cJSON_AddItemToArray(e, cJSON_CreateString(error.errorId.c_str()));
		cJSON_AddItemToArray(e, cJSON_CreateString(error.message.c_str()));
		cJSON_AddItemToArray(e, cJSON_CreateString(error.exception.c_str()));
		cJSON_AddItemToArray(errors, e);
	}
	cJSON_AddItemToObject(o, "errors", errors);
	addNumber(o, "totalErrorCount", m_totalErrorCount);
	addNumber(o, "latitude", m_latitude);
	addNumber(o, "longitude", m_longitude);
	addNumber(o, "accuracy", m_accuracy);
	addBool(o, "crashed", m_crashed);
	addString(o, "apiKey", m_apiKey);
	if (!m_identity.empty())
		addString(o, "identity", m_identity);
	addString(o, "appVersion", m_appVersion);
	if (m_userID)
		addString(o, "userID", *m_userID);
	addNumber(o, "pageViewCount", m_pageViewCount);
	addString(o, "locale", m_locale);
	addString(o, "timeZone", m_timeZone);
	addBool(o, "internetAvailable", m_internetAvailable);
	if (m_age)
		addNumber(o, "age", *m_age);
	addNumber(o, "gender", m_gender);
	return print(o);
}

lang::Ptr<TallySession> TallySession::unarchive(const std::string& text, bool* newer, std::string* trimmed)
{
	if (newer)
		*newer = false;
	if (trimmed)
		trimmed->clear();
	Json root(cJSON_ParseWithLength(text.data(), text.size()));
	const cJSON* o = root.get();
	if (!o || !cJSON_IsObject(o))
		return nullptr;
	Reader r;
	lang::Ptr<TallySession> s(new TallySession());
	// The version is read first so that a newer archive can be told apart from a damaged one.
	const int64_t version = r.integer(o, "serializationVersion", INT32_MIN, INT32_MAX);
	if (!r.ok)
		return nullptr;
	// A newer version sets *newer and gives null, and createActiveTallySession then removes the
	// file instead of setting it aside.
	if (version > SERIALIZATION_VERSION)
	{
		if (newer)
			*newer = true;
		return nullptr;
	}
	s->m_serializationVersion = int(version);
	s->m_startTime = r.number(o, "startTime");
	s->m_endTime = r.optionalDate(o, "endTime");
	s->m_pauseTime = r.optionalDate(o, "pauseTime");
	s->m_totalPauseIntervalMillis = r.integer(o, "pauseIntervalMillis", -9.2e18, 9.2e18);
	const cJSON* counts = r.member(o, "eventCounts");
	if (!counts || !cJSON_IsObject(counts))
		return nullptr;
	// A name given twice (not written by this library) is one name: its counts add up, at its first place.
	std::map<std::string, size_t> countAt;
	for (const cJSON* c = counts->child; c && r.ok; c = c->next)
	{
		// Counts must be whole numbers from 0 to INT32_MAX. When a name repeats, "a":2 then "a":3
		// give one a with 5, capped at INT32_MAX.
		if (!c->string || !cJSON_IsNumber(c) || c->valuedouble != std::floor(c->valuedouble) || c->valuedouble < 0 ||
			c->valuedouble > INT32_MAX)
			return nullptr;
		const auto known = countAt.find(c->string);
		if (known == countAt.end())
		{
			countAt.emplace(c->string, s->m_eventCounts.size());
			s->m_eventCounts.emplace_back(c->string, int(c->valuedouble));
		}
		else
		{
			int& count = s->m_eventCounts[known->second].second;
			count = int(std::min<double>(double(count) + c->valuedouble, INT32_MAX));
		}
	}
	const cJSON* log = r.member(o, "eventLog");
	if (!log || !cJSON_IsArray(log))
		return nullptr;
	for (const cJSON* e = log->child; e && r.ok; e = e->next)
	{
		if (!cJSON_IsObject(e))
			return nullptr;
		TallyEvent event(r.string(e, "name"));
		event.setStarted(r.number(e, "started"));
		event.setEnded(r.optionalDate(e, "ended"));
		event.setTimed(r.boolean(e, "timed"));
		const cJSON* parameters = r.member(e, "parameters", false);
		if (parameters && !cJSON_IsNull(parameters))
		{
			if (!cJSON_IsObject(parameters))
				return nullptr;
			Parameters p;
			for (const cJSON* pair = parameters->child; pair; pair = pair->next)
			{
				if (!pair->string)
					return nullptr;
				// Parameter values must be strings; a non-string turns r.ok false, and the archive
				// fails at the final check.
				p[pair->string] = r.text(pair);
			}
			event.setParameters(p);
		}
		event.setAutomaticallyEnded(r.boolean(e, "automaticallyEnded"));
		event.setEventLogId(int(r.integer(e, "eventLogId", INT32_MIN, INT32_MAX)));
		s->m_eventLog.push_back(event);
	}
	s->m_eventLogComplete = r.boolean(o, "eventLogComplete");
	const cJSON* errors = r.member(o, "errors");
	if (!errors || !cJSON_IsArray(errors))
		return nullptr;
	for (const cJSON* e = errors->child; e && r.ok; e = e->next)
	{
		// An error entry of the wrong shape fails the archive at once. Its number must be whole
		// and within int range, and its date finite.
		if (!cJSON_IsArray(e) || cJSON_GetArraySize(e) != 5)
			return nullptr;
		const cJSON* number = cJSON_GetArrayItem(e, 0);
		const cJSON* date = cJSON_GetArrayItem(e, 1);
		if (!cJSON_IsNumber(number) || !cJSON_IsNumber(date) || number->valuedouble != std::floor(number->valuedouble) ||
			std::fabs(number->valuedouble) > INT32_MAX || !std::isfinite(date->valuedouble))
			return nullptr;
		TallyError error;
		error.number = int(number->valuedouble);
		error.date = date->valuedouble;
		error.errorId = r.text(cJSON_GetArrayItem(e, 2));
		error.message = r.text(cJSON_GetArrayItem(e, 3));
		error.exception = r.text(cJSON_GetArrayItem(e, 4));
		s->m_errors.push_back(error);
	}
	s->m_totalErrorCount = int(r.integer(o, "totalErrorCount", 0, INT32_MAX));
	// Latitude, longitude and accuracy may be null, the form NaN was written in, and are read back
	// as NaN.
	s->m_latitude = r.real(o, "latitude");
	s->m_longitude = r.real(o, "longitude");
	s->m_accuracy = float(r.real(o, "accuracy"));
	s->m_crashed = r.boolean(o, "crashed");
	s->m_apiKey = r.string(o, "apiKey");
	s->m_identity = r.optionalString(o, "identity").value_or(std::string());
	s->m_appVersion = r.string(o, "appVersion");
	s->m_userID = r.optionalString(o, "userID");
	s->m_pageViewCount = int(r.integer(o, "pageViewCount", INT32_MIN, INT32_MAX));
	s->m_locale = r.string(o, "locale");
	s->m_timeZone = r.string(o, "timeZone");
	s->m_internetAvailable = r.boolean(o, "internetAvailable");
	s->m_age = r.optionalDate(o, "age");
	s->m_gender = int(r.integer(o, "gender", -128, 127));
	// Any fault recorded by r ends here with null, so no partly read session is returned.
	if (!r.ok)
		return nullptr;

	// More than a session keeps was not written by this library; what goes
	// beyond its limits would not fit the report's counts either.
	const size_t overloaded = size_t(std::count_if(s->m_eventLog.begin(), s->m_eventLog.end(), [](const TallyEvent& event) {
		return event.parameters() && event.parameters()->size() > size_t(Tally::MAX_EVENT_PARAMETERS);
	}));
	// Events with too many parameters are counted above and removed here, before any other
	// trimming.
	s->m_eventLog.erase(std::remove_if(s->m_eventLog.begin(), s->m_eventLog.end(),
							[](const TallyEvent& event) {
								return event.parameters() && event.parameters()->size() > size_t(Tally::MAX_EVENT_PARAMETERS);
							}),
		s->m_eventLog.end());
	// Trimming runs in this order: events with too many parameters, then the oldest events beyond
	// the log limit, then names together with the events that use them, then the oldest errors.
	const size_t events = dropOldest(s->m_eventLog, size_t(Tally::MAX_EVENT_LOG_COUNT));
	// A kept event stays counted: the report must not list events of names it does not count.
	size_t eventsOfDroppedNames = 0;
	size_t uncounted = 0;
	const size_t names = dropNamesKeepingThoseInUse(
		s->m_eventCounts, s->m_eventLog, size_t(Tally::MAX_EVENT_COUNTS), &eventsOfDroppedNames, &uncounted);
	const size_t droppedErrors = dropOldest(s->m_errors, size_t(Tally::MAX_ERRORS));
	// Any dropped event or name marks the log incomplete; dropped errors do not.
	if (overloaded + events + names + uncounted > 0)
		s->m_eventLogComplete = false;
	// The summary is built only when the caller asks for it and something was dropped.
	if (trimmed && overloaded + events + names + uncounted + droppedErrors > 0)
	{
		char text[384];
		std::snprintf(text, sizeof(text),
			"%zu events beyond %d, %zu with more than %d parameters, %zu event names beyond %d (with %zu events of theirs), "
			"%zu events of names not counted and %zu errors beyond %d dropped",
			events, Tally::MAX_EVENT_LOG_COUNT, overloaded, Tally::MAX_EVENT_PARAMETERS, names, Tally::MAX_EVENT_COUNTS,
			eventsOfDroppedNames, uncounted, droppedErrors, Tally::MAX_ERRORS);
		*trimmed = text;
	}
	return s;
}

// --- the session record -------------------------------------------------------------------

std::optional<std::string> TallySession::data() const
{
	std::string d;
	// The field order is the report format: version, app version, start, duration, pause, locale,
	// zone, network status, user and so on. Moving a field changes what the server reads.
	TallyProtocolData::appendUshort(m_serializationVersion, d);
	TallyProtocolData::appendString(m_appVersion, d);
	TallyProtocolData::appendTimestamp(m_startTime, d);
	// The duration in milliseconds from start to end, or -1 while the session has not ended.
	TallyProtocolData::appendLong(m_endTime ? TallyProtocolData::timeIntervalFrom(m_startTime, m_endTime) : -1, d);
	TallyProtocolData::appendLong(m_totalPauseIntervalMillis, d);
	TallyProtocolData::appendString(m_locale, d);
	TallyProtocolData::appendString(m_timeZone, d);
	// The network status is read when the record is encoded, not taken from when the session ran.
	TallyProtocolData::appendByte(TallyNetworkUtil::networkStatus(), d);
	TallyProtocolData::appendString(userID(), d);
	TallyProtocolData::appendBoolean(true, d);
	TallyProtocolData::appendDouble(m_latitude, d);
	TallyProtocolData::appendDouble(m_longitude, d);
	TallyProtocolData::appendFloat(m_accuracy, d);
	TallyProtocolData::appendInt(m_pageViewCount, d);
	TallyProtocolData::appendByte(0, d);
	TallyProtocolData::appendByte(0, d);
	TallyProtocolData::appendByte(m_gender, d);
	// A flag byte says whether an age timestamp follows.
	TallyProtocolData::appendBoolean(m_age.has_value(), d);
	if (m_age)
		TallyProtocolData::appendTimestamp(m_age, d);
	// Each list is counted in 16 bits: beyond that its oldest items are left out.
	const size_t names = TallyProtocolData::appendCount(m_eventCounts.size(), d);
	// Starting past the skipped count leaves out the oldest names; events and errors are cut the
	// same way below.
	for (auto count = m_eventCounts.begin() + long(names); count != m_eventCounts.end(); ++count)
	{
		TallyProtocolData::appendString(count->first, d);
		TallyProtocolData::appendInt(count->second, d);
	}
	const size_t events = TallyProtocolData::appendCount(m_eventLog.size(), d);
	for (auto event = m_eventLog.begin() + long(events); event != m_eventLog.end(); ++event)
		d += event->dataRelativeToSessionStart(m_startTime);
	// Completeness is also false when a list was cut for the report.
	TallyProtocolData::appendBoolean(m_eventLogComplete && names == 0 && events == 0, d);
	TallyProtocolData::appendInt(m_totalErrorCount, d);
	const size_t errors = TallyProtocolData::appendCount(m_errors.size(), d);
	for (auto error = m_errors.begin() + long(errors); error != m_errors.end(); ++error)
	{
		TallyProtocolData::appendUshort(error->number, d);
		TallyProtocolData::appendTimestamp(error->date, d);
		TallyProtocolData::appendString(error->errorId, d);
		TallyProtocolData::appendString(error->message, d);
		TallyProtocolData::appendString(error->exception, d);
	}
	TallyProtocolData::appendUshort(0, d);
	TallyProtocolData::appendUshort(0, d);
	if (names + events + errors > 0)
		LANG_LOG_WARNING(TALLY_TAG,
			"A session holds more than a report can count (%zu): its oldest %zu event names, %zu events and %zu errors are left out",
			TallyProtocolData::MAX_COUNT, names, events, errors);
	return d;
}

// --- class operations: current and saved sessions -----------------------------------------

lang::Ptr<TallySession> TallySession::currentSession()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return state().current;
}

void TallySession::setCurrentSession(const lang::Ptr<TallySession>& session)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	state().current = session;
}

void TallySession::createActiveTallySession(const std::string& apiKey)
{
	// Setting the key first is what makes the paths below non-empty.
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	state().apiKey = apiKey;
	state().keyKnown = true;
	flushArchive();
	const std::string path = currentSessionPath();
	bool failed = false;
	const std::optional<std::string> text = files::read(path, &failed);
	// An unreadable archive is moved aside, and no crash report is made from it.
	if (failed)
	{
		files::setAside(path, "unreadable");
		return;
	}
	if (!text)
		return;
	bool newer = false;
	std::string trimmed;
	// Reading back applies the same limits a live session keeps.
	lang::Ptr<TallySession> cut = unarchive(*text, &newer, &trimmed);
	if (cut && !trimmed.empty())
		LANG_LOG_WARNING(TALLY_TAG, "The analytics archive %s holds more than a session keeps: %s", path.c_str(), trimmed.c_str());
	if (cut)
	{
		// A session already saved under this identity was handed over before the
		// program ended; its archive is left for the new session to overwrite.
		bool saved = false;
		if (!cut->identity().empty())
		{
			for (const auto& entry : savedRecords())
				saved = saved || entry.first == cut->identity();
		}
		if (saved)
		{
			TallyUtil::debugLog("TallySession: The session left in the archive is saved already.");
			return;
		}
		// The leftover session is marked crashed; it is not current, so changed writes nothing for
		// it.
		cut->setCrashed(true);
		addToSavedSessions(*cut);
	}
	else if (newer)
	{
		// An archive from a newer version is deleted, not set aside.
		files::remove(path);
	}
	else
	{
		// Any other unparseable archive is moved to .damaged.
		files::setAside(path, "not a session archive");
	}
}

void TallySession::addToSavedSessions(const TallySession& session)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	const std::optional<std::string> record = session.data();
	// A session without a record adds nothing.
	if (!record)
		return;
	std::vector<std::pair<std::string, std::string>> saved = savedRecords();
	saved.emplace_back(session.identity(), *record);
	// Keeps the newest maxSessions records, and a negative limit counts as 0 and keeps none. With
	// a limit of 3 and three records already saved, the oldest goes.
	dropOldest(saved, size_t(std::max(Tally::maxSessions(), 0)));
	setSavedRecords(saved);
}

std::vector<std::string> TallySession::savedSessions()
{
	std::vector<std::string> records;
	// The identities are dropped; only the report records come back.
	for (auto& entry : savedRecords())
		records.push_back(std::move(entry.second));
	return records;
}

void TallySession::setSavedSessions(const std::vector<std::string>& records)
{
	std::vector<std::pair<std::string, std::string>> saved;
	// Records set this way carry no identity, so createActiveTallySession cannot match them to an
	// archive.
	for (const std::string& record : records)
		saved.emplace_back(std::string(), record);
	setSavedRecords(saved);
}

// Reading can also write. An unreadable file is moved aside and gives no records. A damaged file
// is moved aside and its intact leading records are written back, so the next read finds a clean
// file.
std::vector<std::pair<std::string, std::string>> TallySession::savedRecords()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	std::vector<std::pair<std::string, std::string>> saved;
	const std::string path = savedSessionsPath();
	if (path.empty())
		return saved;
	bool failed = false;
	const std::optional<std::string> bytes = files::read(path, &failed);
	if (failed)
	{
		files::setAside(path, "unreadable");
		return saved;
	}
	if (!bytes)
		return saved;
	std::string fault;
	if (!files::decodeSavedRecords(*bytes, saved, fault))
	{
		// The intact records before the damage are kept in a new file.
		files::setAside(path, fault);
		setSavedRecords(saved);
	}
	return saved;
}

void TallySession::setSavedRecords(const std::vector<std::pair<std::string, std::string>>& saved)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Without a key the write is skipped silently.
	const std::string path = savedSessionsPath();
	if (!path.empty())
		files::writeAtomically(path, files::encodeSavedRecords(saved));
}

void TallySession::trimSavedSessions(std::vector<std::string>& records, int max)
{
	// Keeps the newest max records, taken from the end: five records with max 2 keep the last two.
	if (max < 0)
		max = 0;
	if (records.size() > size_t(max))
		records.erase(records.begin(), records.begin() + long(records.size() - size_t(max)));
}

Date TallySession::initialTimestamp()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	const std::string path = initialTimestampPath();
	if (!path.empty())
	{
		bool failed = false;
		const std::optional<std::string> text = files::read(path, &failed);
		if (text)
		{
			Json root(cJSON_ParseWithLength(text->data(), text->size()));
			const cJSON* date = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "initialTimestamp") : nullptr;
			// A stored number wins. An unreadable file, or one that lacks the number, is moved
			// aside and replaced.
			if (date && cJSON_IsNumber(date))
				return date->valuedouble;
		}
		if (text || failed)
			files::setAside(path, "not a timestamp archive");
	}
	// The first time is the current session's start if there is one, and now otherwise.
	const Date first = state().current ? state().current->startTime() : TallyUtil::now();
	// Without a key nothing is stored, so each call can give a different time.
	if (!path.empty())
	{
		Json root(cJSON_CreateObject());
		addNumber(root.get(), "initialTimestamp", first);
		files::writeAtomically(path, print(root.get()));
	}
	return first;
}

void TallySession::setSentSession()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	const std::string path = sentMarkerPath();
	// Written only once; the presence of the empty file is the marker.
	if (!path.empty() && !files::exists(path))
		files::writeAtomically(path, std::string());
}

std::string TallySession::filePathDirectory()
{
	return TallyUtil::dataFolder() + "/TallyFiles";
}

std::string TallySession::savedSessionsPath()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Each name has a dotted form and an older undotted form; sessionFilePath picks between them.
	return sessionFilePath("%s/.tallyStored%d_%s.archive", "%s/tallyStored%d_%s.archive");
}

std::string TallySession::currentSessionPath()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return sessionFilePath("%s/.tallyCurrent%d_%s.archive", "%s/tallyCurrent%d_%s.archive");
}

std::string TallySession::sentMarkerPath()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return sessionFilePath("%s/.tallySent%d_%s.archive", "%s/tallySent%d_%s.archive");
}

std::string TallySession::initialTimestampPath()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return sessionFilePath("%s/.initialTimestamp%d.archive", "%s/initialTimestamp%d.archive");
}

std::string TallySession::getAgentVersion()
{
	return AGENT_VERSION;
}

void TallySession::resetClassState()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Clears the key as well, so every path stays empty until the next createActiveTallySession.
	state() = ClassState();
}

// --- the envelope --------------------------------------------------------------------------

std::string TallySession::dataForSessions(const std::vector<Item>& items)
{
	// The envelope is written in a fixed order: header values, cached image ids, device kind,
	// agent version, time, and the current session's key and app version. Then come the device
	// identifiers, the first and current start times, four device facts, the session records and a
	// checksum.
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	const lang::Ptr<TallySession> current = state().current;
	std::string d;
	TallyProtocolData::appendUshort(22, d);
	TallyProtocolData::appendUshort(0, d);
	const lang::Ptr<TallyImageCache> images = TallyImageCache::instance();
	const std::vector<int64_t> ids = images ? images->storedIds() : std::vector<int64_t>();
	TallyProtocolData::appendLong(images ? images->cacheUpdateTimestamp() : 0, d);
	// At most MAX_COUNT ids go out; those left out are the first in the list.
	const size_t idsLeftOut = TallyProtocolData::appendCount(ids.size(), d);
	for (auto id = ids.begin() + long(idsLeftOut); id != ids.end(); ++id)
	{
		TallyProtocolData::appendByte(1, d);
		TallyProtocolData::appendLong(*id, d);
	}
	if (idsLeftOut > 0)
		LANG_LOG_WARNING(TALLY_TAG, "The image cache holds more ids than a report can count; %zu are left out", idsLeftOut);
	TallyProtocolData::appendUshort(2, d); // not a tablet
	TallyProtocolData::appendUshort(std::atoi(AGENT_VERSION), d);
	TallyProtocolData::appendTimestamp(TallyUtil::now(), d);
	TallyProtocolData::appendString(current ? current->apiKey() : std::string(), d);
	TallyProtocolData::appendString(current ? current->appVersion() : std::string(), d);

	const std::optional<std::string> macBased = getMACBasedUID();
	const std::optional<std::string> mac = getMACUID();
	int status = 0;
	const std::string uid = getCFUUIDBasedUIDAndStatus(&status);
	// The identifier count is 1 plus one for each optional identifier present, and each identifier
	// is written as its kind followed by its data.
	TallyProtocolData::appendUshort(int(macBased.has_value()) + int(mac.has_value()) + 1, d);
	if (macBased)
	{
		TallyProtocolData::appendUshort(2, d);
		TallyProtocolData::appendShortData(*macBased, d);
	}
	if (mac)
	{
		TallyProtocolData::appendUshort(4, d);
		TallyProtocolData::appendShortData(*mac, d);
	}
	TallyProtocolData::appendUshort(3, d);
	TallyProtocolData::appendString(uid, d);
	TallyProtocolData::appendByte(status, d);

	// initialTimestamp may write its file on first use.
	TallyProtocolData::appendTimestamp(initialTimestamp(), d);
	TallyProtocolData::appendTimestamp(current ? std::optional<Date>(current->startTime()) : std::nullopt, d);

	const std::pair<int, int> screen = Tally::screenSize();
	const std::pair<const char*, std::string> device[4] = {
		{"device.model.1", devicePlatform()},
		{"device.os.version", platform::osVersion()},
		{"scr.width", std::to_string(screen.first)},
		{"scr.height", std::to_string(screen.second)},
	};
	TallyProtocolData::appendUshort(4, d);
	for (const auto& pair : device)
	{
		TallyProtocolData::appendString(pair.first, d);
		TallyProtocolData::appendString(pair.second, d);
	}

	std::vector<std::string> records;
	for (const Item& item : items)
	{
		try
		{
			// An item is either a live session, encoded now, or a record that is already encoded.
			// A null session or a missing record is skipped.
			if (const lang::Ptr<TallySession>* session = std::get_if<lang::Ptr<TallySession>>(&item))
			{
				if (!*session)
					continue;
				const std::optional<std::string> record = (*session)->data();
				if (!record)
					continue;
				records.push_back(*record);
			}
			else
			{
				records.push_back(std::get<std::string>(item));
			}
		}
		catch (const std::exception& e)
		{
			// An exception on one item is reported and only that item is left out; the rest still
			// go.
			TallyUtil::handleException(e);
		}
	}
	// Beyond MAX_COUNT records, the oldest ones at the front are left out.
	const size_t recordsLeftOut = TallyProtocolData::appendCount(records.size(), d);
	for (auto record = records.begin() + long(recordsLeftOut); record != records.end(); ++record)
		d += *record;
	if (recordsLeftOut > 0)
		LANG_LOG_WARNING(TALLY_TAG, "A report can count %zu sessions; the oldest %zu are left out", TallyProtocolData::MAX_COUNT,
			recordsLeftOut);
	// The checksum covers every byte before it and is written last.
	TallyProtocolData::appendInt(int32_t(TallyUtil::dataChecksum(d)), d);
	return d;
}

} // agent
} // tally
