#ifndef PF_APPLIFECYCLELISTENER_H
#define PF_APPLIFECYCLELISTENER_H

namespace pf
{

/**
 * Told the application's lifecycle as the host reports it (the application
 * notifications a platform service follows by itself, without the game
 * passing them on). Registered with pf::detail::addAppLifecycleListener;
 * called on the main thread.
 */
class AppLifecycleListener
{
public:
	virtual ~AppLifecycleListener() {}

	/** The application became active (also after a launch). */
	virtual void appDidBecomeActive() = 0;

	/** The application is about to resign active. */
	virtual void appWillResignActive() = 0;

	/** The application is about to terminate: the application object still exists. */
	virtual void appWillTerminate() = 0;
};

} // pf

#endif // PF_APPLIFECYCLELISTENER_H
