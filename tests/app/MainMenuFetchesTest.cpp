// The main menu's promotion and installed-games fetches against a local
// server (tests/app/promo_server.py): the promotion's image (a PNG made
// by ImageMagick) becomes the sprite "MAIN_MENU_AD_IMAGE", the games reach
// the script; garbage, a stall and a huge body leave the game running.

#include "FakeContext.h"
#include "FlindorTestSupport.h"
#include "GameLuaFixture.h"
#include "Waits.h"

#include "GameLua.h"
#include "files/DeviceIdentity.h"
#include "files/GameSettings.h"
#include "platform/MainMenuFetches.h"

#include <framework/App.h>
#include <game/Resources.h>
#include <game/Sprite.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <pf/Launcher.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace flindortest;

namespace
{

/** The local server, started once per test program. */
class PromoServer
{
public:
	// Returns the test program's one server. The function-local static starts it on the first call
	// and stops it at program exit through the destructor.
	static PromoServer& get()
	{
		static PromoServer server;
		return server;
	}

	int port() const { return m_port; }
	// Base URL of the local server. The tests write it into the settings' "promotionServer" or put
	// it before a path.
	std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

	// Ends the background python process by the id the shell echoed when it started it. A pid of
	// zero means none was read, and no signal is sent.
	~PromoServer()
	{
		if (m_pid > 0)
			kill(m_pid, SIGTERM);
	}

private:
	// Stays zero until the server has written its port into the port file. SetUp fails every test
	// while it is zero.
	int m_port = 0;
	// Process id of the background server, as printed by the shell's "$!".
	long m_pid = 0;

	PromoServer()
	{
		setenv("no_proxy", "127.0.0.1,localhost", 1);
		setenv("NO_PROXY", "127.0.0.1,localhost", 1);
		// The folder is named after this process's id, so two test programs running at once do not
		// share the image and port files.
		const std::string dir = testbundle::scratchFolder("promo-server-" + std::to_string(getpid()));
		const std::string image = dir + "/ad.png";
		const std::string portFile = dir + "/port";
		// ImageMagick's convert draws an 8 x 6 red PNG with alpha. If it fails, the constructor
		// returns with the port still zero, and every test then fails in SetUp.
		if (std::system(("convert -size 8x6 xc:'#ff0000' PNG32:'" + image + "'").c_str()) != 0)
			return;
		// The shell starts the server in the background with its output discarded. "echo $!" then
		// prints its process id, which is the only output popen reads back.
		const std::string command = "python3 '" + std::string(FLINDOR_SOURCE_DIR) + "/tests/app/promo_server.py' '" +
			portFile + "' '" + image + "' > /dev/null 2>&1 & echo $!";
		if (FILE* p = popen(command.c_str(), "r"))
		{
			// If no number can be read, the pid stays zero, so the destructor sends no signal.
			if (std::fscanf(p, "%ld", &m_pid) != 1)
				m_pid = 0;
			pclose(p);
		}
		// Polls every 10 ms until the port file holds a number. If testwait's limit passes first,
		// m_port stays zero.
		testwait::until(
			[&] {
				std::ifstream in(portFile);
				// A file not yet written, or not yet holding a number, leaves the port at zero, so
				// the polling goes on.
				if (!(in >> m_port))
					m_port = 0;
				return m_port != 0;
			},
			std::chrono::milliseconds(10));
	}
};

/** Tells which schemes have a program: those listed. */
class FakeSpawner : public pf::Launcher::Spawner
{
public:
	// Schemes reported as having a program. SetUp lists two of the three schemes in the server's
	// game list.
	std::set<std::string> installed;
	// Every scheme the launcher asked about, in order, so a test can tell which schemes reached
	// it.
	std::vector<std::string> asked;

	// Starting a program always fails here; only queries are answered.
	bool spawn(const std::vector<std::string>&) override { return false; }
	// Answers a query for the program that opens a scheme. The query itself always succeeds: an
	// installed scheme gets one desktop-file line as output, and any other scheme gets an empty
	// output.
	bool run(const std::vector<std::string>& argv, std::string* output) override
	{
		// For a last argument "handler/alphagame" the scheme is "alphagame". With no '/', find
		// gives npos, npos + 1 wraps to zero, and the whole argument is taken.
		const std::string scheme = argv.back().substr(argv.back().find('/') + 1);
		asked.push_back(scheme);
		*output = installed.count(scheme) ? "game.desktop\n" : "";
		return true;
	}
};

// update counts frames in the global "frames". Each of the three callbacks the fetches call
// appends one line describing its arguments to "calls", so a test compares the whole record as
// strings. setInstalledApps records only the answer's length.
const char* const SCRIPT =
	"calls = {}\n"
	"function update() frames = (frames or 0) + 1 end\n"
	"function openMainMenuAdPage(image, link, video, timestamp) calls[#calls + 1] = 'ad ' .. image .. ' ' .. link .. ' ['"
	" .. video .. '] ' .. timestamp end\n"
	"function setInstalledApps(names, ttl, answer) calls[#calls + 1] = 'apps [' .. names .. '] ' .. ttl .. ' ' .. #answer end\n"
	"function setInstalledAppsOffline(names) calls[#calls + 1] = 'offline [' .. names .. ']' end\n";

class MainMenuFetchesTest : public GameLuaFixture
{
protected:
	void SetUp() override
	{
		// Checked before the game fixture is set up, so a server that never started stops the test
		// before any game exists.
		ASSERT_GT(PromoServer::get().port(), 0)
			<< "the local server (tests/app/promo_server.py) wrote no port within " << testwait::LIMIT_SECONDS << " s";
		GameLuaFixture::SetUp();
		spawner.installed = {"alphagame", "gammagame"};
		// The fake answers every launcher query made during the test. It stays set until TearDown.
		pf::Launcher::setSpawner(&spawner);
	}

	void TearDown() override
	{
		// The game is torn down while the fake spawner is still set. Only then is the launcher's
		// spawner cleared.
		GameLuaFixture::TearDown();
		pf::Launcher::setSpawner(nullptr);
	}

	void makeGame(const std::string& server)
	{
		const std::string path = root + "/settings.json";
		// An empty server string makes a game with no promotion server, which the last test uses.
		testbundle::writeFile(path, std::string("{\"bundleKey\": \"") + BUNDLE_KEY_HEX + "\", \"persistentKey\": \"" + PERSISTENT_KEY_HEX + "\", \"promotionServer\": \"" + server + "\"}\n");
		createGame(files::GameSettings::load(path));
		// The script is loaded right after the game is made, so its callbacks exist before any
		// fetch is started.
		run(SCRIPT);
	}

	/** The script's record of calls. */
	std::vector<std::string> calls()
	{
		std::vector<std::string> out;
		const lua::LuaTable t = game->getTable("calls");
		// Reads calls[1], calls[2], and so on, up to the first index that holds no string. An
		// empty table gives an empty vector.
		for (int i = 1; t.isString(i); ++i)
			out.push_back(t.getString(i));
		return out;
	}

	/** Frames until done() or the time is up; false then. */
	bool framesUntil(const std::function<bool()>& done, int milliseconds = testwait::LIMIT_MS)
	{
		// Each round runs one 16 ms update, checks done() after it, then sleeps 5 ms so background
		// fetches can progress.
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
		while (std::chrono::steady_clock::now() < end)
		{
			game->update(0.016f);
			if (done())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return false;
	}

	/** Frames until the script has n calls or the time is up; false then. */
	bool framesUntil(size_t n, int milliseconds = testwait::LIMIT_MS)
	{
		// The record is read fresh from the script after every frame; more than n calls also
		// counts as done.
		return framesUntil([&] { return calls().size() >= n; }, milliseconds);
	}

	/** Frames until the log has n warnings of the fetches (each fetch that fails ends in one) or the time is up; false then. */
	bool framesUntilWarned(LogCatcher& log, size_t n)
	{
		return framesUntil([&] {
			// Counts only warnings tagged "MainMenu" among all the events the catcher holds. So n
			// is the running total since the catcher was made, not the number of new warnings.
			size_t count = 0;
			for (const lang::log::Event& e : log.events())
				count += e.priority == lang::log::WARNING && e.tag == "MainMenu";
			return count >= n;
		});
	}

	FakeSpawner spawner;
};

} // namespace

TEST_F(MainMenuFetchesTest, APromotionBecomesTheSpriteAndReachesTheScript)
{
	makeGame(PromoServer::get().address());
	run("checkMainMenuAd('/ad.json')");
	ASSERT_TRUE(framesUntil(1));
	// The script gets the sprite's name, not the image's URL.
	EXPECT_EQ((std::vector<std::string>{"ad MAIN_MENU_AD_IMAGE https://games.example/next [promo.ogg] 2026-01-01"}), calls());
	game::Sprite* sprite = resources->getSprite("MAIN_MENU_AD_IMAGE");
	ASSERT_NE(nullptr, sprite);
	EXPECT_EQ(8, sprite->getWidth());
	// The pivot is the middle of the width: 8 / 2 = 4.
	EXPECT_EQ(4, sprite->getPivotX());
	EXPECT_EQ(6, sprite->getHeight());
	EXPECT_NE(nullptr, resources->getSpriteSheet("MAIN_MENU_AD_SHEET"));

	// Without "video", the third argument is empty; a new promotion replaces the sheet.
	run("checkMainMenuAd('/ad-novideo.json')");
	ASSERT_TRUE(framesUntil(2));
	// "T2" is the second promotion's timestamp.
	EXPECT_EQ("ad MAIN_MENU_AD_IMAGE https://games.example/next [] T2", calls()[1]);

	// No item: the timestamp is kept, nothing reaches the script.
	run("checkMainMenuAd('ad-zero.json')");
	// 600 ms of frames with no third call shows that the promotion without items reached no
	// callback.
	EXPECT_FALSE(framesUntil(3, 600));
	// The timestamp changing to "T0" shows that the fetch has finished. The count is checked after
	// that, so a late callback would still be caught.
	EXPECT_TRUE(framesUntil([&] { return game->mainMenuFetches().mainMenuAdTimestamp() == "T0"; }))
		<< "the promotion without items did not arrive";
	EXPECT_EQ(2u, calls().size());
}

TEST_F(MainMenuFetchesTest, InstalledGamesAreThoseWhoseSchemeAProgramOpens)
{
	makeGame(PromoServer::get().address());
	run("checkInstalledAppsOnline('/games.json')");
	ASSERT_TRUE(framesUntil(1));
	// The length of the server's games.json body as written here. The script records #answer, so
	// the body must reach it unchanged.
	const size_t length = std::string("{\"ttl\": 3600, \"gameCount\": 3, \"game_0\": {\"name\": \"alpha\", \"scheme\": \"alphagame\"}, "
									  "\"game_1\": {\"name\": \"beta\", \"scheme\": \"betagame\"}, \"game_2\": {\"name\": \"gamma\", "
									  "\"scheme\": \"gammagame\"}}")
							  .size();
	// Only alphagame and gammagame are in spawner.installed, so beta is left out. The ttl of 3600
	// is passed on.
	EXPECT_EQ("apps [alpha,gamma] 3600 " + std::to_string(length), calls()[0]);

	// Offline, the JSON comes from the script and no fetch happens, so the callback has already
	// run when run returns, without any frames.
	run("checkInstalledAppsOffline('{\"gameCount\": 0, \"ttl\": 7}')");
	EXPECT_EQ("offline []", calls()[1]);
	EXPECT_EQ(7, game->mainMenuFetches().installedAppsTtl());

	spawner.asked.clear();
	run("checkInstalledAppsOffline('{\"gameCount\": 2, \"game_0\": {\"name\": \"bad\", \"scheme\": \"a b\"},"
		" \"game_1\": {\"name\": \"gamma\", \"scheme\": \"gammagame\"}}')");
	EXPECT_EQ("offline [gamma]", calls()[2]);
	// "a b" is rejected before any query, so only gammagame is asked about.
	EXPECT_EQ((std::vector<std::string>{"gammagame"}), spawner.asked) << "a scheme that is not one never reaches the launcher";

	// Each case must raise a script error naming "Malformed response" with a Lua call stack,
	// rather than return: text that is not JSON, a count above the games given, a game without a
	// scheme, and a huge count. Lua's long brackets let the JSON's quotes pass unescaped.
	for (const char* json : {"not json", "{\"gameCount\": 2, \"game_0\": {\"name\": \"a\", \"scheme\": \"b\"}}",
			 "{\"gameCount\": 1, \"game_0\": {\"name\": \"a\"}}", "{\"gameCount\": 100000}"})
	{
		try
		{
			run(std::string("checkInstalledAppsOffline([[") + json + "]])");
			ADD_FAILURE() << json;
		}
		catch (const lua::LuaException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find("Malformed response")) << e.what();
			EXPECT_NE(std::string::npos, std::string(e.what()).find("Call stack")) << e.what();
		}
	}
}

TEST_F(MainMenuFetchesTest, GarbageAStallAHugeBodyOrNoServerLeaveTheGameRunning)
{
	makeGame(PromoServer::get().address());
	LogCatcher log;
	platform::MainMenuFetches::Limits limits;
	limits.timeoutMs = 400;
	// A 400 ms timeout makes "/stall" end in a warning well within the wait.
	game->mainMenuFetches().setLimits(limits);

	run("checkInstalledAppsOnline('/garbage')");
	// 500 ms of frames with no call shows that the garbage list never reached the script.
	EXPECT_FALSE(framesUntil(1, 500));
	// The fetch ends (in a warning) before the next one replaces it.
	size_t warned = 1;
	EXPECT_TRUE(framesUntilWarned(log, warned)) << "the fetch of /garbage did not end\n"
												<< log.text();
	EXPECT_TRUE(log.has(lang::log::WARNING, "Received an invalid game list JSON from the server")) << log.text();

	// Garbage JSON, an image that does not decode, a stall past the timeout, a body past the size
	// limit, and a missing path. Each must end in exactly one more warning and no callback.
	for (const char* url : {"/garbage", "/ad-badimage.json", "/stall", "/huge", "/missing"})
	{
		run(std::string("checkMainMenuAd('") + url + "')");
		EXPECT_FALSE(framesUntil(1, 500)) << url;
		EXPECT_TRUE(framesUntilWarned(log, ++warned)) << "the fetch of " << url << " did not end\n"
													  << log.text();
	}
	EXPECT_TRUE(log.has(lang::log::WARNING, "does not decode")) << log.text();
	EXPECT_TRUE(log.has(lang::log::WARNING, "larger than")) << log.text();
	EXPECT_TRUE(calls().empty());
	// More than 100 frames show that the updates kept running through every failed fetch.
	EXPECT_GT(game->getNumber("frames"), 100.0f) << "the frames went on";

	// A stalled fetch ends with the game, at once.
	game->mainMenuFetches().setLimits(platform::MainMenuFetches::Limits());
	run("checkMainMenuAd('/stall'); checkInstalledAppsOnline('/stall')");
	game->update(0.016f);
	const auto start = std::chrono::steady_clock::now();
	game = nullptr;
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(MainMenuFetchesTest, WithoutAServerNothingIsFetched)
{
	makeGame("");
	LogCatcher log;
	// Even a full URL is not fetched when the settings name no server.
	run("checkMainMenuAd('" + PromoServer::get().address() + "/ad.json'); checkInstalledAppsOnline('/games.json')");
	EXPECT_FALSE(framesUntil(1, 300));
	EXPECT_TRUE(log.has(lang::log::WARNING, "no promotion server is configured")) << log.text();
}
