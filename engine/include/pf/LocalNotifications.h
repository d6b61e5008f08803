#ifndef PF_LOCALNOTIFICATIONS_H
#define PF_LOCALNOTIFICATIONS_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace util
{
class JSONValue;
}

namespace pf
{

class LocalNotificationsListener;

/**
 * Local notifications: the listeners that hear of each local notification
 * arriving while the program runs, by its event name. The host hands every
 * received notification to LocalNotificationsImpl::notifyListeners. Main
 * thread only.
 */
class LocalNotifications : public lang::Object
{
public:
	LocalNotifications();
	~LocalNotifications() override;

	/** True where the platform delivers local notifications (always on this one). */
	static bool isSupported();

	/** Appends the listener unless it is listed already (not owned). */
	void addListener(LocalNotificationsListener* listener);

	/** Removes every occurrence of the listener; the others keep their order. */
	void removeListener(LocalNotificationsListener* listener);

	class LocalNotificationsImpl : public lang::Object
	{
	public:
		/**
		 * The text stored under "eventName" in a notification's user
		 * information (null for a notification without one), or null when
		 * there is no such text. The pointer lives as long as userInfo.
		 */
		static const char* getEventName(const util::JSONValue* userInfo);

		/**
		 * Calls notificationReceived with the event name on each listener,
		 * in registration order, over the list as it was when called; a
		 * listener removed meanwhile is not called.
		 */
		static void notifyListeners(const std::string& eventName);

		/** The listeners in registration order, no duplicates (not owned). */
		static std::vector<LocalNotificationsListener*> sm_listeners;
	};

private:
	lang::Ptr<LocalNotificationsImpl> m_impl;
};

} // pf

#endif // PF_LOCALNOTIFICATIONS_H
