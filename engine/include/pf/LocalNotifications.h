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
 * Local notifications: schedules a notification for later under an event
 * name, replaces or cancels it, and tells the listeners of each one that
 * arrives while the program runs, by its event name, on the main thread.
 *
 * On this platform the schedule is the program's own: a file in the
 * documents root that outlives the process (see
 * pf::detail::NotificationScheduler), delivered through pf::MainQueue.
 * Changes reach the file at the next frame's poll (checkForNotifications),
 * within a second when no frame polls, and at the latest when the last
 * LocalNotifications goes away.
 * Notifications that fell due while the program was not running are
 * delivered once when it next starts. Nothing is delivered while the user
 * default "notifications" is present and false. The host also hands notifications it
 * receives to LocalNotificationsImpl::notifyListeners. Main thread only.
 */
class LocalNotifications : public lang::Object
{
public:
	LocalNotifications();
	~LocalNotifications() override;

	/** True where the platform delivers local notifications (always on this one). */
	static bool isSupported();

	/**
	 * True when the player switched notifications off: the user default
	 * "notifications" is present and its boolean reading is false (see
	 * UserDefaults::getBoolean). Absent means on. Read afresh at each call.
	 */
	static bool switchedOff();

	/**
	 * Schedules a notification with the message after the seconds, replacing
	 * a pending one of the same event name. False when nothing was
	 * scheduled: the user default "notifications" is present and false, the
	 * delay is not a finite number, or the event name holds a zero byte. The
	 * default sound is asked for when
	 * the user default "notificationsSound" is true.
	 */
	bool addNotificationAfter(const std::string& eventName, float seconds, const std::string& message);

	/** Cancels the pending notification of the event name; true when there was one. */
	bool removeNotification(const std::string& eventName);

	/** Cancels every pending notification of the program. */
	void removeAllNotifications();

	/**
	 * The per-frame poll: deliveries come through the main queue; the
	 * schedule's changes since the last frame are handed to its writer
	 * thread (one write per frame at most, never on the caller's thread).
	 */
	void checkForNotifications();

	/** Appends the listener unless it is listed already (not owned). */
	void addListener(LocalNotificationsListener* listener);

	/** Removes every occurrence of the listener; the others keep their order. */
	void removeListener(LocalNotificationsListener* listener);

	class LocalNotificationsImpl : public lang::Object
	{
	public:
		/** Starts the program's scheduler with the first implementation; the last one stops it. */
		LocalNotificationsImpl();
		~LocalNotificationsImpl() override;

		bool addNotificationAfter(const std::string& eventName, float seconds, const std::string& message);
		bool removeNotification(const std::string& eventName);
		void removeAllNotifications();
		void checkForNotifications();

		/**
		 * The text stored under "eventName" in a notification's user
		 * information (null for a notification without one), or null when
		 * there is no such text. The pointer lives as long as userInfo.
		 */
		static const char* getEventName(const util::JSONValue* userInfo);

		/**
		 * Calls notificationReceived with the event name on each listener,
		 * in registration order, over the list as it was when called; a
		 * listener removed meanwhile is not called. While the user default
		 * "notifications" is present and false no listener is called: the
		 * notification is dropped.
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
