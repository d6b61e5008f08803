// Local notifications on Linux: the program's own scheduler
// (pf::detail::NotificationScheduler) over a file in the documents root,
// one per process, delivering through the main queue to the listeners.

#include <pf/LocalNotifications.h>
#include <pf/MainQueue.h>
#include <pf/UserDefaults.h>
#include <pf/detail/NotificationScheduler.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace pf
{

namespace
{

struct SharedScheduler
{
	std::mutex mutex;
	int users = 0;
	lang::Ptr<detail::NotificationScheduler> scheduler;
};

SharedScheduler& shared()
{
	static SharedScheduler s;
	return s;
}

lang::Ptr<detail::NotificationScheduler> currentScheduler()
{
	SharedScheduler& s = shared();
	std::lock_guard<std::mutex> lock(s.mutex);
	return s.scheduler;
}


} // namespace


LocalNotifications::LocalNotificationsImpl::LocalNotificationsImpl()
{
	SharedScheduler& s = shared();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.users++ == 0)
	{
		detail::NotificationScheduler::Poster poster;
		poster.post = [](const void* owner, std::function<void()> task) { MainQueue::post(owner, std::move(task)); };
		poster.cancel = [](const void* owner) { MainQueue::cancel(owner); };
		s.scheduler = new detail::NotificationScheduler(detail::NotificationScheduler::FILE_NAME, poster,
			[](const std::string& eventName) { notifyListeners(eventName); });
	}
}

LocalNotifications::LocalNotificationsImpl::~LocalNotificationsImpl()
{
	lang::Ptr<detail::NotificationScheduler> last;
	{
		SharedScheduler& s = shared();
		std::lock_guard<std::mutex> lock(s.mutex);
		if (--s.users == 0)
		{
			last = s.scheduler;
			s.scheduler = nullptr;
		}
	}
	// Released outside the lock: its thread is joined here.
	last = nullptr;
}

bool LocalNotifications::LocalNotificationsImpl::addNotificationAfter(const std::string& eventName, float seconds,
	const std::string& message)
{
	if (LocalNotifications::switchedOff())
		return false;
	// Each read of the user defaults picks up a change of their file by itself.
	const bool sound = UserDefaults::standard().getBoolean("notificationsSound");
	lang::Ptr<detail::NotificationScheduler> scheduler = currentScheduler();
	return scheduler && scheduler->add(eventName, double(seconds), message, sound);
}

bool LocalNotifications::LocalNotificationsImpl::removeNotification(const std::string& eventName)
{
	lang::Ptr<detail::NotificationScheduler> scheduler = currentScheduler();
	return scheduler && scheduler->remove(eventName);
}

void LocalNotifications::LocalNotificationsImpl::removeAllNotifications()
{
	if (lang::Ptr<detail::NotificationScheduler> scheduler = currentScheduler())
		scheduler->removeAll();
}

void LocalNotifications::LocalNotificationsImpl::checkForNotifications()
{
	if (lang::Ptr<detail::NotificationScheduler> scheduler = currentScheduler())
		scheduler->flush();
}

} // pf
