#ifndef GAMELUA_H
#define GAMELUA_H

#include <lua/LuaObject.h>

#include <cstdint>
#include <memory>

class ScriptFiles;
class WindowControl;

namespace draw
{
class GameParticles;
class MaskedImage;
class Particles;
class Theme;
class Trajectories;
struct WorldView;
} // namespace draw

namespace files
{
class GameSettings;
}

namespace frame
{
class FrameStep;
}

namespace framework
{
class App;
}

namespace game
{
class Resources;
}

namespace gr
{
class Context;
}

namespace input
{
class GameInput;
}

namespace physics
{
class PhysicsWorld;
}

namespace platform
{
class GameCenterGlue;
class MainMenuFetches;
class PurchaseGlue;
class VideoGlue;
class WebViewOverlay;
} // namespace platform

namespace tally
{
class Tally;
}

/**
 * The game object the scripts see: one script table carrying the game's 153
 * native methods, the tables through which input and state reach the
 * scripts, and the persistent tables "highscores", "settings" and "bi_data".
 *
 * It owns the parts that do the work (the script files and levels, the
 * physics world, the frame step, drawing, particles, dynamic assets, the
 * window and the platform glue) and builds the table: each method is a
 * member of its part, bound by its row of GameMethods.cpp. What stays here
 * is the frame (update, draw, activate, createAssets) and the drawing that
 * combines parts. The world's contact listener and filter are the physics
 * world's member (physics::ContactHandler), which calls the scripts'
 * "blockCollision" and "projectileCollision" on this table. The platform
 * services (Game Center, purchases and the store page, notifications)
 * report to their own glue; their outcomes arrive at the frame's poll of
 * pf::MainQueue.
 *
 * Main thread only. Script errors raised by the script functions it calls
 * ("update", "draw", "gamePaused", ...) reach the caller as lua::LuaException.
 */
class GameLua : public lua::LuaObject
{
public:
	/** Number of native methods in the game table (the rows of GameMethods.cpp). */
	static const int METHOD_COUNT;

	/**
	 * Builds the parts, registers the methods, publishes the tables (the
	 * input's among them) and reads the three persistent tables. The keys of
	 * the game's files come from settings.
	 */
	GameLua(framework::App* app, input::GameInput* input, game::Resources* resources, lua::LuaState* state, gr::Context* context,
		const files::GameSettings& settings);

	/** Saves "bi_data.lua" and "settings.lua" (failures are logged), then releases the parts. */
	~GameLua() override;

	/** The analytics facade (borrowed; may stay null). */
	void prepareTally(tally::Tally* tally);

	/** Whether the application's audio is active: while it is, each frame restarts a stopped output the settings want on. */
	void setAudioActive(bool active) { m_audioActive = active; }

	/**
	 * One frame: the fetched promotion, audio, the platform services'
	 * outcomes queued since the last frame (a failing script callback is
	 * logged), the web views (their script callbacks among them), the video;
	 * while a video covers the game nothing else;
	 * otherwise screen size, the touches and the zoom level, the simulation
	 * when physics is enabled (else the rolling sounds stop), the fetched game
	 * list, the script function "update" with (dt, dt), then, while the
	 * physics is enabled, the game and level particles.
	 */
	void update(float dt);

	/** Once the game logic runs: the script function "gameResumed" (active) or "gamePaused". */
	void activate(bool active);

	/** The script function "draw" and the web views over it (not while a video covers the game), then the video. */
	void draw();

	/** The script function "createStartUpAssets", then the clip limits of the mixer tracks. */
	void createAssets();

	/** The background colour 0xRRGGBB set by "setBGColor" or the theme's sky (all bits set until then). */
	uint32_t getBGColor() const { return m_bgColor; }

	// The parts
	/** The game logic script, the bundle table files and the persistent tables. */
	ScriptFiles& files();
	/** The input the scripts read (the application's, borrowed). */
	input::GameInput& input() { return *m_input; }
	/** The scripts' control of the application's window. */
	WindowControl& window();
	/** The physics world with its objects and joints. */
	physics::PhysicsWorld& physicsWorld();
	/** The simulation part of the frame (its clock, level limits and rolling sounds). */
	frame::FrameStep& frameStep();
	/** The particle system (the script global "particles"). */
	draw::Particles& particles();
	/** The particles as the game table's methods draw them. */
	draw::GameParticles& gameParticles();
	draw::Trajectories& trajectories();
	draw::Theme& theme();
	draw::MaskedImage& maskedImage();
	/** The full-screen video and its drawing. */
	platform::VideoGlue& video();
	/** The web views over the game: their drawing and input. */
	platform::WebViewOverlay& webViews();
	const platform::WebViewOverlay& webViews() const;
	/** The promotion and installed-games fetches. */
	platform::MainMenuFetches& mainMenuFetches();
	/** Purchases and the store page. */
	platform::PurchaseGlue& purchases();
	/** The Game Center glue: the script methods and the listener of the bridge. */
	platform::GameCenterGlue& gameCenter();

	/** The view on the world that drawing reads (top-left, world scale, simulation scale, switches). */
	draw::WorldView worldView();

	// Script methods: the drawing that combines parts
	void setBGColor(float r, float g, float b);
	/** The level objects and the trajectories, then the game particles unless switched off. */
	void drawGame();
	/** The theme's background; the sky becomes the background colour. */
	void drawBackground();
	void drawForegroundNative();
	/** One layer of the theme; the sky becomes the background colour. */
	void drawLayer(float layer);
	void updateBackgroundAndForegroundScrolling(float dt, bool force);
	/** The aim guide, bounded by the world's gravity and largest translation per step. */
	void drawAimglass(float vx, float vy);
	/** The frame's level limits; left and right also bound the particles. */
	void setLevelLimits(float left, float top, float right, float bottom);
	/** The world scale of the drawing; the input's zoom takes it too. */
	void setWorldScale(float scale);

private:
	/** The parts, in the order they are built. */
	struct Parts;

	gr::Context* m_context;
	framework::App* m_app;
	input::GameInput* m_input;
	game::Resources* m_resources;
	bool m_audioActive;
	uint32_t m_bgColor;
	std::unique_ptr<Parts> m_parts;

	/** Registers the game table's methods, each on the part that does the work (GameMethods.cpp). */
	void registerMethods();

	/** Delivers the platform services' queued outcomes. */
	void pollServices();

	GameLua(const GameLua&) = delete;
	GameLua& operator=(const GameLua&) = delete;
};

#endif // GAMELUA_H
