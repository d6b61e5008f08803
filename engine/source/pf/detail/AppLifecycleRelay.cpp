/*
 * Keeps one process-wide list of app lifecycle listeners and passes each of the three app events
 * on to them. Adding ignores null and duplicates, and removing goes by pointer. The notify step
 * copies the list under the lock and then calls each listener only if it is still listed at that
 * moment. The lock is not held during a callback, so a callback may add or remove listeners.
 */
#include <pf/detail/AppLifecycleRelay.h>
#include <pf/AppLifecycleListener.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace pf
{
namespace detail
{

namespace
{

struct Relay
{
	std::recursive_mutex mutex;
	std::vector<AppLifecycleListener*> listeners;
};

// A function-local static is built on first use, so a listener registered from another static
// initializer still finds the relay ready.
Relay& relay()
{
	static Relay r;
	return r;
}

bool listed(AppLifecycleListener* listener)
{
	const std::vector<AppLifecycleListener*>& list = relay().listeners;
	return std::find(list.begin(), list.end(), listener) != list.end();
}

void notify(void (AppLifecycleListener::*call)())
{
	Relay& r = relay();
	std::vector<AppLifecycleListener*> snapshot;
	{
		std::lock_guard<std::recursive_mutex> lock(r.mutex);
		snapshot = r.listeners;
	}
	for (AppLifecycleListener* listener : snapshot)
	{
		// Rechecked under the lock, so a listener removed by an earlier callback in the same round
		// is skipped.
		bool still;
		{
			std::lock_guard<std::recursive_mutex> lock(r.mutex);
			still = listed(listener);
		}
		if (still)
			(listener->*call)();
	}
}

} // namespace

void addAppLifecycleListener(AppLifecycleListener* listener)
{
	Relay& r = relay();
	std::lock_guard<std::recursive_mutex> lock(r.mutex);
	if (listener && !listed(listener))
		r.listeners.push_back(listener);
}

void removeAppLifecycleListener(AppLifecycleListener* listener)
{
	Relay& r = relay();
	std::lock_guard<std::recursive_mutex> lock(r.mutex);
	r.listeners.erase(std::remove(r.listeners.begin(), r.listeners.end(), listener), r.listeners.end());
}

void notifyAppDidBecomeActive()
{
	notify(&AppLifecycleListener::appDidBecomeActive);
}

void notifyAppWillResignActive()
{
	notify(&AppLifecycleListener::appWillResignActive);
}

void notifyAppWillTerminate()
{
	notify(&AppLifecycleListener::appWillTerminate);
}

} // detail
} // pf
