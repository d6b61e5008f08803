#ifndef FRAMEWORK_LINUX_SDLHOST_H
#define FRAMEWORK_LINUX_SDLHOST_H

#include <framework/GameHooks.h>
#include <framework/HostOptions.h>
#include <framework/Letterbox.h>
#include <framework/linux/GLContextFactory.h>

namespace framework
{

class AppController;

/**
 * The program's host on SDL2: starts SDL, launches the application
 * controller with the game's hooks, announces the first activation, runs
 * the frame loop (poll events, then a paced frame; blocking on events while
 * the loop is stopped) and terminates cleanly on window close, SIGINT,
 * SIGTERM, the game's quit request (App::quit, after the frame that made
 * it) or after the requested number of frames (a second signal, or a
 * program that has not quit 3 s after the first, ends the process at once:
 * QuitSignals). The key F5 turns the
 * device orientation (the desktop has no sensor) on to the next value;
 * other keys reach the application as its key codes (appKeyOf), repeats
 * left out. The left mouse button and fingers become touches (TouchRouter),
 * the vertical wheel the application's mouseWheel.
 * The window can be resized and maximised (it opens no larger than the
 * display's usable area): the game keeps its picture size and is shown
 * scaled to fit, with bars (framework::Letterbox); pointer and finger
 * positions map back to the picture's pixels, so a tap lands where the
 * game drew what was tapped.
 * With --input FILE the file's events (ScriptedInput) are pushed onto SDL's
 * queue at the start of their frames and take the same way; nothing on that
 * way reads the clock, so with --fixed-step the same file gives the same run.
 * With --screenshot FILE the last frame shown is written to FILE as an
 * opaque PNG when the run ends.
 *
 * File roots are set by the caller before run().
 */
class SDLHost
{
public:
	SDLHost(const HostOptions& options, const GameHooks& hooks, ContextFactory contextFactory = &createGLContext);
	~SDLHost();

	/**
	 * Runs until quit and returns the exit status (0, or the code the game
	 * gave its quit request). A failure at start-up
	 * or in a frame tears everything down and is thrown on to the caller.
	 */
	int run();

	/** The controller while run() runs, else null. */
	AppController* controller() const { return m_controller; }

	/** Frames run so far. */
	int frames() const { return m_frames; }

private:
	class Platform;

	HostOptions m_options;
	GameHooks m_hooks;
	ContextFactory m_contextFactory;
	AppController* m_controller;
	Platform* m_platform;
	int m_frames;
	bool m_quit;
	bool m_mouseDown;
	/** SDL's text input is on (App::wantsTextInput). */
	bool m_textInput;
	int m_deviceOrientation;
	/** The picture (the context's size) on the window's drawing surface, as last placed. */
	Letterbox m_letterbox;

	void handleEvent(const void* event);
	/** Places the context's picture on the window's present drawing surface (after a resize, a turn). */
	void updateLetterbox();
	/** Turns SDL's text input on or off as the application wants it. */
	void syncTextInput();

	SDLHost(const SDLHost&) = delete;
	SDLHost& operator=(const SDLHost&) = delete;
};

} // framework

#endif // FRAMEWORK_LINUX_SDLHOST_H
