#ifndef FLINDOR_H
#define FLINDOR_H

#include "files/GameSettings.h"

#include <framework/App.h>
#include <lang/Ptr.h>

#include <memory>
#include <string>

class GameLua;

namespace platform
{
class GameCenter;
}

namespace game
{
class LuaResources;
}

namespace input
{
class GameInput;
}

namespace lua
{
class LuaState;
}

namespace tally
{
class Tally;
}

/**
 * The game's application object. Construction makes the script state and the
 * resource table "res"; the first frame runs the whole start-up (the game
 * object, definition tables, the game logic script, shaders, analytics,
 * texts and volume) and draws nothing; every later frame turns input into
 * zoom, key tables and volume, steps the game and draws it through the
 * script's "draw".
 *
 * A start-up failure leaves update() with its exception (the program ends);
 * no later frame runs on the half-built game. A script error in a later
 * frame is logged with its call stack and the game goes on.
 */
class Flindor : public framework::App
{
public:
	/** The folders below the bundle root and the window title. */
	static const char* const DATA_FOLDER;
	static const char* const IMAGE_FOLDER;
	static const char* const FONT_FOLDER;
	static const char* const AUDIO_FOLDER;
	static const char* const LOCALIZATION_FOLDER;
	static const char* const LEVEL_FOLDER;
	static const char* const SCRIPT_FOLDER;
	static const char* const DEVICE_MODEL;
	static const char* const SHADER_FOLDER;
	static const char* const TITLE;

	/** The settings give the keys of the game's files and the analytics key. */
	Flindor(framework::OSInterface* os, gr::Context* context, const files::GameSettings& settings);

	/** Ends analytics, then releases the game (which saves its tables), the resource table and the script state. */
	~Flindor() override;

	void update(float dt, gr::Context* context, int flags) override;
	void keyDown(KeyType key) override;
	void keyUp(KeyType key) override;
	/** Keys go to the web view that has the keyboard, except Escape, which stays the game's. */
	bool keyboardKey(uint32_t keysym, bool pressed, uint32_t modifiers) override;
	void textInput(const std::string& text) override;
	/** While a web view has the keyboard. */
	bool wantsTextInput() const override;
	/** The analytics reports follow the drawable's new size. */
	void resolutionChanged() override;
	void orientationChanged() override;
	void mouseMove(int x, int y) override;
	void mouseWheel(int delta) override;
	/**
	 * While a video covers the game, touches go to its close button only;
	 * a touch that begins on a visible web view goes to its page only.
	 */
	void touchBegan(const framework::TouchEvent& touch) override;
	void touchMoved(const framework::TouchEvent& touch) override;
	void touchEnded(const framework::TouchEvent& touch) override;
	void activate(bool active) override;
	bool activateAudio(bool active) override;

	/** The start-up of the first frame. */
	void initialize(gr::Context* context);
	/** Input, zoom, keys and volume, then the game's step. */
	void updateGame(float dt, gr::Context* context);
	/** Clears to the script's background colour, runs its "draw" and presents. */
	void drawGame(gr::Context* context);

	/** The game object; null before start-up. */
	GameLua* game() const { return m_game.get(); }
	game::LuaResources* resources() const { return m_resources.get(); }
	lua::LuaState* luaState() const { return m_luaState.get(); }
	/** The input the scripts read, with the zoom: the host's events go there. */
	input::GameInput& input() { return *m_input; }

	/**
	 * The game on the settings of settingsFile, which must be there; with ""
	 * on those of flindor-settings.json in the bundle root, which may be
	 * missing (framework::init).
	 */
	static Flindor* create(framework::OSInterface* os, gr::Context* context, const std::string& settingsFile);

private:
	enum FrameState
	{
		NOT_STARTED,
		RUNNING,
		/** Start-up failed: no frame runs any more. */
		FAILED,
	};

	/** Runs a step that calls into the script: a failure is logged with its call stack, not passed on. */
	template<class F>
	void runScript(const char* what, F step);

	files::GameSettings m_settings;
	/** The last value given to activateAudio. */
	bool m_audioActive;
	gr::Context* m_context;
	FrameState m_frameState;
	lang::Ptr<lua::LuaState> m_luaState;
	std::unique_ptr<input::GameInput> m_input;
	lang::Ptr<game::LuaResources> m_resources;
	lang::Ptr<GameLua> m_game;
	lang::Ptr<tally::Tally> m_tally;
	std::unique_ptr<platform::GameCenter> m_gameCenter;
};

#endif // FLINDOR_H
