/*
 * Shows a pf::Alert as a blocking SDL message box over the given window and returns the index of
 * the chosen button.
 */
#include <framework/linux/SDLAlertPresenter.h>
#include <lang/log.h>

#include <SDL2/SDL.h>

#include <vector>

namespace framework
{

SDLAlertPresenter::SDLAlertPresenter(SDL_Window* window) :
	m_window(window)
{
}

int SDLAlertPresenter::present(const pf::Alert& alert)
{
	const int last = int(alert.buttons.size()) - 1;
	// With no buttons nothing is shown and the result is -1.
	if (last < 0)
		return -1;
	std::vector<SDL_MessageBoxButtonData> buttons(alert.buttons.size());
	for (size_t i = 0; i < buttons.size(); ++i)
	{
		buttons[i].flags = 0;
		// The first button answers Return and the last answers Escape; a single button takes both.
		if (i == 0)
			buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
		if (int(i) == last)
			buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
		buttons[i].buttonid = int(i);
		buttons[i].text = alert.buttons[i].c_str();
	}
	SDL_MessageBoxData data = {};
	data.flags = SDL_MESSAGEBOX_INFORMATION;
	data.window = m_window;
	data.title = alert.title.c_str();
	data.message = alert.message.c_str();
	data.numbuttons = int(buttons.size());
	data.buttons = buttons.data();
	int chosen = -1;
	if (SDL_ShowMessageBox(&data, &chosen) != 0)
	{
		LANG_LOG_WARNING("Alert", "Cannot show the alert \"%s\": %s", alert.title.c_str(), SDL_GetError());
		// When the box cannot be shown, or the index is out of range, the answer is the last
		// button, as Escape would give.
		return last;
	}
	return chosen >= 0 && chosen <= last ? chosen : last;
}

} // framework
