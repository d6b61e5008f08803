// The rating prompt: the thresholds with a clock of the test's own, a new
// version starting the count again, the answers, no prompt offline, never a
// second alert while one is up, and the game's prompt with the settings
// file's review page and the build's version.

#include "../app/FlindorTestSupport.h"

#include "FakeContext.h"
#include "Flindor.h"
#include "RatePrompt.h"
#include "RecordingSpawner.h"
#include "Waits.h"
#include "files/GameSettings.h"
#include "platform/GameRatePrompt.h"

#include <io/detail/detail.h>
#include <pf/AlertPresenter.h>
#include <pf/Launcher.h>
#include <pf/MainQueue.h>
#include <pf/UserDefaults.h>
#include <tally/agent/TallyReachability.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

namespace
{

// All dates are in seconds. T0 is a fixed instant, so values such as T0 - 3 * DAY stay exact.
const double DAY = 86400.0;
const double T0 = 1.7e9;

// Version 1.0 counters with only the first-use date and the use count set. The answer fields keep
// their defaults, which the tests treat as never answered.
RatePrompt::Counters counters(double firstUse, int64_t uses)
{
	RatePrompt::Counters c;
	c.version = "1.0";
	c.firstUseDate = firstUse;
	c.useCount = uses;
	return c;
}

} // namespace

// The thresholds are tested at their edges. Exactly 3 days and 21 uses qualify, but 20 uses do
// not, and neither does being one second short of 3 days. A reminder blocks the prompt for a full
// day: T0 - DAY + 1 fails and T0 - DAY qualifies.
TEST(RatePromptRules, ThePromptNeedsThreeDaysTwentyOneUsesNoAnswerAndADaySinceAReminder)
{
	struct Case
	{
		const char* what;
		RatePrompt::Counters c;
		bool met;
	};
	RatePrompt::Counters declined = counters(T0 - 3 * DAY, 21);
	declined.declinedToRate = true;
	RatePrompt::Counters rated = counters(T0 - 3 * DAY, 21);
	rated.ratedCurrentVersion = true;
	RatePrompt::Counters remindedRecently = counters(T0 - 3 * DAY, 21);
	remindedRecently.reminderRequestDate = T0 - DAY + 1;
	RatePrompt::Counters remindedADayAgo = counters(T0 - 3 * DAY, 21);
	remindedADayAgo.reminderRequestDate = T0 - DAY;
	const Case cases[] = {
		{"eligible", counters(T0 - 3 * DAY, 21), true},
		{"20 uses", counters(T0 - 3 * DAY, 20), false},
		{"a second short of 3 days", counters(T0 - 3 * DAY + 1, 50), false},
		{"declined", declined, false},
		{"rated", rated, false},
		{"reminded less than a day ago", remindedRecently, false},
		{"reminded a day ago", remindedADayAgo, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.met, RatePrompt::conditionsMet(c.c, T0)) << c.what;
}

// With the same version, countUse adds one use (30 becomes 31) and keeps the first-use date and
// the answers. With a new version it starts fresh counters dated now, with all answers cleared,
// and those counters are not eligible two days later.
TEST(RatePromptRules, ANewVersionStartsTheCountAgain)
{
	RatePrompt::Counters old = counters(T0 - 30 * DAY, 30);
	old.significantEventCount = 4;
	old.declinedToRate = true;
	old.reminderRequestDate = T0 - DAY;

	const RatePrompt::Counters same = RatePrompt::countUse(old, "1.0", T0);
	EXPECT_EQ(31, same.useCount);
	EXPECT_EQ(T0 - 30 * DAY, same.firstUseDate);
	EXPECT_TRUE(same.declinedToRate);

	const RatePrompt::Counters used = RatePrompt::countUse(old, "1.1", T0);
	EXPECT_EQ("1.1", used.version);
	EXPECT_EQ(1, used.useCount);
	EXPECT_EQ(T0, used.firstUseDate);
	EXPECT_EQ(0, used.significantEventCount);
	EXPECT_FALSE(used.declinedToRate);
	EXPECT_EQ(0.0, used.reminderRequestDate);
	EXPECT_FALSE(RatePrompt::conditionsMet(used, T0 + 2 * DAY));

	// A significant event under a new version also resets the counters, but it counts only the
	// event, so the use count and first-use date stay 0.
	const RatePrompt::Counters event = RatePrompt::countSignificantEvent(old, "1.1", T0);
	EXPECT_EQ(0, event.useCount);
	EXPECT_EQ(0.0, event.firstUseDate);
	EXPECT_EQ(1, event.significantEventCount);

	// Default counters, holding no version, count as a new version: the first use is dated now.
	RatePrompt::Counters none;
	const RatePrompt::Counters first = RatePrompt::countUse(none, "1.0", T0);
	EXPECT_EQ("1.0", first.version);
	EXPECT_EQ(1, first.useCount);
	EXPECT_EQ(T0, first.firstUseDate);
}

namespace
{

// These are globals because the prompt takes plain function pointers for the clock and the
// connectivity test. SetUp resets both for each test.
double g_now = T0;
bool g_online = true;
double fakeClock()
{
	return g_now;
}
bool online()
{
	return g_online;
}

class RatePromptTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// Each test gets its own appdata root named after it, so one test never reads another's
		// rate.json.
		root = testbundle::scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(root);
		io::detail::setAppdataPath(root);
		defaults = new pf::UserDefaults("rate.json");
		g_now = T0;
		g_online = true;
	}

	// The presenter records "title|message|b0|b1|b2" and keeps the answer callback. The opener
	// records the URL and then follows the opener flags; returning false tells the prompt it did
	// not start.
	std::unique_ptr<RatePrompt> make(const std::string& version, const std::string& reviewPage = "https://review.example/flindor",
		RatePrompt::Connectivity connectivity = &online)
	{
		return std::unique_ptr<RatePrompt>(new RatePrompt(
			*defaults, version, reviewPage, &fakeClock, connectivity,
			[this](const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
				std::function<void(int)> answered) {
				// This indexes three buttons, so every alert the prompt shows must carry at least
				// three.
				shown.push_back(title + "|" + message + "|" + buttons[0] + "|" + buttons[1] + "|" + buttons[2]);
				answer = answered;
			},
			[this](const std::string& url, std::function<void(bool)> done) {
				opened.push_back(url);
				if (!openerStarts)
					return false;
				if (openerAnswersLater)
					openerDone = done;
				else
					done(openerSucceeds);
				return true;
			}));
	}

	/** Frames until the prompt's decisions are taken. */
	void settle(RatePrompt& prompt)
	{
		// The prompt's decisions finish over later update calls, not inside the call that triggers
		// them. So this keeps calling update until busy is false or the deadline passes.
		for (const auto end = testwait::deadline(); prompt.busy() && testwait::before(end);)
		{
			prompt.update();
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		ASSERT_FALSE(prompt.busy()) << "the prompt's decisions were not taken within " << testwait::LIMIT_SECONDS << " s";
	}

	/** Stored counters of version 1.0 used the number of times, first used days ago. */
	void store(int64_t uses, double daysAgo)
	{
		// The first-use date is measured back from g_now, so the day count follows the test clock.
		RatePrompt::write(*defaults, counters(g_now - daysAgo * DAY, uses));
	}

	std::string root;
	lang::Ptr<pf::UserDefaults> defaults;
	std::vector<std::string> shown;
	std::vector<std::string> opened;
	std::function<void(int)> answer;
	/** The opener starts, and tells its outcome at once unless it answers later (through openerDone). */
	bool openerStarts = true;
	bool openerSucceeds = true;
	bool openerAnswersLater = false;
	std::function<void(bool)> openerDone;
};

} // namespace

TEST_F(RatePromptTest, TheTwentyFirstUseAfterThreeDaysAsksOnceUntilAnswered)
{
	// The launch makes 20 uses, one short. The following foreground is the 21st use after three
	// days, which brings up the alert with an empty message.
	store(19, 3);
	std::unique_ptr<RatePrompt> prompt = make("1.0");
	prompt->appLaunched(true);
	settle(*prompt);
	EXPECT_TRUE(shown.empty()) << "20 uses";
	prompt->appEnteredForeground(true);
	settle(*prompt);
	ASSERT_EQ(1u, shown.size());
	EXPECT_EQ("Rate Flindor||No, Thanks|Rate Now|Remind me later", shown[0]);
	EXPECT_TRUE(prompt->alertShown());

	// Uses while the alert is up are counted; no second alert.
	prompt->appEnteredForeground(true);
	prompt->appEnteredForeground(true);
	settle(*prompt);
	EXPECT_EQ(1u, shown.size());
	// 21 uses plus the two foregrounds made while the alert was up give 23.
	EXPECT_EQ(23, RatePrompt::read(*defaults).useCount);

	// REMIND_LATER stores T0 as the reminder date. One second short of a day later nothing is
	// shown; at exactly a day the alert comes back.
	answer(RatePrompt::REMIND_LATER);
	EXPECT_FALSE(prompt->alertShown());
	EXPECT_EQ(T0, RatePrompt::read(*defaults).reminderRequestDate);
	g_now += DAY - 1;
	prompt->appEnteredForeground(true);
	settle(*prompt);
	EXPECT_EQ(1u, shown.size()) << "reminded less than a day ago";
	g_now += 1;
	prompt->appEnteredForeground(true);
	settle(*prompt);
	ASSERT_EQ(2u, shown.size());

	// The opener reports success at once, so RATE_NOW opens the page and marks 1.0 rated, and no
	// later foreground prompts.
	answer(RatePrompt::RATE_NOW);
	settle(*prompt);
	EXPECT_EQ((std::vector<std::string>{"https://review.example/flindor"}), opened);
	EXPECT_TRUE(RatePrompt::read(*defaults).ratedCurrentVersion);
	prompt->appEnteredForeground(true);
	settle(*prompt);
	EXPECT_EQ(2u, shown.size()) << "rated";

	// A new version counts from the start.
	std::unique_ptr<RatePrompt> next = make("1.1");
	next->appLaunched(true);
	settle(*next);
	const RatePrompt::Counters c = RatePrompt::read(*defaults);
	EXPECT_EQ("1.1", c.version);
	EXPECT_EQ(1, c.useCount);
	EXPECT_FALSE(c.ratedCurrentVersion);
}

TEST_F(RatePromptTest, NoThanksOfflineAndADismissal)
{
	// Forty uses over ten days meet the thresholds. An offline launch does not prompt, and neither
	// does appLaunched(false), though both count as uses.
	store(40, 10);
	std::unique_ptr<RatePrompt> prompt = make("1.0");
	g_online = false;
	prompt->appLaunched(true);
	settle(*prompt);
	EXPECT_TRUE(shown.empty()) << "offline";
	g_online = true;
	prompt->appLaunched(false);
	settle(*prompt);
	EXPECT_TRUE(shown.empty()) << "a report that may not prompt";

	prompt->appLaunched(true);
	settle(*prompt);
	ASSERT_EQ(1u, shown.size());
	// A dismissal (-1) stores no answer, so the next launch asks again. NO_THANKS then silences
	// this version, even 100 days later, and opens nothing.
	answer(-1);
	const RatePrompt::Counters dismissed = RatePrompt::read(*defaults);
	EXPECT_FALSE(dismissed.declinedToRate || dismissed.ratedCurrentVersion || dismissed.reminderRequestDate != 0);
	prompt->appLaunched(true);
	settle(*prompt);
	ASSERT_EQ(2u, shown.size()) << "a dismissal is no answer";
	answer(RatePrompt::NO_THANKS);
	EXPECT_TRUE(RatePrompt::read(*defaults).declinedToRate);
	g_now += 100 * DAY;
	prompt->appLaunched(true);
	settle(*prompt);
	EXPECT_EQ(2u, shown.size()) << "declined for this version";
	EXPECT_TRUE(opened.empty());
}

namespace
{

typedef tally::agent::TallyReachability Reachability;

/** The kernel's view of the network the analytics' reachability reads. */
Reachability::KernelView g_view;
// Once installed with setViewSource, this makes the analytics' reachability read g_view instead of
// the kernel.
Reachability::KernelView fakeView()
{
	return g_view;
}

// A readable view with loopback at index 1 and one link, eth0 or wwan0, at index 2 with the given
// flags. When asked for, the default route is a gateway route through index 2.
Reachability::KernelView viewOf(bool up, bool running, bool defaultRoute, bool wwan = false)
{
	Reachability::KernelView v;
	v.readable = true;
	Reachability::Interface lo;
	lo.name = "lo";
	lo.index = 1;
	lo.up = lo.running = lo.loopback = true;
	Reachability::Interface link;
	link.name = wwan ? "wwan0" : "eth0";
	link.index = 2;
	link.up = up;
	link.running = running;
	link.wwan = wwan;
	v.interfaces = {lo, link};
	Reachability::Route route;
	route.interfaceIndex = 2;
	route.gateway = true;
	if (defaultRoute)
		v.defaultRoutes = {route};
	return v;
}

} // namespace

// Online needs a readable view and a default route whose interface is both up and running.
// Loopback alone, no default route, a lost carrier or a down interface all count as offline, while
// mobile broadband counts as online.
TEST_F(RatePromptTest, WithoutAConnectivityOfItsOwnThePromptAsksTheAnalyticsReachability)
{
	struct Case
	{
		const char* what;
		Reachability::KernelView view;
		bool online;
	} cases[] = {
		{"unreadable", Reachability::KernelView(), false},
		{"loopback only", viewOf(false, false, false), false},
		{"no default route", viewOf(true, true, false), false},
		{"a default route", viewOf(true, true, true), true},
		{"a default route, carrier lost", viewOf(true, false, true), false},
		{"a default route, interface down", viewOf(false, false, true), false},
		{"a default route over mobile broadband", viewOf(true, true, true, true), true},
	};
	Reachability::setViewSource(&fakeView);
	for (const Case& c : cases)
	{
		g_view = c.view;
		EXPECT_EQ(c.online, RatePrompt::systemConnectivity()) << c.what;
	}

	// The prompt made without a connectivity test of its own follows that view.
	store(40, 10);
	// With a null connectivity test the prompt falls back to systemConnectivity, so changing
	// g_view between launches switches the prompt from offline to online.
	std::unique_ptr<RatePrompt> prompt = make("1.0", "https://review.example/flindor", nullptr);
	g_view = viewOf(true, false, true);
	prompt->appLaunched(true);
	settle(*prompt);
	EXPECT_TRUE(shown.empty()) << "offline";
	g_view = viewOf(true, true, true);
	prompt->appLaunched(true);
	settle(*prompt);
	EXPECT_EQ(1u, shown.size()) << "online";
	// Removes the test's view source before the test ends.
	Reachability::setViewSource(nullptr);
}

// The game's presenter posts the alert through the installed AlertPresenter on the main queue. The
// scripted presenter answers "Rate Now", which is button index 1.
TEST_F(RatePromptTest, TheGamesPromptAsksThroughTheProgramsAlertPresenter)
{
	store(30, 5);
	pf::ScriptedAlertPresenter alerts("Rate Now");
	pf::AlertPresenter* previous = pf::AlertPresenter::install(&alerts);
	std::unique_ptr<RatePrompt> prompt(new RatePrompt(*defaults, "1.0", "https://review.example/flindor", &fakeClock, &online,
		platform::GameRatePrompt::alertPresenter(), [this](const std::string& url, std::function<void(bool)> done) {
			opened.push_back(url);
			done(true);
			return true;
		}));
	prompt->appLaunched(true);
	settle(*prompt);
	EXPECT_TRUE(alerts.shown().empty()) << "shown at the main queue's next poll, not inside the frame";
	pf::MainQueue::poll();
	// The scripted presenter is a local, so the previous one is restored right after the poll that
	// uses it.
	pf::AlertPresenter::install(previous);
	ASSERT_EQ(1u, alerts.shown().size());
	EXPECT_EQ("Rate Flindor", alerts.shown()[0].alert.title);
	EXPECT_EQ((std::vector<std::string>{"No, Thanks", "Rate Now", "Remind me later"}), alerts.shown()[0].alert.buttons);
	EXPECT_EQ(1, alerts.shown()[0].answer);
	EXPECT_FALSE(prompt->alertShown());
	// The answer given during the poll starts the opener, and settle lets the prompt take its
	// reported success and mark the version.
	settle(*prompt);
	EXPECT_TRUE(RatePrompt::read(*defaults).ratedCurrentVersion);
	EXPECT_EQ((std::vector<std::string>{"https://review.example/flindor"}), opened);
}

// Only an opened page marks the version rated, with no reminder set. Without a page no alert is
// shown, and RATE_NOW opens and marks nothing. An opener that did not start, or that failed,
// leaves the version unrated with the reminder set to T0.
TEST_F(RatePromptTest, OnlyAnOpenedReviewPageMarksTheVersionRated)
{
	struct Case
	{
		const char* what;
		const char* page;
		bool starts;
		bool succeeds;
		bool alert;
		bool rated;
		double reminder;
	};
	const Case cases[] = {
		{"page opened", "https://review.example/flindor", true, true, true, true, 0.0},
		// Nothing to open: no alert, and "Rate Now" (were it answered) marks nothing.
		{"no review page", "", true, true, false, false, 0.0},
		// The opener could not start: asked again after the reminder interval, not never.
		{"opener not started", "https://review.example/flindor", false, false, true, false, T0},
		// The opener started but reported a failure (xdg-open exiting with 3): the same.
		{"opener failed", "https://review.example/flindor", true, false, true, false, T0},
	};
	for (const Case& c : cases)
	{
		store(30, 5);
		shown.clear();
		opened.clear();
		answer = nullptr;
		openerStarts = c.starts;
		openerSucceeds = c.succeeds;
		std::unique_ptr<RatePrompt> prompt = make("1.0", c.page);
		prompt->appLaunched(true);
		settle(*prompt);
		EXPECT_EQ(c.alert ? 1u : 0u, shown.size()) << c.what;
		// With no alert shown there is no answer callback, so the answer goes straight to
		// answered.
		if (answer)
			answer(RatePrompt::RATE_NOW);
		else
			prompt->answered(RatePrompt::RATE_NOW);
		settle(*prompt);
		const RatePrompt::Counters after = RatePrompt::read(*defaults);
		EXPECT_EQ(c.rated, after.ratedCurrentVersion) << c.what;
		EXPECT_EQ(c.reminder, after.reminderRequestDate) << c.what;
		EXPECT_EQ(std::string(c.page).empty() ? 0u : 1u, opened.size()) << c.what;
	}
}

// While the opener holds its done callback, the prompt stays busy but never blocks a frame: the
// five rounds must end within two seconds. It shows no second alert and marks nothing until the
// outcome comes in from another thread.
TEST_F(RatePromptTest, TheVersionIsMarkedRatedWhenTheOpenerReportsSuccessNotWhenItStarts)
{
	for (const bool succeeds : {true, false})
	{
		SCOPED_TRACE(succeeds ? "the opener succeeds" : "the opener fails");
		store(30, 5);
		shown.clear();
		openerAnswersLater = true;
		openerDone = nullptr;
		std::unique_ptr<RatePrompt> prompt = make("1.0");
		prompt->appLaunched(true);
		settle(*prompt);
		ASSERT_EQ(1u, shown.size());
		answer(RatePrompt::RATE_NOW);
		ASSERT_TRUE(openerDone) << "the opener was started";

		// The opener still runs: the frames go on, nothing is marked, no second alert.
		const auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < 5; ++i)
		{
			prompt->appEnteredForeground(true);
			// The comma expression updates first and then tests busy, for at most 20 frames per
			// foreground.
			for (int j = 0; j < 20 && (prompt->update(), prompt->busy()); ++j)
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
		EXPECT_TRUE(prompt->busy()) << "waiting for the opener's outcome";
		EXPECT_EQ(1u, shown.size());
		RatePrompt::Counters c = RatePrompt::read(*defaults);
		EXPECT_FALSE(c.ratedCurrentVersion);
		EXPECT_EQ(0.0, c.reminderRequestDate);

		// The outcome arrives from the opener's own thread.
		std::thread([&] { openerDone(succeeds); }).join();
		settle(*prompt);
		c = RatePrompt::read(*defaults);
		EXPECT_EQ(succeeds, c.ratedCurrentVersion);
		EXPECT_EQ(succeeds ? 0.0 : T0, c.reminderRequestDate);
		// 30 stored uses, plus one launch and five foregrounds, give 36.
		EXPECT_EQ(36, c.useCount);
		EXPECT_EQ(1u, shown.size());
	}
}

// PATH is given a scratch xdg-open that sleeps 3 s and exits 1 for URLs containing "browser", and
// exits 3 at once otherwise. With the spawner cleared and null presenter and opener, the prompt
// opens pages through pf::Launcher.
TEST_F(RatePromptTest, AnOpenerStillRunningAfterTheGracePeriodHasOpenedThePage)
{
	// xdg-open on a bare desktop runs the browser in the foreground: it ends only when the browser
	// closes, maybe with a failure. One that fails at once (3: a tool is missing) has opened nothing.
	const std::string bin = root + "/bin";
	std::filesystem::create_directories(bin);
	testbundle::writeFile(bin + "/xdg-open", "#!/bin/sh\ncase \"$1\" in\n*browser*) sleep 3; exit 1;;\nesac\nexit 3\n");
	std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
	struct PathFirst
	{
		std::string path = getenv("PATH") ? getenv("PATH") : "";
		// Puts the scratch bin first on PATH and restores the earlier PATH when it goes out of
		// scope, even after a failed assertion.
		explicit PathFirst(const std::string& dir) { setenv("PATH", (dir + ":" + path).c_str(), 1); }
		~PathFirst() { setenv("PATH", path.c_str(), 1); }
	} pathFirst(bin);
	pf::Launcher::setSpawner(nullptr);
	struct Case
	{
		const char* page;
		bool rated;
	};
	const Case cases[] = {{"https://review.example/browser", true}, {"https://review.example/missing", false}};
	for (const Case& k : cases)
	{
		SCOPED_TRACE(k.page);
		store(30, 5);
		// The system's opener: pf::Launcher with the xdg-open found on PATH.
		std::unique_ptr<RatePrompt> prompt(new RatePrompt(*defaults, "1.0", k.page, &fakeClock, &online, nullptr, nullptr));
		// Answering without an alert starts the opener directly.
		prompt->answered(RatePrompt::RATE_NOW);
		const auto start = std::chrono::steady_clock::now();
		for (const auto end = testwait::deadline(); prompt->busy() && testwait::before(end);)
		{
			prompt->update();
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		ASSERT_FALSE(prompt->busy()) << "the opener's outcome was not taken within " << testwait::LIMIT_SECONDS << " s";
		const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		const RatePrompt::Counters c = RatePrompt::read(*defaults);
		EXPECT_EQ(k.rated, c.ratedCurrentVersion);
		EXPECT_EQ(k.rated ? 0.0 : T0, c.reminderRequestDate);
		if (k.rated)
		{
			// The mark comes only after the grace period has run, allowing 0.1 s of slack.
			EXPECT_GE(waited, RatePrompt::OPENER_GRACE_SECONDS - 0.1);
			// The browser closes later with a failure: the version stays rated.
			std::this_thread::sleep_for(std::chrono::milliseconds(1500));
			prompt->update();
			EXPECT_FALSE(prompt->busy());
			EXPECT_TRUE(RatePrompt::read(*defaults).ratedCurrentVersion);
		}
		else
			EXPECT_LT(waited, RatePrompt::OPENER_GRACE_SECONDS);
	}
}

// Destroying the prompt while its opener is still running, or after a reported success, marks the
// version rated. A reported failure, even one update never took, leaves it unrated with the
// reminder set to T0.
TEST_F(RatePromptTest, APromptEndedWhileItsOpenerRunsMarksTheVersionRatedUnlessTheOpenerFailed)
{
	for (const int outcome : {-1, 1, 0}) // still running, reported success, reported failure (not yet taken)
	{
		SCOPED_TRACE(outcome);
		store(30, 5);
		openerAnswersLater = true;
		openerDone = nullptr;
		std::unique_ptr<RatePrompt> prompt = make("1.0");
		prompt->answered(RatePrompt::RATE_NOW);
		ASSERT_TRUE(openerDone);
		if (outcome >= 0)
			openerDone(outcome == 1);
		prompt.reset();
		const RatePrompt::Counters c = RatePrompt::read(*defaults);
		EXPECT_EQ(outcome != 0, c.ratedCurrentVersion);
		EXPECT_EQ(outcome != 0 ? 0.0 : T0, c.reminderRequestDate);
	}
}

TEST_F(RatePromptTest, AReviewPageTheLauncherRefusesCountsAsNone)
{
	// Other schemes, plain text and a leading dash are refused. Each makes reviewPage empty and
	// logs exactly one warning naming the page; three launches bring no alert, and RATE_NOW opens
	// and marks nothing.
	const char* const pages[] = {
		"ftp://review.example/flindor",
		"file:///tmp/review.html",
		"the review page",
		"itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=1",
		"-https://review.example/flindor",
	};
	for (const char* page : pages)
	{
		store(30, 5);
		shown.clear();
		opened.clear();
		flindortest::LogCatcher log;
		std::unique_ptr<RatePrompt> prompt = make("1.0", page);
		EXPECT_EQ("", prompt->reviewPage()) << page;
		for (int i = 0; i < 3; ++i)
		{
			prompt->appLaunched(true);
			settle(*prompt);
		}
		EXPECT_TRUE(shown.empty()) << page;
		prompt->answered(RatePrompt::RATE_NOW);
		EXPECT_TRUE(opened.empty()) << page;
		EXPECT_FALSE(RatePrompt::read(*defaults).ratedCurrentVersion) << page;
		size_t warnings = 0;
		for (const lang::log::Event& e : log.events())
			warnings += e.priority == lang::log::WARNING && e.message.find(page) != std::string::npos;
		EXPECT_EQ(1u, warnings) << page << "\n"
								<< log.text();
	}
	// An address the launcher opens is kept.
	std::unique_ptr<RatePrompt> prompt = make("1.0", "https://review.example/flindor");
	EXPECT_EQ("https://review.example/flindor", prompt->reviewPage());
	// setReviewPage applies the same check and empties a refused address.
	prompt->setReviewPage("ftp://review.example/flindor");
	EXPECT_EQ("", prompt->reviewPage());
}

TEST(GameRatePromptVersion, UsesAreCountedForTheBuildsVersion)
{
	// Requires APP_VERSION to match the version the top-level project file declares, so uses are
	// counted under the build's version.
	std::ifstream in(std::string(FLINDOR_SOURCE_DIR) + "/CMakeLists.txt");
	std::stringstream text;
	text << in.rdbuf();
	std::smatch match;
	const std::string cmake = text.str();
	ASSERT_TRUE(std::regex_search(cmake, match, std::regex("project\\(flindor\\s+VERSION\\s+([0-9.]+)")))
		<< "the project names its version";
	EXPECT_EQ(match[1].str(), platform::GameRatePrompt::APP_VERSION);
}

namespace
{

bool alwaysOnline()
{
	return true;
}

double wallClock()
{
	// Real seconds since the epoch: the game's prompt is not given fakeClock, so the stored
	// first-use date has to be real.
	return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

// Each case writes a settings file with the review page, stores counters that meet the thresholds,
// and runs the game with a recording spawner and a scripted presenter. It then checks the alert,
// the spawned xdg-open command, the rated flag and the warnings naming the page.
TEST_F(RatePromptTest, RateNowInTheGameOpensTheSettingsFilesReviewPage)
{
	struct Case
	{
		const char* page;
		bool asked;
		bool rated;
		size_t warnings; // naming the page
	};
	const Case cases[] = {
		{"https://review.example/flindor", true, true, 0},
		// A page the launcher refuses is no page: never asked, one warning at start.
		{"ftp://review.example/flindor", false, false, 1},
	};
	for (const Case& k : cases)
	{
		SCOPED_TRACE(k.page);
		// The settings file of the sample bundle, with a review page.
		const std::string bundle = testbundle::sampleBundle();
		io::detail::setBundlePath(bundle);
		std::ifstream in(bundle + "/flindor-settings.json");
		std::stringstream sample;
		sample << in.rdbuf();
		std::string json = sample.str();
		ASSERT_NE(std::string::npos, json.find('{'));
		// Places reviewPage as the first key, just after the first '{'. The trailing comma relies
		// on the sample having at least one key after it.
		json.insert(json.find('{') + 1, std::string("\"reviewPage\": \"") + k.page + "\",");
		const std::string settingsFile = root + "/settings.json";
		testbundle::writeFile(settingsFile, json);
		const files::GameSettings settings = files::GameSettings::load(settingsFile);

		// The thresholds are met for the build's version.
		RatePrompt::Counters c;
		c.version = platform::GameRatePrompt::APP_VERSION;
		c.firstUseDate = wallClock() - 5 * DAY;
		c.useCount = 30;
		// Written to the standard defaults, since the game's prompt reads those.
		RatePrompt::write(pf::UserDefaults::standard(), c);

		flindortest::LogCatcher log;
		pf::ScriptedAlertPresenter alerts("Rate Now");
		pf::AlertPresenter* previous = pf::AlertPresenter::install(&alerts);
		testspawn::RecordingSpawner spawner;
		pf::Launcher::setSpawner(&spawner);
		platform::GameRatePrompt::setConnectivity(&alwaysOnline);
		{
			flindortest::FakeOS os;
			lang::Ptr<gr::test::FakeContext> context = new gr::test::FakeContext(1024, 768);
			Flindor app(&os, context.get(), settings);
			// The host's order: the launch activation, then the first frame's start-up.
			app.activate(true);
			app.update(1.0f / 60.0f, context.get(), 3);
			// Until the page is opened and the version marked; a few frames when it never is.
			const auto done = [&] {
				return spawner.spawned.size() == 1 && RatePrompt::read(pf::UserDefaults::standard()).ratedCurrentVersion;
			};
			const auto end = testwait::deadline();
			// When the alert is expected, frames run until done or until the deadline; otherwise
			// 60 frames give the prompt a chance to act when it should not.
			for (int i = 0; (k.asked ? testwait::before(end) : i < 60) && !done(); ++i)
			{
				app.update(1.0f / 60.0f, context.get(), 3);
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			// A later deactivation and reactivation must not bring a second alert, which the count
			// of one alert checks.
			app.activate(false);
			app.activate(true);
			for (int i = 0; i < 20; ++i)
				app.update(1.0f / 60.0f, context.get(), 3);
		}
		// The connectivity, spawner and presenter are restored before the assertions, so a failed
		// assertion does not leave the test's versions installed.
		platform::GameRatePrompt::setConnectivity(nullptr);
		pf::Launcher::setSpawner(nullptr);
		pf::AlertPresenter::install(previous);

		ASSERT_EQ(k.asked ? 1u : 0u, alerts.shown().size());
		if (k.asked)
		{
			EXPECT_EQ("Rate Flindor", alerts.shown()[0].alert.title);
			EXPECT_EQ((std::vector<std::vector<std::string>>{{"xdg-open", k.page}}), spawner.spawned);
		}
		else
			EXPECT_TRUE(spawner.spawned.empty());
		EXPECT_EQ(k.rated, RatePrompt::read(pf::UserDefaults::standard()).ratedCurrentVersion);
		size_t warnings = 0;
		for (const lang::log::Event& e : log.events())
			warnings += e.priority == lang::log::WARNING && e.message.find(k.page) != std::string::npos;
		EXPECT_EQ(k.warnings, warnings) << log.text();
	}
}
