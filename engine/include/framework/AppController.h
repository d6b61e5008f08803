#ifndef FRAMEWORK_APPCONTROLLER_H
#define FRAMEWORK_APPCONTROLLER_H

#include <framework/App.h>
#include <framework/GameHooks.h>
#include <framework/HostPlatform.h>
#include <framework/OSInterface.h>
#include <framework/TouchRouter.h>
#include <framework/View.h>
#include <gr/Context.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace util
{
class JSONValue;
}

namespace framework
{

/**
 * The application delegate: launch, activation, the frame, termination,
 * URLs, notifications and orientation changes, independent of the platform
 * that feeds them (the SDL host, or a test). The platform makes the OS
 * interface, the view and the context; the controller owns them (the
 * context, a reference-counted engine object, through lang::Ptr; the others
 * through std::unique_ptr). The application object belongs to App
 * (App::deleteApp). Main thread only.
 *
 * The frame loop runs while two switches allow it: the platform lifecycle
 * (allowUpdate: active or not) and the application's own startUpdate /
 * stopUpdate through the OS interface.
 */
class AppController
{
public:
	AppController(HostPlatform& platform, const GameHooks& hooks);

	/** Tears down what is left (as termination does). */
	~AppController();

	/** The present callback handed to the context, user being the controller: presents its view. */
	static void presentCallback(void* user);

	/**
	 * Launch: OS interface, configuration, the game's configure hook, start
	 * orientation, view, context, the game's init hook, then the URLs that
	 * arrived before. The frame loop does not start here.
	 */
	void didFinishLaunching();

	/** The application became active: the loop starts unless the application stopped it. */
	void didBecomeActive();

	/** The application resigns active: the loop stops unless the application stopped it. */
	void willResignActive();

	/** Focus changes as the platform reports them, repeats ignored: gained → didBecomeActive, lost → willResignActive. */
	void focusChanged(bool gained);

	/**
	 * Termination: stop the loop, delete the application object, flush the
	 * user defaults, then delete the context, the OS interface and the view.
	 */
	void willTerminate();

	/** A URL opened with the application: loadFromUrl now, or after launch when it arrives earlier. */
	void openURL(const std::string& url);

	/** A received local notification: its event name (null when it has none) goes to the local-notification listeners. */
	void didReceiveLocalNotification(const char* eventName);

	/** The remote-notification device token (null for none) goes to the relay as upper-case hex. */
	void didRegisterForRemoteNotifications(const std::string* tokenBytes);

	/** Logs the failed push registration at ERROR. */
	void didFailToRegisterForRemoteNotifications(const std::string& description);

	/** A received remote notification: its payload goes to the relay as JSON text. */
	void didReceiveRemoteNotification(const util::JSONValue& payload);

	/** A device orientation change (platform value p): turns the screen when p is allowed. */
	void deviceOrientationChanged(int p);

	/** Starts the frame loop: touches reset, activate(true), activateAudio(true). */
	void startUpdate();

	/** Stops the frame loop: touches reset, activate(false), activateAudio(false), then the user defaults flushed. */
	void stopUpdate();

	/** The application stops its frame loop itself (OSInterface::stopUpdate): it stays stopped across activations. */
	void stopUpdateByApplication();

	/** The application lets its frame loop run again (OSInterface::startUpdate): it starts while active. */
	void startUpdateByApplication();

	/** One frame: the clamped time step, the context's time, then the application's update. */
	void update();

	/** Shows the back buffer of the view. */
	void present();

	/** A fixed time step in seconds for every frame (deterministic runs); 0 measures the clock. */
	void setFixedTimeStep(float seconds) { m_fixedTimeStep = seconds; }

	bool isAllowedContextOrientation(int o) const;
	bool isAllowedDeviceOrientation(int p) const;

	/** True while the frame loop runs. */
	bool isUpdating() const { return m_loopRunning; }

	/** Display frames per application frame while the loop runs. */
	int frameInterval() const { return m_frameInterval; }

	/** False while the application is inactive. */
	bool allowUpdate() const { return m_allowUpdate; }

	bool launched() const { return m_launched; }
	bool active() const { return m_active; }

	HostPlatform& platform() { return m_platform; }
	TouchRouter& touchRouter() { return m_touchRouter; }
	const App::Configuration& config() const { return m_config; }
	View* view() const { return m_view.get(); }
	gr::Context* context() const { return m_context.get(); }
	App* app() const { return m_app; }
	OSInterface* os() const { return m_os.get(); }

	/** The screen's size in pixels, portrait sense. */
	void screenPixels(int* width, int* height);

private:
	HostPlatform& m_platform;
	GameHooks m_hooks;
	std::unique_ptr<View> m_view;
	TouchRouter m_touchRouter;
	lang::Ptr<gr::Context> m_context;
	bool m_loopRunning;
	int m_frameInterval;
	int64_t m_oldtime;
	/** Not owned: App::deleteApp deletes it. */
	App* m_app;
	std::unique_ptr<OSInterface> m_os;
	App::Configuration m_config;
	bool m_allowUpdate;
	bool m_updateStoppedByApplication;
	bool m_insideUpdate;
	bool m_launched;
	bool m_launching;
	bool m_active;
	bool m_terminated;
	float m_fixedTimeStep;
	std::vector<std::string> m_pendingUrls;

	void teardown();

	AppController(const AppController&) = delete;
	AppController& operator=(const AppController&) = delete;
};

} // framework

#endif // FRAMEWORK_APPCONTROLLER_H
