#ifndef TESTS_FRAMEWORK_SDLTESTEVENTS_H
#define TESTS_FRAMEWORK_SDLTESTEVENTS_H

// SDL events as the system would send them to the host's window, for the
// host tests to put on SDL's queue. Each sets the fields named and leaves
// every other field zero.

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>

namespace sdltest
{

/** The window of the current GL context; 0 when there is none. */
inline uint32_t currentWindowID()
{
	SDL_Window* window = SDL_GL_GetCurrentWindow();
	return window ? SDL_GetWindowID(window) : 0;
}

/** Puts the event on SDL's queue. */
inline void push(SDL_Event e)
{
	SDL_PushEvent(&e);
}

inline SDL_Event quitEvent()
{
	SDL_Event e;
	SDL_zero(e);
	e.type = SDL_QUIT;
	return e;
}

/** what: SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_CLOSE, ... */
inline SDL_Event windowEvent(uint32_t window, Uint8 what)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = SDL_WINDOWEVENT;
	e.window.windowID = window;
	e.window.event = what;
	return e;
}

/**
 * The left button pressed or released (type SDL_MOUSEBUTTONDOWN or UP) at
 * (x, y); which is the mouse, SDL_TOUCH_MOUSEID for one made from touches.
 */
inline SDL_Event leftButton(Uint32 type, uint32_t window, Sint32 x, Sint32 y, Uint32 which = 0)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = type;
	e.button.windowID = window;
	e.button.which = which;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.x = x;
	e.button.y = y;
	return e;
}

/** The mouse moved to (x, y) with buttons (SDL_BUTTON_LMASK, ...) held. */
inline SDL_Event mouseMotion(uint32_t window, Uint32 buttons, Sint32 x, Sint32 y)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = SDL_MOUSEMOTION;
	e.motion.windowID = window;
	e.motion.which = 0;
	e.motion.state = buttons;
	e.motion.x = x;
	e.motion.y = y;
	return e;
}

/** A finger (type SDL_FINGERDOWN, MOTION or UP) at (x, y), each 0..1 of the window. */
inline SDL_Event finger(Uint32 type, uint32_t window, SDL_TouchID touch, SDL_FingerID finger, float x, float y)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = type;
	e.tfinger.touchId = touch;
	e.tfinger.fingerId = finger;
	e.tfinger.windowID = window;
	e.tfinger.x = x;
	e.tfinger.y = y;
	return e;
}

/** A key (type SDL_KEYDOWN or UP) with its modifiers; repeat 1 for a held key's repeats. */
inline SDL_Event key(Uint32 type, uint32_t window, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = type;
	e.key.windowID = window;
	e.key.keysym.sym = sym;
	e.key.keysym.mod = mod;
	e.key.repeat = repeat;
	return e;
}

/** Text typed, in UTF-8 (cut to what the event holds). */
inline SDL_Event textInput(uint32_t window, const char* utf8)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = SDL_TEXTINPUT;
	e.text.windowID = window;
	std::snprintf(e.text.text, sizeof(e.text.text), "%s", utf8);
	return e;
}

/** The wheel turned by y steps. */
inline SDL_Event wheel(uint32_t window, Sint32 y)
{
	SDL_Event e;
	SDL_zero(e);
	e.type = SDL_MOUSEWHEEL;
	e.wheel.windowID = window;
	e.wheel.which = 0;
	e.wheel.y = y;
	return e;
}

} // sdltest

#endif // TESTS_FRAMEWORK_SDLTESTEVENTS_H
