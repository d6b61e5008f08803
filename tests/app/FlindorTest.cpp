// The application object in process: start-up on the first frame, the
// frame's input tables, wheel and volume keys, failures at start-up and in
// later frames, what the destructor saves, and touches on web views and on
// the video player's controls.

#include "FakeContext.h"
#include "FlindorTestSupport.h"
#include "TestClip.h"
#include "Waits.h"

#include "Flindor.h"
#include "GameLua.h"
#include "ScriptFiles.h"
#include "files/DeviceIdentity.h"
#include "files/GameSettings.h"
#include "input/GameInput.h"
#include "platform/GameRatePrompt.h"
#include "platform/VideoGlue.h"

#include <game/LuaResources.h>
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <pf/WebView.h>
#include <tally/agent/Tally.h>
#include <tally/agent/TallySession.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace flindortest;

namespace
{

class FlindorTest : public testing::Test
{
protected:
	// Each test gets its own scratch folder named after the test, and its documents folder becomes
	// the app-data path, so files saved by one test never reach another; the sample bundle is the
	// default until a test picks another.
	void SetUp() override
	{
		root = testbundle::scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		documents = root + "/documents";
		std::filesystem::create_directories(documents);
		io::detail::setAppdataPath(documents);
		useBundle(testbundle::sampleBundle());
	}

	// Resetting here runs the Flindor destructor, which saves the script tables, before the
	// fixture's members are destroyed, so the fake OS and context it points at still exist.
	void TearDown() override { app.reset(); }

	// Setting the bundle path and reloading the settings from that bundle keeps the two in step;
	// start() hands these settings to the constructor, so a test must choose its bundle before
	// calling start().
	void useBundle(const std::string& bundle)
	{
		io::detail::setBundlePath(bundle);
		settings = files::GameSettings::load(bundle + "/flindor-settings.json");
	}

	/** A bundle of the sample game with some scripts replaced. */
	void useBundleWith(const std::map<std::string, std::string>& replaced)
	{
		// The rewritten bundle always lives at root/bundle; makeBundle copies in the sample game
		// with the named scripts replaced, and useBundle then points both the path and the
		// settings at it.
		const std::string bundle = root + "/bundle";
		testbundle::makeBundle(bundle, replaced);
		useBundle(bundle);
	}

	Flindor& start()
	{
		// The first update is the one that starts the game, so start() returns an app whose
		// scripts are already loaded. A start-up failure would throw from here, which is why the
		// failing tests build the Flindor themselves.
		app.reset(new Flindor(&os, &context, settings));
		app->update(1.0f / 60.0f, &context, 3);
		return *app;
	}

	// Every frame is a fixed sixtieth of a second; the tests count frames on that basis.
	void frame() { app->update(1.0f / 60.0f, &context, 3); }

	/** The lines of the context's log that begin a scene, clear, end it or present. */
	std::vector<std::string> drawing() const
	{
		// A line is kept when it begins with one of the four prefixes; since none of them is a
		// prefix of another, each log line is kept at most once and in its logged order.
		std::vector<std::string> lines;
		for (const std::string& line : context.log.calls)
		{
			for (const char* prefix : {"beginScene", "clear", "endScene", "present"})
			{
				if (line.compare(0, std::string(prefix).size(), prefix) == 0)
					lines.push_back(line);
			}
		}
		return lines;
	}

	std::string root;
	std::string documents;
	files::GameSettings settings;
	FakeOS os;
	/** Held by a pointer: a scene guard keeps a reference to its context. */
	lang::Ptr<gr::test::FakeContext> contextPtr = new gr::test::FakeContext(1024, 768);
	// Declared after contextPtr, so the reference is bound only once the pointer holds the
	// context.
	gr::test::FakeContext& context = *contextPtr;
	// Declared last, so it is also destroyed first, before the context and the OS it was given.
	std::unique_ptr<Flindor> app;
};

TEST_F(FlindorTest, TheFirstFrameStartsTheGameAndDrawsNothing)
{
	// The first frame only starts the game, so nothing is drawn yet; the checks below read the Lua
	// globals that start-up leaves behind.
	Flindor& flindor = start();
	ASSERT_NE(nullptr, flindor.game());
	EXPECT_EQ((std::vector<std::string>{}), drawing());
	GameLua& game = *flindor.game();
	EXPECT_TRUE(game.files().isScriptLoaded());
	EXPECT_EQ("scripts", game.getString("scriptPath"));
	EXPECT_EQ("ipad", game.getString("deviceModel"));
	EXPECT_TRUE(game.isTable("res"));
	EXPECT_TRUE(game.isTable("starTable"));
	EXPECT_TRUE(game.isTable("particleTable"));
	EXPECT_TRUE(game.isTable("leaderboards"));
	EXPECT_TRUE(game.isTable("achievements")) << "achievements.lua reads into the game table itself";
	EXPECT_TRUE(game.isBoolean("gameCenterSupported") && game.getBoolean("gameCenterSupported"))
		<< "the local Game Center is always there";
	EXPECT_TRUE(game.getTable("settings").getBoolean("uniqueDeviceInfoCollected"));
	EXPECT_TRUE(game.isBoolean("isLiteVersion"));
	// Every input name has an entry that starts out false, including names the frame never
	// refreshes, such as A.
	for (const char* key : {"NONE", "A", "LBUTTON", "KEY_ZOOM"})
		EXPECT_TRUE(flindor.input().keyPressed().isBoolean(key) && !flindor.input().keyPressed().getBoolean(key)) << key;
	EXPECT_EQ(6, context.log.count("createShader")) << "the five shaders preloaded on OpenGL ES 2.0 and the masked image's";
	// The masked sprite shader is counted apart from the total of six above.
	EXPECT_EQ(2, context.log.count("createShader data_ipad/shaders/2d-sprite-alpha-masked 0"));
	EXPECT_EQ(1, context.log.count("setShaderPath data_ipad/shaders/"));

	frame();
	// From the second frame on, the frame brackets its drawing with begin, clear, end and present,
	// in that order.
	EXPECT_EQ((std::vector<std::string>{"beginScene", "clear 0x002060a0 true true true", "endScene", "present"}), drawing());
	// frameCount is 1 after two frames because the first frame runs start-up and not update.
	EXPECT_FLOAT_EQ(1.0f, game.getNumber("frameCount")) << "the second frame is the first update";
}

TEST_F(FlindorTest, AnalyticsReportsTheDrawablesSize)
{
	start();
	// The analytics agent takes the screen size from the context when the app starts.
	EXPECT_EQ(tally::agent::Tally::screenSize(), std::make_pair(1024, 768));
	// A new resolution (a turn of the device, the script's half resolution) is reported from then on.
	context.reset(512, 384);
	// resolutionChanged passes the new size on; without the call the agent would still report 1024
	// by 768.
	app->resolutionChanged();
	EXPECT_EQ(tally::agent::Tally::screenSize(), std::make_pair(512, 384));
}

TEST_F(FlindorTest, AnalyticsSessionsCarryTheBuildsVersion)
{
	start();
	EXPECT_EQ(std::optional<std::string>(platform::GameRatePrompt::APP_VERSION), tally::agent::Tally::appVersion());
	lang::Ptr<tally::agent::TallySession> session = tally::agent::TallySession::currentSession();
	ASSERT_TRUE(session);
	EXPECT_EQ(platform::GameRatePrompt::APP_VERSION, session->appVersion());
}

TEST_F(FlindorTest, FramesFillTheKeyAndCursorTables)
{
	Flindor& flindor = start();
	GameLua& game = *flindor.game();
	// LBUTTON is sent as an event and also marked as held, so the next frame sees it as both
	// pressed and held; A only gets the event.
	flindor.keyDown(framework::App::KEY_LBUTTON);
	flindor.setKeyDown(framework::App::KEY_LBUTTON, true);
	flindor.keyDown(framework::App::KEY_A);
	flindor.mouseMove(12, 34);
	// With smooth zooming off the wheel applies at once: one notch up takes the zoom to 1.2 before
	// any frame runs.
	flindor.input().zoom().smoothZooming = false;
	flindor.mouseWheel(1);
	EXPECT_FLOAT_EQ(1.2f, flindor.input().zoom().zoom);
	EXPECT_FLOAT_EQ(1.0f, flindor.input().cursor().getNumber("wheel"));
	EXPECT_TRUE(flindor.input().cursor().getBoolean("wheelTriggered"));
	frame();
	EXPECT_TRUE(flindor.input().keyPressed().getBoolean("LBUTTON"));
	EXPECT_TRUE(flindor.input().keyHold().getBoolean("LBUTTON"));
	EXPECT_FALSE(flindor.input().keyPressed().getBoolean("A")) << "only five keys are refreshed by the frame";
	EXPECT_FLOAT_EQ(12.0f, flindor.input().cursor().getNumber("x"));
	EXPECT_FLOAT_EQ(34.0f, flindor.input().cursor().getNumber("y"));
	EXPECT_FALSE(flindor.input().cursor().getBoolean("wheelTriggered")) << "cleared at the end of the frame";
	// After the release, the next frame reports LBUTTON as released and no longer as pressed.
	flindor.keyUp(framework::App::KEY_LBUTTON);
	frame();
	EXPECT_FALSE(flindor.input().keyPressed().getBoolean("LBUTTON"));
	EXPECT_TRUE(flindor.input().keyReleased().getBoolean("LBUTTON"));

	// A level animation owns the zoom: the wheel only reaches the cursor.
	game.setBoolean("g_animLevel", true);
	// The wheel's value still reaches the cursor table, while the zoom stays at 1.2.
	flindor.mouseWheel(-1);
	EXPECT_FLOAT_EQ(1.2f, flindor.input().zoom().zoom);
	EXPECT_FLOAT_EQ(-1.0f, flindor.input().cursor().getNumber("wheel"));
}

TEST_F(FlindorTest, TheSmoothWheelEasesOverTheFrames)
{
	Flindor& flindor = start();
	EXPECT_TRUE(flindor.input().zoom().smoothZooming);
	// With smoothing left on, 31 frames of a sixtieth of a second, about half a second, bring the
	// zoom to the same 1.2 that one notch gives at once.
	flindor.mouseWheel(1);
	for (int i = 0; i < 31; ++i)
		frame();
	EXPECT_FLOAT_EQ(1.2f, flindor.input().zoom().zoom);
	EXPECT_GT(flindor.game()->getNumber("zoomLevel"), 0.0f);
}

TEST_F(FlindorTest, VolumeKeysSaturateAndAreSaved)
{
	Flindor& flindor = start();
	GameLua& game = *flindor.game();
	// The master volume belongs to the audio output, so the script creates one before the test
	// sets a volume.
	runIn(flindor.luaState(), game, "res.createAudioOutput(2, 16, 44100)");
	flindor.resources()->setMasterVolume(0.85f);
	// Each press raises the volume by 0.1: 0.85 becomes 0.95, then 1.05 is held at 1.0, and the
	// third press leaves it at 1.0.
	for (int i = 0; i < 3; ++i)
	{
		flindor.keyDown(framework::App::KEY_VOLUME_UP);
		frame();
	}
	EXPECT_FLOAT_EQ(1.0f, flindor.resources()->getMasterVolume());
	// Each change is copied into the settings table, which the destructor saves.
	EXPECT_FLOAT_EQ(1.0f, game.getTable("settings").getNumber("volume"));
	// Twelve steps of 0.1 would take 1.0 down to -0.2; the volume stops at 0.0 instead.
	for (int i = 0; i < 12; ++i)
	{
		flindor.keyDown(framework::App::KEY_VOLUME_DOWN);
		frame();
	}
	EXPECT_FLOAT_EQ(0.0f, flindor.resources()->getMasterVolume());
	EXPECT_FLOAT_EQ(0.0f, game.getTable("settings").getNumber("volume"));
	// "ADD" is not refreshed by the frame: while a script leaves it set, every frame turns the volume up.
	flindor.input().keyPressed().setBoolean("ADD", true);
	// The flag stays set, so each of the two frames adds 0.1 to the 0.0 from above, which gives
	// 0.2.
	frame();
	frame();
	EXPECT_NEAR(0.2f, flindor.resources()->getMasterVolume(), 1e-6f);
}

TEST_F(FlindorTest, AStartUpFailureLeavesTheFirstFrameAndNoFrameRunsAfterIt)
{
	// The error is raised inside a local function, so the message carries a call stack that names
	// gamelogic.lua, not only the text of the error.
	useBundleWith({{"gamelogic.lua",
		"function updateValues() end\n"
		"function updateDailyActiveEvent() end\n"
		"local function broken() _G.error('assets are missing') end\n"
		"function createStartUpAssets() broken() end\n"
		"function update() updated = true end\n"
		"function draw() end\n"}});
	// Built by hand rather than through start(), so that the failing first update happens inside
	// the try below.
	app.reset(new Flindor(&os, &context, settings));
	try
	{
		frame();
		FAIL() << "start-up succeeded";
	}
	catch (const lua::LuaException& e)
	{
		const std::string message = e.what();
		EXPECT_NE(std::string::npos, message.find("assets are missing")) << message;
		EXPECT_NE(std::string::npos, message.find("Call stack")) << message;
		EXPECT_NE(std::string::npos, message.find("gamelogic.lua")) << message;
	}
	// Once start-up has failed, later frames neither draw nor call the script's update, which
	// would otherwise set updated.
	frame();
	frame();
	EXPECT_EQ((std::vector<std::string>{}), drawing());
	EXPECT_TRUE(app->game()->isNil("updated"));
}

TEST_F(FlindorTest, AGameLogicThatDoesNotLoadFailsTheStartUp)
{
	// The file does not parse, so loading it fails before any of its functions exist.
	useBundleWith({{"gamelogic.lua", "this is not Lua"}});
	app.reset(new Flindor(&os, &context, settings));
	try
	{
		frame();
		FAIL() << "start-up succeeded";
	}
	catch (const lang::Exception& e)
	{
		EXPECT_NE(std::string::npos, std::string(e.what()).find("Loading gamelogic failed")) << e.what();
	}
}

TEST_F(FlindorTest, TheSettingsFileGoesWithTheCallThatCreatesTheGame)
{
	// The bundle's settings with a bundle key of another game: its scripts do not decipher.
	const std::string bundleKey = testbundle::keyFromSettings(testbundle::sampleBundle() + "/flindor-settings.json", "bundleKey");
	// The settings text is copied whole, with only the bundle key swapped.
	std::string text = testbundle::readFile(testbundle::sampleBundle() + "/flindor-settings.json");
	// The new key is 64 copies of one digit, and that digit is never the old key's first
	// character, so the two keys always differ.
	text.replace(text.find(bundleKey), bundleKey.size(), std::string(64, bundleKey[0] == '0' ? '1' : '0'));
	const std::string otherGame = root + "/other-game.json";
	testbundle::writeFile(otherGame, text);

	// create takes a path to a settings file instead of settings already loaded.
	app.reset(Flindor::create(&os, &context, otherGame));
	try
	{
		frame();
		FAIL() << "start-up succeeded with another game's bundle key";
	}
	catch (const lang::Exception& e)
	{
		// A wrong key surfaces as the same gamelogic loading failure as a script that does not
		// parse.
		EXPECT_NE(std::string::npos, std::string(e.what()).find("Loading gamelogic failed")) << e.what();
	}
	app.reset();

	// The plain hook reads the bundle's own file: nothing of the earlier call stays behind.
	app.reset(static_cast<Flindor*>(framework::init(&os, &context)));
	// framework::init reads the sample bundle's own settings, so the key swapped in above leaves
	// no trace here.
	frame();
	ASSERT_NE(nullptr, app->game());
	EXPECT_TRUE(app->game()->files().isScriptLoaded());
	app.reset();

	const std::string missing = root + "/missing.json";
	try
	{
		// A missing file fails inside create itself, with the path and the system's reason in the
		// message, before any frame runs.
		app.reset(Flindor::create(&os, &context, missing));
		FAIL() << "a named settings file that is missing was taken";
	}
	catch (const io::IOException& e)
	{
		EXPECT_EQ("Cannot read the settings file " + missing + ": No such file or directory", std::string(e.what()));
	}
}

TEST_F(FlindorTest, AScriptErrorInALaterFrameIsLoggedAndTheGameGoesOn)
{
	// updateValues sets frames to 0; update counts each frame before it fails on frame 2, and draw
	// fails on frame 3, so a failing frame is still counted.
	useBundleWith({{"gamelogic.lua",
		"function updateValues() frames = 0 end\n"
		"function updateDailyActiveEvent() end\n"
		"function createStartUpAssets() end\n"
		"function update() frames = frames + 1; if frames == 2 then _G.error('frame two broke') end end\n"
		"function draw() if frames == 3 then _G.error('drawing three broke') end end\n"
		"function gamePaused() _G.error('pausing broke') end\n"
		"function gameResumed() end\n"}});
	// start()'s frame only starts the game, so the four frames below are the four counted ones.
	start();
	LogCatcher log;
	for (int i = 0; i < 4; ++i)
		EXPECT_NO_THROW(frame()) << i;
	EXPECT_FLOAT_EQ(4.0f, app->game()->getNumber("frames"));
	// All four frames present, including the ones whose update or draw failed.
	EXPECT_EQ(4, int(context.log.count("present")));
	EXPECT_TRUE(log.has(lang::log::ERROR, "frame two broke")) << log.text();
	EXPECT_TRUE(log.has(lang::log::ERROR, "drawing three broke")) << log.text();
	EXPECT_TRUE(log.has(lang::log::ERROR, "Call stack")) << log.text();
	// Deactivating calls the script's gamePaused; its error is logged the same way and does not
	// throw.
	EXPECT_NO_THROW(app->activate(false));
	EXPECT_TRUE(log.has(lang::log::ERROR, "pausing broke")) << log.text();
}

/** A native object whose one method fails with a plain std::exception (out of memory). */
class FailingNative
{
public:
	// Matches the signature registerLuaMethod takes; it throws std::bad_alloc on every call.
	int fail(lua::LuaState*) { throw std::bad_alloc(); }
};

TEST_F(FlindorTest, ANativeFailureInAScriptMethodIsAScriptErrorAndTheGameGoesOn)
{
	useBundleWith({{"gamelogic.lua",
		"function updateValues() frames = 0 end\n"
		"function updateDailyActiveEvent() end\n"
		"function createStartUpAssets() end\n"
		"function update() frames = frames + 1; if frames == 2 then native.fail() end end\n"
		"function draw() if frames == 3 then native.fail() end end\n"
		"function gamePaused() native.fail() end\n"
		"function gameResumed() end\n"}});
	start();
	FailingNative failing;
	// The object is made in the game's own Lua state and set as the global native after start-up,
	// since the scripts call it only in later frames.
	lua::LuaObject native(app->game()->luaState());
	native.registerLuaMethod("fail", &failing, &FailingNative::fail);
	app->game()->setTable("native", native);
	LogCatcher log;
	for (int i = 0; i < 4; ++i)
		EXPECT_NO_THROW(frame()) << i;
	EXPECT_FLOAT_EQ(4.0f, app->game()->getNumber("frames"));
	EXPECT_EQ(4, int(context.log.count("present")));
	// The message names the script function that was running and the exception's what() text.
	EXPECT_TRUE(log.has(lang::log::ERROR, "Script error in update: std::bad_alloc")) << log.text();
	EXPECT_TRUE(log.has(lang::log::ERROR, "Script error in draw: std::bad_alloc")) << log.text();
	EXPECT_NO_THROW(app->activate(false));
	EXPECT_TRUE(log.has(lang::log::ERROR, "Script error in gamePaused: std::bad_alloc")) << log.text();
}

TEST_F(FlindorTest, TheDestructorSavesTheTablesWhileTheScriptStateLives)
{
	start();
	// A value changed after start-up, to show that the save on destruction picks it up.
	app->game()->getTable("settings").setNumber("volume", 0.5f);
	// Destroying the app writes both tables into the documents folder while its Lua state still
	// exists.
	app.reset();
	EXPECT_TRUE(std::filesystem::exists(documents + "/settings.lua"));
	EXPECT_TRUE(std::filesystem::exists(documents + "/bi_data.lua"));

	// The next start reads them back.
	Flindor& flindor = start();
	EXPECT_FLOAT_EQ(0.5f, flindor.game()->getTable("settings").getNumber("volume"));
	// Both starts use the same documents folder, so after the second start the saved launch count
	// reads back as 2.
	EXPECT_FLOAT_EQ(2.0f, flindor.game()->getTable("bi_data").getNumber("launches"));
}

/** A web view engine that notes the pointers, keys and characters it gets. */
class PointerNotingEngine : public pf::WebView::WebViewImpl
{
public:
	// The vector is shared with the test and outlives the engine; the engine never owns it.
	explicit PointerNotingEngine(std::vector<std::string>* pointers) :
		m_pointers(pointers)
	{}
	void loadUrl(const std::string&) override {}
	void loadHtml(const std::string&, const std::string&) override {}
	void reload() override {}
	bool evaluate(const std::string&, std::string*) override { return false; }
	void evaluateAsync(const std::string&) override {}
	void pointer(pf::WebView::PointerAction action, int x, int y) override
	{
		// Each pointer event becomes the action's number, then @, then x,y as the engine received
		// them.
		m_pointers->push_back(std::to_string(int(action)) + "@" + std::to_string(x) + "," + std::to_string(y));
	}
	void key(uint32_t keysym, bool pressed, uint32_t modifiers) override
	{
		char text[32];
		// The key symbol is printed in hex and the modifiers in decimal, so a control-v shows as
		// down 76/1 below.
		std::snprintf(text, sizeof(text), "%s %x/%u", pressed ? "down" : "up", keysym, modifiers);
		m_pointers->push_back(text);
	}
	void character(uint32_t codePoint) override
	{
		char text[32];
		std::snprintf(text, sizeof(text), "char %x", codePoint);
		m_pointers->push_back(text);
	}
	void update() override {}
	// Returns a frame left at its default values.
	const pf::WebViewFrame& frame() const override { return m_frame; }

private:
	std::vector<std::string>* m_pointers;
	pf::WebViewFrame m_frame;
};

TEST_F(FlindorTest, ATouchOnAVisibleWebViewGoesToItsPageNotToTheGame)
{
	std::vector<std::string> pointers;
	// Every WebView made from here on gets a noting engine; the factory is put back at the end of
	// the test so that other tests get the default engine.
	pf::WebView::setImplFactory([&pointers](pf::WebView*, int, int) {
		return lang::Ptr<pf::WebView::WebViewImpl>(new PointerNotingEngine(&pointers));
	});
	Flindor& flindor = start();
	auto run = [&](const std::string& text) {
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		// Passes the text to the game's Lua state, named test; the lines below rely on the views
		// it makes.
		flindor.game()->luaState()->compile(in, "test", nullptr);
	};
	// The view covers x and y from 10 to 30; it starts hidden, as the touches below show.
	run("view = WebView.new(10, 10, 20, 20)");
	auto touch = [](int id, int x, int y) {
		framework::TouchEvent t;
		t.id = id;
		t.x = x;
		t.y = y;
		return t;
	};

	// Hidden, the view takes nothing.
	flindor.touchBegan(touch(1, 15, 15));
	flindor.touchEnded(touch(1, 15, 15));
	EXPECT_TRUE(pointers.empty());

	run("view:show()");
	// A few frames pass between showing the view and touching it.
	for (int i = 0; i < 3; ++i)
		frame();
	flindor.touchBegan(touch(2, 15, 16));
	flindor.touchMoved(touch(2, 40, 40));
	EXPECT_TRUE(flindor.touches().empty()) << "the game saw a touch of the page";
	flindor.touchEnded(touch(2, 40, 40));
	// Coordinates are relative to the view's corner: (15,16) minus (10,10) is (5,6). The move and
	// end at (40,40) fall outside the view yet still go to the page as (30,30), because the touch
	// began inside it. Actions 0, 1 and 2 are begin, move and end.
	EXPECT_EQ((std::vector<std::string>{"0@5,6", "1@30,30", "2@30,30"}), pointers);

	// Beside the view the game has the touch.
	flindor.touchBegan(touch(3, 31, 15));
	// x=31 lies just past the view's right edge at 30, so this touch is the game's and none of it
	// goes to the page.
	EXPECT_EQ(1u, flindor.touches().size());
	flindor.touchEnded(touch(3, 31, 15));
	EXPECT_TRUE(flindor.touches().empty());
	EXPECT_EQ(3u, pointers.size());

	// The game's end takes its views with it.
	app.reset();
	// Destroying the app removes every view the scripts made.
	EXPECT_TRUE(pf::WebView::views().empty());
	pf::WebView::setImplFactory(pf::WebView::ImplFactory());
}

TEST_F(FlindorTest, TheWebViewLastTouchedHasTheKeyboardButEscapeStaysTheGames)
{
	std::vector<std::string> got;
	pf::WebView::setImplFactory([&got](pf::WebView*, int, int) {
		return lang::Ptr<pf::WebView::WebViewImpl>(new PointerNotingEngine(&got));
	});
	Flindor& flindor = start();
	auto run = [&](const std::string& text) {
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		flindor.game()->luaState()->compile(in, "test", nullptr);
	};
	auto tap = [&](int x, int y) {
		framework::TouchEvent t;
		t.id = 1;
		t.x = x;
		t.y = y;
		flindor.touchBegan(t);
		flindor.touchEnded(t);
	};
	// Value as given; keyboardKey takes it as a key symbol.
	const uint32_t returnKey = 0xff0d;
	const uint32_t control = framework::App::MODIFIER_CONTROL;
	/** Keys and text sent as the host sends them: true where the page took them. */
	auto type = [&] {
		// Each keyboardKey result is kept, seven in all; the text is sent between the press and
		// the release of a, as a host would send it.
		std::vector<bool> taken;
		taken.push_back(flindor.keyboardKey('a', true, 0));
		flindor.textInput("a\xc3\xa9\xe2\x82\xac");
		taken.push_back(flindor.keyboardKey('a', false, 0));
		taken.push_back(flindor.keyboardKey('v', true, control));
		taken.push_back(flindor.keyboardKey(returnKey, true, 0));
		taken.push_back(flindor.keyboardKey(returnKey, false, 0));
		taken.push_back(flindor.keyboardKey(framework::App::KEYSYM_ESCAPE, true, 0));
		taken.push_back(flindor.keyboardKey(framework::App::KEYSYM_ESCAPE, false, 0));
		return taken;
	};
	// The a key's own press and release are taken without being passed on, since its text arrives
	// as characters, one per code point; control-v and Return pass through as keys, and Escape
	// never reaches the page.
	const std::vector<std::string> typed = {"char 61", "char e9", "char 20ac", "down 76/1", "down ff0d/0", "up ff0d/0"};
	// The seven results in type()'s order: the five keys before Escape are taken and both Escape
	// calls are not.
	const std::vector<bool> toThePage = {true, true, true, true, true, false, false};
	const std::vector<bool> toTheGame(7, false);

	// a spans x 10 to 30 and b spans x 40 to 60, with a gap between them.
	run("a = WebView.new(10, 10, 20, 20)\n"
		"b = WebView.new(40, 10, 20, 20)\n"
		"a:show()\n"
		"b:show()");
	frame();
	// Before any touch the game has the keyboard.
	EXPECT_FALSE(flindor.wantsTextInput());
	EXPECT_EQ(toTheGame, type());
	EXPECT_TRUE(got.empty());

	// A touch on a view gives it the keyboard; Escape is still the game's.
	tap(15, 15);
	// Clearing after the tap leaves only what typing sends.
	got.clear();
	EXPECT_TRUE(flindor.wantsTextInput());
	EXPECT_EQ(toThePage, type());
	EXPECT_EQ(typed, got);

	struct Row
	{
		const char* name;
		const char* script;
		int tapX;
		bool focusKept;
	};
	// A tapX of -1 means the row taps nothing, and its script alone must decide the focus.
	const Row rows[] = {
		{"a touch on the other view moves the keyboard", "", 45, true},
		{"a touch beside every view gives it back", "", 35, false},
		{"hiding the view gives it back", "a:hide()", -1, false},
		{"deleting the view gives it back", "a:delete()", -1, false},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		// Earlier rows hide or retap a, so each row first shows a again and gives it the focus;
		// the delete row comes last because a no longer exists after it.
		run("a:show()");
		frame();
		tap(15, 15);
		ASSERT_TRUE(flindor.wantsTextInput());
		run(row.script);
		if (row.tapX >= 0)
			tap(row.tapX, 15);
		// A frame runs before the check, so a change made by a script has taken effect.
		frame();
		got.clear();
		EXPECT_EQ(row.focusKept, flindor.wantsTextInput());
		EXPECT_EQ(row.focusKept ? toThePage : toTheGame, type());
		EXPECT_EQ(row.focusKept ? typed : std::vector<std::string>(), got);
	}

	app.reset();
	pf::WebView::setImplFactory(pf::WebView::ImplFactory());
}

} // namespace

namespace
{

/** The video player's events as lines. */
class VideoEvents : public pf::VideoPlayerListener
{
public:
	// Events are kept as short lines in the order they came.
	std::vector<std::string> seen;
	float lastTime = -1.0f;
	void onVideoStarted(pf::VideoPlayer&, pf::VideoPlayerPlayListItem) override { seen.push_back("started"); }
	void onVideoCancelled(pf::VideoPlayer&) override { seen.push_back("cancelled"); }
	// Keeps the position at which the movie ended, and the reason as a number.
	void onVideoEnded(pf::VideoPlayer&, pf::VideoPlayerPlayListItem, PlaybackEndReason reason, float time, float) override
	{
		lastTime = time;
		seen.push_back("ended " + std::to_string(int(reason)));
	}
	void onVideoPlaylistEnded(pf::VideoPlayer&, std::vector<pf::VideoPlayerPlayListItem>) override { seen.push_back("over"); }
};

// Only the id and the position are set; the rest of the event keeps its defaults.
framework::TouchEvent touchAt(int id, int x, int y)
{
	framework::TouchEvent t;
	t.id = id;
	t.x = x;
	t.y = y;
	return t;
}

} // namespace

TEST_F(FlindorTest, TheVideoPlayersOwnControlsPauseMoveAndLeaveTheMovieByTouch)
{
	// The tests need a real clip on disk; without one they stop here.
	ASSERT_FALSE(testclip::longClip().empty()) << "gst-launch-1.0 made no clip";
	Flindor& flindor = start();
	// The movie comes from a bundle root of its own, named once the game has started.
	std::filesystem::create_directories(root + "/movies/data_ipad/video");
	// The file is copied where the game's relative path video/long.ogg resolves once the bundle
	// path below is set.
	std::filesystem::copy_file(testclip::longClip(), root + "/movies/data_ipad/video/long.ogg",
		std::filesystem::copy_options::overwrite_existing);
	// Switched after start(), so the game's scripts and settings came from the sample bundle.
	io::detail::setBundlePath(root + "/movies");
	GameLua& game = *flindor.game();
	platform::VideoGlue& video = game.video();
	pf::VideoPlayer& player = video.player();
	VideoEvents events;
	player.addListener(&events);
	// Frames of a millisecond until done() or the seconds are up: the controls stay while waiting.
	auto framesUntil = [&](const std::function<bool()>& done, double seconds) {
		// Each frame lasts a millisecond, so the frames advance the game's clock far less than the
		// wall-clock wait; done() is checked after every frame.
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < end)
		{
			app->update(0.001f, &context, 3);
			if (done())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return false;
	};
	auto tap = [&](int id, const gr::Rect& r) {
		// Both ends of the tap land on the centre of the rectangle.
		flindor.touchBegan(touchAt(id, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
		flindor.touchEnded(touchAt(id, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
	};
	const int w = context.width();
	const int h = context.height();
	// The bar is logged as a fill across the whole width with the controls' height, on the bottom
	// edge.
	const std::string bar = "fillRect2D 0xb0000000 0 " + std::to_string(h - platform::VideoGlue::CONTROLS_HEIGHT) + " " + std::to_string(w) + " " +
		std::to_string(platform::VideoGlue::CONTROLS_HEIGHT);

	// A movie without the player's own controls shows none, and a touch where they would be does nothing.
	player.setSource(std::vector<pf::VideoPlayerPlayListItem>{{testclip::longClip(), 0}});
	// Played straight through the player, not through playVideo, so no controls come with it.
	player.play();
	player.show();
	ASSERT_TRUE(framesUntil([&] { return !events.seen.empty(); }, testwait::LIMIT_SECONDS)) << "the movie did not start";
	context.log.clear();
	frame();
	EXPECT_EQ(0, context.log.count(bar)) << context.log.text();
	tap(1, platform::VideoGlue::playPauseButton(w, h));
	EXPECT_FALSE(player.isPaused());
	tap(2, platform::VideoGlue::closeButton());
	// The close button's area still ends the movie, as a cancellation with no ended event, while
	// the play/pause area above did nothing.
	EXPECT_EQ((std::vector<std::string>{"started", "cancelled"}), events.seen);
	events.seen.clear();

	// "playVideo" gives the movie the controls: a bar along the bottom.
	runIn(game.luaState(), game, "playVideo('video/long.ogg')");
	// Going through the script's playVideo gives this movie the controls.
	ASSERT_TRUE(framesUntil([&] { return !events.seen.empty(); }, testwait::LIMIT_SECONDS)) << "the movie did not start";
	context.log.clear();
	frame();
	EXPECT_EQ(1, context.log.count(bar)) << context.log.text();

	// Play/pause stops the movie where it is.
	tap(3, platform::VideoGlue::playPauseButton(w, h));
	EXPECT_TRUE(player.isPaused());
	// The position is read after 0.3 s of frames, then checked again 0.4 s later: a paused movie
	// has not moved in between.
	framesUntil([] { return false; }, 0.3);
	const float pausedAt = player.position();
	framesUntil([] { return false; }, 0.4);
	EXPECT_FLOAT_EQ(pausedAt, player.position()) << "the paused movie went on";
	EXPECT_LT(pausedAt, 2.5f);
	// The clip lasts about four seconds, so a pause before 2.5 s leaves room for the seek to three
	// quarters.
	EXPECT_NEAR(4.0f, player.duration(), 0.3f);

	// A drag along the position bar moves the movie to where it ends: three quarters in.
	const gr::Rect track = platform::VideoGlue::positionBar(w, h);
	// The drag drifts 10 pixels above and below the bar, and only its x decides where the movie
	// goes.
	const int y = (track.top + track.bottom) / 2;
	const int length = track.right - track.left;
	flindor.touchBegan(touchAt(4, track.left + 2, y));
	flindor.touchMoved(touchAt(4, track.left + length / 2, y - 10));
	flindor.touchMoved(touchAt(4, track.left + length * 3 / 4, y + 10));
	flindor.touchEnded(touchAt(4, track.left + length * 3 / 4, y + 10));
	// Three quarters of about four seconds is about 3 s; the seek may land within a quarter of a
	// second of that.
	EXPECT_TRUE(framesUntil([&] { return std::fabs(player.position() - 0.75f * player.duration()) < 0.25f; }, testwait::LIMIT_SECONDS))
		<< "the movie did not move three quarters in: it is at " << player.position() << " s of " << player.duration();
	EXPECT_TRUE(player.isPaused());
	// Moving the movie while it is paused sends no new events and leaves it paused.
	EXPECT_TRUE(events.seen == std::vector<std::string>{"started"}) << testing::PrintToString(events.seen);

	// Done leaves the player: the movie ends as left by the user, where it was, and the game goes on.
	tap(5, platform::VideoGlue::doneButton(w, h));
	EXPECT_EQ((std::vector<std::string>{"started", "ended 2", "over"}), events.seen);
	// Ended at about 3 s, the position the drag left, with reason 2 and then the end of the
	// playlist.
	EXPECT_NEAR(3.0f, events.lastTime, 0.3f);
	EXPECT_FALSE(video.isShowing());
	const float frames = game.getNumber("frameCount");
	frame();
	// With the player gone, each frame again counts one game frame.
	EXPECT_FLOAT_EQ(frames + 1.0f, game.getNumber("frameCount")) << "the game's frames go on";
	player.removeListener(&events);
}

TEST_F(FlindorTest, TheVideoControlsHideWhileTheMoviePlaysAndATouchBringsThemBack)
{
	ASSERT_FALSE(testclip::longClip().empty()) << "gst-launch-1.0 made no clip";
	Flindor& flindor = start();
	GameLua& game = *flindor.game();
	platform::VideoGlue& video = game.video();
	pf::VideoPlayer& player = video.player();
	VideoEvents events;
	player.addListener(&events);
	// Called straight on the glue, so these controls come without going through a script.
	video.playVideo(testclip::longClip());
	const auto end = testwait::deadline();
	while (events.seen.empty() && testwait::before(end))
	{
		// Frames of zero length keep the controls' hiding clock still while the test waits for the
		// movie to start.
		app->update(0.0f, &context, 3);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_EQ((std::vector<std::string>{"started"}), events.seen) << "the movie did not start";
	EXPECT_TRUE(video.controlsVisible());
	const gr::Rect button = platform::VideoGlue::playPauseButton(context.width(), context.height());
	const framework::TouchEvent onButton = touchAt(1, (button.left + button.right) / 2, (button.top + button.bottom) / 2);

	// Without a touch for a while, the controls go; the clock is the frames' own.
	const int hideFrames = int(platform::VideoGlue::CONTROLS_HIDE_SECONDS * 60.0f) + 2;
	// Four frames short of that count, the controls are still there; the four frames after it hide
	// them.
	for (int i = 0; i < hideFrames - 4; ++i)
		frame();
	EXPECT_TRUE(video.controlsVisible());
	for (int i = 0; i < 4; ++i)
		frame();
	EXPECT_FALSE(video.controlsVisible());
	EXPECT_TRUE(video.isShowing());
	// A touch on a hidden control only brings the controls back; the next one works it.
	flindor.touchBegan(onButton);
	// This first touch lands on the play/pause button, but it only shows the controls again; the
	// movie keeps playing.
	flindor.touchEnded(onButton);
	EXPECT_TRUE(video.controlsVisible());
	EXPECT_FALSE(player.isPaused());
	flindor.touchBegan(onButton);
	flindor.touchEnded(onButton);
	// With the controls shown, the same touch now pauses the movie.
	EXPECT_TRUE(player.isPaused());
	// Paused, they stay.
	for (int i = 0; i < hideFrames; ++i)
		frame();
	// Even after a whole hiding period of frames, the controls of a paused movie stay shown.
	EXPECT_TRUE(video.controlsVisible());
	player.removeListener(&events);
}
