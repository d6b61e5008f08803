#ifndef TALLY_AGENT_TALLYSESSION_H
#define TALLY_AGENT_TALLYSESSION_H

#include <tally/agent/TallyEvent.h>
#include <tally/agent/TallyUtil.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tally
{
namespace agent
{

class TallyHttpAsyncTask;
class TallyHTTPResponse;

/** One kept error: sequence number, time, error id, message, exception text. */
struct TallyError
{
	int number;
	Date date;
	std::string errorId;
	std::string message;
	std::string exception;
};

/**
 * A usage session: its times, event counts and log, errors, user facts and
 * location; its archive on disk and its record in the report. The class
 * operations keep the current session, the saved session records, the
 * session files and the sending of reports.
 *
 * Instance operations are called under the library lock (TallyUtil::lock)
 * when the session is the current one; each change of the current session
 * archives it (saveToDisk).
 */
class TallySession : public lang::Object
{
public:
	/** The serialization version written; an archive of a later one is not read. */
	static constexpr int SERIALIZATION_VERSION = 1;

	/** A new session started now, with the defaults of a new session and an identity of its own; not archived. */
	TallySession(const std::string& apiKey, const std::string& appVersion);
	~TallySession() override;

	// --- times and lifecycle -----------------------------------------------------

	/** The pause time becomes now; archived. */
	void pauseSession();

	/** Adds the time from the pause time to now to the pause total and clears the pause time; archived. */
	void resumeSession();

	/**
	 * End time now and the timed events ended automatically; then, when send
	 * and the session reports on close, the end-of-session send; then, when
	 * removeCurrentSession, the session is saved and stops being current.
	 */
	void endSessionAndSend(bool send, bool removeCurrentSession);

	/**
	 * Hands the session over to the saved sessions: its record goes into the
	 * saved-sessions file together with its identity (one atomic write), then
	 * the current-session archive is removed and the current session cleared.
	 * Should the program end between the two, the archive left behind is
	 * recognised by its identity at the next start and not saved again.
	 */
	void saveSession();

	// --- events, errors, page views (the limits of Tally) --------------------------

	void recordEvent(const std::string& name, const std::optional<Parameters>& parameters, bool timed = false);
	void endTimedEvent(const std::string& name, const std::optional<Parameters>& parameters);
	void endTimedEvents();

	/** Counts the error and keeps it while fewer than MAX_ERRORS are kept; exceptionString "nil" stands for none. */
	void recordError(const std::string& errorId, const std::string& message, const std::string& exceptionString);

	/** The exception text is "<type>: <message>" of the exception, "nil" without one. */
	void recordError(const std::string& errorId, const std::string& message, const std::exception* exception);

	/** The exception text is "<description>: <failure reason>" of a failure. */
	void recordError(const std::string& errorId, const std::string& message, const std::string& description,
		const std::string& failureReason);

	/** Counts a page view unless one was counted in the last 0.3 seconds (process-wide). */
	void maybeIncrementPageView();

	// --- user facts -------------------------------------------------------------

	/** Latitude and longitude cut to three decimals; accuracy the mean of the absolute accuracies, cut likewise. */
	void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);

	/** "m" male (1), "f" female (0), anything else unknown (-1). */
	void setGender(const std::string& gender);

	/** An age of 1 to 150 becomes the birth date: the first instant of (this year - age), local time; others change nothing. */
	void setAge(int age);

	void setUserID(const std::optional<std::string>& userID);

	// --- fields -------------------------------------------------------------------

	int serializationVersion() const { return m_serializationVersion; }
	Date startTime() const { return m_startTime; }
	const std::optional<Date>& endTime() const { return m_endTime; }
	const std::optional<Date>& pauseTime() const { return m_pauseTime; }
	int64_t totalPauseIntervalMillis() const { return m_totalPauseIntervalMillis; }
	/** Times each event name was logged, in the order the names were first counted. */
	const std::vector<std::pair<std::string, int>>& eventCounts() const { return m_eventCounts; }
	const std::vector<TallyEvent>& eventLog() const { return m_eventLog; }
	bool eventLogComplete() const { return m_eventLogComplete; }
	const std::vector<TallyError>& errors() const { return m_errors; }
	int totalErrorCount() const { return m_totalErrorCount; }
	double latitude() const { return m_latitude; }
	double longitude() const { return m_longitude; }
	float accuracy() const { return m_accuracy; }
	bool crashed() const { return m_crashed; }
	const std::string& apiKey() const { return m_apiKey; }
	/** What tells this session from every other (32 hexadecimal digits); "" for one archived without it. */
	const std::string& identity() const { return m_identity; }
	const std::string& appVersion() const { return m_appVersion; }
	/** The user id, "" when none was set. */
	std::string userID() const { return m_userID ? *m_userID : std::string(); }
	int pageViewCount() const { return m_pageViewCount; }
	const std::string& locale() const { return m_locale; }
	const std::string& timeZone() const { return m_timeZone; }
	bool internetAvailable() const { return m_internetAvailable; }
	const std::optional<Date>& age() const { return m_age; }
	int gender() const { return m_gender; }
	bool eventLoggingEnabled() const { return m_eventLoggingEnabled; }
	bool sessionReportsOnCloseEnabled() const { return m_sessionReportsOnCloseEnabled; }
	bool sessionReportsOnPauseEnabled() const { return m_sessionReportsOnPauseEnabled; }

	void setPageViewCount(int count);
	void setCrashed(bool crashed);
	void setInternetAvailable(bool available);
	void setEventLoggingEnabled(bool enabled) { m_eventLoggingEnabled = enabled; }
	void setSessionReportsOnCloseEnabled(bool enabled) { m_sessionReportsOnCloseEnabled = enabled; }
	void setSessionReportsOnPauseEnabled(bool enabled) { m_sessionReportsOnPauseEnabled = enabled; }

	// --- archive and record --------------------------------------------------------

	/**
	 * Archives the session as the current session: a copy goes to the
	 * archive writer, which writes it on its own thread within moments
	 * (flushArchive waits for it).
	 */
	void saveToDisk();

	/** Waits until the archive writes and removals asked for are done. */
	static void flushArchive();

	/** The archive text (JSON with the archive's key names); sets the serialization version to 1. */
	std::string archive();

	/**
	 * The session of an archive text; null when the text is not a session
	 * archive (damaged) or one of a later serialization version (*newer set).
	 * The three settings of a session read back are off. An archive holding
	 * more than a session ever keeps (Tally's limits on events, event names,
	 * parameters and errors) is trimmed to them, the oldest going first and
	 * the event log marked incomplete; *trimmed (when given) then says what
	 * was dropped, else it is "".
	 */
	static lang::Ptr<TallySession> unarchive(const std::string& text, bool* newer = nullptr, std::string* trimmed = nullptr);

	/**
	 * The session record of the report, or none when it cannot be built.
	 * Counts are 16 bits: beyond TallyProtocolData::MAX_COUNT event names,
	 * events or errors, the oldest are left out (the event log then reads as
	 * incomplete), with one warning.
	 */
	std::optional<std::string> data() const;

	// --- class operations: current and saved sessions -----------------------------

	static lang::Ptr<TallySession> currentSession();
	static void setCurrentSession(const lang::Ptr<TallySession>& session);

	/**
	 * Remembers the key for the file names and reads the current-session
	 * archive: a session found there was cut short (the program ended
	 * without ending it): it is marked crashed and added to the saved
	 * sessions, unless a saved session already has its identity (it was
	 * handed over, or queued at an earlier start, but its archive stayed). A
	 * damaged archive is set aside, one of a later version removed.
	 */
	static void createActiveTallySession(const std::string& apiKey);

	/** Appends the session's record to the saved sessions on disk, trimmed to MAX_SESSIONS (oldest go first). */
	static void addToSavedSessions(const TallySession& session);

	/** The saved session records; none when the file is missing or damaged (then set aside). */
	static std::vector<std::string> savedSessions();
	/** Replaces the saved sessions with records of no known session identity. */
	static void setSavedSessions(const std::vector<std::string>& records);

	/** Drops the oldest records until at most max remain. */
	static void trimSavedSessions(std::vector<std::string>& records, int max);

	/** The date of the first launch kept on disk; written (as the current session's start, or now) when missing. */
	static Date initialTimestamp();

	/** Creates the sent marker (a report once succeeded) when it is missing. */
	static void setSentSession();

	/** The folder of the session files: the data folder plus "/TallyFiles" (created 0700 on use). */
	static std::string filePathDirectory();

	/** The paths of the session files for the remembered key (an older name without the dot is used when present). */
	static std::string savedSessionsPath();
	static std::string currentSessionPath();
	static std::string sentMarkerPath();
	static std::string initialTimestampPath();

	/** The agent version text, "95". */
	static std::string getAgentVersion();

	// --- class operations: the report -------------------------------------------

	/** An item of an envelope: a session (its record is built) or a record built before. */
	typedef std::variant<lang::Ptr<TallySession>, std::string> Item;

	/** One report envelope of the items, with the device, the application, the identifiers and the checksum. */
	static std::string dataForSessions(const std::vector<Item>& items);

	// --- class operations: device identifiers ---------------------------------------

	/** SHA-1 of "IPHONE" + network address text + hardware model; none without a network address. */
	static std::optional<std::string> getMACBasedUID();

	/** SHA-1 of the network address text; none without one. */
	static std::optional<std::string> getMACUID();

	/**
	 * The shared random identifier ("ID" + a UUID, 38 characters) and its
	 * status: 1 none was stored, 2 the stored one is valid and reused, 3 its
	 * checksum did not match, 4 the stored text was not 46 characters. For 1,
	 * 3 and 4 a new identifier is stored with its checksum.
	 */
	static std::string getCFUUIDBasedUIDAndStatus(int* status);

	/** "ID" followed by a new random UUID in upper-case standard form. */
	static std::string generateCFUUIDBasedUID();

	/** The identifier's checksum: the remainder of a binary division of its bits by 0xB2733599. */
	static uint32_t generateCFUUIDBasedUIDChecksum(const std::string& identifier);

	/** The stored form: the identifier followed by its checksum as "%08X". */
	static std::string getCFUUIDBasedUIDWithChecksum(const std::string& identifier);

	/** The hardware address of the first real network interface as "XX:XX:XX:XX:XX:XX", "" when there is none. */
	static std::string tallyGetMacAddress();

	/** The hardware model text: the machine's product name, else the processor architecture. */
	static std::string devicePlatform();

	/** The folder of the shared identifier's file (default: the user's data folder plus "/tally"). */
	static std::string pasteboardFolder();
	static void setPasteboardFolder(const std::string& folder);

	/** The 20-byte SHA-1 digest of the bytes. */
	static std::string hashData(const std::string& bytes);

	/** Bytes as lower-case hexadecimal pairs. */
	static std::string hashDataToHexString(const std::string& bytes);

	// --- class operations: sending -----------------------------------------------

	/** Time-outs of a report in seconds. */
	static constexpr int SHORT_TIMEOUT_SECONDS = 5;
	static constexpr int LONG_TIMEOUT_SECONDS = 20;

	/** Reports in flight at most; a further send is skipped. */
	static constexpr int MAX_TASKS_IN_FLIGHT = 4;

	/** The saved sessions, without the current one; their records leave the saved list once the server accepted them. */
	static void sendSessionsToServerForCreateSession();

	/** The saved sessions and the current one, short time-out; the saved list stays as it is. */
	static void sendSessionsToServerForSessionPause();
	static void sendSessionsToServerForEndOfSession();

	/**
	 * Builds the envelope and starts its POST to the report address as a
	 * background job; nothing is sent without a report address, and with a
	 * saved response location the saved response is read instead.
	 */
	static void sendSessionsToServerWithTimeout(bool shortTimeout, bool sendCurrentSession);

	/** Cancels the last report started, if it is still in flight (its cancellation outcome follows). */
	static void cancelTask();

	/** Takes the outcomes of the reports that finished (the heart beat calls it). */
	static void checkTasks();

	/** Reports in flight. */
	static int tasksInFlight();

	/** Cancels every report in flight (no outcome follows). */
	static void cancelAllTasks();

	static void requestSuccessful(TallyHttpAsyncTask& task, const TallyHTTPResponse& response);
	static void requestDidFail(TallyHttpAsyncTask& task, const TallyHTTPResponse& response);
	static void requestDidCancel(TallyHttpAsyncTask& task, const TallyHTTPResponse& response);

	/** Replaces the two time-outs (tests); 0 restores them. */
	static void setTimeoutsForTesting(double shortSeconds, double longSeconds);

	/** Forgets the current session, the remembered key and the page-view time (the state of a new process). */
	static void resetClassState();

private:
	int m_serializationVersion;
	Date m_startTime;
	std::optional<Date> m_endTime;
	std::optional<Date> m_pauseTime;
	int64_t m_totalPauseIntervalMillis;
	std::vector<std::pair<std::string, int>> m_eventCounts;
	std::vector<TallyEvent> m_eventLog;
	bool m_eventLogComplete;
	std::vector<TallyError> m_errors;
	int m_totalErrorCount;
	double m_latitude;
	double m_longitude;
	float m_accuracy;
	bool m_crashed;
	std::string m_apiKey;
	std::string m_identity;
	std::string m_appVersion;
	std::optional<std::string> m_userID;
	int m_pageViewCount;
	std::string m_locale;
	std::string m_timeZone;
	bool m_internetAvailable;
	std::optional<Date> m_age;
	int m_gender;
	bool m_eventLoggingEnabled;
	bool m_sessionReportsOnCloseEnabled;
	bool m_sessionReportsOnPauseEnabled;

	/** Archives the session when it is the current one. */
	void changed();

	/** The saved sessions with the identities of their sessions. */
	static std::vector<std::pair<std::string, std::string>> savedRecords();
	static void setSavedRecords(const std::vector<std::pair<std::string, std::string>>& saved);

	TallySession();
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYSESSION_H
