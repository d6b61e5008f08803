#ifndef PF_DETAIL_NOTIFICATIONRELAY_H
#define PF_DETAIL_NOTIFICATIONRELAY_H

#include <string>

namespace pf
{

class LocalNotificationsListener;
class RemoteNotificationsListener;

/**
 * The relays through which the host hands received notifications to the
 * platform services' listeners. Each relay calls its listeners in
 * registration order over a snapshot of the list taken when the
 * notification arrives; a listener removed meanwhile is not called.
 */
namespace detail
{

/** Appends a local-notification listener unless it is listed (not owned). */
void addLocalNotificationsListener(LocalNotificationsListener* listener);

/** Removes every occurrence of the listener; the others keep their order. */
void removeLocalNotificationsListener(LocalNotificationsListener* listener);

/** Calls notificationReceived with the event name on each listener, in order. Main thread. */
void notifyLocalNotificationListeners(const std::string& eventName);

/** Appends a remote-notification listener unless it is listed (not owned); under the relay's mutex. */
void addRemoteNotificationsListener(RemoteNotificationsListener* listener);

/** Removes every occurrence of the listener; under the relay's mutex. */
void removeRemoteNotificationsListener(RemoteNotificationsListener* listener);

/** Under the relay's (recursive) mutex: hands the payload to each listener in order, then keeps it as the last payload. */
void notifyRemoteNotificationListeners(const std::string& payloadJson);

/** Under the relay's mutex: hands the device token to each listener in order, then keeps it as the last token. */
void remoteNotificationTokenReceived(const std::string& tokenHex);

/** The last payload relayed ("" before the first). */
std::string lastRemoteNotification();

/** The last device token relayed ("" before the first). */
std::string lastRemoteNotificationToken();

} // detail
} // pf

#endif // PF_DETAIL_NOTIFICATIONRELAY_H
