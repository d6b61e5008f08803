// Sending reports: the envelope of the saved (and current) sessions goes out
// as a background job; its outcome is taken on the heart beat.

#include <tally/agent/Tally.h>
#include <tally/agent/TallyHttpAsyncTask.h>
#include <tally/agent/TallyNetworkUtil.h>
#include <tally/agent/TallyProtocolData.h>
#include <tally/agent/TallySession.h>

#include <algorithm>

namespace tally
{
namespace agent
{

namespace
{

// State shared by all sessions' reports: the tasks still in flight, the most recently started one,
// and timeout overrides where 0 means the defaults.
struct SendState
{
	std::vector<lang::Ptr<TallyHttpAsyncTask>> tasks;
	lang::Ptr<TallyHttpAsyncTask> last;
	double shortTimeout = 0;
	double longTimeout = 0;
};

SendState& sendState()
{
	// Allocated once and never deleted, so it outlives other statics at exit.
	static SendState* s = new SendState();
	return *s;
}

// Drops the task from the in-flight list by identity, and clears last if it was that task.
void forget(TallyHttpAsyncTask& task)
{
	SendState& s = sendState();
	s.tasks.erase(std::remove_if(s.tasks.begin(), s.tasks.end(),
					  [&](const lang::Ptr<TallyHttpAsyncTask>& t) { return t.get() == &task; }),
		s.tasks.end());
	if (s.last.get() == &task)
		s.last = nullptr;
}

} // namespace

// Long timeout with only saved sessions; the current one is left out.
void TallySession::sendSessionsToServerForCreateSession()
{
	sendSessionsToServerWithTimeout(false, false);
}

// Short timeout with the current session included. requestSuccessful skips such reports, so on
// success they leave the saved list as it is.
void TallySession::sendSessionsToServerForSessionPause()
{
	sendSessionsToServerWithTimeout(true, true);
}

void TallySession::sendSessionsToServerForEndOfSession()
{
	sendSessionsToServerWithTimeout(true, true);
}

void TallySession::sendSessionsToServerWithTimeout(bool shortTimeout, bool sendCurrentSession)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	SendState& s = sendState();
	// Caps concurrent reports; beyond the cap this call logs and sends nothing.
	if (s.tasks.size() >= size_t(MAX_TASKS_IN_FLIGHT))
	{
		TallyUtil::debugLog("TallySession: Too many reports in flight. Skipping");
		return;
	}
	try
	{
		std::vector<std::string> records = savedSessions();
		const lang::Ptr<TallySession> current = currentSession();
		if (sendCurrentSession && current)
		{
			if (std::optional<std::string> record = current->data())
				records.push_back(*record);
		}
		// A report counts its sessions in 16 bits: the oldest beyond that stay saved for a later one.
		if (records.size() > TallyProtocolData::MAX_COUNT)
			records.erase(records.begin(), records.end() - long(TallyProtocolData::MAX_COUNT));
		std::map<std::string, std::string> headers;
		headers["content-type"] = "application/octet-stream";

		// With a saved response URL set, the stored response is read and logged instead, and
		// nothing is sent.
		const std::string saved = Tally::savedResponseURL();
		if (!saved.empty())
		{
			const std::optional<TallyHTTPResponse> response = TallyHTTPResponse::readFromURL(saved);
			TallyUtil::debugLog("TallySession: Saved response %s", response ? response->description().c_str() : "(none)");
			return;
		}
		const std::string url = TallyNetworkUtil::serverURL();
		if (url.empty())
		{
			TallyUtil::debugLog("TallySession: No report server configured. Nothing sent.");
			return;
		}
		const std::vector<Item> items(records.begin(), records.end());
		const std::string body = dataForSessions(items);
		// An override above 0 replaces the default for its kind. For example,
		// setTimeoutsForTesting(2, 0) gives short reports 2 seconds and long ones
		// LONG_TIMEOUT_SECONDS.
		double timeout = shortTimeout ? SHORT_TIMEOUT_SECONDS : LONG_TIMEOUT_SECONDS;
		if (shortTimeout && s.shortTimeout > 0)
			timeout = s.shortTimeout;
		if (!shortTimeout && s.longTimeout > 0)
			timeout = s.longTimeout;
		lang::Ptr<TallyHttpAsyncTask> task = TallyHttpAsyncTask::sendMethod("POST", url, body, headers, timeout);
		if (!task)
		{
			TallyUtil::debugLog("TallySession: Could not start a report.");
			return;
		}
		task->tag = "sendSessions";
		task->withTimeout = shortTimeout;
		// Keeps the exact records sent, so a success removes only these from the saved list.
		task->sessions = records;
		s.tasks.push_back(task);
		s.last = task;
	}
	catch (const std::exception& e)
	{
		// Any exception, e.g. while reading saved sessions, ends the attempt; a throw before the
		// push leaves no task queued.
		TallyUtil::handleException(e);
	}
}

// Acts only on the latest report, and only while it runs. Its cancel handler is called here at
// once rather than on the next checkTasks.
void TallySession::cancelTask()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	lang::Ptr<TallyHttpAsyncTask> task = sendState().last;
	if (!task || task->outcome() != TallyHttpAsyncTask::RUNNING)
		return;
	task->cancelTask();
	requestDidCancel(*task, task->response());
}

void TallySession::checkTasks()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// A copy, since each handler calls forget, which erases from the shared list during the loop.
	// The recursive lock lets the handlers take it again.
	const std::vector<lang::Ptr<TallyHttpAsyncTask>> tasks = sendState().tasks;
	for (const lang::Ptr<TallyHttpAsyncTask>& task : tasks)
	{
		// poll false means still running; the task stays listed for the next beat.
		if (!task->poll())
			continue;
		switch (task->outcome())
		{
		case TallyHttpAsyncTask::SUCCEEDED:
			requestSuccessful(*task, task->response());
			break;
		case TallyHttpAsyncTask::CANCELLED:
			requestDidCancel(*task, task->response());
			break;
		// Any outcome other than success or cancel counts as a failure.
		default:
			requestDidFail(*task, task->response());
			break;
		}
	}
}

int TallySession::tasksInFlight()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	return int(sendState().tasks.size());
}

// Cancels and drops every task without calling their handlers. No Internet state changes and
// stopBackgroundTask is not called.
void TallySession::cancelAllTasks()
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	SendState& s = sendState();
	for (const lang::Ptr<TallyHttpAsyncTask>& task : s.tasks)
		task->cancelTask();
	s.tasks.clear();
	s.last = nullptr;
}

void TallySession::requestSuccessful(TallyHttpAsyncTask& task, const TallyHTTPResponse& response)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	// Holds a reference so the task survives forget dropping the list's references while this
	// method still uses it.
	lang::Ptr<TallyHttpAsyncTask> keep(&task);
	forget(task);
	// The response is kept on disk only while debug logging is on.
	if (TallyUtil::debugLogEnabled())
		response.saveToDisk();
	// Short-timeout reports (pause, end of session) change neither saved records nor Internet
	// state here.
	if (!task.withTimeout)
	{
		const lang::Ptr<TallySession> current = currentSession();
		if (response.isSuccess())
		{
			if (current)
				current->setInternetAvailable(true);
			// A session's identity leaves with its record: the removal of its
			// archive, queued when it was saved, must be on disk before.
			flushArchive();
			// Only what this report carried leaves the saved list: sessions saved meanwhile stay.
			std::vector<std::pair<std::string, std::string>> saved = savedRecords();
			// Each sent record removes one equal saved entry. A record saved twice but sent once
			// leaves one copy.
			for (const std::string& sent : task.sessions)
			{
				auto it = std::find_if(saved.begin(), saved.end(),
					[&](const std::pair<std::string, std::string>& entry) { return entry.second == sent; });
				if (it != saved.end())
					saved.erase(it);
			}
			setSavedRecords(saved);
			setSentSession();
			TallyUtil::debugLog("TallySession: Sent %d session(s).", int(task.sessions.size()));
		}
		else
		{
			if (current)
				current->setInternetAvailable(false);
			TallyUtil::debugLog("TallySession: Could not connect to server.");
		}
	}
	// Each outcome handler ends the background task.
	Tally::stopBackgroundTask();
}

void TallySession::requestDidFail(TallyHttpAsyncTask& task, const TallyHTTPResponse&)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	lang::Ptr<TallyHttpAsyncTask> keep(&task);
	// A failure marks the current session offline whatever the report's timeout kind.
	if (const lang::Ptr<TallySession> current = currentSession())
		current->setInternetAvailable(false);
	forget(task);
	TallyUtil::debugLog("TallySession: Could not connect to server.");
	Tally::stopBackgroundTask();
}

void TallySession::requestDidCancel(TallyHttpAsyncTask& task, const TallyHTTPResponse&)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	lang::Ptr<TallyHttpAsyncTask> keep(&task);
	forget(task);
	Tally::stopBackgroundTask();
}

// Values at or below 0 restore the defaults.
void TallySession::setTimeoutsForTesting(double shortSeconds, double longSeconds)
{
	std::lock_guard<std::recursive_mutex> lock(TallyUtil::lock());
	sendState().shortTimeout = shortSeconds;
	sendState().longTimeout = longSeconds;
}

} // agent
} // tally
