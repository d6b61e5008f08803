#ifndef PF_DETAIL_APPLIFECYCLERELAY_H
#define PF_DETAIL_APPLIFECYCLERELAY_H

namespace pf
{

class AppLifecycleListener;

/**
 * The relay through which the host hands the application's lifecycle to
 * the services that follow it. Each notification calls the listeners in
 * registration order over a snapshot of the list taken when it arrives; a
 * listener removed meanwhile (also by an earlier listener of the same
 * notification) is not called. Registration is safe from any thread; the
 * notifications come on the main thread.
 */
namespace detail
{

/** Appends a listener unless it is listed (not owned). */
void addAppLifecycleListener(AppLifecycleListener* listener);

/** Removes the listener (nothing when it is not listed). */
void removeAppLifecycleListener(AppLifecycleListener* listener);

void notifyAppDidBecomeActive();
void notifyAppWillResignActive();
void notifyAppWillTerminate();

} // detail
} // pf

#endif // PF_DETAIL_APPLIFECYCLERELAY_H
