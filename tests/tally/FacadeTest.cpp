// The facade the game uses, and a session cut by SIGKILL reported at the
// next launch.

#include "TallyTestSupport.h"

#include <tally/Tally.h>
#include <pf/detail/AppLifecycleRelay.h>

#include <csignal>
#include <sys/wait.h>

using namespace tally::agent;
using namespace tallytest;

TEST_F(TallyTest, FacadeRecordsTheGamesEventsAndReportsToItsServer)
{
	LoopbackServer server;
	lang::Ptr<tally::Tally> facade = new tally::Tally(server.base());
	facade->startSession("QZ7RXW2MPLT4HNB8KDVC");
	ASSERT_TRUE(server.waitForRequests(1));
	EXPECT_EQ(server.requests()[0].path, "/aas.do");

	facade->logEvent("Device Info", {{"Hardware Model", "Box"}, {"OS Version", "6.1"}});
	facade->logEvent("Customer std::string", "ID", "abc");
	facade->logEvent("Loading gamelogic failed");
	facade->logEvent(std::string("bad \xff name\0tail", 14));
	facade->endSession();
	lang::Ptr<TallySession> session = TallySession::currentSession();
	ASSERT_TRUE(session);
	const std::vector<TallyEvent>& log = session->eventLog();
	ASSERT_EQ(log.size(), 4u);
	EXPECT_EQ(log[0].parameters()->at("Hardware Model"), "Box");
	EXPECT_EQ(log[1].parameters()->at("ID"), "abc");
	// An event without parameters carries an empty set.
	EXPECT_TRUE(log[2].parameters().has_value());
	EXPECT_TRUE(log[2].parameters()->empty());
	EXPECT_EQ(log[3].name(), "bad \xEF\xBF\xBD name");
	EXPECT_EQ(session->apiKey(), "QZ7RXW2MPLT4HNB8KDVC");

	// Resigning active sends a report with the current session.
	pf::detail::notifyAppWillResignActive();
	ASSERT_TRUE(server.waitForRequests(2));
	ASSERT_TRUE(settle());
	const std::vector<Json> report = decodeReports({save("pause.bin", server.requests()[1].body)});
	ASSERT_EQ(count(report[0].get(), "sessions"), 1);
	EXPECT_EQ(num(at(item(report[0].get(), "sessions", 0), "counts"), "Device Info"), 1);

	// The facade's end stops the library; the session stays on disk.
	const std::string archive = TallySession::currentSessionPath();
	facade = nullptr;
	EXPECT_FALSE(Tally::started());
	EXPECT_TRUE(fileExists(archive));
}

TEST_F(TallyTest, FacadeWithoutAServerRecordsButSendsNothing)
{
	lang::Ptr<tally::Tally> facade = new tally::Tally();
	facade->startSession("KEY");
	facade->logEvent("e");
	EXPECT_EQ(TallySession::tasksInFlight(), 0);
	EXPECT_EQ(TallySession::currentSession()->eventLog().size(), 1u);
}

TEST_F(TallyTest, SessionCutBySigkillIsReportedAtTheNextLaunch)
{
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	// The cut launch runs in a child process with the real clock and no server.
	TallyUtil::setClock(nullptr);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		close(ready[0]);
		tally::Tally* facade = new tally::Tally();
		facade->startSession("KEY");
		facade->logEvent("Level Started", "level", "12");
		// The archive is written off the caller's thread, within moments.
		TallySession::flushArchive();
		const char ok = 'k';
		if (write(ready[1], &ok, 1) != 1)
			_exit(1);
		for (;;)
			pause();
	}
	close(ready[1]);
	char got = 0;
	ASSERT_EQ(read(ready[0], &got, 1), 1);
	close(ready[0]);
	kill(child, SIGKILL);
	int status = 0;
	waitpid(child, &status, 0);
	ASSERT_TRUE(WIFSIGNALED(status));

	LoopbackServer server;
	lang::Ptr<tally::Tally> facade = new tally::Tally(server.base());
	facade->startSession("KEY");
	ASSERT_TRUE(server.waitForRequests(1));
	ASSERT_TRUE(settle());
	const std::vector<Json> report = decodeReports({save("next.bin", server.requests()[0].body)});
	ASSERT_EQ(report.size(), 1u);
	ASSERT_EQ(count(report[0].get(), "sessions"), 1);
	const cJSON* cut = item(report[0].get(), "sessions", 0);
	EXPECT_EQ(num(at(cut, "counts"), "Level Started"), 1);
	EXPECT_EQ(str(at(item(cut, "events", 0), "params"), "level"), "12");
	// Accepted: nothing is left to send.
	EXPECT_TRUE(TallySession::savedSessions().empty());
}
