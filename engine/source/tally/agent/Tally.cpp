/*
 * Static front of the agent library: library-wide settings live in one LibraryState, and every
 * method that reads them or the current session first takes the recursive library lock.
 * startSession runs once. It stores the API key, starts the heart beat, creates the file cache and
 * the first session, then registers for lifecycle callbacks, which drive pauseSession,
 * resumeSession and endSession. Most setters store their value and also push it into the current
 * session, so sessions made later by createAndSendSession get it too. shutdown unregisters, stops
 * the beat and resets every piece of state, so startSession can run again.
 */
#include <tally/agent/Tally.h>
#include <tally/agent/TallyFileCache.h>
#include <tally/agent/TallyHeartBeater.h>
#include <tally/agent/TallyNetworkUtil.h>
#include <tally/agent/TallyProtocolData.h>
#include <tally/agent/TallySession.h>
#include <lang/log.h>
#include <pf/AppLifecycleListener.h>
#include <pf/detail/AppLifecycleRelay.h>

#include <algorithm>

namespace tally
{
namespace agent
{

namespace
{

/**
 * Library-wide state (under the library lock). Like every state of the
 * library it is made once and never destroyed: the heart beat or a report
 * may still run while a program that did not shut the library down exits.
 */
struct LibraryState
{
	// Set by the first startSession and cleared by shutdown; it guards repeated starts, and
	// resumeSession does nothing while it is false.
	bool startCalled = false;
	std::string apiKey;
	// Unset until setAppVersion; a new session then uses DEFAULT_APP_VERSION.
	std::optional<std::string> appVersion;
	std::optional<std::string> userID;
	std::optional<std::string> gender;
	// Time of the last pause; resumeSession measures its gap from here, and an unset value counts
	// as a gap of zero.
	std::optional<Date> pauseDate;
	std::string savedResponseURL;
	bool reportsOnClose = true;
	bool reportsOnPause = true;
	bool eventLogging = true;
	// A resume within this many seconds of the pause continues the current session; a longer gap
	// starts a new one.
	int continueSeconds = 10;
	// Passed to each new session as is, so -1 reaches it when no age was set.
	int age = -1;
	// Only stored here and returned by maxSessions().
	int maxSessions = 50;
	// setScreenSize clamps both sizes to at least zero.
	int screenWidth = 0;
	int screenHeight = 0;
};

LibraryState& lib()
{
	// A function-local static pointer: initialized once, on first call, and never deleted.
	static LibraryState* s = new LibraryState();
	return *s;
}

TallyHeartBeater& heartBeater()
{
	// Same pattern as lib(): startSession starts this beater and shutdown stops it.
	static TallyHeartBeater* beater = new TallyHeartBeater();
	return *beater;
}

/** The application's lifecycle, as the library follows it. */
class Lifecycle : public pf::AppLifecycleListener
{
public:
	// Becoming active resumes, resigning pauses and termination ends the session; these arrive
	// only between startSession's registration and shutdown's removal.
	void appDidBecomeActive() override { Tally::resumeSession(); }
	void appWillResignActive() override { Tally::pauseSession(); }
	void appWillTerminate() override { Tally::endSession(); }
};

// One static listener, so adding it and removing it by address match across start and shutdown.
Lifecycle g_lifecycle;

// Recursive, because methods call each other while holding it: startSession takes it twice, and
// resumeSession calls createAndSendSession.
typedef std::lock_guard<std::recursive_mutex> Lock;

} // namespace

const char* const Tally::DEFAULT_APP_VERSION = "1.0";

int Tally::maxSessions()
{
	Lock lock(TallyUtil::lock());
	return lib().maxSessions;
}

void Tally::startSession(const std::string& apiKey)
{
	{
		Lock lock(TallyUtil::lock());
		// Check and set happen under one lock, so of two concurrent calls exactly one gets past
		// this point.
		if (lib().startCalled)
		{
			LANG_LOG_INFO(TALLY_TAG, "Tally: startSession has been called already. It should only be called once. Returning.");
			return;
		}
		lib().startCalled = true;
	}
	// Taken again for the rest of the start; a concurrent second call already sees the flag set
	// and returns.
	Lock lock(TallyUtil::lock());
	std::string key = apiKey;
	// Every space is removed, wherever it is: " ab c " becomes "abc".
	key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
	lib().apiKey = key;
	try
	{
		// If the beat cannot start, start goes on without it and only the warning is logged.
		heartBeater().start(1.0, &Tally::heartBeat);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_WARNING(TALLY_TAG, "The analytics heart beat does not run: %s", e.what());
	}
	// The cache is keyed by the space-stripped key and the agent version.
	TallyFileCache::createInstanceWithApiKey(key, TallySession::getAgentVersion());
	TallyNetworkUtil::initNetworkReachability();
	createAndSendSession();
	// Registered after the first session exists, so pause and resume callbacks find a current
	// session.
	pf::detail::addAppLifecycleListener(&g_lifecycle);
}

// Builds a fresh current session from the stored settings. The active-session record is made
// first, the session is saved to disk, the stored flags and profile are applied, and then the
// sessions are sent for the create-session report.
void Tally::createAndSendSession()
{
	Lock lock(TallyUtil::lock());
	LibraryState& s = lib();
	TallySession::createActiveTallySession(s.apiKey);
	// The stored version, or DEFAULT_APP_VERSION if none was set.
	lang::Ptr<TallySession> session(new TallySession(s.apiKey, s.appVersion ? *s.appVersion : DEFAULT_APP_VERSION));
	TallySession::setCurrentSession(session);
	session->saveToDisk();
	session->setSessionReportsOnCloseEnabled(s.reportsOnClose);
	session->setSessionReportsOnPauseEnabled(s.reportsOnPause);
	session->setEventLoggingEnabled(s.eventLogging);
	session->setAge(s.age);
	// User ID and gender are passed only when set; age is always passed, as -1 when unset.
	if (s.userID)
		session->setUserID(s.userID);
	if (s.gender)
		session->setGender(*s.gender);
	TallySession::sendSessionsToServerForCreateSession();
}

void Tally::endSession()
{
	Lock lock(TallyUtil::lock());
	// Reports that finished since the last beat count before the session ends.
	TallySession::checkTasks();
	// Before start or after shutdown there is no current session, and nothing is ended.
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->endSessionAndSend(true, true);
}

void Tally::pauseSession()
{
	Lock lock(TallyUtil::lock());
	TallySession::checkTasks();
	// The pause time is stored even without a current session, so a later resume still measures a
	// gap.
	lib().pauseDate = TallyUtil::now();
	lang::Ptr<TallySession> current = TallySession::currentSession();
	if (!current)
		return;
	current->pauseSession();
	current->endSessionAndSend(false, false);
	// Pause reports are sent only when the session has them enabled; otherwise the session is just
	// paused and ended locally.
	if (current->sessionReportsOnPauseEnabled())
	{
		stopBackgroundTask();
		TallySession::sendSessionsToServerForSessionPause();
	}
}

// With continueSeconds at 10, a resume 12 s after the pause gives a gap of 12000 > 10000 and a new
// session. A resume after 8 s continues the current one.
void Tally::resumeSession()
{
	Lock lock(TallyUtil::lock());
	if (!lib().startCalled)
		return;
	// Milliseconds, not cut to whole ones: 10.001 seconds is past a limit of 10.
	const double gap = lib().pauseDate ? (TallyUtil::now() - *lib().pauseDate) * 1000.0 : 0.0;
	lang::Ptr<TallySession> current = TallySession::currentSession();
	if (gap > double(lib().continueSeconds) * 1000.0)
	{
		// The old session is saved before a new one replaces it as current.
		if (current)
			current->saveSession();
		createAndSendSession();
		// Counters restart with the new session: the next nextCountFor of any key returns 1.
		TallyAutoIncrement::instance().resetAll();
	}
	else if (current)
	{
		current->resumeSession();
	}
}

void Tally::stopBackgroundTask()
{
}

void Tally::logEvent(const std::string& name)
{
	logEvent(name, std::nullopt, false);
}

void Tally::logEvent(const std::string& name, const std::optional<Parameters>& parameters)
{
	logEvent(name, parameters, false);
}

void Tally::logEvent(const std::string& name, bool timed)
{
	logEvent(name, std::nullopt, timed);
}

// Events logged before start or after shutdown find no current session and are dropped silently.
void Tally::logEvent(const std::string& name, const std::optional<Parameters>& parameters, bool timed)
{
	Lock lock(TallyUtil::lock());
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->recordEvent(name, parameters, timed);
}

void Tally::endTimedEvent(const std::string& name, const std::optional<Parameters>& parameters)
{
	Lock lock(TallyUtil::lock());
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->endTimedEvent(name, parameters);
}

void Tally::logError(const std::string& errorId, const std::string& message, const std::exception* exception)
{
	Lock lock(TallyUtil::lock());
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->recordError(errorId, message, exception);
}

void Tally::logError(const std::string& errorId, const std::string& message, const std::string& description,
	const std::string& failureReason)
{
	Lock lock(TallyUtil::lock());
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->recordError(errorId, message, description, failureReason);
}

void Tally::logPageView()
{
	Lock lock(TallyUtil::lock());
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->maybeIncrementPageView();
}

void Tally::setAppVersion(const std::string& version)
{
	Lock lock(TallyUtil::lock());
	// Refused once a session exists, since a session takes the version when it is created.
	if (TallySession::currentSession())
	{
		LANG_LOG_INFO(TALLY_TAG, "Tally: Please call setAppVersion before startSession.");
		return;
	}
	lib().appVersion = version;
}

std::optional<std::string> Tally::appVersion()
{
	Lock lock(TallyUtil::lock());
	return lib().appVersion;
}

void Tally::setScreenSize(int width, int height)
{
	Lock lock(TallyUtil::lock());
	// Zero or negative sizes are stored as 0: (-5, 768) becomes (0, 768).
	lib().screenWidth = width > 0 ? width : 0;
	lib().screenHeight = height > 0 ? height : 0;
}

std::pair<int, int> Tally::screenSize()
{
	Lock lock(TallyUtil::lock());
	return std::make_pair(lib().screenWidth, lib().screenHeight);
}

void Tally::setUserID(const std::string& userID)
{
	Lock lock(TallyUtil::lock());
	// Stored for sessions created later and applied to the current one now; gender, age and the
	// enable flags below follow the same pattern.
	lib().userID = userID;
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setUserID(userID);
}

void Tally::setGender(const std::string& gender)
{
	Lock lock(TallyUtil::lock());
	lib().gender = gender;
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setGender(gender);
}

void Tally::setAge(int age)
{
	Lock lock(TallyUtil::lock());
	lib().age = age;
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setAge(age);
}

// Location is not stored: it reaches only the current session and is not carried into a new one.
void Tally::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
	Lock lock(TallyUtil::lock());
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy);
}

void Tally::setEventLoggingEnabled(bool enabled)
{
	Lock lock(TallyUtil::lock());
	lib().eventLogging = enabled;
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setEventLoggingEnabled(enabled);
}

void Tally::setSessionReportsOnCloseEnabled(bool enabled)
{
	Lock lock(TallyUtil::lock());
	lib().reportsOnClose = enabled;
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setSessionReportsOnCloseEnabled(enabled);
}

void Tally::setSessionReportsOnPauseEnabled(bool enabled)
{
	Lock lock(TallyUtil::lock());
	lib().reportsOnPause = enabled;
	if (lang::Ptr<TallySession> current = TallySession::currentSession())
		current->setSessionReportsOnPauseEnabled(enabled);
}

void Tally::setSessionContinueSeconds(int seconds)
{
	Lock lock(TallyUtil::lock());
	// Takes effect at the next resumeSession's gap test.
	lib().continueSeconds = seconds;
}

void Tally::setMaxSessionsSaved(int count)
{
	Lock lock(TallyUtil::lock());
	lib().maxSessions = count;
}

// Passed straight to the network layer, without taking the library lock; setServerURL does the
// same.
void Tally::setSecureTransportEnabled(bool secure)
{
	TallyNetworkUtil::setSecureTransportEnabled(secure);
}

void Tally::setServerURL(const std::string& url)
{
	TallyNetworkUtil::setServerURL(url);
}

void Tally::setSavedResponseURL(const std::string& path)
{
	Lock lock(TallyUtil::lock());
	lib().savedResponseURL = path;
}

std::string Tally::savedResponseURL()
{
	Lock lock(TallyUtil::lock());
	return lib().savedResponseURL;
}

void Tally::setDebugLogEnabled(bool enabled)
{
	TallyUtil::setDebugLogEnabled(enabled);
}

void Tally::setShowErrorInLogEnabled(bool enabled)
{
	TallyUtil::setShowErrorInLogEnabled(enabled);
}

std::string Tally::getTallyAgentVersion()
{
	return TallySession::getAgentVersion();
}

// Runs on the heart beater's thread under the library lock; exceptions from the task or
// reachability checks go to handleException and never escape into the beater.
void Tally::heartBeat()
{
	Lock lock(TallyUtil::lock());
	try
	{
		TallySession::checkTasks();
		TallyNetworkUtil::checkReachability();
	}
	catch (const std::exception& e)
	{
		TallyUtil::handleException(e);
	}
}

bool Tally::started()
{
	Lock lock(TallyUtil::lock());
	return lib().startCalled;
}

bool Tally::sessionReportsOnCloseEnabled()
{
	Lock lock(TallyUtil::lock());
	return lib().reportsOnClose;
}

bool Tally::sessionReportsOnPauseEnabled()
{
	Lock lock(TallyUtil::lock());
	return lib().reportsOnPause;
}

bool Tally::eventLoggingEnabled()
{
	Lock lock(TallyUtil::lock());
	return lib().eventLogging;
}

int Tally::sessionContinueSeconds()
{
	Lock lock(TallyUtil::lock());
	return lib().continueSeconds;
}

void Tally::shutdown()
{
	// Unregistered first, so no lifecycle callback starts a pause or resume during the teardown.
	pf::detail::removeAppLifecycleListener(&g_lifecycle);
	// The beat takes the lock: it is stopped before the lock is taken here.
	heartBeater().stop();
	Lock lock(TallyUtil::lock());
	// The outcome of a report that has arrived is kept; those still in flight are dropped.
	TallySession::checkTasks();
	TallySession::cancelAllTasks();
	TallyNetworkUtil::reset();
	TallySession::resetClassState();
	TallyImageCache::resetInstance();
	TallyFileCache::resetInstance();
	TallyAutoIncrement::instance().resetAll();
	TallyUtil::setDebugLogEnabled(false);
	TallyUtil::setShowErrorInLogEnabled(false);
	// All settings return to their defaults and startCalled to false, so startSession can run
	// again.
	lib() = LibraryState();
	// What the session archived so far is on disk when the library stops.
	TallySession::flushArchive();
}

} // agent
} // tally
