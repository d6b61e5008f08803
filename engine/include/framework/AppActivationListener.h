#ifndef FRAMEWORK_APPACTIVATIONLISTENER_H
#define FRAMEWORK_APPACTIVATIONLISTENER_H

#include <vector>

namespace framework
{

/** Told when the application becomes active or resigns active. */
class AppActivationListener
{
public:
	virtual void appDidBecomeActive() = 0;
	virtual void appWillResignActive() = 0;

protected:
	~AppActivationListener() {}
};

/** The activation listeners the host calls, in list order (not owned). */
struct AppActivationListeners
{
	static std::vector<AppActivationListener*> s_listeners;
};

} // framework

#endif // FRAMEWORK_APPACTIVATIONLISTENER_H
