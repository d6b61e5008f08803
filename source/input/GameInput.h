#ifndef INPUT_GAMEINPUT_H
#define INPUT_GAMEINPUT_H

#include "input/ZoomControl.h"

#include <framework/App.h>
#include <framework/TouchEvent.h>
#include <lua/LuaTable.h>

#include <vector>

namespace lua
{
class LuaState;
}

namespace input
{

/**
 * The one owner of the input the scripts read, and of the zoom. Its tables
 * in the game table: "keyPressed", "keyReleased" and "keyHold" (a boolean
 * per key name), "cursor" ("x", "y", "wheel", "wheelTriggered"), "touches"
 * (an {x, y} table per touch, keyed by the touch id in decimal) with
 * "touchcount", "multitouchSweep" and "multitouchZoom"; and "zoomLevel",
 * which follows the zoom's steps.
 *
 * The host's events come in here and nowhere else. The frame publishes
 * them before the script's "update": beginFrame refreshes the keys (before
 * the volume keys read them), publishTouches the touches and the zoom level
 * (in the game's step, while no video covers the game), endFrame clears the
 * wheel's trigger after the script ran. A cursor move or a wheel step reaches
 * "cursor" as the host reports it.
 *
 * Made with the script state, before the game table; events before the
 * game table is attached change the zoom and the pending keys only.
 * Main thread only.
 */
class GameInput
{
public:
	/** The keys whose tables every frame refreshes, in order. */
	static const framework::App::KeyType FRAME_KEYS[5];

	explicit GameInput(lua::LuaState* state);

	/**
	 * Publishes the tables in the game table ("multitouchZoom" with
	 * "zoomCoolingTime" -1) and keeps a handle to it for the touches, the
	 * zoom level and "g_animLevel".
	 */
	void attach(const lua::LuaTable& game);

	/** The state after start-up: every key's three tables false, no key hit or released pending. */
	void resetKeys();

	// The host's events
	void keyDown(framework::App::KeyType key);
	void keyUp(framework::App::KeyType key);
	/** "x" and "y" of "cursor" (once the game table is attached). */
	void mouseMove(int x, int y);
	/**
	 * A wheel step of delta notches with SHIFT and CONTROL as held: the zoom's
	 * rule (a level animation, "g_animLevel", owns the zoom), then, unless the
	 * zoom ignored the event, "wheel" and "wheelTriggered" of "cursor".
	 */
	void mouseWheel(int delta, bool shift, bool control);

	// The frame
	/**
	 * The zoom's ease and the host's pinch, then the three tables of the frame
	 * keys from the keys hit and released since the last frame and those the
	 * host holds down.
	 */
	void beginFrame(float dt, const framework::App& host);
	/** "VOLUME_UP" or "ADD" is true in "keyPressed" (a script may set them too). */
	bool volumeUpPressed() const;
	/** "VOLUME_DOWN" or "SUBTRACT" is true in "keyPressed". */
	bool volumeDownPressed() const;
	/**
	 * "zoomLevel" moves by half the zoom's last wheel step (every frame while
	 * zoom and previous zoom differ), then "touches" (a new table) and
	 * "touchcount" from the host's live touches.
	 */
	void publishTouches(const std::vector<framework::TouchEvent>& touches);
	/** After the script's "update": "wheelTriggered" of "cursor" false. */
	void endFrame();

	// Script methods
	void setIsMultitouchMouseWheelSimulationEnabled(bool enabled);
	void enableSmoothZooming(bool enabled);
	/** The bound for continuing an eased wheel zoom; a script error when it is not finite. */
	void setMaxWorldScale(float scale);

	/** The script set the world scale: zoom and previous zoom take it. */
	void setZoom(float scale);

	ZoomControl& zoom() { return m_zoom; }
	const ZoomControl& zoom() const { return m_zoom; }

	lua::LuaTable& keyPressed() { return m_keyPressed; }
	lua::LuaTable& keyReleased() { return m_keyReleased; }
	lua::LuaTable& keyHold() { return m_keyHold; }
	lua::LuaTable& cursor() { return m_cursor; }

private:
	lua::LuaState* m_state;
	ZoomControl m_zoom;
	bool m_keyHit[framework::App::KEY_COUNT];
	bool m_keyReleasedSince[framework::App::KEY_COUNT];
	lua::LuaTable m_keyPressed;
	lua::LuaTable m_keyReleased;
	lua::LuaTable m_keyHold;
	lua::LuaTable m_cursor;
	lua::LuaTable m_multitouchSweep;
	lua::LuaTable m_multitouchZoom;
	/** The game table once attached; an empty handle before. */
	lua::LuaTable m_game;

	bool attached() const { return !m_game.isEmpty(); }

	GameInput(const GameInput&) = delete;
	GameInput& operator=(const GameInput&) = delete;
};

} // namespace input

#endif // INPUT_GAMEINPUT_H
