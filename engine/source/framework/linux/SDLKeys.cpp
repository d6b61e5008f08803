#include <framework/linux/SDLKeys.h>

#include <SDL2/SDL.h>

namespace framework
{

App::KeyType appKeyOf(int32_t sdlKey)
{
	if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
		return App::KeyType(App::KEY_A + (sdlKey - SDLK_a));
	if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
		return App::KeyType(App::KEY_0 + (sdlKey - SDLK_0));
	if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
		return App::KeyType(App::KEY_F1 + (sdlKey - SDLK_F1));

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

} // framework
