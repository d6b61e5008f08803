#include "FilesAside.h"
#include "PlatformGlueTestSupport.h"
#include "platform/GameCenter.h"

#include <lua/LuaException.h>
#include <pf/GameCenterService.h>

#include <cmath>
#include <limits>

using pf::GameCenterService;
using platformtest::GlueTest;
using platformtest::TestGame;

namespace
{

// Definitions for two leaderboards and two achievements. The titles and descriptions here are what
// the tests read back from gameCenter. The secret achievement has no entry in SCRIPT's
// achievements table, so it gets no icon.
const char* const DEFINITIONS = R"({
  "leaderboards": [{"id": "flindor.total", "title": "Total score"}, {"id": "flindor.speed", "title": "Fastest"}],
  "achievements": [
    {"id": "flindor.firstlevel", "title": "First steps", "achievedDescription": "You finished a level."},
    {"id": "flindor.secret", "title": "Secret", "hidden": true}]
})";

/** The script's own tables and the functions the glue calls, each noting its call. */
const char* const SCRIPT = R"LUA(
leaderboards = { total = "flindor.total" }
achievements = { first = { id = "flindor.firstlevel", icon = "first.png" }, other = { id = "x", icon = 5 } }
events = ""
local function note(name) return function(arg) events = events .. name .. (arg and ("(" .. arg .. ")") or "") .. ";" end end
enableGameCenter = note("enable")
disableGameCenter = note("disable")
hideLoadingInitGameCenter = note("hideInit")
hideLoadingLeaderboards = note("hideLeaderboards")
hideLoadingAchievements = note("hideAchievements")
achievementRegisteredCallback = note("registered")
setIndicatorPositions = note("indicators")
)LUA";

// Each test signs in through the bridge and waits for the answers with drain(); shown alerts are
// read with alertTexts().
class GameCenterGlueTest : public GlueTest
{
protected:
	lang::Ptr<GameCenterService> service;
	std::unique_ptr<TestGame> game;
	// The bridge's one non-null argument is the game's gameCenter member, so the bridge is
	// destroyed before the game everywhere except the test that destroys the game on purpose.
	std::unique_ptr<platform::GameCenter> bridge;

	void SetUp() override
	{
		GlueTest::SetUp();
		// The definitions file is in place before the first start(); the corrupt-file test
		// rewrites it and starts again.
		write(bundle + "/" + GameCenterService::DEFINITIONS_FILE, DEFINITIONS);
		start();
	}

	void TearDown() override
	{
		// Reverse order of construction: the bridge points into the game, and the shared service
		// is cleared last so no later test reaches this one.
		bridge.reset();
		game.reset();
		GameCenterService::setShared(nullptr);
		GlueTest::TearDown();
	}

	/** A new run of the program: service, game object and bridge, signed out. */
	void start()
	{
		// The old bridge and game go before the shared service is replaced, so neither is left
		// holding the old one.
		bridge.reset();
		game.reset();
		// A fresh service, so anything carried over a start must come from the service's files.
		service = new GameCenterService();
		GameCenterService::setShared(service.get());
		game.reset(new TestGame(state.get()));
		// SCRIPT runs before the bridge exists, so the noted callbacks and the script's tables are
		// in place before any answer can arrive.
		game->run(SCRIPT);
		bridge.reset(new platform::GameCenter(nullptr, &game->gameCenter, nullptr));
	}

	// For example "enable;hideInit;" or "registered(flindor.firstlevel);", in the order the glue
	// called the functions.
	std::string events() { return game->getString("events"); }

	// Keys are the service's ids, such as "flindor.total", not the script's short names.
	lua::LuaTable entry(const char* list, const std::string& key)
	{
		return game->getTable("gameCenter").getTable(list).getTable(key);
	}

	void signIn()
	{
		bridge->firstInit();
		drain();
		ASSERT_TRUE(game->getBoolean("gameCenterEnabled"));
		// Clears the sign-in events so later checks see only their own calls.
		game->run("events = ''");
	}
};

} // namespace

// A code of 0 queues no failure. The alert column is true only for a communications failure
// reached through the script's initGameCenter; the same failure from firstInit shows nothing.
TEST_F(GameCenterGlueTest, SignInOutcomesByErrorCode)
{
	const struct
	{
		int code;
		bool viaScript;
		const char* events;
		bool enabled;
		bool supported;
		bool alert;
	} cases[] = {
		{0, false, "enable;hideInit;", true, true, false},
		{0, true, "enable;hideInit;", true, true, false},
		{GameCenterService::ERROR_CANCELLED, true, "", false, true, false},
		{GameCenterService::ERROR_AUTHENTICATION_IN_PROGRESS, true, "", false, true, false},
		{GameCenterService::ERROR_NOT_SUPPORTED, true, "disable;", false, false, false},
		{GameCenterService::ERROR_NOT_SUPPORTED, false, "disable;", false, false, false},
		{GameCenterService::ERROR_COMMUNICATIONS_FAILURE, false, "", false, true, false},
		{GameCenterService::ERROR_COMMUNICATIONS_FAILURE, true, "", false, true, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.code) + (c.viaScript ? " initGameCenter" : " firstInit"));
		// Each case runs on a new start, so one case's failure cannot leak into the next.
		start();
		alerts.clearShown();
		// Set true first so the cases can show which codes turn it false.
		game->setBoolean("gameCenterSupported", true);
		if (c.code)
			service->failNext(GameCenterService::AUTHENTICATE, c.code);
		if (c.viaScript)
			game->run("initGameCenter()");
		else
			bridge->firstInit();
		EXPECT_EQ("", events()) << "nothing inside the call";
		drain();
		EXPECT_EQ(c.events, events());
		// After a failed sign-in the flag may not be a boolean at all, and that also counts as not
		// enabled.
		EXPECT_EQ(c.enabled, game->isBoolean("gameCenterEnabled") && game->getBoolean("gameCenterEnabled"));
		EXPECT_EQ(c.supported, game->getBoolean("gameCenterSupported"));
		// An error alert shows the service's description as its first part and an empty second
		// part.
		EXPECT_EQ(c.alert ? GameCenterService::describe(c.code) + "|;" : std::string(), alertTexts());
	}

	// Not supported: later sign-in changes are no longer followed.
	start();
	service->failNext(GameCenterService::AUTHENTICATE, GameCenterService::ERROR_NOT_SUPPORTED);
	bridge->firstInit();
	drain();
	// After "not supported", a later change of sign-in brings no new event.
	service->setAuthenticated(true);
	drain();
	EXPECT_EQ("disable;", events());
}

TEST_F(GameCenterGlueTest, SigningInFillsTheGameCenterTableAndSigningOutClearsIt)
{
	bridge->firstInit();
	drain();
	const lua::LuaTable gc = game->getTable("gameCenter");
	EXPECT_EQ(service->localPlayer().playerID, gc.getString("localPlayerID"));
	EXPECT_EQ(service->localPlayer().alias, gc.getString("localPlayerAlias"));
	EXPECT_FALSE(gc.getTable("leaderboards").getBoolean("loading"));
	EXPECT_EQ("Total score", entry("leaderboards", "flindor.total").getString("title"));
	EXPECT_FALSE(entry("leaderboards", "flindor.total").getBoolean("posted"));
	// flindor.speed has no scores, so its entry keeps the loading flag it started with.
	EXPECT_TRUE(entry("leaderboards", "flindor.speed").getBoolean("loading")) << "an empty board leaves the entry as it was";
	EXPECT_FALSE(gc.getTable("achievements").getBoolean("loading")) << "no progress yet ends the loading";
	const lua::LuaTable first = entry("achievements", "flindor.firstlevel");
	EXPECT_EQ("First steps", first.getString("title"));
	EXPECT_EQ("You finished a level.", first.getString("achievedText"));
	EXPECT_EQ("first.png", first.getString("icon"));
	EXPECT_FALSE(first.getBoolean("completed"));
	// No script entry for the secret achievement, so no icon is copied in.
	EXPECT_TRUE(entry("achievements", "flindor.secret").isNil("icon"));

	service->setAuthenticated(false);
	drain();
	EXPECT_FALSE(game->getBoolean("gameCenterEnabled"));
	EXPECT_EQ(0.0f, game->getNumber("localPlayerID"));
	// Signing out also calls hideLoadingInitGameCenter, as signing in did.
	EXPECT_EQ("enable;hideInit;disable;hideInit;", events());
}

TEST_F(GameCenterGlueTest, PostedScoresAreTruncatedKeptAtTheirBestAndLoadedAsARange)
{
	game->run("postHighscore('flindor.total', 10)");
	drain();
	// Before sign-in a post is dropped, and the gameCenter table is not even made.
	EXPECT_TRUE(game->isNil("gameCenter")) << "nothing is posted before Game Center is enabled";

	signIn();
	// safeToRefresh allows a post to ask for a new range. Only flindor.total is in the script's
	// leaderboards table, so only it is reloaded: 1234.9 is posted as 1234 and comes back as rank
	// 1 of a range of 1.
	game->run("gameCenter.safeToRefresh = true; postHighscore('flindor.total', 1234.9); postHighscore('flindor.speed', 77)");
	drain();
	const lua::LuaTable total = entry("leaderboards", "flindor.total");
	EXPECT_TRUE(total.getBoolean("posted"));
	EXPECT_FALSE(total.getBoolean("loading"));
	EXPECT_EQ(1.0f, total.getNumber("range"));
	EXPECT_EQ(1.0f, total.getNumber("localRank"));
	EXPECT_EQ(1234.0f, total.getNumber("localScore"));
	const lua::LuaTable row = total.getTable(1);
	EXPECT_EQ(1234.0f, row.getNumber("score"));
	EXPECT_EQ(1.0f, row.getNumber("rank"));
	EXPECT_EQ(service->localPlayer().playerID, row.getString("playerID"));
	// Not one of the script's leaderboards: posted, but no new range asked for.
	EXPECT_TRUE(entry("leaderboards", "flindor.speed").getBoolean("posted"));
	EXPECT_TRUE(entry("leaderboards", "flindor.speed").isNil("localScore"));
	// One indicators event for the two posts.
	EXPECT_EQ("indicators;", events());

	// 1000 is below the best and NaN is refused, so neither replaces 1234. The fractional bounds
	// and the unknown board raise no script error.
	game->run("postHighscore('flindor.total', 1000); postHighscore('flindor.total', 0/0)");
	drain();
	game->run("getLeaderboardScoresForRange('flindor.total', 1.9, 5.5); getLeaderboardScoresForRange('nope', 1, 1)");
	drain();
	EXPECT_EQ(1234.0f, entry("leaderboards", "flindor.total").getNumber("localScore")) << "the best score stays";

	// The best score survives a restart.
	start();
	signIn();
	EXPECT_EQ(1234.0f, entry("leaderboards", "flindor.total").getTable(1).getNumber("score"));
}

// Truncation toward zero, clamped to the int64 range, with infinity mapped to INT64_MAX. 3e9 lies
// beyond 32 bits and is kept whole. NaN makes the call return false and leaves the 42 in place.
TEST(GameCenterScore, PostedValuesTruncateTowardZeroAndRefuseNaN)
{
	const struct
	{
		double value;
		int64_t score;
	} cases[] = {
		{1234.9, 1234},
		{-5.7, -5},
		{0.99, 0},
		{3e9, 3000000000LL},
		{1e30, INT64_MAX},
		{-1e30, INT64_MIN},
		{std::numeric_limits<double>::infinity(), INT64_MAX},
	};
	for (const auto& c : cases)
	{
		int64_t score = 42;
		EXPECT_TRUE(platform::GameCenter::scoreValue(c.value, &score)) << c.value;
		EXPECT_EQ(c.score, score) << c.value;
	}
	int64_t score = 42;
	EXPECT_FALSE(platform::GameCenter::scoreValue(std::nan(""), &score));
	EXPECT_EQ(42, score);
}

TEST_F(GameCenterGlueTest, AchievementReportsCompleteOnceAndClampTheirPercentage)
{
	signIn();
	// The text argument is ignored, and an id with no definition calls no script callback.
	game->run("unlockAchievement('flindor.firstlevel', 'ignored'); unlockAchievement('flindor.unknown', '')");
	drain();
	EXPECT_TRUE(entry("achievements", "flindor.firstlevel").getBoolean("completed"));
	EXPECT_EQ("registered(flindor.firstlevel);", events());
	game->run("unlockAchievement('flindor.firstlevel', '')");
	drain();
	EXPECT_EQ("registered(flindor.firstlevel);", events()) << "a completed achievement is not reported again";

	const struct
	{
		float percent;
		float stored;
	} cases[] = {{-3.0f, 0.0f}, {250.0f, 100.0f}, {std::nanf(""), -1.0f}, {42.5f, 42.5f}};
	for (const auto& c : cases)
	{
		// The case's index (0 to 3) gives each case its own id, for example "flindor.clamp1".
		const std::string id = "flindor.clamp" + std::to_string(int(&c - cases));
		bridge->unlockAchievement(id, c.percent);
		drain();
		bool found = false;
		// Reads the progress straight from the service, so it sees what the bridge sent and not
		// what the script was told.
		service->loadAchievements([&](const GameCenterService::Error*, const std::vector<GameCenterService::Achievement>* list) {
			for (const auto& a : *list)
			{
				if (a.identifier == id)
				{
					found = true;
					EXPECT_EQ(double(c.stored), a.percentComplete) << c.percent;
				}
			}
		});
		drain();
		EXPECT_EQ(c.stored >= 0, found) << c.percent;
	}

	// The progress is there at the next start.
	start();
	signIn();
	const lua::LuaTable first = entry("achievements", "flindor.firstlevel");
	EXPECT_TRUE(first.getBoolean("completed"));
	EXPECT_EQ(100.0f, first.getNumber("percentComplete"));
	EXPECT_FALSE(first.getBoolean("hidden"));
	// After a restart, stored progress alone ends the achievements' loading.
	EXPECT_FALSE(game->getTable("gameCenter").getTable("achievements").getBoolean("loading"));
}

TEST_F(GameCenterGlueTest, TheScreensShowAsTextAndErrorsAsAlerts)
{
	signIn();
	game->run("postHighscore('flindor.total', 50); unlockAchievement('flindor.firstlevel', '')");
	drain();
	alerts.clearShown();
	game->run("events = ''; showLeaderboards(); showAchievements()");
	drain();
	EXPECT_EQ("hideLeaderboards;hideAchievements;", events());
	// One alert per screen, as "title|text;": for each board "#rank alias score", or "no scores
	// yet" when it is empty, and "achieved" for each completed achievement.
	EXPECT_EQ("Leaderboards|Total score: #1 " + service->localPlayer().alias + " 50\nFastest: no scores yet;"
																			   "Achievements|First steps: achieved;",
		alertTexts());

	alerts.clearShown();
	// The failure of the leaderboard load becomes an alert showing the error's description.
	service->failNext(GameCenterService::LOAD_CATEGORIES, GameCenterService::ERROR_COMMUNICATIONS_FAILURE);
	game->run("showLeaderboards()");
	drain();
	EXPECT_EQ(GameCenterService::describe(GameCenterService::ERROR_COMMUNICATIONS_FAILURE) + "|;", alertTexts());
}

TEST_F(GameCenterGlueTest, FailedReportsAndADestroyedBridgeReachNoScript)
{
	signIn();
	service->failNext(GameCenterService::REPORT_SCORE, GameCenterService::ERROR_COMMUNICATIONS_FAILURE);
	service->failNext(GameCenterService::REPORT_ACHIEVEMENT, GameCenterService::ERROR_COMMUNICATIONS_FAILURE);
	game->run("postHighscore('flindor.total', 5); unlockAchievement('flindor.firstlevel', '')");
	drain();
	// Failed reports call no callback and leave posted false.
	EXPECT_EQ("", events());
	EXPECT_FALSE(entry("leaderboards", "flindor.total").getBoolean("posted"));

	game->run("postHighscore('flindor.total', 5)");
	// The post is queued, but the bridge is gone before drain(), so its answer is dropped.
	bridge.reset();
	drain();
	EXPECT_FALSE(entry("leaderboards", "flindor.total").getBoolean("posted"));

	// A listener destroyed first: what was queued for it is dropped, and the bridge stops.
	start();
	signIn();
	game->run("postHighscore('flindor.total', 6)");
	// The game is destroyed with a post of 6 in flight. That post still reaches the service, but
	// the bridge's own post of 7 afterwards is not sent.
	game.reset();
	drain();
	bridge->postHighscore("flindor.total", 7);
	drain();
	EXPECT_NE(std::string::npos, service->leaderboardText().find(" 6"));
	EXPECT_EQ(std::string::npos, service->leaderboardText().find(" 7"));
}

TEST_F(GameCenterGlueTest, ACorruptScoreFileIsSetAsideAndTheGameGoesOn)
{
	const std::string file = documents + "/" + GameCenterService::PLAYER_FILE;
	// start() moves this file aside with its text kept, and the new run starts without the 12.
	write(file, "{\"scores\": {\"flindor.total\": 12}}");
	start();
	const std::vector<std::string> aside = testsupport::filesAside(file);
	ASSERT_EQ(1u, aside.size());
	EXPECT_EQ("{\"scores\": {\"flindor.total\": 12}}", read(aside[0]));
	signIn();
	game->run("postHighscore('flindor.total', 9)");
	drain();
	EXPECT_EQ(9.0f, entry("leaderboards", "flindor.total").getNumber("localScore"));

	// Definitions whose id is not a string. flindor.total still has the stored 9, so its entry
	// exists with the id as its title.
	write(bundle + "/" + GameCenterService::DEFINITIONS_FILE, "{\"leaderboards\": [{\"id\": 3}]}");
	start();
	signIn();
	EXPECT_EQ("flindor.total", entry("leaderboards", "flindor.total").getString("title")) << "a scored category without definitions";
}

TEST_F(GameCenterGlueTest, AMissingScriptFunctionOrTableIsAScriptError)
{
	game->run("enableGameCenter = nil");
	bridge->firstInit();
	// The error comes from the queued answer that calls the missing enableGameCenter, so it is
	// thrown by drain() and not by firstInit().
	EXPECT_THROW(drain(), lua::LuaException);
	start();
	// Before sign-in there is no gameCenter table, so asking for a range is a script error, as is
	// posting without a score.
	EXPECT_THROW(game->run("getLeaderboardScoresForRange('flindor.total', 1, 1)"), lua::LuaException);
	EXPECT_THROW(game->run("postHighscore('flindor.total')"), lua::LuaException);
}
