/*
 * Implements the game's application object. The framework's configure and init entry points create
 * it, and the host then drives it through update, input and activation calls. Construction builds
 * the Lua state, the input and the resource table. The first update runs initialize, which builds
 * the GameLua object, loads the definition files and game logic, and starts analytics and Game
 * Center; the game counts as running only if all of that succeeds. Later updates step and draw the
 * game inside runScript, so a script exception is logged and the frame goes on.
 */
#include "Flindor.h"

#include "GameLua.h"
#include "ScriptFiles.h"
#include "WindowControl.h"
#include "platform/VideoGlue.h"
#include "platform/WebViewOverlay.h"
#include "files/ScriptSettings.h"
#include "input/GameInput.h"
#include "platform/GameCenter.h"
#include "platform/GameCenterGlue.h"
#include "platform/GameRatePrompt.h"

#include <framework/OSInterface.h>
#include <game/LuaResources.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/Shader.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lua/LuaState.h>
#include <lua/ScriptExit.h>
#include <pf/DeviceInfo.h>
#include <pf/WebView.h>
#include <tally/Tally.h>
#include <tally/agent/Tally.h>

#include <map>

namespace
{

const char* const TAG = "Flindor";

/** The shaders start-up loads ahead of the first frame (ES 2.0), below the shader folder. */
const char* const SHADERS_TO_PRELOAD[] = {
	"/2d-sprite-alpha-masked",
	"/2d-sprite",
	"/2d-sprite-alpha",
	"/2d-vertexcolor-alpha",
	"/2d-vertexcolor",
};

} // namespace

const char* const Flindor::DATA_FOLDER = "data_ipad";
const char* const Flindor::IMAGE_FOLDER = "images";
const char* const Flindor::FONT_FOLDER = "fonts";
const char* const Flindor::AUDIO_FOLDER = "audio";
const char* const Flindor::LOCALIZATION_FOLDER = "localization";
const char* const Flindor::LEVEL_FOLDER = "levels";
const char* const Flindor::SCRIPT_FOLDER = "scripts";
const char* const Flindor::DEVICE_MODEL = "ipad";
const char* const Flindor::SHADER_FOLDER = "shaders";
const char* const Flindor::TITLE = "Flindor";

namespace framework
{

// Only the two landscape orientations and the GLES2 renderer are offered; the window is 768 wide
// and 1024 high.
void configure(App::Configuration& config, OSInterface&)
{
	config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_LEFT);
	config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_RIGHT);
	config.renderer.push_back(gr::Context::PLATFORM_GLES2);
	config.width = 768;
	config.height = 1024;
	config.name = Flindor::TITLE;
}

App* init(OSInterface* os, gr::Context* context)
{
	// An empty settings name makes create fall back to the bundle's own settings file.
	return Flindor::create(os, context, std::string());
}

} // framework

Flindor* Flindor::create(framework::OSInterface* os, gr::Context* context, const std::string& settingsFile)
{
	// A settings file named on the command line must be there; the bundle's own may be missing.
	const bool named = !settingsFile.empty();
	const std::string settings = named ? settingsFile : io::PathName(io::detail::bundlePath(), "flindor-settings.json").fullPath();
	return new Flindor(os, context, files::GameSettings::load(settings, named));
}

Flindor::Flindor(framework::OSInterface* os, gr::Context* context, const files::GameSettings& settings) :
	framework::App(os),
	m_settings(settings),
	m_audioActive(false),
	m_context(context),
	m_frameState(NOT_STARTED),
	m_luaState(new lua::LuaState()),
	m_input(new input::GameInput(m_luaState.get()))
{
	m_resources = new game::LuaResources(m_luaState.get(), context);
	// A script's os.exit ends the run as a quit does: after the frame, through
	// the normal shutdown (saves, sound output closed), with its status.
	m_luaState->setExitHandler([this](int status) {
		LANG_LOG_INFO(TAG, "The script asked to exit with status %d", status);
		quit(status);
	});
	// Before the launch activation, which already reports to the prompt.
	platform::GameRatePrompt::configure(m_settings.get("reviewPage"));
}

Flindor::~Flindor()
{
	// Analytics ends first, and the game drops its pointer to the tally before m_tally is
	// released, so nothing uses the tally after it is gone.
	if (m_tally)
		m_tally->endSession();
	if (m_game)
		m_game->prepareTally(nullptr);
	m_tally = nullptr;
	m_gameCenter.reset();
	platform::GameRatePrompt::shutdown();
	// The game saves its tables and points into the resources: it goes first,
	// the script state last.
	m_game = nullptr;
	m_resources = nullptr;
	m_input.reset();
	m_luaState = nullptr;
}

// Only ScriptExit and std::exception are caught; anything else thrown by step still leaves this
// method.
template<class F>
void Flindor::runScript(const char* what, F step)
{
	try
	{
		step();
	}
	catch (const lua::ScriptExit&)
	{
		// The quit is recorded: the run ends after this frame.
	}
	catch (const std::exception& e)
	{
		// Every failure of a script call, also a native one (out of memory in
		// a script method), is the script's error: the game goes on.
		LANG_LOG_ERROR(TAG, "Script error in %s: %s", what, e.what());
	}
}

// The state is checked on each frame. RUNNING steps and draws, NOT_STARTED runs start-up once, and
// FAILED does nothing, so a failed start-up is never tried again.
void Flindor::update(float dt, gr::Context* context, int)
{
	switch (m_frameState)
	{
	case RUNNING:
		updateGame(dt, context);
		drawGame(context);
		break;
	case NOT_STARTED:
		// Until start-up completes the game counts as failed: it never runs half built.
		m_frameState = FAILED;
		try
		{
			// Any exception other than ScriptExit leaves update with m_frameState already FAILED,
			// so later frames never touch the half-built game.
			initialize(context);
		}
		catch (const lua::ScriptExit&)
		{
			// A start-up script asked to exit: the game stays unstarted and the run ends after this frame.
			break;
		}
		m_frameState = RUNNING;
		break;
	case FAILED:
		break;
	}
}

void Flindor::initialize(gr::Context* context)
{
	// From here on, both the app's paths and the resource table's paths resolve below DATA_FOLDER.
	setDataPath(DATA_FOLDER);
	m_resources->setPath(DATA_FOLDER);

	lang::Debug::printf("Setting shader path to: %s\n", SHADER_FOLDER);
	// The context's shader path ends with a slash; the preload below instead joins the bare folder
	// with names that start with one.
	context->setShaderPath(path(SHADER_FOLDER) + "/");

	// The game object exists only from this point, so the event handlers that reach the game check
	// m_game for null first.
	m_game = new GameLua(this, m_input.get(), m_resources->getResources(), m_luaState.get(), context, m_settings);
	GameLua& game = *m_game;
	// activateAudio may have run before start-up, so the game takes the last value it stored.
	game.setAudioActive(m_audioActive);
	game.setTable("res", *m_resources);
	game.setString("imagePath", IMAGE_FOLDER);
	game.setString("fontPath", FONT_FOLDER);
	game.setString("audioPath", AUDIO_FOLDER);
	game.setString("localizationPath", LOCALIZATION_FOLDER);
	game.setString("levelPath", LEVEL_FOLDER);
	game.setString("scriptPath", SCRIPT_FOLDER);
	game.setString("deviceModel", DEVICE_MODEL);
	game.setBoolean("isLiteVersion", false);
	game.setBoolean("isHDVersion", false);
	game.setBoolean("showCursor", false);

	const std::string scripts = SCRIPT_FOLDER;
	lang::Debug::printf("Loading starLimits...\n");
	// The definition tables load before gamelogic.lua is compiled, each under the table name given
	// as the second argument.
	game.files().loadLuaFile(scripts + "/starLimits.lua", "starTable", false);
	lang::Debug::printf("Loading particles...\n");
	game.files().loadLuaFile(scripts + "/particles.lua", "particleTable", false);
	game.files().loadLuaFile(scripts + "/gamecenter/ipad/leaderboards.lua", "leaderboards", false);
	game.files().loadLuaFile(scripts + "/gamecenter/ipad/achievements.lua", "", false);

	game.files().compile(scripts + "/gamelogic.lua");
	// A failed compile throws here, which leaves the frame state FAILED and ends update with the
	// compile message.
	if (!game.files().isScriptLoaded())
		throw lang::Exception(lang::Format("Loading gamelogic failed: {0}", game.files().compileFailure()));

	if (context->platform() == gr::Context::PLATFORM_GLES2 || context->platform() == 3)
	{
		lang::Debug::printf("Pre-Loading some shaders from: %s", SHADER_FOLDER);
		for (const char* name : SHADERS_TO_PRELOAD)
			lang::Ptr<gr::Shader> shader = context->createShader(path(SHADER_FOLDER) + name, 0);
	}

	m_input->resetKeys();

	// Reports go to the server of the settings file's "analyticsServer"; without one nothing is sent.
	// Sessions carry the build's version, the one the rating prompt counts uses for.
	const std::string version = platform::GameRatePrompt::APP_VERSION;
	// The stored version is written only when it differs from the build's.
	if (tally::agent::Tally::appVersion() != version)
		tally::agent::Tally::setAppVersion(version);
	m_tally = new tally::Tally(m_settings.get("analyticsServer"));
	m_tally->setScreenSize(context->width(), context->height());
	// The game gets the tally before the session starts; the destructor detaches it again before
	// releasing it.
	game.prepareTally(m_tally.get());
	m_tally->startSession(m_settings.analyticsKey());

	game.call("updateDailyActiveEvent");
	if (game.isString("customerString"))
	{
		// An identifier: it goes to analytics, never to the log.
		lang::Debug::printf("Customer string: (set)");
		m_tally->logEvent("Customer std::string", "ID", game.getString("customerString"));
	}

	{
		lang::Ptr<pf::DeviceInfo> device = new pf::DeviceInfo();
		// Both facts are read once and used three times: as script strings, in the Device Info
		// event and, when the script settings allow it, in Unique Device Info. at() cannot throw
		// here because both keys were just inserted.
		const std::map<std::string, std::string> facts = {
			{"Hardware Model", device->getModel()},
			{"OS Version", device->getOSVersion()},
		};
		game.setString("iosHardwareModel", facts.at("Hardware Model"));
		game.setString("iosVersion", facts.at("OS Version"));
		m_tally->logEvent("Device Info", facts);
		if (files::ScriptSettings(game).collectUniqueDeviceInfo())
		{
			lang::Debug::printf("Tally Event: uniqueDeviceInfoCollected\n");
			m_tally->logEvent("Unique Device Info", facts);
		}
	}

	// The Game Center object is made in either case, so orientationChanged can always forward to
	// it; only firstInit depends on availability.
	m_gameCenter.reset(new platform::GameCenter(this, &game.gameCenter(), context));
	if (platform::GameCenter::isGameCenterAvailable())
	{
		game.setBoolean("gameCenterSupported", true);
		m_gameCenter->firstInit();
	}
	else
	{
		lang::Debug::printf("GameCenter support not available.");
		game.setBoolean("gameCenterSupported", false);
	}

	game.createAssets();

	m_resources->getResources()->loadLocale("TEXTS_BASIC", "en_EN");
	m_resources->getResources()->useLocale("en_EN");

	// The master volume starts from the script settings, which updateGame writes back after each
	// volume key.
	m_resources->getResources()->setMasterVolume(files::ScriptSettings(game).volume());

	platform::GameRatePrompt::appStarted();

	m_input->zoom().reset();
}

void Flindor::updateGame(float dt, gr::Context* context)
{
	GameLua& game = *m_game;

	// Four or more touches count as an activation, but only the base class is called, not this
	// class's activate, so the script gets no gameResumed.
	if (touches().size() >= 4)
		framework::App::activate(true);

	m_input->beginFrame(dt, *this);

	const bool up = m_input->volumeUpPressed();
	const bool down = m_input->volumeDownPressed();
	// Pass 0 handles volume up and pass 1 volume down, each only if its key was pressed; with both
	// keys pressed, down applies to the volume that up has already changed.
	for (int i = 0; i < 2; ++i)
	{
		if (!(i == 0 ? up : down))
			continue;
		const float volume = input::volumeAfterKeys(m_resources->getMasterVolume(), i == 0, i == 1);
		m_resources->setMasterVolume(volume);
		files::ScriptSettings(game).setVolume(volume);
	}

	game.window().followResolutionRequest();

	// A script error in update is logged and the frame continues, so the stats reset and endFrame
	// still run.
	runScript("update", [&] { game.update(dt); });
	context->stats.reset();
	m_input->endFrame();
}

void Flindor::drawGame(gr::Context* context)
{
	{
		// The scene object lives only for the clear and the draw; present comes after it is gone.
		gr::Context::RenderScene scene(context);
		context->clear(m_game->getBGColor(), true, true, true);
		runScript("draw", [&] { m_game->draw(); });
	}
	context->present();
}

void Flindor::mouseWheel(int delta)
{
	m_input->mouseWheel(delta, isKeyDown(KEY_SHIFT), isKeyDown(KEY_CONTROL));
}

void Flindor::mouseMove(int x, int y)
{
	m_input->mouseMove(x, y);
	if (m_game)
		m_game->webViews().mouseMove(x, y);
}

void Flindor::touchBegan(const framework::TouchEvent& touch)
{
	// While a video shows, a touch goes only to the video; otherwise a web view that takes the
	// touch keeps it, and the rest reach the framework.
	if (m_game && m_game->video().isShowing())
	{
		m_game->video().touchBegan(touch.id, touch.x, touch.y);
		return;
	}
	if (m_game && m_game->webViews().touchBegan(touch.id, touch.x, touch.y))
		return;
	framework::App::touchBegan(touch);
}

void Flindor::touchMoved(const framework::TouchEvent& touch)
{
	if (m_game && m_game->video().isShowing())
	{
		m_game->video().touchMoved(touch.id, touch.x, touch.y);
		return;
	}
	if (m_game && m_game->webViews().touchMoved(touch.id, touch.x, touch.y))
		return;
	framework::App::touchMoved(touch);
}

void Flindor::touchEnded(const framework::TouchEvent& touch)
{
	// Unlike began and moved, an ended touch is not held back by a showing video: after the web
	// views pass on it, both the framework and the video receive it.
	if (m_game && m_game->webViews().touchEnded(touch.id, touch.x, touch.y))
		return;
	framework::App::touchEnded(touch);
	if (m_game)
		m_game->video().touchEnded(touch.id, touch.x, touch.y);
}

void Flindor::keyDown(KeyType key)
{
	m_input->keyDown(key);
}

void Flindor::keyUp(KeyType key)
{
	m_input->keyUp(key);
}

// The modifier flags go to the web view unconverted, which holds only while both sets of values
// match; the assert checks that at compile time.
static_assert(int(framework::App::MODIFIER_CONTROL) == int(pf::WebView::KEY_MODIFIER_CONTROL) &&
		int(framework::App::MODIFIER_SHIFT) == int(pf::WebView::KEY_MODIFIER_SHIFT) &&
		int(framework::App::MODIFIER_ALT) == int(pf::WebView::KEY_MODIFIER_ALT) &&
		int(framework::App::MODIFIER_META) == int(pf::WebView::KEY_MODIFIER_META),
	"the host's modifier flags are the web view's");

bool Flindor::keyboardKey(uint32_t keysym, bool pressed, uint32_t modifiers)
{
	// Escape is the game's back key whatever has the keyboard: a player can always leave.
	if (!m_game || keysym == KEYSYM_ESCAPE)
		return false;
	return m_game->webViews().key(keysym, pressed, modifiers);
}

void Flindor::textInput(const std::string& text)
{
	if (m_game)
		m_game->webViews().text(text);
}

bool Flindor::wantsTextInput() const
{
	return m_game && m_game->webViews().hasKeyboardFocus();
}

void Flindor::resolutionChanged()
{
	// There is no tally before start-up; initialize sets the first size itself.
	if (m_tally)
		m_tally->setScreenSize(m_context->width(), m_context->height());
}

void Flindor::orientationChanged()
{
	if (m_gameCenter)
		m_gameCenter->setOrientation(m_context->orientation());
}

void Flindor::activate(bool active)
{
	// The base class sees the change first; the script's gameResumed or gamePaused runs only once
	// a game exists, and any script error there is logged.
	framework::App::activate(active);
	if (m_game)
		runScript(active ? "gameResumed" : "gamePaused", [&] { m_game->activate(active); });
	if (active)
		platform::GameRatePrompt::appBecameActive();
}

// The flag is kept even before start-up so that initialize can pass it on. Deactivation stops
// input and output; activation starts output only when an output exists and the script settings
// allow it, or when no game exists yet. Input starts only together with output. Both paths return
// true.
bool Flindor::activateAudio(bool active)
{
	m_audioActive = active;
	if (m_game)
		m_game->setAudioActive(active);
	game::Resources* resources = m_resources->getResources();
	if (!active)
	{
		resources->stopAudioInput();
		resources->stopAudioOutput();
		return true;
	}
	const bool audioEnabled = !m_game || files::ScriptSettings(*m_game).audioEnabledOnActivation();
	if (audioEnabled && resources->getAudioOutput())
	{
		resources->startAudioOutput();
		if (resources->getAudioInput())
			resources->startAudioInput();
	}
	return true;
}
