/*
 * Implements the Lua-facing game object, which keeps its subsystems in one Parts struct, registers
 * the native methods that scripts call and exposes the game tables. The constructor builds Parts
 * and registers the methods. It then publishes the screen size and device id, attaches input and
 * loads the highscores, settings and bi_data tables. Each update polls platform services, web
 * views and video. Unless a video is showing, it then publishes touches, steps physics and calls
 * the script's update. The drawing helpers build a WorldView from the physics world for the theme,
 * object drawer and particles.
 */
#include "GameLua.h"

#include "GameMethods.h"
#include "GameParts.h"
#include "LevelLoader.h"
#include "ScriptConsole.h"
#include "ScriptFiles.h"
#include "WindowControl.h"

#include "draw/AimGuide.h"
#include "draw/DynamicAssets.h"
#include "draw/GameParticles.h"
#include "draw/MaskedImage.h"
#include "draw/ObjectDrawer.h"
#include "draw/Particles.h"
#include "draw/ScriptDrawing.h"
#include "draw/TextClipper.h"
#include "draw/Theme.h"
#include "draw/Trajectories.h"
#include "draw/WorldView.h"
#include "files/GameSettings.h"
#include "files/ScriptSettings.h"
#include "frame/FrameStep.h"
#include "frame/RollingSounds.h"
#include "input/GameInput.h"
#include "physics/ContactScript.h"
#include "physics/PhysicsWorld.h"
#include "platform/GameCenterGlue.h"
#include "platform/GameRatePrompt.h"
#include "platform/LocalTime.h"
#include "platform/MainMenuFetches.h"
#include "platform/NotificationGlue.h"
#include "platform/OtherPlatformMethods.h"
#include "platform/PurchaseGlue.h"
#include "platform/TallyGlue.h"
#include "platform/VideoGlue.h"
#include "platform/WebViewLuaInterface.h"
#include "platform/WebViewOverlay.h"

#include <audio/AudioOutput.h>
#include <box2d/b2_common.h>
#include <framework/App.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <lang/Assert.h>
#include <lang/Ptr.h>
#include <lang/log.h>
#include <lua/LuaArguments.h>
#include <lua/LuaTable.h>
#include <pf/DeviceID.h>
#include <pf/DeviceInfo.h>
#include <pf/MainQueue.h>

namespace
{

const char* const TAG = "GameLua";

/** A colour channel from a script number: clamped to 0..255, truncated. */
uint32_t colourChannel(float value)
{
	// The negated test also sends NaN to 0, since every comparison with NaN is false; e.g. -3
	// gives 0, 300 gives 255 and 127.9 gives 127.
	if (!(value > 0.0f))
		return 0;
	return value >= 255.0f ? 255u : uint32_t(value);
}

} // namespace

struct GameLua::Parts
{
	// Members are initialised in declaration order, which this list follows; each may use only
	// members declared above it, as physics uses contactScript and levels uses files, frame and
	// the particles.
	Parts(GameLua& game, framework::App* app, game::Resources* resources, lua::LuaState* state, gr::Context* context,
		const files::GameSettings& settings) :
		objects(state),
		clippedText(state),
		definitions(state),
		contactScript(game),
		physics(state, resources, contactScript),
		files(app, game, settings, physics, definitions),
		sounds(resources),
		frame(physics, game, sounds),
		scriptDrawing(context, resources),
		trajectories(state),
		textClipper(resources, clippedText),
		maskedImage(new draw::MaskedImage(context)),
		theme(context, resources, state, definitions),
		aimGuide(context, resources, game),
		objectDrawer(context, resources, physics, trajectories, *maskedImage),
		purchases(game),
		gameCenter(game),
		particles(makeParticles(game, state, resources)),
		gameParticles(*particles, context, physics),
		window(app, context, game, *particles),
		dynamicAssets(game, *resources),
		console(game),
		levels(game, files, definitions, physics, frame, *particles, trajectories),
		otherPlatforms(game),
		tally(game),
		notifications(&game),
		video([app](const std::string& name) { return app->path(name); }),
		fetches(&game, resources, context, settings.get("promotionServer")),
		time(state),
		deviceInfo(new pf::DeviceInfo()),
		webViewLibrary(new platform::WebViewLuaInterface(app, state))
	{
	}

	/** The particle system, once the world knows the game's tables. */
	draw::Particles* makeParticles(GameLua& game, lua::LuaState* state, game::Resources* resources)
	{
		physics.setGameTable(game);
		physics.setObjectsTable(objects);
		physics.setDefinitions(definitions);
		return new draw::Particles(state, game, resources);
	}

	lua::LuaTable objects;
	lua::LuaTable clippedText;
	lua::LuaTable definitions;
	physics::TableContactScript contactScript;
	physics::PhysicsWorld physics;
	ScriptFiles files;
	frame::ResourceSoundSink sounds;
	frame::FrameStep frame;
	draw::ScriptDrawing scriptDrawing;
	draw::Trajectories trajectories;
	draw::TextClipper textClipper;
	lang::Ptr<draw::MaskedImage> maskedImage;
	draw::Theme theme;
	draw::AimGuide aimGuide;
	draw::ObjectDrawer objectDrawer;
	platform::PurchaseGlue purchases;
	platform::GameCenterGlue gameCenter;
	lang::Ptr<draw::Particles> particles;
	draw::GameParticles gameParticles;
	WindowControl window;
	draw::DynamicAssets dynamicAssets;
	ScriptConsole console;
	LevelLoader levels;
	platform::OtherPlatformMethods otherPlatforms;
	platform::TallyGlue tally;
	platform::NotificationGlue notifications;
	platform::VideoGlue video;
	platform::MainMenuFetches fetches;
	platform::LocalTime time;
	lang::Ptr<pf::DeviceInfo> deviceInfo;
	// Default-built: it is the only member left out of the initialiser list.
	platform::WebViewOverlay webViews;
	/** The script library "WebView"; its views go with it. */
	std::unique_ptr<platform::WebViewLuaInterface> webViewLibrary;
};

const int GameLua::METHOD_COUNT = GAME_METHOD_COUNT;

GameLua::GameLua(framework::App* app, input::GameInput* input, game::Resources* resources, lua::LuaState* state,
	gr::Context* context, const files::GameSettings& settings) :
	lua::LuaObject(state),
	m_context(context),
	m_app(app),
	m_input(input),
	m_resources(resources),
	m_audioActive(false),
	m_bgColor(0xFFFFFFFFu),
	m_parts(new Parts(*this, app, resources, state, context, settings))
{
	registerMethods();

	{
		lang::Ptr<pf::DeviceID> deviceID = new pf::DeviceID();
		setString("uniqueDeviceId", deviceID->getDeviceIDHash());
	}
	setNumber("screenWidth", float(m_context->width()));
	setNumber("screenHeight", float(m_context->height()));

	m_input->attach(*this);
	setTable("clippedText", m_parts->clippedText);
	setTable("objects", m_parts->objects);

	// The three persistent files load as soon as the object exists; the destructor saves only
	// bi_data and settings again.
	setTable("highscores", m_parts->files.loadPersistentFile("highscores.lua"));
	setTable("settings", m_parts->files.loadPersistentFile("settings.lua"));
	setTable("bi_data", m_parts->files.loadPersistentFile("bi_data.lua"));
}

GameLua::~GameLua()
{
	m_parts->files.saveOnExit("bi_data.lua", "bi_data");
	m_parts->files.saveOnExit("settings.lua", "settings");
}

ScriptFiles& GameLua::files()
{
	return m_parts->files;
}

WindowControl& GameLua::window()
{
	return m_parts->window;
}

physics::PhysicsWorld& GameLua::physicsWorld()
{
	return m_parts->physics;
}

frame::FrameStep& GameLua::frameStep()
{
	return m_parts->frame;
}

draw::Particles& GameLua::particles()
{
	return *m_parts->particles;
}

draw::GameParticles& GameLua::gameParticles()
{
	return m_parts->gameParticles;
}

draw::Trajectories& GameLua::trajectories()
{
	return m_parts->trajectories;
}

draw::Theme& GameLua::theme()
{
	return m_parts->theme;
}

draw::MaskedImage& GameLua::maskedImage()
{
	return *m_parts->maskedImage;
}

platform::VideoGlue& GameLua::video()
{
	return m_parts->video;
}

platform::WebViewOverlay& GameLua::webViews()
{
	return m_parts->webViews;
}

const platform::WebViewOverlay& GameLua::webViews() const
{
	return m_parts->webViews;
}

platform::MainMenuFetches& GameLua::mainMenuFetches()
{
	return m_parts->fetches;
}

platform::PurchaseGlue& GameLua::purchases()
{
	return m_parts->purchases;
}

platform::GameCenterGlue& GameLua::gameCenter()
{
	return m_parts->gameCenter;
}

// Gathers pointers to the Parts members and the input into a GameParts and hands them to
// registerGameMethods; only LANG_ASSERT checks that the returned count equals METHOD_COUNT.
void GameLua::registerMethods()
{
	Parts& p = *m_parts;
	GameParts parts;
	parts.game = this;
	parts.console = &p.console;
	parts.files = &p.files;
	parts.levels = &p.levels;
	parts.window = &p.window;
	parts.input.gameInput = m_input;
	parts.physics.world = &p.physics;
	parts.physics.joints = &p.physics.joints();
	parts.physics.bodies = &p.physics.bodies();
	parts.draw.theme = &p.theme;
	parts.draw.scriptDrawing = &p.scriptDrawing;
	parts.draw.objectDrawer = &p.objectDrawer;
	parts.draw.textClipper = &p.textClipper;
	parts.draw.trajectories = &p.trajectories;
	parts.draw.particles = p.particles.get();
	parts.draw.gameParticles = &p.gameParticles;
	parts.draw.dynamicAssets = &p.dynamicAssets;
	parts.platform.gameCenter = &p.gameCenter;
	parts.platform.purchases = &p.purchases;
	parts.platform.tally = &p.tally;
	parts.platform.notifications = &p.notifications;
	parts.platform.video = &p.video;
	parts.platform.fetches = &p.fetches;
	parts.platform.time = &p.time;
	parts.platform.deviceInfo = p.deviceInfo.get();
	parts.platform.otherPlatforms = &p.otherPlatforms;
	const int registered = registerGameMethods(*this, parts);
	LANG_ASSERT(registered == METHOD_COUNT);
	(void)registered;
}

// A null tally detaches both users, as Flindor's destructor does before releasing the tally.
void GameLua::prepareTally(tally::Tally* tally)
{
	m_parts->files.setTally(tally);
	m_parts->tally.setTally(tally);
}

void GameLua::update(float dt)
{
	Parts& p = *m_parts;
	p.fetches.finishPromotion();

	// Audio output is restarted on each frame, but only while audio is active, an output exists
	// and the script settings allow it.
	if (m_audioActive && m_resources->getAudioOutput() && files::ScriptSettings(*this).audioEnabledEachFrame())
		m_resources->startAudioOutput();

	pollServices();
	p.notifications.poll();
	platform::GameRatePrompt::update();
	p.webViews.update(dt);
	p.video.update(dt);
	// While a video shows, the frame stops here: no screen size, touches, physics or script
	// update, so the game stands still under the video.
	if (p.video.isShowing())
		return;

	// The screen size is published again on each frame, so scripts see a changed resolution.
	setNumber("screenWidth", float(m_context->width()));
	setNumber("screenHeight", float(m_context->height()));

	m_input->publishTouches(m_app->touches());

	// With physics off, the frame step only stops sounds, so none keep playing while the
	// simulation is paused.
	if (p.physics.isPhysicsEnabled())
		p.frame.simulate(dt);
	else
		p.frame.stopSounds();

	p.fetches.finishInstalledApps();
	call("update", dt, dt);

	// The game and level particles live in game time: they stand still while the simulation does.
	if (p.physics.isPhysicsEnabled())
		p.particles->updateGameParticles(dt, m_context);
}

void GameLua::pollServices()
{
	// A script callback that fails is logged like a failing frame, and the
	// frame goes on; the outcomes after it wait for the next frame.
	try
	{
		// Only lang::Exception is caught here; any other exception leaves update.
		pf::MainQueue::poll();
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_ERROR(TAG, "Script error in a platform callback: %s", e.what());
	}
}

void GameLua::activate(bool active)
{
	// Before the game logic script is loaded nothing happens, not even the notification cancel.
	if (!m_parts->files.isScriptLoaded())
		return;
	// A player who switched notifications off gets none of those still pending.
	m_parts->notifications.cancelAllWhenSwitchedOff();
	call(active ? "gameResumed" : "gamePaused");
}

void GameLua::draw()
{
	Parts& p = *m_parts;
	// The video draws last, over everything; the script's draw and the web views are skipped while
	// it shows.
	if (!p.video.isShowing())
	{
		call("draw");
		p.webViews.draw(m_context);
	}
	p.video.draw(m_context);
}

void GameLua::createAssets()
{
	call("createStartUpAssets");
	if (audio::AudioOutput* output = m_resources->getAudioOutput())
	{
		output->setClipCountLimit(1, 4);
		output->setClipCountLimit(2, 6);
		output->setClipCountLimit(3, 3);
		output->setClipCountLimit(4, 5);
		output->setClipCountLimit(5, 5);
	}
}

// Built afresh from the physics world on each call, so each drawer sees the current top-left
// corner, scales and mode.
draw::WorldView GameLua::worldView()
{
	draw::WorldView view;
	view.topLeftX = m_parts->physics.topLeft().x;
	view.topLeftY = m_parts->physics.topLeft().y;
	view.worldScale = m_parts->physics.worldScale();
	view.simulationScale = m_parts->physics.simulationScale();
	view.editing = m_parts->physics.isEditing();
	view.physicsEnabled = m_parts->physics.isPhysicsEnabled();
	return view;
}

void GameLua::drawGame()
{
	m_parts->objectDrawer.drawGame(worldView());
	m_parts->gameParticles.drawGameParticles();
}

void GameLua::drawBackground()
{
	// Drawing the background also records the theme's sky colour, which Flindor's drawGame clears
	// to on the next frame.
	m_bgColor = m_parts->theme.skyColour();
	m_parts->theme.drawBackground(worldView());
}

void GameLua::drawForegroundNative()
{
	m_parts->theme.drawForeground(worldView());
}

void GameLua::drawLayer(float layer)
{
	m_bgColor = m_parts->theme.skyColour();
	m_parts->theme.drawLayer(worldView(), layer);
}

void GameLua::updateBackgroundAndForegroundScrolling(float dt, bool force)
{
	m_parts->theme.updateScrolling(worldView(), dt, force);
}

void GameLua::drawAimglass(float vx, float vy)
{
	// The aim guide gets the launch velocity, the world's vertical gravity and Box2D's per-step
	// translation limit.
	m_parts->aimGuide.draw(vx, vy, m_parts->physics.world().GetGravity().y, b2_maxTranslation);
}

// The fourth argument, the bottom, is ignored. The frame step gets integer limits through
// lua::toInteger, while the particles keep the float left and right.
void GameLua::setLevelLimits(float left, float top, float right, float)
{
	frame::LevelLimits limits;
	limits.left = lua::toInteger(left);
	limits.right = lua::toInteger(right);
	limits.top = lua::toInteger(top);
	m_parts->frame.setLevelLimits(limits);
	m_parts->particles->setLevelLimits(left, right);
}

void GameLua::setWorldScale(float scale)
{
	m_parts->physics.setWorldScale(scale);
	m_input->setZoom(scale);
}

void GameLua::setBGColor(float r, float g, float b)
{
	// Packs the truncated channels as 0xRRGGBB, e.g. (255, 128.7, -1) gives 0xFF8000; the top byte
	// stays zero.
	m_bgColor = colourChannel(r) << 16 | colourChannel(g) << 8 | colourChannel(b);
}
