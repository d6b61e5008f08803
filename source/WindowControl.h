#ifndef WINDOWCONTROL_H
#define WINDOWCONTROL_H

#include <string>

namespace draw
{
class Particles;
}

namespace framework
{
class App;
}

namespace gr
{
class Context;
}

namespace lua
{
class LuaTable;
}

/**
 * The scripts' control of the application and its window: quitting,
 * the mouse, full screen, the resolution with the retina switch, and
 * keeping the screen awake. The operating system's side is the host's
 * framework::OSInterface.
 *
 * The retina switch halves the screen's resolution, or gives it back, on
 * the one device model that has it ("iphone4"); the scripts ask for it by
 * the method "setRetinaResolution" or, from a frame, by "changeResolution"
 * with "wantedResolution" in the game table.
 */
class WindowControl
{
public:
	/** Largest size "setResolution" accepts per side. */
	static const int MAX_RESOLUTION = 16384;

	/** Over the application, its context and the game table; the particles take the menu scale. */
	WindowControl(framework::App* app, gr::Context* context, lua::LuaTable& game, draw::Particles& particles);

	// Script methods
	void requestExit();
	void captureMouse(bool capture);
	bool isMouseCaptured();
	void setFullScreenMode(bool fullscreen);
	bool isInFullScreenMode();
	/** A script error for a side below 1 or above MAX_RESOLUTION. */
	void setResolution(int width, int height);
	/** The retina switch (full or half), the menu particles' scale (2 or 1), then "screenWidth" and "screenHeight". */
	void setRetinaResolution(bool retina);
	/** Sleep is not allowed while a game is on. */
	void setGameOn(bool on);

	/**
	 * Once a frame: when the game table's "changeResolution" is true, the
	 * retina switch to "wantedResolution" ("FULL" or any other text for
	 * half), and "changeResolution" back to false.
	 */
	void followResolutionRequest();

	/** A screen resolution in pixels. */
	struct Resolution
	{
		int width;
		int height;
	};

	/** The resolution of the retina switch: the context's own size when full, each side halved otherwise. */
	static Resolution retinaResolution(int width, int height, bool full);

private:
	framework::App* m_app;
	gr::Context* m_context;
	lua::LuaTable& m_game;
	draw::Particles& m_particles;

	/** True on the device model with the retina switch. */
	bool hasRetinaSwitch() const;
	/** Sets the host's resolution by the retina switch. */
	void switchRetina(bool full);

	WindowControl(const WindowControl&) = delete;
	WindowControl& operator=(const WindowControl&) = delete;
};

#endif // WINDOWCONTROL_H
