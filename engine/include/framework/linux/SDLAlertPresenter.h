#ifndef FRAMEWORK_LINUX_SDLALERTPRESENTER_H
#define FRAMEWORK_LINUX_SDLALERTPRESENTER_H

#include <pf/AlertPresenter.h>

struct SDL_Window;

namespace framework
{

/**
 * Shows alerts as SDL message boxes over the program's window. Return
 * picks the first button, Escape the last; when the message box cannot be
 * shown the last button is taken (logged).
 */
class SDLAlertPresenter : public pf::AlertPresenter
{
public:
	explicit SDLAlertPresenter(SDL_Window* window);

	int present(const pf::Alert& alert) override;

private:
	SDL_Window* m_window;
};

} // framework

#endif // FRAMEWORK_LINUX_SDLALERTPRESENTER_H
