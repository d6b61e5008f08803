// Every fetch the program makes, against a hostile server on loopback: the
// HTTP client as the fetches use it (GET and POST, a time limit and a body
// limit), the analytics transport, and the main menu's promotion (its
// document and its image) and installed-games fetches. Each bad answer must
// end the fetch with a failure within its time limit, with memory bounded,
// and the game's script must not be called with anything.

#include "FakeContext.h"
#include "HostileServer.h"
#include "Waits.h"

#include "platform/MainMenuFetches.h"

#include <game/Resources.h>
#include <io/ByteArrayInputStream.h>
#include <lang/log.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <net/HttpRequest.h>
#include <net/HttpRequestException.h>
#include <tally/agent/TallyHttpAsyncTask.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using robusttest::HostileServer;

namespace
{

const int TIMEOUT_MS = 600;
/** What a fetch may take beyond its time limit. */
const int SLACK_MS = 1200;
const long BODY_CAP = 1 << 20;

/** Answers a well-meaning client may take as a response (a status came, the rest is oddity). */
const std::set<std::string> MAY_ANSWER = {"/unknown-encoding", "/length-short", "/length-negative", "/length-twice",
	"/status-999"};

long peakResidentKiB()
{
	FILE* f = std::fopen("/proc/self/status", "r");
	if (!f)
		return 0;
	char line[256];
	long kib = 0;
	while (std::fgets(line, sizeof(line), f))
	{
		if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
			break;
	}
	std::fclose(f);
	return kib;
}

long elapsedMs(std::chrono::steady_clock::time_point since)
{
	return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

class Warnings : public lang::log::Listener
{
public:
	explicit Warnings(const std::string& tag) :
		m_tag(tag)
	{
		lang::log::addListener(this);
	}
	~Warnings() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& event) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (event.tag == m_tag && event.priority >= lang::log::WARNING)
			m_messages.push_back(event.message);
	}
	std::vector<std::string> messages()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_messages;
	}

private:
	std::string m_tag;
	std::mutex m_mutex;
	std::vector<std::string> m_messages;
};

} // namespace

class HostileHttp : public testing::TestWithParam<std::string>
{
protected:
	static void SetUpTestSuite()
	{
		setenv("no_proxy", "127.0.0.1,localhost", 1);
		setenv("NO_PROXY", "127.0.0.1,localhost", 1);
	}

	HostileServer server;
};

TEST_P(HostileHttp, TheClientEndsWithAFailureInTimeAndBoundedMemory)
{
	const std::string path = GetParam();
	ASSERT_GT(server.port(), 0);
	for (const bool post : {false, true})
	{
		SCOPED_TRACE(std::string(post ? "POST " : "GET ") + path);
		const long peakBefore = peakResidentKiB();
		net::HttpRequest request;
		request.setTimeout(float(TIMEOUT_MS));
		request.setMaxBodyBytes(BODY_CAP);
		const auto start = std::chrono::steady_clock::now();
		bool answered = false;
		try
		{
			const net::HttpResponse response = post ? request.post(server.url(path), std::string(5000, 'p')) : request.get(server.url(path));
			answered = true;
			EXPECT_LE(long(response.body.size()), BODY_CAP);
		}
		catch (const net::HttpRequestException& e)
		{
			EXPECT_STRNE("", e.what());
		}
		EXPECT_LT(elapsedMs(start), TIMEOUT_MS + SLACK_MS);
		if (!MAY_ANSWER.count(path))
		{
			EXPECT_FALSE(answered) << "a bad answer was taken as a response";
		}
		// A few body limits' worth at most, whatever the server sends.
		EXPECT_LT(peakResidentKiB() - peakBefore, 24 * 1024) << "KiB more at the peak";
	}
}

TEST_P(HostileHttp, TheAnalyticsTransportFailsInTime)
{
	using tally::agent::TallyHttpAsyncTask;
	const std::string path = GetParam();
	const auto start = std::chrono::steady_clock::now();
	lang::Ptr<TallyHttpAsyncTask> task = TallyHttpAsyncTask::sendMethod("POST", server.url(path), std::string(2000, 'r'),
		{{"Content-Type", "application/octet-stream"}}, TIMEOUT_MS / 1000.0);
	ASSERT_TRUE(task);
	// Waited for as long as a busy machine may need; the time it took is checked on its own.
	testwait::until([&] { return task->poll(); });
	const long took = elapsedMs(start);
	EXPECT_NE(TallyHttpAsyncTask::RUNNING, task->outcome()) << "still running after " << took << " ms";
	EXPECT_LT(took, TIMEOUT_MS + SLACK_MS) << "ms to end the transfer";
	if (!MAY_ANSWER.count(path))
	{
		EXPECT_EQ(TallyHttpAsyncTask::FAILED, task->outcome());
	}
}

TEST_P(HostileHttp, TheMainMenuFetchesFailInTimeAndCallNoScript)
{
	const std::string path = GetParam();
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lang::Ptr<lua::LuaObject> game = new lua::LuaObject(state.get());
	{
		const std::string script = "calls = 0\n"
								   "function openMainMenuAdPage() calls = calls + 1 end\n"
								   "function setInstalledApps() calls = calls + 1 end\n";
		io::ByteArrayInputStream in(script.data(), int(script.size()));
		state->compile(in, "fetches", game.get());
	}
	lang::Ptr<gr::test::FakeContext> context = new gr::test::FakeContext(1024, 768);
	game::Resources resources(context.get());
	Warnings warnings("MainMenu");
	{
		std::unique_ptr<platform::MainMenuFetches> owner(new platform::MainMenuFetches(game.get(), &resources, context.get(), server.base()));
		platform::MainMenuFetches& fetches = *owner;
		platform::MainMenuFetches::Limits limits;
		limits.timeoutMs = TIMEOUT_MS;
		fetches.setLimits(limits);
		const auto start = std::chrono::steady_clock::now();

		// The document at the path, then a good document whose image is at the path.
		fetches.checkInstalledAppsOnline(path);
		fetches.checkMainMenuAd(path);
		for (const auto end = testwait::deadline(); warnings.messages().size() < 2 && testwait::before(end);)
		{
			fetches.finishPromotion();
			fetches.finishInstalledApps();
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		const long took = elapsedMs(start);
		EXPECT_EQ(2u, warnings.messages().size()) << "both fetches end with a warning";
		EXPECT_LT(took, TIMEOUT_MS + SLACK_MS) << "ms until both fetches ended";

		const auto imageStart = std::chrono::steady_clock::now();
		fetches.checkMainMenuAd("/promo" + path);
		for (const auto end = testwait::deadline(); warnings.messages().size() < 3 && testwait::before(end);)
		{
			fetches.finishPromotion();
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		const long imageTook = elapsedMs(imageStart);
		EXPECT_EQ(3u, warnings.messages().size()) << "the promotion with a bad image ends with a warning";
		EXPECT_LT(imageTook, 2 * TIMEOUT_MS + SLACK_MS) << "ms until the promotion ended";

		// A stalled fetch still running ends with the object at once.
		fetches.checkMainMenuAd("/stall");
		fetches.checkInstalledAppsOnline("/stall");
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		const auto dropped = std::chrono::steady_clock::now();
		owner.reset();
		EXPECT_LT(elapsedMs(dropped), 500);
	}
	EXPECT_EQ(0.0f, game->getNumber("calls"));
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileHttp, testing::ValuesIn(HostileServer::paths()),
	[](const testing::TestParamInfo<std::string>& info) {
		std::string name;
		for (char c : info.param)
			name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
		return name;
	});
