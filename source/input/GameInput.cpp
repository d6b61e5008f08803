/*
 * Turns the host's key, cursor, wheel and touch events into the script's tables. Key events only
 * set pending flags; beginFrame copies them into "keyPressed" and "keyReleased" for the frame keys
 * and clears them, so a press between two frames shows in one frame. Wheel steps and pinches go
 * through ZoomControl, and publishTouches turns the zoom's change into "zoomLevel". Handlers that
 * need the game table check attached() first.
 */
#include "input/GameInput.h"

#include <lang/Format.h>
#include <lua/ScriptError.h>

#include <cmath>
#include <cstdio>

namespace input
{

namespace
{

/** True when the table's field holds the boolean true. */
bool isTrue(const lua::LuaTable& table, const char* name)
{
	return table.isBoolean(name) && table.getBoolean(name);
}

bool isKey(framework::App::KeyType key)
{
	// Guards the arrays indexed by key: keyDown and keyUp drop a key outside [0, KEY_COUNT).
	return key >= 0 && key < framework::App::KEY_COUNT;
}

} // namespace

const framework::App::KeyType GameInput::FRAME_KEYS[5] = {
	framework::App::KEY_LBUTTON,
	framework::App::KEY_BACK,
	framework::App::KEY_MENU,
	framework::App::KEY_VOLUME_UP,
	framework::App::KEY_VOLUME_DOWN,
};

GameInput::GameInput(lua::LuaState* state) :
	m_state(state),
	m_keyPressed(state),
	m_keyReleased(state),
	m_keyHold(state),
	m_cursor(state),
	m_multitouchSweep(state),
	m_multitouchZoom(state)
{
	// The flag arrays are plain members, so without this loop they would start unset.
	for (int i = 0; i < framework::App::KEY_COUNT; ++i)
	{
		m_keyHit[i] = false;
		m_keyReleasedSince[i] = false;
	}
}

void GameInput::attach(const lua::LuaTable& game)
{
	m_game = game;
	m_game.setTable("keyPressed", m_keyPressed);
	m_game.setTable("keyReleased", m_keyReleased);
	m_game.setTable("keyHold", m_keyHold);
	m_game.setTable("cursor", m_cursor);
	m_game.setTable("multitouchSweep", m_multitouchSweep);
	m_game.setTable("multitouchZoom", m_multitouchZoom);
	m_multitouchZoom.setNumber("zoomCoolingTime", -1.0f);
}

void GameInput::resetKeys()
{
	for (int i = 0; i < framework::App::KEY_COUNT; ++i)
	{
		m_keyHit[i] = false;
		m_keyReleasedSince[i] = false;
		// Every key, not only the frame keys, gets false in all three tables, so a script reading
		// any key name finds a boolean.
		const char* name = framework::App::toString(framework::App::KeyType(i));
		m_keyPressed.setBoolean(name, false);
		m_keyReleased.setBoolean(name, false);
		m_keyHold.setBoolean(name, false);
	}
}

void GameInput::keyDown(framework::App::KeyType key)
{
	if (isKey(key))
		m_keyHit[key] = true;
}

void GameInput::keyUp(framework::App::KeyType key)
{
	if (isKey(key))
		m_keyReleasedSince[key] = true;
}

void GameInput::mouseMove(int x, int y)
{
	if (!attached())
		return;
	m_cursor.setNumber("x", float(x));
	m_cursor.setNumber("y", float(y));
}

void GameInput::mouseWheel(int delta, bool shift, bool control)
{
	// Before attach the level animation counts as off, so a wheel step still moves the zoom.
	const bool animLevel = attached() && isTrue(m_game, "g_animLevel");
	if (!m_zoom.wheel(delta, shift, control, animLevel))
		return;
	// The zoom may already have changed here; only the cursor's fields wait for the game table.
	if (attached())
	{
		m_cursor.setNumber("wheel", float(delta));
		m_cursor.setBoolean("wheelTriggered", true);
	}
}

void GameInput::beginFrame(float dt, const framework::App& host)
{
	m_zoom.advanceEase(dt);
	m_zoom.pinch(host.touches());
	// Each frame key takes its pending hit and release, then both flags clear. A key hit and
	// released between two frames is true in both "keyPressed" and "keyReleased" for one frame,
	// while "keyHold" reports what the host holds now.
	for (framework::App::KeyType key : FRAME_KEYS)
	{
		const char* name = framework::App::toString(key);
		m_keyPressed.setBoolean(name, m_keyHit[key]);
		m_keyReleased.setBoolean(name, m_keyReleasedSince[key]);
		m_keyHold.setBoolean(name, host.isKeyDown(key));
		m_keyHit[key] = false;
		m_keyReleasedSince[key] = false;
	}
}

bool GameInput::volumeUpPressed() const
{
	return isTrue(m_keyPressed, "VOLUME_UP") || isTrue(m_keyPressed, "ADD");
}

bool GameInput::volumeDownPressed() const
{
	return isTrue(m_keyPressed, "VOLUME_DOWN") || isTrue(m_keyPressed, "SUBTRACT");
}

void GameInput::publishTouches(const std::vector<framework::TouchEvent>& touches)
{
	// With previousZoom 1.0 and an ease that has reached 1.2, "zoomLevel" gains 0.1 in this frame,
	// and again in each later frame until a wheel step or setZoom moves previousZoom.
	if (m_zoom.zoom != m_zoom.previousZoom)
		m_game.setNumber("zoomLevel", m_game.getNumber("zoomLevel") + (m_zoom.zoom - m_zoom.previousZoom) * 0.5f);

	// A fresh table each frame, so ended touches vanish; touch id 7 is stored under the key "7".
	lua::LuaTable table(m_state);
	for (const framework::TouchEvent& touch : touches)
	{
		lua::LuaTable entry(m_state);
		entry.setNumber("x", float(touch.x));
		entry.setNumber("y", float(touch.y));
		char key[16];
		std::snprintf(key, sizeof(key), "%d", int(touch.id));
		table.setTable(key, entry);
	}
	m_game.setTable("touches", table);
	m_game.setNumber("touchcount", float(touches.size()));
}

void GameInput::endFrame()
{
	m_cursor.setBoolean("wheelTriggered", false);
}

void GameInput::setIsMultitouchMouseWheelSimulationEnabled(bool enabled)
{
	m_zoom.multitouchWheelSimulation = enabled;
}

void GameInput::enableSmoothZooming(bool enabled)
{
	m_zoom.smoothZooming = enabled;
}

void GameInput::setMaxWorldScale(float scale)
{
	// Any finite value, zero or negative included, becomes the bound as given.
	if (!std::isfinite(scale))
		lua::scriptError(m_state, lang::Format("{0}: number {1} of its arguments is not finite", "setMaxWorldScale", 1));
	m_zoom.maxWorldScale = scale;
}

void GameInput::setZoom(float scale)
{
	// Setting both leaves no difference, so publishTouches moves "zoomLevel" no further for this
	// change.
	m_zoom.zoom = scale;
	m_zoom.previousZoom = scale;
}

} // namespace input
