/*
 * Turns the platform's lifecycle callbacks into engine state. didFinishLaunching builds the OS
 * interface, view, graphics context and App once. didBecomeActive and willResignActive start and
 * stop updating, and update advances the context clock and the App each frame. willTerminate or
 * the destructor tear everything down in a fixed order. m_allowUpdate follows the system's active
 * state, and m_updateStoppedByApplication records the application's own pause. URLs that arrive
 * before launch wait in m_pendingUrls, and activation listeners and pf services hear of each
 * change after the controller has acted.
 */
#include <framework/AppController.h>
#include <framework/AppActivationListener.h>
#include <framework/FrameTiming.h>
#include <framework/OrientationRules.h>
#include <lang/log.h>
#include <pf/ReceivedNotifications.h>
#include <pf/UserDefaults.h>
#include <pf/detail/AppLifecycleRelay.h>

namespace framework
{

std::vector<AppActivationListener*> AppActivationListeners::s_listeners;

namespace
{

/** Clears a flag when the scope ends, also by an exception. */
class FlagScope
{
public:
	// Sets the flag on entry; update uses it to refuse re-entry.
	explicit FlagScope(bool& flag) :
		m_flag(flag)
	{
		m_flag = true;
	}
	~FlagScope() { m_flag = false; }

private:
	bool& m_flag;
};

} // namespace

AppController::AppController(HostPlatform& platform, const GameHooks& hooks) :
	m_platform(platform),
	m_hooks(hooks),
	m_loopRunning(false),
	m_frameInterval(1),
	m_oldtime(0),
	m_app(nullptr),
	m_allowUpdate(true),
	m_updateStoppedByApplication(false),
	m_insideUpdate(false),
	m_launched(false),
	m_launching(false),
	m_active(false),
	m_terminated(false),
	m_fixedTimeStep(0.0f)
{
}

AppController::~AppController()
{
	teardown();
}

void AppController::presentCallback(void* user)
{
	static_cast<AppController*>(user)->present();
}

void AppController::screenPixels(int* width, int* height)
{
	// Pixels are points times scale, truncated; e.g. a width of 375 at scale 2.0 gives 750.
	const ScreenBounds bounds = m_platform.screenBounds();
	*width = int(float(bounds.width) * bounds.scale);
	*height = int(float(bounds.height) * bounds.scale);
}

void AppController::didFinishLaunching()
{
	// Launch runs at most once; a second call, a call made during launch or a call after
	// termination returns at once.
	if (m_launched || m_launching || m_terminated)
		return;
	m_launching = true;
	// Done clears m_launching on every exit, including an exception from a hook, and m_launched
	// stays false then, so launching can be tried again.
	struct Done
	{
		AppController* c;
		~Done() { c->m_launching = false; }
	} done = {this};

	m_loopRunning = false;
	m_allowUpdate = true;
	m_insideUpdate = false;

	m_updateStoppedByApplication = false;
	m_os = m_platform.createOSInterface(*this);

	int pixelWidth = 0;
	int pixelHeight = 0;
	screenPixels(&pixelWidth, &pixelHeight);
	m_config.width = pixelWidth;
	m_config.height = pixelHeight;
	// The orientation starts from the interface; the configure hook may change it, and it is then
	// passed with autoOrientations and the idiom to OrientationRules::startOrientation.
	m_config.orientation = OrientationRules::mapInterfaceOrientation(m_platform.interfaceOrientation());

	m_hooks.configure(m_config, *m_os);

	m_config.orientation = OrientationRules::startOrientation(m_config.orientation, m_config.autoOrientations,
		m_platform.userInterfaceIdiom());

	// The window takes the shape of the start orientation; the context gets
	// the portrait-sense size and swaps it for the landscapes itself.
	ViewParameters parameters;
	const bool landscape = OrientationRules::isLandscape(m_config.orientation);
	// E.g. a 750x1334 screen that starts in a landscape orientation gets a 1334x750 window, while
	// the context still receives 750x1334.
	parameters.width = landscape ? pixelHeight : pixelWidth;
	parameters.height = landscape ? pixelWidth : pixelHeight;
	parameters.bits = m_config.bits;
	parameters.depth = m_config.depthbuffer;
	parameters.renderers = m_config.renderer;
	m_view = m_platform.createView(parameters);

	m_context = m_platform.createContext(m_view->selectedRenderer(), pixelWidth, pixelHeight, m_config.orientation,
		&AppController::presentCallback, this);

	// The App is made only once the OS interface and context exist, since init receives both.
	m_app = m_hooks.init(m_os.get(), m_context.get());
	m_launched = true;

	// URLs that arrived while launching.
	std::vector<std::string> urls;
	// Taking the list empties m_pendingUrls; from here on openURL goes straight to the App,
	// because m_launched is set.
	urls.swap(m_pendingUrls);
	for (const std::string& url : urls)
	{
		if (m_app)
			m_app->loadFromUrl(url);
	}
}

void AppController::startUpdate()
{
	// Touches are dropped on every start and stop, so none spans a pause.
	m_touchRouter.resetTouches();
	if (App::initialized())
	{
		App::get()->activate(true);
		App::get()->activateAudio(true);
	}
	if (!m_loopRunning)
	{
		m_loopRunning = true;
		// The frame interval is recomputed only when the loop goes from stopped to running.
		m_frameInterval = FrameTiming::frameInterval(m_config.framerate);
	}
}

void AppController::stopUpdate()
{
	m_touchRouter.resetTouches();
	m_loopRunning = false;
	if (App::initialized())
	{
		App::get()->activate(false);
		App::get()->activateAudio(false);
	}
	// The user defaults changed while running are written when the application pauses, not at every change.
	pf::UserDefaults::standard().flush();
}

void AppController::stopUpdateByApplication()
{
	m_updateStoppedByApplication = true;
	stopUpdate();
}

void AppController::startUpdateByApplication()
{
	m_updateStoppedByApplication = false;
	if (m_allowUpdate)
		startUpdate();
}

void AppController::didBecomeActive()
{
	m_active = true;
	m_allowUpdate = true;
	m_oldtime = m_platform.currentTimeMicros();
	// The system restarts updating unless the application paused it; before launch m_os is null,
	// so the pause flag cannot block the start then.
	if (!(m_os && m_updateStoppedByApplication))
		startUpdate();
	// The list is copied so that listeners may add or remove themselves during the calls.
	const std::vector<AppActivationListener*> listeners = AppActivationListeners::s_listeners;
	for (AppActivationListener* listener : listeners)
		listener->appDidBecomeActive();
	pf::detail::notifyAppDidBecomeActive();
}

void AppController::willResignActive()
{
	m_active = false;
	m_allowUpdate = false;
	if (!(m_os && m_updateStoppedByApplication))
		stopUpdate();
	const std::vector<AppActivationListener*> listeners = AppActivationListeners::s_listeners;
	for (AppActivationListener* listener : listeners)
		listener->appWillResignActive();
	pf::detail::notifyAppWillResignActive();
}

void AppController::focusChanged(bool gained)
{
	// Only a real change of focus after launch acts; reporting the same state twice is ignored.
	if (!m_launched || m_terminated || gained == m_active)
		return;
	if (gained)
		didBecomeActive();
	else
		willResignActive();
}

void AppController::update()
{
	// A nested call, e.g. one from inside the App's update, returns at once, and FlagScope clears
	// the flag even if update throws.
	if (m_insideUpdate || !m_loopRunning)
		return;
	FlagScope inside(m_insideUpdate);

	const int64_t now = m_platform.currentTimeMicros();
	const int64_t elapsed = now - m_oldtime;
	// m_oldtime advances even while the context is not ready, so the first ready frame does not
	// count the whole wait as one step.
	m_oldtime = now;

	if (m_context && m_context->ready())
	{
		// A fixed step above zero replaces the measured time; otherwise FrameTiming::timeStep
		// turns the elapsed microseconds into seconds, clamped to 0..MAX_TIME_STEP.
		const float dt = m_fixedTimeStep > 0.0f ? m_fixedTimeStep : FrameTiming::timeStep(elapsed);
		m_context->setTime(m_context->time() + dt);
		if (m_app)
			m_app->update(dt, m_context.get(), 3);
	}
}

void AppController::present()
{
	if (m_view)
		m_view->present();
}

void AppController::willTerminate()
{
	if (m_terminated)
		return;
	// An application that resigned active is paused already: it is not paused twice.
	const bool wasAllowed = m_allowUpdate;
	// Cleared before stopping, so the terminating controller no longer counts as allowed to
	// update.
	m_allowUpdate = false;
	if (wasAllowed && !(m_os && m_updateStoppedByApplication))
		stopUpdate();
	m_config = App::Configuration();
	teardown();
}

void AppController::teardown()
{
	// Services that follow the lifecycle by themselves see the end while the application object still exists.
	if (m_launched && !m_terminated)
		pf::detail::notifyAppWillTerminate();
	// Marked terminated before anything else, so the destructor's second teardown sends no second
	// notice, and later launch or focus calls do nothing.
	m_terminated = true;
	m_loopRunning = false;
	// The App is deleted through App::deleteApp, which deletes the registered sm_app; m_app is
	// only cleared afterwards.
	if (App::initialized())
		App::deleteApp();
	m_app = nullptr;
	// What the application changed up to its end.
	pf::UserDefaults::standard().flush();
	if (m_context)
	{
		// The context's GL objects go while its GL context is current.
		if (m_view)
			m_view->makeCurrent();
		// The context is released before the OS interface and the view, while the view's GL
		// context is still current.
		m_context = nullptr;
	}
	m_os.reset();
	m_view.reset();
}

void AppController::openURL(const std::string& url)
{
	if (!m_launched)
	{
		// Before launch, URLs are kept and replayed in order once the App exists.
		m_pendingUrls.push_back(url);
		return;
	}
	if (m_app)
		m_app->loadFromUrl(url);
}

void AppController::didReceiveLocalNotification(const char* eventName)
{
	if (eventName)
		pf::ReceivedNotifications::localNotification(eventName);
}

void AppController::didRegisterForRemoteNotifications(const std::string* tokenBytes)
{
	// A null token is passed on as an empty string.
	pf::ReceivedNotifications::remoteNotificationToken(tokenBytes ? *tokenBytes : std::string());
}

void AppController::didFailToRegisterForRemoteNotifications(const std::string& description)
{
	lang::log::log("AppController", __FILE__, __func__, __LINE__, lang::log::ERROR,
		"Push notification registration failed: %s", description.c_str());
}

void AppController::didReceiveRemoteNotification(const util::JSONValue& payload)
{
	pf::ReceivedNotifications::remoteNotification(payload);
}

bool AppController::isAllowedContextOrientation(int o) const
{
	return OrientationRules::isAllowedContextOrientation(o, m_config.autoOrientations, m_platform.userInterfaceIdiom());
}

bool AppController::isAllowedDeviceOrientation(int p) const
{
	return OrientationRules::isAllowedDeviceOrientation(p, m_config.autoOrientations, m_platform.userInterfaceIdiom());
}

void AppController::deviceOrientationChanged(int p)
{
	gr::Context::OrientationType o;
	// Device orientations that are not allowed or cannot be mapped are ignored, as is every
	// orientation before launch.
	if (!m_os || !isAllowedDeviceOrientation(p) || !OrientationRules::mapDeviceOrientation(p, &o))
		return;
	m_os->setOrientation(o);
}

} // framework
