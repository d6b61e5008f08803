/*
 * Drives an AppController through launch, activation, resign, focus, termination, URLs,
 * orientation and notifications against a FakePlatform, and checks the ordered log of calls it
 * records. The configure and init hooks are free functions, so they reach the fixture through the
 * g_calls, g_app and g_controller globals, which SetUp points at the current test's objects and
 * TearDown clears. configureHook applies the settings held in g_action, so each test can change
 * the configuration before calling didFinishLaunching. Most tests clear the log after launch so
 * that the expected lines cover only the step under test.
 */
#include "Recording.h"

#include <framework/AppActivationListener.h>
#include <framework/AppController.h>
#include <framework/linux/LinuxOSInterface.h>
#include <lang/log.h>
#include <pf/AppLifecycleListener.h>
#include <pf/LocalNotificationsListener.h>
#include <pf/RemoteNotificationsListener.h>
#include <pf/UserDefaults.h>
#include <io/detail/detail.h>
#include <pf/detail/AppLifecycleRelay.h>
#include <pf/detail/NotificationRelay.h>
#include <util/JSONValue.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using framework::App;
using framework::AppController;
using shelltest::Calls;
using shelltest::FakePlatform;
using shelltest::fmt;
using shelltest::RecordingApp;
// Expected call logs are written as Lines and compared with Calls::lines in order.
typedef std::vector<std::string> Lines;

namespace
{

// SetUp sets this and TearDown clears it, and both hooks dereference it, so the hooks may run only
// while a fixture is alive.
Calls* g_calls = nullptr;
// Points at the RecordingApp made by initHook, and stays null when a launch fails before init.
RecordingApp* g_app = nullptr;
// Lets configureHook call back into the controller during launch, as the URL test does with
// urlDuringLaunch.
AppController* g_controller = nullptr;

/** What the configure hook does besides recording. */
struct ConfigureAction
{
	// These are appended to the configuration's auto orientations, and with these defaults
	// LaunchOrder expects the launch to settle on landscape left.
	std::vector<gr::Context::OrientationType> orientations{gr::Context::ORIENTATION_LANDSCAPE_LEFT, gr::Context::ORIENTATION_LANDSCAPE_RIGHT};
	// Appended to the configured renderer list; ViewParametersFollowTheConfiguration checks that
	// the view receives this list unchanged, unknown entries included.
	std::vector<gr::Context::PlatformType> renderers{gr::Context::PLATFORM_GLES2};
	int bits = 16;
	bool depth = false;
	int framerate = 60;
	// When non-empty, configureHook opens this URL in the middle of the launch, before init, so
	// the test can check that it is queued.
	std::string urlDuringLaunch;
} g_action;

// Logs the incoming size and orientation, appends g_action's lists, then overwrites the size with
// 768x1024 along with bits, depth and framerate, so every launch log starts from the same
// portrait-sense size.
void configureHook(App::Configuration& config, framework::OSInterface&)
{
	g_calls->add(fmt("configure %dx%d o%d", config.width, config.height, int(config.orientation)));
	config.autoOrientations.insert(config.autoOrientations.end(), g_action.orientations.begin(), g_action.orientations.end());
	config.renderer.insert(config.renderer.end(), g_action.renderers.begin(), g_action.renderers.end());
	config.width = 768;
	config.height = 1024;
	config.bits = g_action.bits;
	config.depthbuffer = g_action.depth;
	config.framerate = g_action.framerate;
	if (!g_action.urlDuringLaunch.empty())
		g_controller->openURL(g_action.urlDuringLaunch);
}

App* initHook(framework::OSInterface* os, gr::Context* context)
{
	// Logs whether a context was passed and its size, which shows the orientation swap: the
	// context is created as 768x1024 yet reports 1024x768 in landscape.
	g_calls->add(fmt("init %s %dx%d", context ? "context" : "null", context ? context->width() : 0, context ? context->height() : 0));
	// The app is allocated here but not deleted by the test; TearDown expects the controller's
	// teardown to leave App::initialized false.
	g_app = new RecordingApp(os, g_calls);
	return g_app;
}

class AppControllerTest : public ::testing::Test
{
protected:
	Calls calls;
	// Records into the same log as the app, so platform calls and app calls interleave in one
	// order.
	FakePlatform platform{&calls};
	std::unique_ptr<AppController> controller;

	void SetUp() override
	{
		g_calls = &calls;
		// g_action is a global that outlives each fixture, so it is reset here to keep one test's
		// settings out of the next.
		g_action = ConfigureAction();
		g_app = nullptr;
		// The hooks run only on didFinishLaunching, so the globals they use are already set when
		// the controller is built here.
		controller.reset(new AppController(platform, framework::GameHooks(&configureHook, &initHook)));
		g_controller = controller.get();
	}

	void TearDown() override
	{
		// Destroying the controller must also end the application object, which the check below
		// confirms through App::initialized.
		controller.reset();
		g_controller = nullptr;
		g_calls = nullptr;
		EXPECT_FALSE(App::initialized());
	}

	// The controller's os() is treated as the LinuxOSInterface; tests use it to call stopUpdate,
	// startUpdate and setOrientation as the application would.
	framework::LinuxOSInterface* os() { return static_cast<framework::LinuxOSInterface*>(controller->os()); }

	// Brings the controller into the running state, then empties the log so the test sees only the
	// calls that follow.
	void launchAndActivate()
	{
		controller->didFinishLaunching();
		controller->didBecomeActive();
		calls.clear();
	}
};

} // namespace

TEST_F(AppControllerTest, LaunchOrder)
{
	controller->didFinishLaunching();
	EXPECT_EQ((Lines{
				  "configure 768x1024 o0", // screen pixels and the status bar's orientation
				  "createView 1024x768 bits 16 depth 0", // the window takes the start orientation's shape
				  "createContext 1 768x1024 1", // portrait-sense size; the context swaps it
				  "init context 1024x768",
			  }),
		calls.lines);
	// The launch settles on landscape left from the allowed list, not on the orientation that
	// configure logged.
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_LEFT, controller->config().orientation);
	EXPECT_EQ(g_app, controller->app());
	EXPECT_EQ(controller->context(), static_cast<gr::Context*>(platform.lastContext));
	// The loop starts only on activation.
	EXPECT_FALSE(controller->isUpdating());
	// Before activation, update produces no frame, so no update line appears.
	controller->update();
	EXPECT_EQ(0, calls.count("update 0.000000 3"));
}

TEST_F(AppControllerTest, ViewParametersFollowTheConfiguration)
{
	g_action.bits = 32;
	g_action.depth = true;
	g_action.orientations.clear();
	// An unknown renderer value comes first in the list; the launch still succeeds with a later
	// entry.
	g_action.renderers = {gr::Context::PlatformType(5), gr::Context::PLATFORM_GLES1, gr::Context::PLATFORM_GLES2};
	// With no auto orientations allowed, the view keeps the configured 768x1024 portrait shape.
	platform.bounds = framework::ScreenBounds(384, 512, 2.0f);
	controller->didFinishLaunching();
	EXPECT_EQ((Lines{"configure 768x1024 o0", "createView 768x1024 bits 32 depth 1", "createContext 0 768x1024 0", "init context 768x1024"}), calls.lines);
	EXPECT_EQ(g_action.renderers, platform.lastView.renderers);
}

TEST_F(AppControllerTest, NoRendererFailsTheLaunchWithoutInit)
{
	// Only an unknown renderer remains, so renderer selection fails after the view exists but
	// before a context or the app is made.
	g_action.renderers = {gr::Context::PlatformType(5)};
	try
	{
		controller->didFinishLaunching();
		FAIL() << "no exception";
	}
	catch (const gr::GraphicsException& e)
	{
		EXPECT_STREQ("No renderer was chosen", e.what());
	}
	// The log stops at createView: neither the context nor the app is created, and init never
	// runs.
	EXPECT_EQ((Lines{"configure 768x1024 o0", "createView 1024x768 bits 16 depth 0"}), calls.lines);
	EXPECT_EQ(nullptr, controller->app());
}

TEST_F(AppControllerTest, ActivationStartsTheLoopAndFramesGetTheClampedStep)
{
	g_action.framerate = 30;
	controller->didFinishLaunching();
	calls.clear();
	// The activation time becomes the reference point for the first frame's step.
	platform.now = 5000000;
	controller->didBecomeActive();
	EXPECT_EQ((Lines{"activate 1", "touchCancel", "activateAudio 1"}), calls.lines);
	EXPECT_TRUE(controller->isUpdating());
	// A framerate of 30 gives a frame interval of 2.
	EXPECT_EQ(2, controller->frameInterval());
	calls.clear();

	// The first frame measures from the activation.
	platform.now += 16667;
	controller->update();
	platform.now += 5000000; // a stall
	controller->update();
	platform.now -= 1000000; // the clock went back
	controller->update();
	platform.now += 33333;
	controller->update();
	// With the clock in microseconds, 16667 gives 0.016667, the 5 s stall is clamped to 0.100000,
	// and the backward jump gives 0. The next 33333 gives 0.033333 because it is measured from the
	// clock value set by the backward jump.
	EXPECT_EQ((Lines{"update 0.016667 3", "update 0.100000 3", "update 0.000000 3", "update 0.033333 3"}), calls.lines);
	// The context time adds up only the steps: 0.016667 + 0.1 + 0 + 0.033333.
	EXPECT_FLOAT_EQ(0.016667f + 0.1f + 0.033333f, controller->context()->time());
	EXPECT_EQ(controller->context(), g_app->lastContext);
}

TEST_F(AppControllerTest, FixedTimeStepIgnoresTheClock)
{
	// This is set before launch; from then on each frame gets exactly 1/60, whatever the clock
	// does, including the 5 s jump below.
	controller->setFixedTimeStep(1.0f / 60.0f);
	launchAndActivate();
	platform.now += 5000000;
	controller->update();
	controller->update();
	EXPECT_EQ((Lines{"update 0.016667 3", "update 0.016667 3"}), calls.lines);
}

TEST_F(AppControllerTest, FrameInsideAFrameIsSkipped)
{
	launchAndActivate();
	// The nested update made inside the app's update is dropped, so only the outer frame logs a
	// line.
	g_app->onUpdate = [](RecordingApp*) { g_controller->update(); };
	controller->update();
	EXPECT_EQ(1u, calls.lines.size());
	// The guard is released after a frame that throws.
	g_app->onUpdate = [](RecordingApp*) { throw lang::Exception(lang::Format("frame failed")); };
	EXPECT_THROW(controller->update(), lang::Exception);
	g_app->onUpdate = nullptr;
	calls.clear();
	// The guard was released after the throw, so this frame runs and logs exactly once.
	controller->update();
	EXPECT_EQ(1u, calls.lines.size());
}

TEST_F(AppControllerTest, ResignAndBecomeActive)
{
	launchAndActivate();
	controller->willResignActive();
	EXPECT_FALSE(controller->isUpdating());
	// An update while resigned produces no frame and logs nothing.
	controller->update();
	controller->didBecomeActive();
	EXPECT_TRUE(controller->isUpdating());
	// Each change pauses or resumes the app with activate, then a touch cancel, then audio, in
	// that order.
	EXPECT_EQ((Lines{"activate 0", "touchCancel", "activateAudio 0", "activate 1", "touchCancel", "activateAudio 1"}), calls.lines);
}

TEST_F(AppControllerTest, FocusEventsAreEdgeTriggered)
{
	controller->didFinishLaunching();
	calls.clear();
	// Focus events that repeat the current value are ignored, and only changes produce the
	// activate sequence; no didBecomeActive is needed first.
	controller->focusChanged(true);
	controller->focusChanged(true);
	controller->focusChanged(false);
	controller->focusChanged(false);
	controller->focusChanged(true);
	EXPECT_EQ((Lines{"activate 1", "touchCancel", "activateAudio 1",
				  "activate 0", "touchCancel", "activateAudio 0",
				  "activate 1", "touchCancel", "activateAudio 1"}),
		calls.lines);
}

TEST_F(AppControllerTest, ApplicationStoppedLoopStaysStoppedAcrossResign)
{
	launchAndActivate();
	// A stopUpdate from the application while it is active pauses it at once, with the same
	// sequence as a resign.
	os()->stopUpdate();
	EXPECT_EQ((Lines{"activate 0", "touchCancel", "activateAudio 0"}), calls.lines);
	calls.clear();

	// Resigning and becoming active again neither stop nor start it a second time.
	controller->willResignActive();
	controller->didBecomeActive();
	EXPECT_TRUE(calls.lines.empty()) << calls.text();
	EXPECT_FALSE(controller->isUpdating());

	// The application restarts its loop while active.
	os()->startUpdate();
	EXPECT_TRUE(controller->isUpdating());
	EXPECT_EQ((Lines{"activate 1", "touchCancel", "activateAudio 1"}), calls.lines);
	calls.clear();

	// While inactive, its startUpdate only clears the stop; activation starts the loop.
	controller->willResignActive();
	calls.clear();
	os()->stopUpdate();
	os()->startUpdate();
	EXPECT_FALSE(controller->isUpdating());
	controller->didBecomeActive();
	EXPECT_TRUE(controller->isUpdating());
	EXPECT_EQ((Lines{"activate 0", "touchCancel", "activateAudio 0", "activate 1", "touchCancel", "activateAudio 1"}), calls.lines);
}

TEST_F(AppControllerTest, TerminationOrder)
{
	launchAndActivate();
	controller->willTerminate();
	// Termination pauses the running app, deletes it, makes the context current before destroying
	// it, and destroys the view last.
	EXPECT_EQ((Lines{"activate 0", "touchCancel", "activateAudio 0", "~App", "makeCurrent", "~Context", "~View"}), calls.lines);
	EXPECT_FALSE(App::initialized());
	EXPECT_EQ(nullptr, controller->os());
	EXPECT_EQ(nullptr, controller->view());
	// The configuration is reset as well, so the allowed orientations are gone.
	EXPECT_TRUE(controller->config().autoOrientations.empty());
	calls.clear();
	// After termination, a second termination, an activation and an update all do nothing.
	controller->willTerminate();
	controller->didBecomeActive();
	controller->update();
	EXPECT_TRUE(calls.lines.empty()) << calls.text();
}

TEST_F(AppControllerTest, TerminationWhileTheApplicationStoppedTheLoop)
{
	launchAndActivate();
	os()->stopUpdate();
	calls.clear();
	controller->willTerminate();
	// The app already paused itself through stopUpdate, so termination goes straight to teardown
	// without a second pause.
	EXPECT_EQ((Lines{"~App", "makeCurrent", "~Context", "~View"}), calls.lines);
}

TEST_F(AppControllerTest, TerminationAfterResigningDoesNotPauseTwice)
{
	launchAndActivate();
	controller->willResignActive();
	calls.clear();
	controller->willTerminate();
	// The resign already paused the app, so termination logs only the teardown.
	EXPECT_EQ((Lines{"~App", "makeCurrent", "~Context", "~View"}), calls.lines);
}

TEST_F(AppControllerTest, UserDefaultsAreWrittenWhenTheApplicationPausesAndEnds)
{
	// mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
	char pattern[] = "/tmp/framework-defaults-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(pattern));
	const std::string root = pattern;
	// Points the app data path at the scratch folder so that the UserDefaults file is written
	// there.
	io::detail::setAppdataPath(root);
	const std::string file = root + "/" + pf::UserDefaults::FILE_NAME;
	auto read = [&file]() {
		std::ifstream in(file);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	};
	pf::UserDefaults& defaults = pf::UserDefaults::standard();

	launchAndActivate();
	defaults.setInteger("uses", 1);
	defaults.setInteger("uses", 2);
	// Changing a value does not write the file; only pausing or terminating does.
	EXPECT_NE(0, access(file.c_str(), F_OK)) << "written at a change: " << read();
	controller->willResignActive();
	// The second setInteger replaced the first, so only uses=2 is saved.
	EXPECT_EQ("{\"uses\":2}\n", read());

	controller->didBecomeActive();
	defaults.setBoolean("rated", true);
	controller->willTerminate();
	EXPECT_EQ("{\"uses\":2,\"rated\":true}\n", read());
	// The write at termination saved the pending change, so nothing is left unsaved.
	EXPECT_FALSE(defaults.hasUnsavedChanges());

	// The scratch folder is removed through the shell, and a failing command fails the test.
	const std::string command = "rm -rf '" + root + "'";
	EXPECT_EQ(0, std::system(command.c_str()));
}

TEST_F(AppControllerTest, UrlsBeforeAndAfterLaunch)
{
	// A URL opened before launch is held until the app exists; it is then delivered after init, in
	// arrival order, ahead of the one opened during configure.
	controller->openURL("flindor://early");
	g_action.urlDuringLaunch = "flindor://during";
	controller->didFinishLaunching();
	controller->openURL("flindor://late");
	EXPECT_EQ((Lines{"configure 768x1024 o0", "createView 1024x768 bits 16 depth 0", "createContext 1 768x1024 1",
				  "init context 1024x768", "loadFromUrl flindor://early", "loadFromUrl flindor://during", "loadFromUrl flindor://late"}),
		calls.lines);
	// A second launch request changes nothing.
	calls.clear();
	controller->didFinishLaunching();
	EXPECT_TRUE(calls.lines.empty());
}

TEST_F(AppControllerTest, PresentCallbackShowsTheView)
{
	controller->didFinishLaunching();
	calls.clear();
	// The launch registers a present callback with the platform.
	ASSERT_NE(nullptr, platform.presentCallback);
	platform.presentCallback();
	EXPECT_EQ((Lines{"present"}), calls.lines);
}

TEST_F(AppControllerTest, EachContextPresentsItsOwnControllersView)
{
	// The callback carries its controller: a controller made later does not take the presents over.
	controller->didFinishLaunching();
	Calls otherCalls;
	FakePlatform otherPlatform{&otherCalls};
	// The other controller's init returns no app, and its launch still creates a context and
	// registers a present callback.
	AppController other(otherPlatform,
		framework::GameHooks([](App::Configuration& config, framework::OSInterface&) { config.renderer.push_back(gr::Context::PLATFORM_GLES2); },
			[](framework::OSInterface*, gr::Context*) -> App* { return nullptr; }));
	other.didFinishLaunching();
	calls.clear();
	otherCalls.clear();

	platform.presentCallback();
	EXPECT_EQ((Lines{"present"}), calls.lines);
	EXPECT_TRUE(otherCalls.lines.empty()) << otherCalls.text();
	otherPlatform.presentCallback();
	EXPECT_EQ((Lines{"present"}), otherCalls.lines);
	EXPECT_EQ((Lines{"present"}), calls.lines);
}

TEST_F(AppControllerTest, OrientationChanges)
{
	launchAndActivate(); // starts in 1 (landscape left)

	// Face up, an orientation that is not allowed, and the current one change nothing.
	controller->deviceOrientationChanged(5);
	controller->deviceOrientationChanged(1);
	controller->deviceOrientationChanged(3);
	EXPECT_TRUE(calls.lines.empty()) << calls.text();
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_LEFT, os()->orientation());

	// Turning to the other landscape sets the context orientation, keeps the surface landscape,
	// resets the context in portrait-sense size, then tells the app that the resolution and
	// orientation changed.
	controller->deviceOrientationChanged(4);
	EXPECT_EQ((Lines{"context setOrientation 3", "setSurfaceSize 1024 768", "context reset 768 1024", "resolutionChanged", "orientationChanged"}), calls.lines);
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_RIGHT, os()->orientation());

	// A portrait turn (tablet with both portraits allowed) reshapes the window.
	calls.clear();
	// setOrientation on the OS interface takes portrait even though only the landscapes are in the
	// allowed list, and the surface is reshaped to 768x1024.
	os()->setOrientation(gr::Context::ORIENTATION_PORTRAIT);
	EXPECT_EQ((Lines{"context setOrientation 0", "setSurfaceSize 768 1024", "context reset 768 1024", "resolutionChanged", "orientationChanged"}), calls.lines);
}

TEST_F(AppControllerTest, OsInterfaceAnswers)
{
	controller->didFinishLaunching();
	framework::OSInterface* o = controller->os();
	calls.clear();
	// setResolution resets the context to the given size and tells the app; each allowSleep call
	// is passed on to the platform.
	o->setResolution(100, 200);
	o->allowSleep(false);
	o->allowSleep(true);
	EXPECT_EQ((Lines{"context reset 100 200", "resolutionChanged", "allowSleep 0", "allowSleep 1"}), calls.lines);
	// The Linux OS interface gives fixed answers here: no default data path, fullscreen, and a
	// mouse capture that reports success yet leaves the mouse uncaptured.
	EXPECT_EQ("", o->getDefaultDataPath());
	EXPECT_FALSE(o->isSilentProfile());
	EXPECT_TRUE(o->isFullscreen());
	EXPECT_TRUE(o->captureMouse(true));
	EXPECT_FALSE(o->isMouseCaptured());
	EXPECT_FALSE(o->setMousePosition(1, 2));
}

namespace
{

// Records activation callbacks under its name, so the order across listeners can be checked.
struct Listener : framework::AppActivationListener
{
	Calls* calls;
	const char* name;
	Listener(Calls* c, const char* n) :
		calls(c),
		name(n)
	{}
	void appDidBecomeActive() override { calls->add(std::string(name) + " active"); }
	void appWillResignActive() override { calls->add(std::string(name) + " resign"); }
};

struct LifecycleListener : pf::AppLifecycleListener
{
	Calls* calls;
	const char* name;
	// When set, this listener removes the given listener from the relay while a resign
	// notification is being delivered.
	LifecycleListener* removeOnResign = nullptr;
	LifecycleListener(Calls* c, const char* n) :
		calls(c),
		name(n)
	{}
	void appDidBecomeActive() override { calls->add(std::string(name) + " active"); }
	void appWillResignActive() override
	{
		calls->add(std::string(name) + " resign");
		if (removeOnResign)
			pf::detail::removeAppLifecycleListener(removeOnResign);
	}
	void appWillTerminate() override { calls->add(std::string(name) + " terminate"); }
};

struct LocalListener : pf::LocalNotificationsListener
{
	Calls* calls;
	explicit LocalListener(Calls* c) :
		calls(c)
	{}
	void notificationReceived(const std::string& name) override { calls->add("local " + name); }
};

struct RemoteListener : pf::RemoteNotificationsListener
{
	Calls* calls;
	explicit RemoteListener(Calls* c) :
		calls(c)
	{}
	void onRemoteNotification(const std::string& json) override { calls->add("remote " + json); }
	void onRemoteNotificationToken(const std::string& token) override { calls->add("token [" + token + "]"); }
};

// Collects log events as lines of priority, tag and message.
struct CaptureLog : lang::log::Listener
{
	std::vector<std::string> lines;
	void onLogEvent(const lang::log::Event& e) override
	{
		lines.push_back(std::string(lang::log::priorityToString(e.priority)) + " " + e.tag + " " + e.message);
	}
};

} // namespace

TEST_F(AppControllerTest, ActivationListenersInListOrder)
{
	Listener a(&calls, "a");
	Listener b(&calls, "b");
	// The listener list is a static global, so it is emptied again before the check to keep these
	// stack objects out of later tests.
	framework::AppActivationListeners::s_listeners = {&a, &b};
	controller->didFinishLaunching();
	calls.clear();
	controller->didBecomeActive();
	controller->willResignActive();
	framework::AppActivationListeners::s_listeners.clear();
	EXPECT_EQ((Lines{"a active", "b active", "a resign", "b resign"}), calls.only({"a ", "b "}));
}

TEST_F(AppControllerTest, LifecycleRelayFollowsTheHostUntilTermination)
{
	LifecycleListener a(&calls, "a");
	LifecycleListener b(&calls, "b");
	pf::detail::addAppLifecycleListener(&a);
	pf::detail::addAppLifecycleListener(&b);
	// Adding the same listener twice does not make it run twice, as the expected log shows.
	pf::detail::addAppLifecycleListener(&a);
	controller->didFinishLaunching();
	calls.clear();
	controller->didBecomeActive();
	controller->willResignActive();
	controller->willTerminate();
	// The end is told once, before the application object goes.
	controller->willTerminate();
	Lines seen = calls.only({"a ", "b ", "~App"});
	EXPECT_EQ((Lines{"a active", "b active", "a resign", "b resign", "a terminate", "b terminate", "~App"}), seen);

	// A listener removed by an earlier one of the same notification is not called.
	calls.clear();
	a.removeOnResign = &b;
	// Called on the relay directly, outside the controller: a's resign removes b before b is
	// reached.
	pf::detail::notifyAppWillResignActive();
	pf::detail::notifyAppWillTerminate();
	pf::detail::removeAppLifecycleListener(&a);
	// With both listeners removed, nobody is told.
	pf::detail::notifyAppWillTerminate();
	EXPECT_EQ((Lines{"a resign", "a terminate"}), calls.only({"a ", "b "}));
}

TEST_F(AppControllerTest, NotificationRelays)
{
	LocalListener local(&calls);
	RemoteListener remote(&calls);
	pf::detail::addLocalNotificationsListener(&local);
	pf::detail::addRemoteNotificationsListener(&remote);

	controller->didReceiveLocalNotification("rewardReady");
	controller->didReceiveLocalNotification(nullptr); // no event name: nobody is told
	// A null token is passed on as an empty one.
	controller->didRegisterForRemoteNotifications(nullptr);
	// Three raw bytes; the expected log shows the token passed on as uppercase hex.
	const std::string token("\x01\xab\xff", 3);
	controller->didRegisterForRemoteNotifications(&token);
	util::JSONValue payload = util::JSONValue::dictionary();
	payload.set("aps", util::JSONValue::dictionary().set("alert", "hi"));
	controller->didReceiveRemoteNotification(payload);

	pf::detail::removeLocalNotificationsListener(&local);
	pf::detail::removeRemoteNotificationsListener(&remote);
	EXPECT_EQ((Lines{"local rewardReady", "token []", "token [01ABFF]", "remote {\"aps\":{\"alert\":\"hi\"}}"}), calls.lines);
	// The relay keeps the last token it passed on.
	EXPECT_EQ("01ABFF", pf::detail::lastRemoteNotificationToken());
}

TEST_F(AppControllerTest, FailedPushRegistrationIsLoggedAtError)
{
	CaptureLog log;
	lang::log::addListener(&log);
	// The failure reason is logged at error level under the AppController tag.
	controller->didFailToRegisterForRemoteNotifications("no network");
	lang::log::removeListener(&log);
	EXPECT_EQ((Lines{"ERROR AppController Push notification registration failed: no network"}), log.lines);
}
