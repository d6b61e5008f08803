#ifndef GAMELUA_H
#define GAMELUA_H

#include "draw/AimGuide.h"
#include "draw/MaskedImage.h"
#include "draw/ObjectDrawer.h"
#include "draw/ScriptDrawing.h"
#include "draw/TextClipper.h"
#include "draw/Theme.h"
#include "draw/Trajectories.h"
#include "draw/WorldView.h"
#include "draw/DynamicHandler.h"
#include "draw/Particles.h"
#include "files/GameFiles.h"
#include "frame/FrameStep.h"
#include "frame/RollingSounds.h"
#include "platform/GameCenterGlue.h"
#include "platform/PurchaseGlue.h"
#include "physics/ContactScript.h"
#include "physics/PhysicsWorld.h"
#include "platform/MainMenuFetches.h"
#include "platform/NotificationGlue.h"
#include "platform/TallyGlue.h"
#include "platform/VideoGlue.h"
#include "platform/WebViewLuaInterface.h"
#include "platform/WebViewOverlay.h"

#include <lang/Ptr.h>
#include <lang/Thread.h>
#include <lua/LuaObject.h>
#include <lua/LuaTable.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace files
{
class GameSettings;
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

namespace tally
{
class Tally;
}

/**
 * The game object the scripts see: one script table carrying the game's 153
 * native methods, the tables through which input and state reach the
 * scripts, and the persistent tables "highscores", "settings" and "bi_data".
 *
 * A facade: it owns the parts that do the work (files and levels, the
 * physics world, the frame step, drawing, particles, dynamic assets and the
 * platform glue) and forwards each method to its part; many methods are
 * registered on their parts directly. The world's contact listener and
 * filter are the physics world's member (physics::ContactHandler), which
 * calls the scripts' "blockCollision" and "projectileCollision" on this
 * table.
 *
 * The Game Center bridge, purchases and the store page report to their own
 * glue; their outcomes arrive at the frame's poll of pf::MainQueue.
 *
 * Main thread only. Script errors raised by the script functions it calls
 * ("update", "draw", "gamePaused", ...) reach the caller as lua::LuaException.
 */
class WindowControl;

class GameLua : public lua::LuaObject
{
public:
	/** Number of native methods in the game table (the rows of GameMethods.cpp). */
	static const int METHOD_COUNT;

	/**
	 * Registers the methods, publishes the tables and reads the three
	 * persistent tables. The keys of the game's files come from settings.
	 */
	GameLua(framework::App* app, input::GameInput* input, game::Resources* resources, lua::LuaState* state, gr::Context* context,
		const files::GameSettings& settings);

	/** Joins a running background thread, then saves "bi_data.lua" and "settings.lua" (failures are logged). */
	~GameLua() override;

	/** The analytics facade (borrowed; may stay null). */
	void prepareTally(tally::Tally* tally);

	/**
	 * One frame: the fetched promotion, audio, the platform services'
	 * outcomes queued since the last frame (a failing script callback is
	 * logged), the web views (their script callbacks among them), the video;
	 * while a video covers the game nothing else;
	 * otherwise screen size, input tables, the simulation when physics is
	 * enabled (else the rolling sounds stop), the fetched game list, the
	 * script function "update" with (dt, dt), then, while the physics is
	 * enabled, the game and level particles.
	 */
	void update(float dt);

	/** Once the game logic runs: the script function "gameResumed" (active) or "gamePaused". */
	void activate(bool active);

	/** The script function "draw" and the web views over it (not while a video covers the game), then the video. */
	void draw();

	/** The scripts' control of the application's window. */
	WindowControl& window() { return *m_window; }

	/** The full-screen video and its drawing. */
	platform::VideoGlue& video() { return m_video; }

	/** The web views over the game: their drawing and input. */
	platform::WebViewOverlay& webViews() { return m_webViews; }
	const platform::WebViewOverlay& webViews() const { return m_webViews; }

	/** The promotion and installed-games fetches. */
	platform::MainMenuFetches& mainMenuFetches() { return m_fetches; }

	/** The script function "createStartUpAssets", then the clip limits of the mixer tracks. */
	void createAssets();

	/** The background colour 0xRRGGBB set by "setBGColor" (all bits set until then). */
	uint32_t getBGColor() const { return m_bgColor; }

	/**
	 * Reads a bundle table file: with an empty table name into the game table
	 * itself, else as the game table's field table, or as the field of the
	 * definitions when definition is set. With blocks set, the file's groups
	 * of blocks are merged into the definitions' "blocks" instead. Failures
	 * are logged, nothing is loaded.
	 */
	void loadLuaFile(const std::string& file, const std::string& table, bool definition, bool blocks = false);

	/**
	 * Runs the game logic script with the game table as its globals, then its
	 * "updateValues". A failure is logged and reported to analytics; the
	 * script then counts as not loaded (compileFailure() tells why).
	 */
	void compile(const std::string& file);

	/** The persistent table of the documents-folder file; always a table. */
	lua::LuaTable loadPersistentFile(const std::string& file);

	/** True once the game logic script ran with its "updateValues". */
	bool isScriptLoaded() const { return m_scriptLoaded; }

	/** Why the last compile failed ("" when it did not). */
	const std::string& compileFailure() const { return m_compileFailure; }

	/** The view on the world that drawing reads (top-left, world scale, simulation scale, switches). */
	draw::WorldView worldView();

	// The drawing parts
	draw::Trajectories& trajectories() { return m_trajectories; }
	draw::Theme& theme() { return m_theme; }
	draw::MaskedImage& maskedImage() { return *m_maskedImage; }

	/** The physics world with its objects and joints. */
	physics::PhysicsWorld& physicsWorld() { return m_physics; }

	/** The particle system (the script global "particles"). */
	draw::Particles& particles() { return *m_particles; }

	/** True unless "enableInGameParticlesNative" switched the game and level particles off. */
	bool inGameParticlesEnabled() const { return m_inGameParticlesEnabled; }

	/** The simulation part of the frame (its clock, level limits and rolling sounds). */
	frame::FrameStep& frameStep() { return m_frame; }

	/** The input the scripts read (the application's, borrowed). */
	input::GameInput& input() { return *m_input; }

	/** Whether the application's audio is active: while it is, each frame restarts a stopped output the settings want on. */
	void setAudioActive(bool active) { m_audioActive = active; }

	// Script methods of the game itself
	void print(std::string text);
	void setBGColor(float r, float g, float b);
	bool doesMouseClickSetsTouchCount();
	void checkForUpdates();
	void callVersionUpdater();
	void goToTaskSwitcherLua();
	bool checkForLuaFile(std::string file);
	void printGlobals();

	// Script methods of the drawing that reach more than one part
	/** The level objects and the trajectories, then the game particles unless switched off. */
	void drawGame();
	void drawBackground();
	void drawForegroundNative();
	void drawLayer(float layer);
	void updateBackgroundAndForegroundScrolling(float dt, bool force);
	void drawAimglass(float vx, float vy);
	/** The frame's level limits; left and right also bound the particles. */
	void setLevelLimits(float left, float top, float right, float bottom);
	void setParticleSystemLimits(float minX, float maxX);

	// Script methods of the physics that also reach the application
	/** The world scale; the zoom and previous zoom of the input take it too. */
	void setWorldScale(float scale);

	// Script methods of the particles
	void drawLevelParticles(float layer);
	void drawMenuParticles();
	void updateMenuParticles(float dt);
	void setMenuParticlesScale(float scale);
	void enableInGameParticles(bool enabled);

	// Script method of the dynamic assets
	/** Makes the one dynamic asset handler and stores its table in the game table under name. */
	void createDynamicHandler(std::string name);

	// Script methods of the levels
	/**
	 * Loads the definition tables and the bundle level file name.lua (as
	 * "loadedObjects") and empties the world. A level file that fails, or
	 * whose "filename" names another file, is logged and not published.
	 */
	void loadLevel(std::string name);
	/** Saves the level of the "objects" table as plain table text in the documents folder "levels". */
	void saveLevel(std::string name);

	// Script methods of the files
	void saveLuaFile(std::string file, std::string table, bool persistent);
	void createDirectory(std::string path);
	bool checkDirectory(std::string path);
	int loadLuaFileToObject(lua::LuaState* state);
	void lua_loadLuaFile(std::string file, std::string table);
	std::string exportLuaTableAsJSON(std::string table);
	void importJSONToLuaTable(std::string json, std::string table);

	/** The Game Center glue: the script methods and the listener of the bridge. */
	platform::GameCenterGlue& gameCenter() { return m_gameCenterGlue; }

	/** Purchases and the store page. */
	platform::PurchaseGlue& purchases() { return m_purchases; }
	// Script methods of the platform glue
	void doNothing();
	void enableMotion(bool enabled);
	bool isMotionEnabled();
	void toggleNFC(bool enabled);
	void logTallyEvent(std::string name);
	void logTallyEventWithParam(std::string name, std::string parameter, std::string value);
	void logTallyEventWithParams(std::string name, std::string table);
	void resetTimer();
	void logTallyTimerEvent(std::string name);
	bool addNotificationAfter(std::string eventName, float seconds, std::string message);
	bool removeNotification(std::string eventName);
	void removeAllNotifications();
	void setNotificationCallback(std::string functionName);
	void playVideo(std::string file);
	std::string getOSName();
	std::string getOSVersion();
	std::string getModel();
	std::string getManufacturer();
	lua::LuaTable getCurrentTime();
	int getTimeDifference(lua::LuaState* state);
	int getTimeDifferenceInSeconds(lua::LuaState* state);
	void checkMainMenuAd(std::string url);
	void checkInstalledAppsOnline(std::string url);
	void checkInstalledAppsOffline(std::string json);

private:
	/** Registers the game table's methods, each on the part that does the work (GameMethods.cpp). */
	void registerMethods();

	/** A script error "{method}: {reason}: \"{name}\"" when a file name from a script would leave its folder. */
	void checkFileName(const char* method, const std::string& name);

	/** Saves a persistent table from the destructor: failures are logged, never thrown. */
	void saveOnExit(const char* file, const char* table);

	/** The camera through which the game and level particles are drawn. */
	draw::Particles::View particleView() const;

	/** The procedure of the update check: there is nothing to check on this platform. */
	void noUpdateCheck();

	/** Delivers the platform services' queued outcomes. */
	void pollServices();

	gr::Context* m_context;
	framework::App* m_app;
	input::GameInput* m_input;
	bool m_audioActive;
	game::Resources* m_resources;
	files::GameFiles m_files;
	uint32_t m_bgColor;
	lua::LuaTable m_objects;
	lua::LuaTable m_clippedText;
	lua::LuaTable m_definitions;
	physics::TableContactScript m_contactScript;
	physics::PhysicsWorld m_physics;
	frame::ResourceSoundSink m_sounds;
	frame::FrameStep m_frame;
	draw::ScriptDrawing m_scriptDrawing;
	draw::Trajectories m_trajectories;
	draw::TextClipper m_textClipper;
	lang::Ptr<draw::MaskedImage> m_maskedImage;
	draw::Theme m_theme;
	draw::AimGuide m_aimGuide;
	draw::ObjectDrawer m_objectDrawer;
	bool m_scriptLoaded;
	std::string m_compileFailure;
	tally::Tally* m_tally;
	lang::Ptr<lang::Thread> m_thread;
	platform::PurchaseGlue m_purchases;
	platform::GameCenterGlue m_gameCenterGlue;
	lang::Ptr<draw::Particles> m_particles;
	std::unique_ptr<WindowControl> m_window;
	bool m_inGameParticlesEnabled;
	lang::Ptr<draw::DynamicHandler> m_dynamicHandler;
	platform::TallyGlue m_tallyGlue;
	platform::NotificationGlue m_notifications;
	platform::VideoGlue m_video;
	platform::MainMenuFetches m_fetches;
	platform::WebViewOverlay m_webViews;
	/** The script library "WebView"; its views go with it. */
	std::unique_ptr<platform::WebViewLuaInterface> m_webViewLibrary;

	GameLua(const GameLua&) = delete;
	GameLua& operator=(const GameLua&) = delete;
};

#endif // GAMELUA_H
