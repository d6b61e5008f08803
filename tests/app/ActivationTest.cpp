// The game paused and resumed through the host's focus events: the script
// hears "gamePaused" and "gameResumed", and a player who switched
// notifications off has every pending one cancelled before the script runs,
// and hears none that fell due while the game was not running.

#include "FakeContext.h"
#include "FlindorTestSupport.h"
#include "Waits.h"

#include "Flindor.h"
#include "GameLua.h"
#include "ScriptFiles.h"

#include <framework/AppController.h>
#include <framework/GameHooks.h>
#include <framework/HostPlatform.h>
#include <framework/linux/LinuxOSInterface.h>
#include <pf/LocalNotifications.h>
#include <pf/UserDefaults.h>
#include <pf/detail/NotificationScheduler.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{

/** A surface that shows nothing. */
class StillView : public framework::View
{
public:
	StillView(gr::Context::PlatformType renderer, int width, int height) :
		m_renderer(renderer),
		m_width(width),
		m_height(height)
	{}
	gr::Context::PlatformType selectedRenderer() const override { return m_renderer; }
	void present() override {}
	void makeCurrent() override {}
	void setSurfaceSize(int width, int height) override
	{
		m_width = width;
		m_height = height;
	}
	int surfaceWidth() const override { return m_width; }
	int surfaceHeight() const override { return m_height; }
	float contentScale() const override { return 1.0f; }

private:
	gr::Context::PlatformType m_renderer;
	int m_width;
	int m_height;
};

/** The host's platform without a window: a tablet screen, a fixed clock and a recording context. */
class WindowlessPlatform : public framework::HostPlatform
{
public:
	int64_t currentTimeMicros() override { return 1000000000; }
	framework::ScreenBounds screenBounds() override { return framework::ScreenBounds(768, 1024, 1.0f); }
	int interfaceOrientation() override { return 1; }
	int userInterfaceIdiom() override { return 1; }
	std::unique_ptr<framework::OSInterface> createOSInterface(framework::AppController& controller) override
	{
		return std::unique_ptr<framework::OSInterface>(new framework::LinuxOSInterface(controller));
	}
	std::unique_ptr<framework::View> createView(const framework::ViewParameters& p) override
	{
		return std::unique_ptr<framework::View>(new StillView(p.renderers.at(0), p.width, p.height));
	}
	lang::Ptr<gr::Context> createContext(gr::Context::PlatformType platform, int width, int height,
		gr::Context::OrientationType orientation, gr::Context::PresentCallback, void*) override
	{
		const bool landscape = orientation == gr::Context::ORIENTATION_LANDSCAPE_LEFT ||
			orientation == gr::Context::ORIENTATION_LANDSCAPE_RIGHT;
		return new gr::test::FakeContext(landscape ? height : width, landscape ? width : height, platform);
	}
	void allowSleep(bool) override {}
};

/** Pausing and resuming write down whether the pending "reward" notification was still there. */
const char* const GAME_LOGIC = "function updateValues() end\n"
							   "function updateDailyActiveEvent() end\n"
							   "function createStartUpAssets() end\n"
							   "function update() end\n"
							   "function draw() end\n"
							   "heard = ''\n"
							   "function gamePaused() heard = heard .. 'paused:' .. (removeNotification('reward') and 'kept' or 'gone') .. ';' end\n"
							   "function gameResumed() heard = heard .. 'resumed:' .. (removeNotification('reward') and 'kept' or 'gone') .. ';' end\n";

} // namespace

TEST(ActivationTest, FocusEventsPauseAndResumeTheGameAndASwitchedOffPlayerHasTheNotificationsCancelledFirst)
{
	const std::string root = testbundle::scratchFolder("activation");
	const std::string bundle = root + "/bundle";
	testbundle::makeBundle(bundle, {{"gamelogic.lua", GAME_LOGIC}});
	io::detail::setBundlePath(bundle);

	const struct
	{
		const char* setting; // the user default "notifications": "absent", "true" or "false"
		const char* heard;
	} cases[] = {
		{"absent", "paused:kept;resumed:kept;"},
		{"true", "paused:kept;resumed:kept;"},
		{"false", "paused:gone;resumed:gone;"},
	};
	for (const auto& c : cases)
	{
		const std::string documents = root + "/documents-" + c.setting;
		std::filesystem::create_directories(documents);
		io::detail::setAppdataPath(documents);
		pf::UserDefaults& defaults = pf::UserDefaults::standard();
		defaults.remove("notifications");

		flindortest::LogCatcher log;
		WindowlessPlatform platform;
		framework::AppController controller(platform, framework::GameHooks(&framework::configure, &framework::init));
		controller.didFinishLaunching();
		controller.focusChanged(true);
		controller.update(); // the first frame starts the game
		Flindor* app = static_cast<Flindor*>(controller.app());
		ASSERT_TRUE(app && app->game() && app->game()->files().isScriptLoaded()) << c.setting;

		lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
		const auto schedule = [&] {
			defaults.remove("notifications");
			ASSERT_TRUE(notifications->addNotificationAfter("reward", 3600, "Your reward is ready"));
			if (std::string(c.setting) != "absent")
				defaults.setBoolean("notifications", std::string(c.setting) == "true");
		};
		schedule();
		controller.focusChanged(false);
		schedule();
		controller.focusChanged(true);
		EXPECT_EQ(c.heard, app->game()->getString("heard")) << "notifications " << c.setting << "\n"
															<< log.text();
		controller.willTerminate();
	}
	pf::UserDefaults::standard().remove("notifications");
}

namespace
{

/** Hears each notification in the script. */
const char* const LISTENING_GAME_LOGIC = "function updateValues() end\n"
										 "function updateDailyActiveEvent() end\n"
										 "function createStartUpAssets() end\n"
										 "function update() end\n"
										 "function draw() end\n"
										 "notified = ''\n"
										 "function onNotification(name) notified = notified .. name .. ';' end\n"
										 "setNotificationCallback('onNotification')\n";

} // namespace

TEST(ActivationTest, ANotificationDueAtLaunchReachesTheScriptOnlyWhileNotificationsAreOn)
{
	const std::string root = testbundle::scratchFolder("activation-due");
	const std::string bundle = root + "/bundle";
	testbundle::makeBundle(bundle, {{"gamelogic.lua", LISTENING_GAME_LOGIC}});
	io::detail::setBundlePath(bundle);

	const struct
	{
		const char* setting; // the user default "notifications": "absent", "true" or "false"
		const char* notified;
	} cases[] = {
		{"absent", "reward;"},
		{"true", "reward;"},
		{"false", ""},
	};
	for (const auto& c : cases)
	{
		// A notification that fell due while the game was not running.
		const std::string documents = root + "/documents-" + c.setting;
		std::filesystem::create_directories(documents);
		io::detail::setAppdataPath(documents);
		std::ofstream(documents + "/" + pf::detail::NotificationScheduler::FILE_NAME)
			<< R"({"notifications":[{"eventName":"reward","fireTime":1000,"message":"Your reward is ready","sound":false}]})";
		pf::UserDefaults& defaults = pf::UserDefaults::standard();
		defaults.remove("notifications");
		if (std::string(c.setting) != "absent")
			defaults.setBoolean("notifications", std::string(c.setting) == "true");

		flindortest::LogCatcher log;
		WindowlessPlatform platform;
		framework::AppController controller(platform, framework::GameHooks(&framework::configure, &framework::init));
		controller.didFinishLaunching();
		controller.focusChanged(true);
		Flindor* app = nullptr;
		// The scheduler hands a due entry over at once; a few frames deliver it, or drop it where
		// notifications are off (its thread may be slow on a busy machine): either ends the wait.
		const bool delivered = *c.notified != '\0';
		const char* const dropped = "Notifications are switched off: \"reward\" is not delivered";
		bool handled = false;
		const auto end = testwait::deadline();
		while (!handled && testwait::before(end))
		{
			controller.update();
			app = static_cast<Flindor*>(controller.app());
			handled = (app && app->game() && !app->game()->getString("notified").empty()) ||
				(!delivered && log.has(lang::log::INFO, dropped));
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// A few frames more, in which a notification the drop let through would reach the script.
		for (int frame = 0; frame < 5; ++frame)
			controller.update();
		ASSERT_TRUE(app && app->game() && app->game()->files().isScriptLoaded()) << c.setting;
		EXPECT_TRUE(handled) << "the due notification was neither delivered nor dropped\n"
							 << log.text();
		EXPECT_EQ(c.notified, app->game()->getString("notified")) << "notifications " << c.setting << "\n"
																  << log.text();
		controller.willTerminate();
	}
	pf::UserDefaults::standard().remove("notifications");
}
