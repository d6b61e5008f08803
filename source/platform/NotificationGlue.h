#ifndef PLATFORM_NOTIFICATIONGLUE_H
#define PLATFORM_NOTIFICATIONGLUE_H

#include <lang/Ptr.h>
#include <pf/LocalNotifications.h>
#include <pf/LocalNotificationsListener.h>

#include <string>

namespace lua
{
class LuaObject;
}

namespace platform
{

/**
 * The scripts' local notifications: scheduling, cancelling, and the script
 * function (named by "setNotificationCallback") that hears each arriving
 * notification's event name. Main thread only.
 */
class NotificationGlue : public pf::LocalNotificationsListener
{
public:
	/** Creates the service and listens to it; script callbacks are fields of game. */
	explicit NotificationGlue(lua::LuaObject* game);
	/** Stops listening. */
	~NotificationGlue() override;

	bool addNotificationAfter(const std::string& eventName, float seconds, const std::string& message);
	bool removeNotification(const std::string& eventName);
	void removeAllNotifications();
	void setCallback(const std::string& functionName) { m_callback = functionName; }

	/**
	 * Cancels every pending notification when the platform settings hold a
	 * "notifications" switch that is off; nothing otherwise.
	 */
	void cancelAllWhenSwitchedOff();

	/** The per-frame poll of the service. */
	void poll();

	/** Calls the named script function with the event name (a script error is logged); nothing while no name is set. */
	void notificationReceived(const std::string& eventName) override;

private:
	lua::LuaObject* m_game;
	lang::Ptr<pf::LocalNotifications> m_notifications;
	std::string m_callback;

	NotificationGlue(const NotificationGlue&) = delete;
	NotificationGlue& operator=(const NotificationGlue&) = delete;
};

} // platform

#endif // PLATFORM_NOTIFICATIONGLUE_H
