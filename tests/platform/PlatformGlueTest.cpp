// The game's platform glue: local-time helpers under two time zones, the
// analytics timer, and the script methods of events, device facts and the
// methods kept for other platforms.

#include "../app/FlindorTestSupport.h"
#include "Waits.h"

#include "platform/LocalTime.h"
#include "platform/NotificationGlue.h"
#include "platform/OtherPlatformMethods.h"
#include "platform/PlatformMethods.h"
#include "platform/TallyGlue.h"

#include <io/detail/detail.h>
#include <lang/Ptr.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <pf/DeviceInfo.h>
#include <pf/MainQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

using namespace flindortest;

namespace
{

/** Sets TZ for its lifetime. */
class Zone
{
public:
	// The old TZ is saved, if there was one, so the destructor can restore it. tzset makes the C
	// time functions read the new zone at once.
	explicit Zone(const char* tz)
	{
		const char* old = std::getenv("TZ");
		m_had = old != nullptr;
		if (old)
			m_old = old;
		setenv("TZ", tz, 1);
		tzset();
	}
	~Zone()
	{
		// m_had tells an unset TZ, which is unset again, from one that had a value.
		if (m_had)
			setenv("TZ", m_old.c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}

private:
	bool m_had;
	std::string m_old;
};

/** UTC and central Europe with its daylight saving (a POSIX rule: no zone files needed). */
const char* const ZONES[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"};

// Leaves the values as given, even out of their ranges, so differenceSeconds has to carry them.
platform::LocalTime::Fields at(int year, int month, int day, int hour, int minutes, int seconds)
{
	platform::LocalTime::Fields f;
	f.year = year;
	f.month = month;
	f.day = day;
	f.hour = hour;
	f.minutes = minutes;
	f.seconds = seconds;
	return f;
}

} // namespace

// Worked from the table: 1700000000 is 22:13:20 in UTC and 23:13:20 one hour east. The last case
// is 23:59:59 UTC on 31 December, already 00:59:59 on 1 January in the zone.
TEST(LocalTimeTest, TheLocalCalendarTimeFollowsTheProcessZone)
{
	struct Case
	{
		time_t t;
		int zone;
		int year, month, day, hour, minutes, seconds;
	} const cases[] = {
		{1700000000, 0, 2023, 11, 14, 22, 13, 20},
		{1700000000, 1, 2023, 11, 14, 23, 13, 20}, // winter: UTC+1
		{1690000000, 0, 2023, 7, 22, 4, 26, 40},
		{1690000000, 1, 2023, 7, 22, 6, 26, 40}, // summer: UTC+2
		{1703980800 + 86399, 1, 2024, 1, 1, 0, 59, 59}, // past midnight in the zone, not yet in UTC
	};
	for (const Case& c : cases)
	{
		// One Zone per case, so TZ is restored after each iteration.
		Zone zone(ZONES[c.zone]);
		const platform::LocalTime::Fields f = platform::LocalTime::fieldsAt(c.t);
		EXPECT_EQ(c.year, f.year) << c.t << " " << ZONES[c.zone];
		EXPECT_EQ(c.month, f.month) << c.t;
		EXPECT_EQ(c.day, f.day) << c.t;
		EXPECT_EQ(c.hour, f.hour) << c.t;
		EXPECT_EQ(c.minutes, f.minutes) << c.t;
		EXPECT_EQ(c.seconds, f.seconds) << c.t;
	}
}

// a minus b, as a difference of calendar fields. The autumn case gives 95395 s in both zones:
// 86400 for one day, then 8995 s = 2 h (7200) + 29 min (1740) + 55 s. The zone's extra hour that
// night is not counted.
TEST(LocalTimeTest, DifferencesAreCalendarDifferencesInEveryZone)
{
	struct Case
	{
		platform::LocalTime::Fields a, b;
		double seconds;
		uint64_t days;
		int hours, minutes, secs, direction;
	} const cases[] = {
		{at(2012, 1, 2, 0, 0, 1), at(2012, 1, 1, 0, 0, 0), 86401, 1, 0, 0, 1, 1},
		{at(2012, 1, 1, 0, 0, 0), at(2012, 1, 2, 0, 0, 1), -86401, 1, 0, 0, 1, -1},
		{at(2012, 1, 1, 0, 0, 0), at(2012, 1, 1, 0, 0, 0), 0, 0, 0, 0, 0, 0},
		// Across the spring and autumn changes of daylight saving: whole days.
		{at(2023, 3, 27, 12, 0, 0), at(2023, 3, 25, 12, 0, 0), 172800, 2, 0, 0, 0, 1},
		{at(2023, 10, 30, 1, 30, 0), at(2023, 10, 28, 23, 0, 5), 95395, 1, 2, 29, 55, 1},
		// Fields out of their ranges are carried (month 13 is January of the next year).
		{at(2012, 13, 1, 0, 0, 0), at(2013, 1, 1, 0, 0, 0), 0, 0, 0, 0, 0, 0},
		{at(2012, 3, 1, 0, 0, 0), at(2012, 2, 28, 23, 59, 60), 86400, 1, 0, 0, 0, 1},
		// More than 2^32 seconds apart: the days are not cut to 32 bits.
		{at(2200, 1, 1, 0, 0, 0), at(1900, 1, 1, 0, 0, 0), 9467107200.0, 109573, 0, 0, 0, 1},
	};
	for (const char* tz : ZONES)
	{
		Zone zone(tz);
		for (const Case& c : cases)
		{
			double d = 0;
			// Every case here is valid, so a false return stops the zone's run.
			ASSERT_TRUE(platform::LocalTime::differenceSeconds(c.a, c.b, &d)) << tz;
			EXPECT_DOUBLE_EQ(c.seconds, d) << tz << " " << c.a.year << "-" << c.a.month << "-" << c.a.day;
			// A negative difference splits into positive parts with a direction of -1.
			const platform::LocalTime::Difference parts = platform::LocalTime::split(d);
			EXPECT_EQ(c.days, parts.days) << tz << " " << d;
			EXPECT_EQ(c.hours, parts.hours) << d;
			EXPECT_EQ(c.minutes, parts.minutes) << d;
			EXPECT_EQ(c.secs, parts.seconds) << d;
			EXPECT_EQ(c.direction, parts.direction) << d;
		}
	}
}

TEST(TallyGlueTest, TheTimerRoundsToWholeSecondsHalfUp)
{
	struct Case
	{
		int64_t elapsed;
		const char* text;
	} const cases[] = {{0, "0"}, {499, "0"}, {500, "1"}, {1499, "1"}, {1500, "2"}, {61499, "61"}};
	for (const Case& c : cases)
		EXPECT_EQ(c.text, platform::TallyGlue::secondsText(c.elapsed)) << c.elapsed;
}

namespace
{

// The glue reads the time through fakeClock whenever it needs it, so setting g_now moves its clock
// in milliseconds.
int64_t g_now = 0;
int64_t fakeClock()
{
	return g_now;
}

} // namespace

TEST(TallyGlueTest, TheTimerEventSendsTheSecondsSinceTheLastResetAndKeepsRunning)
{
	g_now = 10000;
	// The timer starts at 10000.
	platform::TallyGlue glue(&fakeClock);
	LogCatcher log;
	g_now = 11499;
	glue.logTimerEvent("level");
	EXPECT_TRUE(log.has(lang::log::DEBUG, "name=level paramname=seconds paramvalue=1")) << log.text();
	g_now = 11500;
	// 11500 - 10000 = 1500 ms gives "2": logging an event does not restart the timer.
	glue.logTimerEvent("level2");
	EXPECT_TRUE(log.has(lang::log::DEBUG, "name=level2 paramname=seconds paramvalue=2")) << log.text();
	// The timer restarts at 11500, so 11999 gives 499 ms, which rounds to "0".
	glue.resetTimer();
	g_now = 11999;
	glue.logTimerEvent("level3");
	EXPECT_TRUE(log.has(lang::log::DEBUG, "name=level3 paramname=seconds paramvalue=0")) << log.text();
}

namespace
{

/**
 * The platform glue's parts over a game table of their own, with their rows
 * of the game table registered on it (the other parts' rows left out); a
 * scratch documents root for the notifications.
 */
class PlatformGlueTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// Each test has its own scratch folder. It becomes the documents root before
		// NotificationGlue is made.
		const std::string root = testbundle::scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(root + "/documents");
		io::detail::setAppdataPath(root + "/documents");
		game = new lua::LuaObject(state.get());
		localTime.reset(new platform::LocalTime(state.get()));
		tally.reset(new platform::TallyGlue(*game));
		notifications.reset(new platform::NotificationGlue(game.get()));
		otherPlatforms.reset(new platform::OtherPlatformMethods(*game));
		platform::MethodParts parts;
		parts.time = localTime.get();
		parts.tally = tally.get();
		parts.notifications = notifications.get();
		parts.deviceInfo = deviceInfo.get();
		parts.otherPlatforms = otherPlatforms.get();
		// Registers the methods of these parts only.
		platform::registerMethods(*game, parts);
	}

	void TearDown() override
	{
		// Parts go in reverse order of creation, before the game table and the state they live on.
		otherPlatforms.reset();
		notifications.reset();
		tally.reset();
		localTime.reset();
		game = nullptr;
		state = nullptr;
	}

	/** Runs Lua text with the game table as its globals. */
	void run(const std::string& text) { runIn(state.get(), *game, text); }

	/** Frames (the host's queue, then the notifications) until the script's "heard" list has n names or the time is up. */
	bool heardWithin(size_t n, std::chrono::milliseconds limit = testwait::LIMIT)
	{
		const auto end = testwait::deadline(limit);
		while (testwait::before(end))
		{
			// The host's queue first, then the notifications, so what one frame queues is seen
			// within the same pass.
			pf::MainQueue::poll();
			notifications->poll();
			if (game->isTable("heard") && size_t(game->getTable("heard").size()) >= n)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return false;
	}

	/** Runs the text and expects a script error whose message has the text and the call stack. */
	void expectScriptError(const std::string& text, const std::string& message)
	{
		try
		{
			run(text);
			// Reached only if no error was thrown. An empty message matches any error.
			ADD_FAILURE() << text;
		}
		catch (const lua::LuaException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find(message)) << e.what();
			EXPECT_NE(std::string::npos, std::string(e.what()).find("Call stack")) << e.what();
		}
	}

	// Made at declaration, so the state exists before SetUp builds the game table on it.
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lang::Ptr<lua::LuaObject> game;
	std::unique_ptr<platform::LocalTime> localTime;
	std::unique_ptr<platform::TallyGlue> tally;
	std::unique_ptr<platform::NotificationGlue> notifications;
	lang::Ptr<pf::DeviceInfo> deviceInfo = new pf::DeviceInfo();
	std::unique_ptr<platform::OtherPlatformMethods> otherPlatforms;
};

} // namespace

TEST_F(PlatformGlueTest, TimeMethodsAnswerWithTablesAndRefuseBrokenTables)
{
	Zone zone(ZONES[1]);
	run("d = getTimeDifference({year = 2012, month = 1, day = 2, seconds = 1}, {year = 2012, month = 1, day = 1})"
		"; back = getTimeDifference({year = 2012, month = 1, day = 1}, {year = 2012, month = 1, day = 2, seconds = 1})"
		"; s = getTimeDifferenceInSeconds({year = 2012, month = 1, day = 1, hour = 1, minutes = 'x'}, {year = 2012, month = 1, day = 1})"
		"; now = getCurrentTime()");
	const lua::LuaTable d = game->getTable("d");
	EXPECT_EQ(1.0f, d.getNumber("days"));
	EXPECT_EQ(0.0f, d.getNumber("hours"));
	EXPECT_EQ(1.0f, d.getNumber("seconds"));
	EXPECT_EQ(1.0f, d.getNumber("direction"));
	EXPECT_EQ(-1.0f, game->getTable("back").getNumber("direction"));
	EXPECT_EQ(1.0f, game->getTable("back").getNumber("days"));
	// A non-number minutes field counts as 0, so only the hour remains: 3600. A year that is a
	// string, missing, too large, or a missing second table is an error.
	EXPECT_EQ(3600.0f, game->getNumber("s")) << "a field that is not a number counts as 0";

	// Only the date is compared; the clock fields are checked only to be numbers.
	const platform::LocalTime::Fields now = platform::LocalTime::fieldsAt(time(nullptr));
	const lua::LuaTable t = game->getTable("now");
	EXPECT_EQ(float(now.year), t.getNumber("year"));
	EXPECT_EQ(float(now.month), t.getNumber("month"));
	EXPECT_EQ(float(now.day), t.getNumber("day"));
	for (const char* field : {"hour", "minutes", "seconds"})
		EXPECT_TRUE(t.isNumber(field)) << field;

	expectScriptError("getTimeDifference({month = 1, day = 1}, {year = 2012, month = 1, day = 1})", "year");
	expectScriptError("getTimeDifferenceInSeconds({year = '2012', month = 1, day = 1}, {year = 2012, month = 1, day = 1})", "year");
	expectScriptError("getTimeDifference({year = 2012, month = 1, day = 1})", "time table");
	expectScriptError("getTimeDifference({year = 1e30, month = 1, day = 1}, {year = 2012, month = 1, day = 1})", "year");
}

TEST_F(PlatformGlueTest, EventsDeviceFactsAndTheMethodsKeptForOtherPlatforms)
{
	LogCatcher log;
	// The params table is passed by its global name. Only its string-keyed string values are
	// logged: neither b = 5 nor [1] = 'y' appears.
	run("params = {a = 'x', b = 5, [1] = 'y'}; logTallyEventWithParams('Bought', 'params')"
		"; logTallyEvent('Start'); logTallyEventWithParam('Level', 'number', '3')");
	EXPECT_TRUE(log.has(lang::log::DEBUG, "Param: a = x")) << log.text();
	EXPECT_FALSE(log.has(lang::log::DEBUG, "Param: b")) << log.text();
	EXPECT_FALSE(log.has(lang::log::DEBUG, "= y")) << log.text();
	EXPECT_TRUE(log.has(lang::log::DEBUG, "Logging tally event: name=Start")) << log.text();
	EXPECT_TRUE(log.has(lang::log::DEBUG, "name=Level paramname=number paramvalue=3")) << log.text();
	// A name with no table is a script error that names it.
	expectScriptError("logTallyEventWithParams('Bought', 'nothere')", "nothere");

	run("os = getOSName(); version = getOSVersion(); model = getModel(); maker = getManufacturer()");
	lang::Ptr<pf::DeviceInfo> device = new pf::DeviceInfo();
	EXPECT_EQ(device->getOSName(), game->getString("os"));
	EXPECT_EQ(device->getOSVersion(), game->getString("version"));
	EXPECT_EQ(device->getModel(), game->getString("model"));
	EXPECT_EQ(device->getManufacturer(), game->getString("maker"));

	run("nfcEnabled = true; toggleNFC(true); motion = isMotionEnabled(); enableMotion(true)"
		"; showBannerAd(); hideBannerAd(); requestBannerAd(); showInterstitialAd(); requestInterstitialAd(); stopAds()"
		"; showExpandableAd(); requestExpandableAd(); hideExpandableAd(); enableiAds(); disableiAds()"
		"; requestInterstitial(); showInterstitial()");
	// toggleNFC(true) sets nfcEnabled to false in this build, and motion reads as off. The ad
	// calls raise no error.
	EXPECT_TRUE(game->isBoolean("nfcEnabled") && !game->getBoolean("nfcEnabled"));
	EXPECT_TRUE(game->isBoolean("motion") && !game->getBoolean("motion"));
	EXPECT_TRUE(log.has(lang::log::DEBUG, "toggleNFC called, but NFC not in build")) << log.text();
	// Without its argument, enableMotion is a script error.
	expectScriptError("enableMotion()", "");
}

TEST_F(PlatformGlueTest, NotificationsReachTheScriptsCallbackByEventName)
{
	run("function update() end; heard = {}; function onNotification(name) heard[#heard + 1] = name end");
	// A due notification calls the script's function named here, with the notification's name.
	// Removing one that was never added returns false.
	run("setNotificationCallback('onNotification'); a = addNotificationAfter('reward', 0, 'Ready'); b = removeNotification('none')");
	EXPECT_TRUE(game->getBoolean("a"));
	EXPECT_TRUE(game->isBoolean("b") && !game->getBoolean("b"));
	ASSERT_TRUE(heardWithin(1)) << "the notification due at once did not reach the script";
	EXPECT_EQ("reward", game->getTable("heard").getString(1));

	// Replaced before it fell due: only the later one; cancelled: none.
	run("addNotificationAfter('x', 3600, 'first'); addNotificationAfter('x', 0, 'second'); addNotificationAfter('y', 0, 'z')"
		"; removeNotification('y')");
	ASSERT_TRUE(heardWithin(2)) << "the replacing notification did not reach the script";
	EXPECT_FALSE(heardWithin(3, std::chrono::seconds(2)));
	EXPECT_EQ("x", game->getTable("heard").getString(2));
	// removeAllNotifications has already removed 'later', so removing it again returns false.
	run("addNotificationAfter('later', 3600, 'text'); removeAllNotifications(); left = removeNotification('later')");
	EXPECT_FALSE(game->getBoolean("left"));
}
