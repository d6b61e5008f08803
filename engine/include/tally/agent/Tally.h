#ifndef TALLY_AGENT_TALLY_H
#define TALLY_AGENT_TALLY_H

#include <tally/agent/TallyUtil.h>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tally
{
namespace agent
{

/**
 * The analytics session library: one current session per launch that
 * follows the application's lifecycle by itself (pf::AppLifecycleListener:
 * resign-active pauses it, become-active resumes it or starts a new one
 * after sessionContinueSeconds, termination ends it), counts and logs the
 * events reported, keeps errors, page views and user facts, archives the
 * session at every change and reports sessions to the report server.
 *
 * Every operation takes the library lock; an operation on the current
 * session does nothing when there is none (before the start, after the end).
 */
class Tally
{
public:
	// Limits.
	static constexpr int MAX_EVENT_COUNTS = 100; ///< distinct event names counted per session
	static constexpr int MAX_EVENT_LOG_COUNT = 1000; ///< events kept in one session's log
	static constexpr int MAX_EVENT_PARAMETERS = 10; ///< parameters allowed on one event
	static constexpr int MAX_ERRORS = 10; ///< errors kept per session
	static constexpr int MAX_IMAGES_CACHED = 400; ///< entries of the image cache
	/** Saved sessions kept for sending (setMaxSessionsSaved). */
	static int maxSessions();

	/**
	 * Starts the library once per process: the key (blanks removed), the
	 * heart beat, the file cache, reachability, a new session (a session cut
	 * short before is queued as crashed) and its report, then the lifecycle.
	 * A second call is refused with a log line.
	 */
	static void startSession(const std::string& apiKey);

	/** Ends the current session: end time, timed events ended, the end-of-session report, then it is saved. */
	static void endSession();

	static void pauseSession();
	static void resumeSession();

	/** Nothing on this platform: a desktop process runs on while inactive, so there are no background tasks. */
	static void stopBackgroundTask();

	static void logEvent(const std::string& name);
	static void logEvent(const std::string& name, const std::optional<Parameters>& parameters);
	static void logEvent(const std::string& name, bool timed);
	static void logEvent(const std::string& name, const std::optional<Parameters>& parameters, bool timed);
	static void endTimedEvent(const std::string& name, const std::optional<Parameters>& parameters);

	static void logError(const std::string& errorId, const std::string& message, const std::exception* exception);
	static void logError(const std::string& errorId, const std::string& message, const std::string& description,
		const std::string& failureReason);

	static void logPageView();

	/** Before a session exists: the version reported instead of the default; afterwards refused with a log line. */
	static void setAppVersion(const std::string& version);
	static std::optional<std::string> appVersion();

	/** The version of a session when setAppVersion gave none. */
	static const char* const DEFAULT_APP_VERSION;

	/**
	 * The size in pixels of the surface the application draws to, reported
	 * as "scr.width" and "scr.height"; 0 by 0 until given (a negative size
	 * counts as 0).
	 */
	static void setScreenSize(int width, int height);
	static std::pair<int, int> screenSize();

	static void setUserID(const std::string& userID);
	static void setGender(const std::string& gender);
	static void setAge(int age);
	static void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);

	static void setEventLoggingEnabled(bool enabled);
	static void setSessionReportsOnCloseEnabled(bool enabled);
	static void setSessionReportsOnPauseEnabled(bool enabled);
	static void setSessionContinueSeconds(int seconds);
	static void setMaxSessionsSaved(int count);

	static void setSecureTransportEnabled(bool secure);
	static void setServerURL(const std::string& url);
	static void setSavedResponseURL(const std::string& path);
	static std::string savedResponseURL();
	static void setDebugLogEnabled(bool enabled);
	static void setShowErrorInLogEnabled(bool enabled);

	static std::string getTallyAgentVersion();
	static bool sendUsageInfo() { return true; }
	static bool udidEnabled() { return true; }

	/** One tick of the heart beat: the outcomes of finished reports, then the network's changes. */
	static void heartBeat();

	/** True once startSession ran. */
	static bool started();

	/** Library-wide settings as the sessions see them. */
	static bool sessionReportsOnCloseEnabled();
	static bool sessionReportsOnPauseEnabled();
	static bool eventLoggingEnabled();
	static int sessionContinueSeconds();

	/**
	 * Stops the library's machinery: the lifecycle, the heart beat, the
	 * network watch and the reports in flight (dropped at once, no outcome),
	 * and forgets every library-wide state, so the process is as before the
	 * start. The current session's archive stays on disk, written to its
	 * last change.
	 */
	static void shutdown();

private:
	static void createAndSendSession();
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLY_H
