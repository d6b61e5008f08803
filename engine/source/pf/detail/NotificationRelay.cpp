/*
 * Relays notification events to registered listeners. Local listeners live in the static list of
 * LocalNotifications::LocalNotificationsImpl, are changed here without a lock, and are notified by
 * that class. Remote listeners sit in one process-wide RemoteRelay guarded by a lang::Mutex. The
 * relay also keeps the latest payload and token, so both can be read after their event.
 */
#include <pf/detail/NotificationRelay.h>
#include <pf/LocalNotifications.h>
#include <pf/LocalNotificationsListener.h>
#include <pf/RemoteNotificationsListener.h>
#include <lang/Mutex.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace pf
{
namespace detail
{

namespace
{

// lastPayload and lastToken are set after each delivery round, so a listener added later can still
// fetch the latest values.
struct RemoteRelay
{
	std::string lastPayload;
	std::string lastToken;
	lang::Mutex mutex;
	std::vector<RemoteNotificationsListener*> listeners;
};

RemoteRelay& remoteRelay()
{
	static RemoteRelay relay;
	return relay;
}

// Linear search by pointer. It keeps each listener listed once and skips listeners removed while a
// round is running.
template<class T>
bool listed(const std::vector<T*>& list, T* listener)
{
	return std::find(list.begin(), list.end(), listener) != list.end();
}

} // namespace

// The local listeners are those of pf::LocalNotifications: one list, whoever registers.

void addLocalNotificationsListener(LocalNotificationsListener* listener)
{
	// A null listener or one already listed is ignored, as in the remote list.
	std::vector<LocalNotificationsListener*>& list = LocalNotifications::LocalNotificationsImpl::sm_listeners;
	if (listener && !listed(list, listener))
		list.push_back(listener);
}

void removeLocalNotificationsListener(LocalNotificationsListener* listener)
{
	std::vector<LocalNotificationsListener*>& list = LocalNotifications::LocalNotificationsImpl::sm_listeners;
	list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void notifyLocalNotificationListeners(const std::string& eventName)
{
	LocalNotifications::LocalNotificationsImpl::notifyListeners(eventName);
}

void addRemoteNotificationsListener(RemoteNotificationsListener* listener)
{
	RemoteRelay& relay = remoteRelay();
	std::lock_guard<lang::Mutex> lock(relay.mutex);
	if (listener && !listed(relay.listeners, listener))
		relay.listeners.push_back(listener);
}

void removeRemoteNotificationsListener(RemoteNotificationsListener* listener)
{
	RemoteRelay& relay = remoteRelay();
	std::lock_guard<lang::Mutex> lock(relay.mutex);
	relay.listeners.erase(std::remove(relay.listeners.begin(), relay.listeners.end(), listener), relay.listeners.end());
}

void notifyRemoteNotificationListeners(const std::string& payloadJson)
{
	RemoteRelay& relay = remoteRelay();
	std::lock_guard<lang::Mutex> lock(relay.mutex);
	// The round runs over a copy, and each listener is checked against the live list before it is
	// called.
	const std::vector<RemoteNotificationsListener*> snapshot = relay.listeners;
	for (RemoteNotificationsListener* listener : snapshot)
	{
		if (listed(relay.listeners, listener))
			listener->onRemoteNotification(payloadJson);
	}
	// Recorded only after every listed listener has been called.
	relay.lastPayload = payloadJson;
}

void remoteNotificationTokenReceived(const std::string& tokenHex)
{
	RemoteRelay& relay = remoteRelay();
	std::lock_guard<lang::Mutex> lock(relay.mutex);
	const std::vector<RemoteNotificationsListener*> snapshot = relay.listeners;
	for (RemoteNotificationsListener* listener : snapshot)
	{
		if (listed(relay.listeners, listener))
			listener->onRemoteNotificationToken(tokenHex);
	}
	relay.lastToken = tokenHex;
}

// Returns a copy taken under the lock; it is empty until the first payload arrives.
std::string lastRemoteNotification()
{
	RemoteRelay& relay = remoteRelay();
	std::lock_guard<lang::Mutex> lock(relay.mutex);
	return relay.lastPayload;
}

std::string lastRemoteNotificationToken()
{
	RemoteRelay& relay = remoteRelay();
	std::lock_guard<lang::Mutex> lock(relay.mutex);
	return relay.lastToken;
}

} // detail
} // pf
