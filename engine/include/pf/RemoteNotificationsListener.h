#ifndef PF_REMOTENOTIFICATIONSLISTENER_H
#define PF_REMOTENOTIFICATIONSLISTENER_H

#include <string>

namespace pf
{

/** Told the payload of each remote notification and the device token. */
class RemoteNotificationsListener
{
public:
	/** The notification's payload as JSON text. */
	virtual void onRemoteNotification(const std::string& payloadJson) = 0;

	/** The device token as upper-case hexadecimal text (empty without a token). */
	virtual void onRemoteNotificationToken(const std::string& tokenHex) = 0;

protected:
	~RemoteNotificationsListener() {}
};

} // pf

#endif // PF_REMOTENOTIFICATIONSLISTENER_H
