#ifndef PF_LOCALNOTIFICATIONSLISTENER_H
#define PF_LOCALNOTIFICATIONSLISTENER_H

#include <string>

namespace pf
{

/** Told the event name of each local notification that arrives while the program runs. */
class LocalNotificationsListener
{
public:
	virtual ~LocalNotificationsListener() {}

	virtual void notificationReceived(const std::string& eventName) = 0;
};

} // pf

#endif // PF_LOCALNOTIFICATIONSLISTENER_H
