/*
 * Translates SDL key codes and modifier masks into the application's key types, key symbol numbers
 * and modifier flags. appKeyOf and keysymOf each accept any SDL key code and return KEY_NONE or 0
 * for keys they do not map, so every key event can be passed through them.
 */
#include <framework/linux/SDLKeys.h>

#include <SDL2/SDL.h>

namespace framework
{

App::KeyType appKeyOf(int32_t sdlKey)
{
	// Letters, digits and F1 to F12 map by offset, so each run of App keys must keep SDL's order;
	// e.g. SDLK_c gives KEY_A + 2.
	if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
		return App::KeyType(App::KEY_A + (sdlKey - SDLK_a));
	if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
		return App::KeyType(App::KEY_0 + (sdlKey - SDLK_0));
	if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
		return App::KeyType(App::KEY_F1 + (sdlKey - SDLK_F1));

	// Searched in order, first match wins; left and right variants, both Enter keys, and Escape
	// with the back key each collapse to one App key.
	static const struct
	{
		SDL_Keycode sdl;
		App::KeyType app;
	} table[] = {
		{SDLK_PAGEDOWN, App::KEY_PAGEDOWN},
		{SDLK_PAGEUP, App::KEY_PAGEUP},
		{SDLK_HOME, App::KEY_HOME},
		{SDLK_END, App::KEY_END},
		{SDLK_INSERT, App::KEY_INSERT},
		{SDLK_DELETE, App::KEY_DELETE},
		{SDLK_RETURN, App::KEY_RETURN},
		{SDLK_KP_ENTER, App::KEY_RETURN},
		{SDLK_LSHIFT, App::KEY_SHIFT},
		{SDLK_RSHIFT, App::KEY_SHIFT},
		{SDLK_LCTRL, App::KEY_CONTROL},
		{SDLK_RCTRL, App::KEY_CONTROL},
		{SDLK_LALT, App::KEY_ALT},
		{SDLK_RALT, App::KEY_ALT},
		{SDLK_TAB, App::KEY_TAB},
		{SDLK_SPACE, App::KEY_SPACE},
		{SDLK_BACKSPACE, App::KEY_BACKSPACE},
		{SDLK_PAUSE, App::KEY_PAUSE},
		{SDLK_ESCAPE, App::KEY_BACK},
		{SDLK_AC_BACK, App::KEY_BACK},
		{SDLK_MENU, App::KEY_MENU},
		{SDLK_APPLICATION, App::KEY_MENU},
		{SDLK_VOLUMEUP, App::KEY_VOLUME_UP},
		{SDLK_VOLUMEDOWN, App::KEY_VOLUME_DOWN},
		{SDLK_LEFT, App::KEY_LEFT},
		{SDLK_RIGHT, App::KEY_RIGHT},
		{SDLK_UP, App::KEY_UP},
		{SDLK_DOWN, App::KEY_DOWN},
		{SDLK_KP_MULTIPLY, App::KEY_MULTIPLY},
		{SDLK_KP_PLUS, App::KEY_ADD},
		{SDLK_KP_MINUS, App::KEY_SUBTRACT},
		{SDLK_KP_DIVIDE, App::KEY_DIVIDE},
		{SDLK_MINUS, App::KEY_DASH},
		{SDLK_CLEAR, App::KEY_CLEAR},
	};
	for (const auto& entry : table)
	{
		if (entry.sdl == sdlKey)
			return entry.app;
	}
	return App::KEY_NONE;
}

uint32_t keysymOf(int32_t sdlKey)
{
	// Looked up before the ranges below; a key with no entry falls through to the function-key
	// range and then the character rules.
	static const struct
	{
		SDL_Keycode sdl;
		uint32_t keysym;
	} named[] = {
		{SDLK_BACKSPACE, 0xff08},
		{SDLK_TAB, 0xff09},
		{SDLK_RETURN, 0xff0d},
		{SDLK_ESCAPE, App::KEYSYM_ESCAPE},
		{SDLK_DELETE, 0xffff},
		{SDLK_HOME, 0xff50},
		{SDLK_LEFT, 0xff51},
		{SDLK_UP, 0xff52},
		{SDLK_RIGHT, 0xff53},
		{SDLK_DOWN, 0xff54},
		{SDLK_PAGEUP, 0xff55},
		{SDLK_PAGEDOWN, 0xff56},
		{SDLK_END, 0xff57},
		{SDLK_INSERT, 0xff63},
		{SDLK_MENU, 0xff67},
		{SDLK_APPLICATION, 0xff67},
		{SDLK_KP_ENTER, 0xff8d},
		{SDLK_LSHIFT, 0xffe1},
		{SDLK_RSHIFT, 0xffe2},
		{SDLK_LCTRL, 0xffe3},
		{SDLK_RCTRL, 0xffe4},
		{SDLK_CAPSLOCK, 0xffe5},
		{SDLK_LALT, 0xffe9},
		{SDLK_RALT, 0xffea},
		{SDLK_LGUI, 0xffeb},
		{SDLK_RGUI, 0xffec},
	};
	for (const auto& entry : named)
	{
		if (entry.sdl == sdlKey)
			return entry.keysym;
	}
	// F1 to F12 continue from 0xffbe by offset, e.g. F3 gives 0xffc0.
	if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
		return 0xffbe + uint32_t(sdlKey - SDLK_F1);
	// The other keys that type a character are named by its code point.
	if (sdlKey & SDLK_SCANCODE_MASK)
		return 0;
	const uint32_t code = uint32_t(sdlKey);
	if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff))
		return code;
	// Code points above 0xff, surrogates excluded, are tagged with 0x01000000, e.g. 0x20ac gives
	// 0x010020ac; control codes and 0x7f to 0x9f give 0.
	if (code > 0xff && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff))
		return 0x01000000 | code;
	return 0;
}

uint32_t modifiersOf(uint16_t sdlModifiers)
{
	uint32_t flags = 0;
	// Each KMOD mask covers both the left and right key, so either side sets the flag.
	if (sdlModifiers & KMOD_CTRL)
		flags |= App::MODIFIER_CONTROL;
	if (sdlModifiers & KMOD_SHIFT)
		flags |= App::MODIFIER_SHIFT;
	if (sdlModifiers & KMOD_ALT)
		flags |= App::MODIFIER_ALT;
	if (sdlModifiers & KMOD_GUI)
		flags |= App::MODIFIER_META;
	return flags;
}

} // framework
