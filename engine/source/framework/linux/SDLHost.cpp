#include <framework/linux/SDLHost.h>
#include <framework/App.h>
#include <framework/AppController.h>
#include <framework/FramePacer.h>
#include <framework/HostPlatform.h>
#include <framework/TouchRouter.h>
#include <framework/linux/GLView.h>
#include <framework/linux/LinuxOSInterface.h>
#include <framework/linux/QuitSignals.h>
#include <framework/linux/SDLAlertPresenter.h>
#include <framework/linux/SDLKeys.h>
#include <framework/linux/ScriptedInput.h>
#include <gr/Context.h>
#include <img/ImageWriter.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileOutputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/System.h>
#include <lang/log.h>
#include <pf/AlertPresenter.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace framework
{

namespace
{

const char* const TAG = "SDLHost";

/** The default screen: the tablet's 768 x 1024 points, portrait. */
const int DEFAULT_SCREEN_WIDTH = 768;
const int DEFAULT_SCREEN_HEIGHT = 1024;

/** The platform touch key of the mouse acting as a finger. */
const TouchRouter::Key MOUSE_TOUCH = ~TouchRouter::Key(0);

int64_t monotonicMicros()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

/** The frame kept for --screenshot: RGBA rows from the top. */
struct Screenshot
{
	std::vector<uint8_t> pixels;
	int width = 0;
	int height = 0;

	/** Reads the frame now in the context's frame buffer. */
	void take(gr::Context* context)
	{
		lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
		context->capture(*out, io::FILEFORMAT_RAW);
		width = context->width();
		height = context->height();
		pixels.assign(out->data().begin(), out->data().end());
		// The screen shows no alpha: whatever the surface holds there, the picture is opaque.
		for (size_t i = 3; i < pixels.size(); i += 4)
			pixels[i] = 0xFF;
	}

	/** Writes the kept frame as PNG. */
	void write(const std::string& fileName) const
	{
		if (pixels.empty() || pixels.size() != size_t(width) * size_t(height) * 4)
			throw lang::Exception(lang::Format("No frame to write to {0}", fileName));
		lang::Ptr<io::FileOutputStream> out = new io::FileOutputStream(fileName);
		img::ImageWriter::write(*out, io::FILEFORMAT_PNG, pixels.data(), width, height, gr::SurfaceFormat::A8B8G8R8,
			gr::SurfaceFormat::A8B8G8R8);
	}
};

/**
 * The screenshot's file can be written once the run ends: its folder exists
 * and is writable, and the name is not a folder. Checked before anything
 * starts, so a bad name does not cost a whole session.
 */
void checkScreenshotFile(const std::string& file)
{
	const size_t slash = file.rfind('/');
	const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
	struct stat st;
	if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		throw lang::Exception(lang::Format("Cannot write the screenshot {0}: the folder {1} does not exist", file, folder));
	if (access(folder.c_str(), W_OK) != 0)
		throw lang::Exception(lang::Format("Cannot write the screenshot {0}: the folder {1} is not writable", file, folder));
	if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		throw lang::Exception(lang::Format("Cannot write the screenshot {0}: it is a folder", file));
}

} // namespace

/** The SDL side of the application controller. */
class SDLHost::Platform : public HostPlatform
{
public:
	Platform(const HostOptions& options, ContextFactory factory) :
		m_options(options),
		m_factory(factory),
		m_view(nullptr)
	{
	}

	int64_t currentTimeMicros() override
	{
		return lang::System::currentTimeMicros();
	}

	ScreenBounds screenBounds() override
	{
		if (m_options.width > 0 && m_options.height > 0)
			return ScreenBounds(std::min(m_options.width, m_options.height), std::max(m_options.width, m_options.height), 1.0f);
		return ScreenBounds(DEFAULT_SCREEN_WIDTH, DEFAULT_SCREEN_HEIGHT, 1.0f);
	}

	int interfaceOrientation() override
	{
		// A screen wider than high starts in landscape (left), else portrait.
		return m_options.width > m_options.height ? 3 : 1;
	}

	int userInterfaceIdiom() override
	{
		return 1;
	}

	std::unique_ptr<OSInterface> createOSInterface(AppController& controller) override
	{
		return std::unique_ptr<OSInterface>(new LinuxOSInterface(controller));
	}

	std::unique_ptr<View> createView(const ViewParameters& parameters) override
	{
		ViewParameters p = parameters;
		if (m_options.renderer >= 0)
			p.renderers.assign(1, gr::Context::PlatformType(m_options.renderer));
		// A window on a real display opens no larger than the display; headless the surface is the picture's own size.
		const char* driver = SDL_GetCurrentVideoDriver();
		const bool display = !m_options.headless && driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
		// An explicit --size is the player's: the first window keeps it, even larger than the display.
		const bool explicitSize = m_options.width > 0 && m_options.height > 0;
		std::unique_ptr<GLView> view(new GLView(p, "flindor", false, display, explicitSize));
		m_view = view.get();
		return view;
	}

	lang::Ptr<gr::Context> createContext(gr::Context::PlatformType platform, int width, int height,
		gr::Context::OrientationType orientation, gr::Context::PresentCallback present, void* presentUser) override
	{
		return m_factory(platform, width, height, orientation, present, presentUser);
	}

	void allowSleep(bool allow) override
	{
		if (allow)
			SDL_EnableScreenSaver();
		else
			SDL_DisableScreenSaver();
	}

	/** The view made by createView (owned by the controller). */
	GLView* view(AppController& controller) const
	{
		return controller.view() ? m_view : nullptr;
	}

private:
	const HostOptions& m_options;
	ContextFactory m_factory;
	GLView* m_view;
};

SDLHost::SDLHost(const HostOptions& options, const GameHooks& hooks, ContextFactory contextFactory) :
	m_options(options),
	m_hooks(hooks),
	m_contextFactory(contextFactory),
	m_controller(nullptr),
	m_platform(nullptr),
	m_frames(0),
	m_quit(false),
	m_mouseDown(false),
	m_textInput(false),
	m_deviceOrientation(0)
{
}

SDLHost::~SDLHost()
{
}

int SDLHost::run()
{
	if (!m_options.screenshot.empty())
		checkScreenshotFile(m_options.screenshot);
	// SIGINT and SIGTERM: the first ends the loop (an SDL_QUIT wakes a loop
	// waiting for events), a second one or a hang ends the process.
	QuitSignals signals([] {
		SDL_Event quit;
		SDL_zero(quit);
		quit.type = SDL_QUIT;
		SDL_PushEvent(&quit);
	});
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

	// A scripted run starts only with all of its input: a bad file stops it here.
	ScriptedInput input;
	if (!m_options.input.empty())
	{
		input = ScriptedInput::load(m_options.input);
		LANG_LOG_INFO(TAG, "Scripted input: %d events from %s", int(input.events().size()), m_options.input.c_str());
	}

	if (m_options.headless)
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
	// Touches and the mouse stay apart: no synthetic mouse from fingers and no fingers from the mouse.
	SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
	SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
	if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
		throw lang::Exception(lang::Format("Cannot start SDL: {0}", std::string(SDL_GetError())));
	// Typed text is read only while the game asks for it.
	SDL_StopTextInput();
	m_textInput = false;

	Screenshot screenshot;
	Platform platform(m_options, m_contextFactory);
	AppController* controller = new AppController(platform, m_hooks);
	m_platform = &platform;
	m_controller = controller;
	m_frames = 0;
	m_quit = false;
	m_mouseDown = false;

	std::unique_ptr<SDLAlertPresenter> alerts;
	pf::AlertPresenter* previousAlerts = nullptr;

	struct Cleanup
	{
		SDLHost* host;
		AppController*& controller;
		std::unique_ptr<SDLAlertPresenter>& alerts;
		pf::AlertPresenter*& previousAlerts;
		QuitSignals& signals;
		~Cleanup()
		{
			// Termination order: application, context, OS interface, view, then SDL.
			delete controller;
			if (alerts)
				pf::AlertPresenter::install(previousAlerts);
			alerts.reset();
			controller = nullptr;
			host->m_controller = nullptr;
			host->m_platform = nullptr;
			signals.clearWake();
			SDL_Quit();
		}
	} cleanup = {this, controller, alerts, previousAlerts, signals};

	controller->setFixedTimeStep(m_options.fixedStep ? 1.0f / 60.0f : 0.0f);
	controller->didFinishLaunching();
	if (GLView* view = platform.view(*controller))
	{
		if (!controller->config().name.empty())
			view->setTitle(controller->config().name);
		// Alerts show as message boxes over a window on a display; headless
		// (also an offscreen or dummy video driver), or when answers are
		// scripted, the default scripted presenter answers them.
		const char* driver = SDL_GetCurrentVideoDriver();
		const bool display = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
		if (!m_options.headless && display && !std::getenv(pf::ScriptedAlertPresenter::ENVIRONMENT_VARIABLE))
		{
			alerts.reset(new SDLAlertPresenter(view->window()));
			previousAlerts = pf::AlertPresenter::install(alerts.get());
		}
		// --screenshot keeps the last frame shown: read before the swap, when
		// the back buffer still holds it. With a frame limit only the last
		// frame is read, else every frame (the last one wins).
		if (!m_options.screenshot.empty())
		{
			view->setBeforePresent([this, &screenshot] {
				if (m_controller && m_controller->context() && (m_options.frames <= 0 || m_frames + 1 >= m_options.frames))
					screenshot.take(m_controller->context());
			});
		}
	}
	m_deviceOrientation = platform.interfaceOrientation();
	m_letterbox = Letterbox();
	updateLetterbox();
	if (!m_options.url.empty())
		controller->openURL(m_options.url);

	// No focus event may ever come (the offscreen driver sends none): the
	// host announces the first activation itself; a later focus-gained
	// event is a repeat and changes nothing.
	controller->focusChanged(true);

	FramePacer pacer;
	bool wasUpdating = false;
	int status = 0;
	while (!m_quit && !QuitSignals::requested())
	{
		// The window manager frames the window after it was made: the first
		// window is fitted again to the display once its frame is known.
		if (GLView* view = platform.view(*controller))
			view->fitWhenFramed();
		// Scripted events join the queue at the start of their frame and
		// take the same way as the window system's events.
		updateLetterbox();
		if (input.pending() > 0)
		{
			GLView* view = platform.view(*controller);
			if (view)
				input.pushDue(m_frames, view->windowID(), m_letterbox);
		}

		SDL_Event event;
		if (!controller->isUpdating())
		{
			if (SDL_WaitEvent(&event))
				handleEvent(&event);
		}
		while (!m_quit && SDL_PollEvent(&event))
			handleEvent(&event);
		if (m_quit || QuitSignals::requested())
			break;
		if (!controller->isUpdating())
		{
			wasUpdating = false;
			continue;
		}
		if (!wasUpdating)
			pacer.reset();
		wasUpdating = true;
		pacer.setFrameInterval(controller->frameInterval());

		if (!m_options.fixedStep)
		{
			const int64_t delay = pacer.delayBefore(monotonicMicros());
			if (delay >= 2000)
			{
				// Wait for the frame's time, waking for events.
				if (SDL_WaitEventTimeout(&event, int(delay / 1000)))
					handleEvent(&event);
				continue;
			}
			if (delay > 0)
				std::this_thread::sleep_for(std::chrono::microseconds(delay));
			pacer.frameStarted(monotonicMicros());
		}

		updateLetterbox();
		controller->update();
		syncTextInput();
		++m_frames;
		if (m_options.frames > 0 && m_frames >= m_options.frames)
			m_quit = true;
		// The game asked to end (App::quit): the run ends after this frame, as on a close.
		if (controller->app() && controller->app()->quitRequested())
			m_quit = true;
	}
	// Whatever ended the loop, a quit the game asked for gives the run its status.
	if (controller->app() && controller->app()->quitRequested())
		status = controller->app()->exitCode();

	if (!m_options.screenshot.empty())
	{
		if (GLView* view = platform.view(*controller))
			view->setBeforePresent(nullptr);
		// A run that ended before any frame was shown keeps what the frame buffer holds.
		if (screenshot.pixels.empty() && controller->context())
			screenshot.take(controller->context());
	}
	if (input.pending() > 0)
	{
		LANG_LOG_WARNING(TAG, "%d scripted events were not delivered: the run ended before their frames",
			int(input.pending()));
	}
	controller->willTerminate();
	if (!m_options.screenshot.empty())
	{
		screenshot.write(m_options.screenshot);
		LANG_LOG_INFO(TAG, "Wrote the last frame (%dx%d) to %s", screenshot.width, screenshot.height, m_options.screenshot.c_str());
	}
	return status;
}

void SDLHost::handleEvent(const void* e)
{
	const SDL_Event& event = *static_cast<const SDL_Event*>(e);
	AppController* controller = m_controller;
	GLView* view = m_platform ? m_platform->view(*controller) : nullptr;
	const uint32_t windowID = view ? view->windowID() : 0;

	switch (event.type)
	{
	case SDL_QUIT:
		m_quit = true;
		break;

	case SDL_WINDOWEVENT:
		if (event.window.windowID != windowID)
			break;
		switch (event.window.event)
		{
		case SDL_WINDOWEVENT_FOCUS_GAINED:
		case SDL_WINDOWEVENT_RESTORED:
			controller->focusChanged(true);
			break;
		case SDL_WINDOWEVENT_FOCUS_LOST:
		case SDL_WINDOWEVENT_MINIMIZED:
			controller->focusChanged(false);
			break;
		case SDL_WINDOWEVENT_HIDDEN:
			controller->touchRouter().viewDidDisappear();
			break;
		case SDL_WINDOWEVENT_CLOSE:
			m_quit = true;
			break;
		case SDL_WINDOWEVENT_SIZE_CHANGED:
			updateLetterbox();
			break;
		default:
			break;
		}
		break;

	case SDL_FINGERDOWN:
	case SDL_FINGERMOTION:
	case SDL_FINGERUP:
	{
		if (!view || event.tfinger.touchId == SDL_MOUSE_TOUCHID)
			break;
		if (event.tfinger.windowID != 0 && event.tfinger.windowID != windowID)
			break;
		const TouchRouter::Key key = (TouchRouter::Key(event.tfinger.touchId) << 40) ^ TouchRouter::Key(event.tfinger.fingerId);
		// The finger's place on the surface, then in the picture shown there.
		const int x = TouchRouter::toPixels(m_letterbox.toPictureX(event.tfinger.x * float(view->surfaceWidth())), 1.0f);
		const int y = TouchRouter::toPixels(m_letterbox.toPictureY(event.tfinger.y * float(view->surfaceHeight())), 1.0f);
		if (event.type == SDL_FINGERDOWN)
			controller->touchRouter().began(key, x, y);
		else if (event.type == SDL_FINGERMOTION)
			controller->touchRouter().moved(key, x, y);
		else
			controller->touchRouter().ended(key, x, y);
		break;
	}

	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
	{
		if (!view || event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
			break;
		if (event.button.windowID != windowID)
			break;
		const float scale = view->contentScale();
		const int x = TouchRouter::toPixels(m_letterbox.toPictureX(float(event.button.x) * scale), 1.0f);
		const int y = TouchRouter::toPixels(m_letterbox.toPictureY(float(event.button.y) * scale), 1.0f);
		if (event.type == SDL_MOUSEBUTTONDOWN && !m_mouseDown)
		{
			m_mouseDown = true;
			controller->touchRouter().began(MOUSE_TOUCH, x, y);
		}
		else if (event.type == SDL_MOUSEBUTTONUP && m_mouseDown)
		{
			m_mouseDown = false;
			controller->touchRouter().ended(MOUSE_TOUCH, x, y);
		}
		break;
	}

	case SDL_MOUSEMOTION:
		if (!view || event.motion.which == SDL_TOUCH_MOUSEID || !m_mouseDown || event.motion.windowID != windowID)
			break;
		controller->touchRouter().moved(MOUSE_TOUCH,
			TouchRouter::toPixels(m_letterbox.toPictureX(float(event.motion.x) * view->contentScale()), 1.0f),
			TouchRouter::toPixels(m_letterbox.toPictureY(float(event.motion.y) * view->contentScale()), 1.0f));
		break;

	case SDL_MOUSEWHEEL:
		if (event.wheel.which == SDL_TOUCH_MOUSEID || event.wheel.windowID != windowID || !App::initialized())
			break;
		App::get()->mouseWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
		break;

	case SDL_KEYDOWN:
	case SDL_KEYUP:
	{
		if (event.key.windowID != windowID)
			break;
		if (event.key.keysym.sym == SDLK_F5)
		{
			if (event.type == SDL_KEYDOWN && !event.key.repeat)
			{
				// Device orientations in turn: portrait, landscape left, upside down, landscape right.
				static const int next[5] = {1, 3, 4, 2, 1};
				m_deviceOrientation = (m_deviceOrientation >= 1 && m_deviceOrientation <= 4) ? next[m_deviceOrientation] : 1;
				controller->deviceOrientationChanged(m_deviceOrientation);
			}
			break;
		}
		App* app = App::get();
		if (!app)
			break;
		// The application may take the key for itself (a text field); a
		// release still reaches the game when the game has the key down.
		const bool taken =
			app->keyboardKey(keysymOf(event.key.keysym.sym), event.type == SDL_KEYDOWN, modifiersOf(event.key.keysym.mod));
		const App::KeyType key = appKeyOf(event.key.keysym.sym);
		if (key == App::KEY_NONE || event.key.repeat || (taken && event.type == SDL_KEYDOWN))
			break;
		// As the first touch does with the left button: the call, then the flag.
		if (event.type == SDL_KEYDOWN && !app->isKeyDown(key))
		{
			app->keyDown(key);
			app->setKeyDown(key, true);
		}
		else if (event.type == SDL_KEYUP && app->isKeyDown(key))
		{
			app->keyUp(key);
			app->setKeyDown(key, false);
		}
		break;
	}

	case SDL_TEXTINPUT:
		if (event.text.windowID != windowID || !App::initialized() || !m_textInput)
			break;
		App::get()->textInput(event.text.text);
		break;

	default:
		break;
	}
	// The game may ask to end outside a frame (a pause callback): the loop ends
	// now, not at a frame that an inactive game never gets.
	if (controller->app() && controller->app()->quitRequested())
		m_quit = true;
	syncTextInput();
}

void SDLHost::updateLetterbox()
{
	AppController* controller = m_controller;
	GLView* view = (controller && m_platform) ? m_platform->view(*controller) : nullptr;
	gr::Context* context = controller ? controller->context() : nullptr;
	if (!view || !context)
		return;
	const Letterbox letterbox(context->width(), context->height(), view->surfaceWidth(), view->surfaceHeight());
	if (letterbox == m_letterbox)
		return;
	m_letterbox = letterbox;
	context->setBackBufferPlacement(letterbox.surfaceWidth(), letterbox.surfaceHeight(), letterbox.placement());
	if (!letterbox.identity())
	{
		const gr::Rect& p = letterbox.placement();
		LANG_LOG_INFO(TAG, "Picture %dx%d shown at %dx%d+%d+%d of the window's %dx%d", letterbox.pictureWidth(),
			letterbox.pictureHeight(), p.right - p.left, p.bottom - p.top, p.left, p.top, letterbox.surfaceWidth(),
			letterbox.surfaceHeight());
	}
}

void SDLHost::syncTextInput()
{
	const bool want = App::initialized() && App::get()->wantsTextInput();
	if (want == m_textInput)
		return;
	m_textInput = want;
	if (want)
		SDL_StartTextInput();
	else
		SDL_StopTextInput();
}

} // framework
