#include <pf/LocalNotifications.h>
#include <pf/LocalNotificationsListener.h>
#include <pf/UserDefaults.h>
#include <lang/log.h>
#include <util/JSONValue.h>

#include <algorithm>

namespace pf
{

namespace
{

const char* const TAG = "LocalNotifications";

} // namespace

std::vector<LocalNotificationsListener*> LocalNotifications::LocalNotificationsImpl::sm_listeners;

LocalNotifications::LocalNotifications() :
	m_impl(new LocalNotificationsImpl)
{
}

LocalNotifications::~LocalNotifications()
{
}

bool LocalNotifications::isSupported()
{
	return true;
}

bool LocalNotifications::addNotificationAfter(const std::string& eventName, float seconds, const std::string& message)
{
	return m_impl->addNotificationAfter(eventName, seconds, message);
}

bool LocalNotifications::removeNotification(const std::string& eventName)
{
	return m_impl->removeNotification(eventName);
}

void LocalNotifications::removeAllNotifications()
{
	m_impl->removeAllNotifications();
}

void LocalNotifications::checkForNotifications()
{
	m_impl->checkForNotifications();
}

void LocalNotifications::addListener(LocalNotificationsListener* listener)
{
	std::vector<LocalNotificationsListener*>& list = LocalNotificationsImpl::sm_listeners;
	if (listener && std::find(list.begin(), list.end(), listener) == list.end())
		list.push_back(listener);
}

bool LocalNotifications::switchedOff()
{
	// Each read of the user defaults picks up a change of their file by itself.
	UserDefaults& defaults = UserDefaults::standard();
	return defaults.contains("notifications") && !defaults.getBoolean("notifications");
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener)
{
	std::vector<LocalNotificationsListener*>& list = LocalNotificationsImpl::sm_listeners;
	list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

const char* LocalNotifications::LocalNotificationsImpl::getEventName(const util::JSONValue* userInfo)
{
	if (!userInfo || userInfo->type() != util::JSONValue::TYPE_DICTIONARY)
		return nullptr;
	const util::JSONValue* name = userInfo->find("eventName");
	if (!name || name->type() != util::JSONValue::TYPE_STRING)
		return nullptr;
	return name->stringValue().c_str();
}

void LocalNotifications::LocalNotificationsImpl::notifyListeners(const std::string& eventName)
{
	// Every delivery passes here, those due at launch before the game exists
	// included: a player who switched notifications off hears none.
	if (switchedOff())
	{
		LANG_LOG_INFO(TAG, "Notifications are switched off: \"%s\" is not delivered", eventName.c_str());
		return;
	}
	// A copy of the name and of the list: a listener may remove listeners,
	// or the notification that carried the name, while it is told.
	const std::string name = eventName;
	const std::vector<LocalNotificationsListener*> snapshot = sm_listeners;
	for (LocalNotificationsListener* listener : snapshot)
	{
		if (std::find(sm_listeners.begin(), sm_listeners.end(), listener) != sm_listeners.end())
			listener->notificationReceived(name);
	}
}

} // pf
