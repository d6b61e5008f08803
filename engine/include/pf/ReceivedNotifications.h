#ifndef PF_RECEIVEDNOTIFICATIONS_H
#define PF_RECEIVEDNOTIFICATIONS_H

#include <string>

namespace util
{
class JSONValue;
}

namespace pf
{

/**
 * The host's entry for the notifications the system delivers while the
 * program runs: each goes to the listeners of the platform services
 * (pf::LocalNotifications and the remote-notification listeners). The host
 * needs nothing else of pf for them. Main thread.
 */
class ReceivedNotifications
{
public:
	/** A local notification with an event name: the name goes to the local-notification listeners, in order. */
	static void localNotification(const std::string& eventName);

	/**
	 * The device token for remote notifications, as bytes (empty for none):
	 * the listeners get it as upper-case hexadecimal text, kept as the last token.
	 */
	static void remoteNotificationToken(const std::string& tokenBytes);

	/** A remote notification: its payload goes to the listeners as JSON text, kept as the last payload. */
	static void remoteNotification(const util::JSONValue& payload);
};

} // pf

#endif // PF_RECEIVEDNOTIFICATIONS_H
