/*
 * Entry points for notifications the platform receives. A local one goes to the local-notification
 * listeners. A remote token's bytes are hex-encoded with Base16, and a remote payload is turned
 * into JSON text by dictionaryToJSON before it goes to the relay.
 */
#include <pf/ReceivedNotifications.h>
#include <pf/LocalNotifications.h>
#include <pf/detail/NotificationRelay.h>
#include <util/Base16.h>
#include <util/JSONValue.h>

namespace pf
{

void ReceivedNotifications::localNotification(const std::string& eventName)
{
	LocalNotifications::LocalNotificationsImpl::notifyListeners(eventName);
}

void ReceivedNotifications::remoteNotificationToken(const std::string& tokenBytes)
{
	detail::remoteNotificationTokenReceived(util::Base16::encode(tokenBytes));
}

void ReceivedNotifications::remoteNotification(const util::JSONValue& payload)
{
	detail::notifyRemoteNotificationListeners(util::dictionaryToJSON(payload));
}

} // pf
