// Sending reports to a loopback server: the request's form, and what each
// outcome does to the saved sessions.

#include "TallyTestSupport.h"

#include <tally/agent/TallyHttpAsyncTask.h>
#include <tally/agent/TallyNetworkUtil.h>

#include <zlib.h>

using namespace tally::agent;
using namespace tallytest;

namespace
{

// Reads the last four bytes of the body as one big-endian 32-bit value; for example, trailing
// bytes 00 00 01 02 give 258. The body must hold at least four bytes, which the caller asserts
// before calling.
uint32_t trailingChecksum(const std::string& body)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(body.data()) + body.size() - 4;
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

/** Saves n sessions of the given versions as records waiting to be sent. */
void saveSessions(const std::vector<std::string>& versions)
{
	// Each version string becomes one session under the key "KEY" and is appended to the saved
	// list, so {"1", "2"} adds two saved sessions.
	for (const std::string& v : versions)
		TallySession::addToSavedSessions(*lang::Ptr<TallySession>(new TallySession("KEY", v)));
}

} // namespace

class TallyTransport : public TallyTest
{
protected:
	// Each test gets its own loopback server, which answers the report requests; SetUp fails the
	// test early if the server has no port.
	LoopbackServer server;

	void SetUp() override
	{
		TallyTest::SetUp();
		ASSERT_GT(server.port(), 0);
	}

	/** The session count of the report in the request's body, read by the decoder. */
	int sessionsIn(const LoopbackServer::Request& request)
	{
		// The request body is written to request.bin and given to the decoder. Any result other
		// than exactly one report gives -1, so a test expecting a count fails instead of reading a
		// report that is not there.
		const std::vector<Json> report = decodeReports({save("request.bin", request.body)});
		return report.size() == 1 ? count(report[0].get(), "sessions") : -1;
	}
};

TEST_F(TallyTransport, NothingIsSentWithoutAReportAddress)
{
	// No server URL is set, so the start, pause and end cycle must start no task. Nothing reaches
	// the server within 200 ms, and the ended session stays as the only saved one.
	Tally::startSession("KEY");
	Tally::pauseSession();
	Tally::endSession();
	EXPECT_EQ(TallySession::tasksInFlight(), 0);
	EXPECT_FALSE(server.waitForRequests(1, 200));
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
}

TEST_F(TallyTransport, CreateSessionReportIsAPostOfTheEnvelope)
{
	// A current session exists before the two saved ones are added; the report that startSession
	// sends is checked below to carry only those two.
	TallySession::createActiveTallySession("KEY");
	saveSessions({"1", "2"});
	Tally::setServerURL(server.base() + "/aas.do");
	Tally::startSession("KEY");
	ASSERT_TRUE(server.waitForRequests(1));
	// settle() must succeed before the saved list, the marker and the connectivity flag are read.
	ASSERT_TRUE(settle());
	const LoopbackServer::Request r = server.requests()[0];
	EXPECT_EQ(r.method, "POST");
	EXPECT_EQ(r.path, "/aas.do");
	EXPECT_EQ(r.contentType, "application/octet-stream");
	ASSERT_GT(r.body.size(), 4u);
	// The body ends with the zlib crc32 of every byte before those last four, started from 0. For
	// an n-byte body, the checksum covers bytes 0 to n-5.
	EXPECT_EQ(trailingChecksum(r.body), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(r.body.data()), uInt(r.body.size() - 4))));
	// The saved sessions, without the current one.
	EXPECT_EQ(sessionsIn(r), 2);
	// Accepted: they leave the saved list, and the sent marker appears.
	EXPECT_TRUE(TallySession::savedSessions().empty());
	EXPECT_TRUE(fileExists(TallySession::sentMarkerPath()));
	// An accepted report also marks the current session as having internet.
	EXPECT_TRUE(TallySession::currentSession()->internetAvailable());
}

TEST_F(TallyTransport, AcceptedReportRemovesOnlyTheSessionsItCarried)
{
	TallySession::createActiveTallySession("KEY");
	saveSessions({"1"});
	// The server answers 200 after a 400 ms delay, which leaves time to save another session
	// between the request's arrival and its answer.
	server.answer(200, 400);
	Tally::setServerURL(server.base() + "/aas.do");
	Tally::startSession("KEY");
	ASSERT_TRUE(server.waitForRequests(1));
	// Saved while the report is in flight.
	saveSessions({"late"});
	ASSERT_TRUE(settle());
	// Exactly one session is left, and it is the late one: acceptance removes the sessions the
	// task carried, not the whole list.
	const std::vector<std::string> left = TallySession::savedSessions();
	ASSERT_EQ(left.size(), 1u);
	EXPECT_NE(left[0].find("late"), std::string::npos);
}

TEST_F(TallyTransport, RefusedOrTimedOutReportKeepsTheSessions)
{
	struct Case
	{
		int status;
		int delayMs;
	} cases[] = {{400, 0}, {503, 0}, {200, 3000}};
	int run = 0;
	for (const Case& c : cases)
	{
		// A new server for each case keeps one case's status and delay from carrying into the
		// next.
		LoopbackServer local;
		local.answer(c.status, c.delayMs);
		// After shutdown, each case gets its own data folder (run1, run2, run3), so its saved list
		// and sent marker start out empty. That is why before is 0.
		Tally::shutdown();
		TallyUtil::setDataFolder(folder + "/run" + std::to_string(++run));
		TallySession::setTimeoutsForTesting(0.5, 0.5);
		TallySession::createActiveTallySession("KEY");
		const size_t before = 0;
		saveSessions({"kept"});
		Tally::setServerURL(local.base() + "/aas.do");
		Tally::startSession("KEY");
		ASSERT_TRUE(local.waitForRequests(1));
		ASSERT_TRUE(settle());
		EXPECT_EQ(TallySession::savedSessions().size(), before + 1) << c.status;
		EXPECT_FALSE(TallySession::currentSession()->internetAvailable()) << c.status;
		EXPECT_FALSE(fileExists(TallySession::sentMarkerPath()));
	}
}

TEST_F(TallyTransport, SuccessIsAStatusFrom200To399)
{
	struct
	{
		int status;
		bool cleared;
	} cases[] = {{199, false}, {200, true}, {302, true}, {399, true}, {400, false}};
	TallySession::createActiveTallySession("KEY");
	for (const auto& c : cases)
	{
		// The list is emptied at the start of each case, so the one session saved next is the only
		// thing that can be cleared.
		TallySession::setSavedSessions({});
		saveSessions({"1"});
		// The task is built by hand, with the saved list as its sessions, and requestSuccessful is
		// called directly with a made-up response. No network is involved.
		lang::Ptr<TallyHttpAsyncTask> task = new TallyHttpAsyncTask();
		task->sessions = TallySession::savedSessions();
		TallySession::requestSuccessful(*task, TallyHTTPResponse("", c.status, {}, ""));
		EXPECT_EQ(TallySession::savedSessions().empty(), c.cleared) << c.status;

		// A report sent with the short time-out changes nothing, whatever the answer.
		task->withTimeout = true;
		// The same task is reused, so its sessions still name "1"; the saved count is taken after
		// "2" is added.
		saveSessions({"2"});
		const size_t before = TallySession::savedSessions().size();
		TallySession::requestSuccessful(*task, TallyHTTPResponse("", c.status, {}, ""));
		EXPECT_EQ(TallySession::savedSessions().size(), before);
	}
}

TEST_F(TallyTransport, PauseReportCarriesTheCurrentSessionAndLeavesTheSavedOnes)
{
	Tally::setServerURL(server.base() + "/aas.do");
	Tally::startSession("KEY");
	ASSERT_TRUE(server.waitForRequests(1));
	ASSERT_TRUE(settle());
	// "old" is saved only after the first report has been settled, so only the pause report can
	// carry it.
	TallySession::addToSavedSessions(*lang::Ptr<TallySession>(new TallySession("KEY", "old")));
	Tally::pauseSession();
	ASSERT_TRUE(server.waitForRequests(2));
	ASSERT_TRUE(settle());
	// The pause report counts two sessions, the current one and "old", yet afterwards one saved
	// session remains: pausing leaves the saved list as it was.
	EXPECT_EQ(sessionsIn(server.requests()[1]), 2);
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
}

TEST_F(TallyTransport, SavedResponseLocationMeansNoRequest)
{
	// saveToDisk gives a non-empty location, and readFromURL rebuilds the status, the body and the
	// headers from it. Header names come back lower-cased, which is why "X-A" is looked up as
	// "x-a".
	const std::string response = TallyHTTPResponse("ok", 200, {{"X-A", "b"}}, "").saveToDisk();
	ASSERT_FALSE(response.empty());
	const std::optional<TallyHTTPResponse> back = TallyHTTPResponse::readFromURL(response);
	ASSERT_TRUE(back.has_value());
	EXPECT_EQ(back->statusCode(), 200);
	EXPECT_EQ(back->body(), "ok");
	EXPECT_EQ(back->headers().at("x-a"), "b");

	Tally::setServerURL(server.base() + "/aas.do");
	// Once a saved response location is set, neither start nor pause puts a task in flight, and
	// the server sees nothing within 300 ms.
	Tally::setSavedResponseURL(response);
	Tally::startSession("KEY");
	Tally::pauseSession();
	EXPECT_EQ(TallySession::tasksInFlight(), 0);
	EXPECT_FALSE(server.waitForRequests(1, 300));
}

TEST_F(TallyTransport, QuittingDropsAStalledReportAtOnce)
{
	// The server holds its answer for 10 s, yet ending the session and shutting down must take
	// under a second and leave no task in flight.
	server.answer(200, 10000);
	Tally::setServerURL(server.base() + "/aas.do");
	Tally::startSession("KEY");
	ASSERT_TRUE(server.waitForRequests(1));
	const auto start = std::chrono::steady_clock::now();
	Tally::endSession();
	Tally::shutdown();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
	EXPECT_EQ(TallySession::tasksInFlight(), 0);
}

TEST(TallyAddresses, ReportAddressAndBuilders)
{
	// There is no fixture here, so shutdown resets the address settings first. The URL is empty
	// until a host is given. A bare host gets https and /aas.do, and turning secure transport off
	// switches to http. A host given with a scheme, a port and a trailing slash still gets /aas.do
	// appended. setServerURL replaces the whole address.
	Tally::shutdown();
	EXPECT_EQ(TallyNetworkUtil::serverURL(), "");
	TallyNetworkUtil::setServerHost("reports.example.com");
	EXPECT_EQ(TallyNetworkUtil::serverURL(), "https://reports.example.com/aas.do");
	TallyNetworkUtil::setSecureTransportEnabled(false);
	EXPECT_EQ(TallyNetworkUtil::serverURL(), "http://reports.example.com/aas.do");
	TallyNetworkUtil::setServerHost("http://127.0.0.1:8080/");
	EXPECT_EQ(TallyNetworkUtil::serverURL(), "http://127.0.0.1:8080/aas.do");
	TallyNetworkUtil::setServerURL("https://other/x");
	EXPECT_EQ(TallyNetworkUtil::serverURL(), "https://other/x");
	Tally::shutdown();

	// An empty protocol gives http. Ports 80 and 0 are left out of the URL, while 8080 is kept. An
	// empty path and query add neither '/' nor '?'.
	EXPECT_EQ(TallyHttpAsyncTask::urlWithProtocol("", "h", 80, "p", "a=1"), "http://h/p?a=1");
	EXPECT_EQ(TallyHttpAsyncTask::urlWithProtocol("https", "h", 8080, "", ""), "https://h:8080");
	EXPECT_EQ(TallyHttpAsyncTask::urlWithProtocol("https", "h", 0, "", ""), "https://h");
	// Pairs are joined with '&', and the space in "x y" is not escaped.
	EXPECT_EQ(TallyHttpAsyncTask::queryDictionaryToString({{"a", "1"}, {"b", "x y"}}), "a=1&b=x y");
	// post returns false for a file: URL.
	EXPECT_FALSE(TallyHttpAsyncTask::post("file:///etc/passwd", "", {}));
}

TEST_F(TallyTransport, TheHeartBeatTakesTheOutcomeByItself)
{
	TallySession::createActiveTallySession("KEY");
	saveSessions({"1"});
	Tally::setServerURL(server.base() + "/aas.do");
	Tally::startSession("KEY");
	// No settle() call is made here, so the saved list can only empty if the accepted report's
	// outcome is applied on its own.
	EXPECT_TRUE(testwait::until([] { return TallySession::savedSessions().empty(); }, std::chrono::milliseconds(50)))
		<< "the beat did not take the accepted report's outcome";
}

TEST_F(TallyTransport, AReportThatArrivedCountsWhenTheLibraryStopsBeforeTheNextBeat)
{
	TallySession::createActiveTallySession("KEY");
	saveSessions({"1"});
	Tally::setServerURL(server.base() + "/aas.do");
	Tally::startSession("KEY");
	ASSERT_TRUE(server.waitForAnswers(1)) << "the server did not answer the report";
	// The answer is in well before the first beat, a second after the start.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	// The library stops after the answer has arrived but before the first beat, and the accepted
	// outcome must still count: the marker exists and the carried session is gone.
	Tally::shutdown();
	TallySession::createActiveTallySession("KEY");
	EXPECT_TRUE(fileExists(TallySession::sentMarkerPath()));
	// Only the session that was current at the stop is left to send (it was cut short).
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
}
