#include "NotificationGlue.h"

#include <lang/Exception.h>
#include <lang/log.h>
#include <lua/LuaObject.h>

namespace platform
{

NotificationGlue::NotificationGlue(lua::LuaObject* game) :
	m_game(game),
	m_notifications(new pf::LocalNotifications())
{
	m_notifications->addListener(this);
}

NotificationGlue::~NotificationGlue()
{
	m_notifications->removeListener(this);
}

bool NotificationGlue::addNotificationAfter(const std::string& eventName, float seconds, const std::string& message)
{
	return m_notifications->addNotificationAfter(eventName, seconds, message);
}

bool NotificationGlue::removeNotification(const std::string& eventName)
{
	return m_notifications->removeNotification(eventName);
}

void NotificationGlue::removeAllNotifications()
{
	m_notifications->removeAllNotifications();
}

void NotificationGlue::cancelAllWhenSwitchedOff()
{
	if (pf::LocalNotifications::switchedOff())
		m_notifications->removeAllNotifications();
}

void NotificationGlue::poll()
{
	m_notifications->checkForNotifications();
}

void NotificationGlue::notificationReceived(const std::string& eventName)
{
	if (m_callback.empty())
		return;
	// Delivered from the host's queue, outside any frame: a script error is
	// logged with its call stack like one in a frame, and the game goes on.
	try
	{
		m_game->call(m_callback.c_str(), eventName);
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_ERROR("Notifications", "Script error in %s: %s", m_callback.c_str(), e.what());
	}
}

} // platform
