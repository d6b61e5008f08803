#ifndef PF_DETAIL_NOTIFICATIONSCHEDULER_H
#define PF_DETAIL_NOTIFICATIONSCHEDULER_H

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pf
{
namespace detail
{

/** One pending local notification. */
struct ScheduledNotification
{
	std::string eventName;
	/** Seconds since 1970 (wall clock). */
	double fireTime = 0;
	std::string message;
	/** Whether it asks for the default sound. */
	bool sound = false;
	/** Tells apart two entries of the same name (not saved). */
	uint64_t id = 0;
	/** Handed to delivery, not yet delivered (not saved). */
	bool posted = false;
};

/**
 * The local notifications of this platform: a schedule kept in a JSON file
 * of the documents root (replaced atomically on every change, read when the
 * scheduler starts) and a thread that hands each entry to its poster when
 * its time has come; entries already due when the scheduler starts are
 * handed over at once. The poster carries the delivery to the main thread,
 * where deliver(id) removes the entry from the schedule and returns its
 * event name. So an entry is delivered once: a delivery that never ran (the
 * program ended first) is handed over again at the next start; one that ran
 * is gone from the file. An entry cancelled or replaced before its delivery
 * runs is not delivered.
 *
 * At most one entry per event name. Every member may be called from any
 * thread; the poster is called on the scheduler's thread, without the lock.
 */
class NotificationScheduler : public lang::Object
{
public:
	/** The file name in the documents root. */
	static const char* const FILE_NAME;

	/** Carries deliveries to the main thread (pf::MainQueue in the program). */
	struct Poster
	{
		/** Runs the task on the main thread later. */
		std::function<void(const void* owner, std::function<void()> task)> post;
		/** Drops the owner's tasks not run yet. */
		std::function<void(const void* owner)> cancel;
	};

	/** Wall-clock seconds since 1970; tests give their own. */
	typedef double (*Clock)();

	/**
	 * Reads the schedule from fileName (in the documents root) and starts the
	 * thread. A missing file is an empty schedule; an unreadable or malformed
	 * one is logged and read as empty. onDelivery is called on the main
	 * thread with the event name of each delivered entry.
	 */
	NotificationScheduler(const std::string& fileName, Poster poster, std::function<void(const std::string&)> onDelivery,
		Clock clock = nullptr);

	/** Stops the thread; deliveries still on their way are dropped (they come again at the next start). */
	~NotificationScheduler() override;

	/** Schedules the event after seconds (finite), replacing a pending one of the same name. False when refused. */
	bool add(const std::string& eventName, double seconds, const std::string& message, bool sound);

	/** Cancels the pending entry of the name; true when there was one. */
	bool remove(const std::string& eventName);

	/** Cancels every pending entry. */
	void removeAll();

	/** The pending entries, in fire order. */
	std::vector<ScheduledNotification> pending() const;

	/** The full path of the file. */
	std::string path() const;

	/** The system's wall clock. */
	static double systemClock();

private:
	std::string m_fileName;
	Poster m_poster;
	std::function<void(const std::string&)> m_onDelivery;
	Clock m_clock;
	mutable std::mutex m_mutex;
	std::condition_variable m_changed;
	std::vector<ScheduledNotification> m_entries;
	uint64_t m_nextId;
	bool m_stopping;
	std::thread m_thread;

	void run();
	void load();
	/** Saves the schedule; failures are logged and keep the old file. Under the lock. */
	void save();
	/** On the main thread: removes the entry when it is still pending and tells its name. */
	void deliver(uint64_t id);
	/** Inserts in fire order (stable). Under the lock. */
	void insert(ScheduledNotification entry);

	NotificationScheduler(const NotificationScheduler&) = delete;
	NotificationScheduler& operator=(const NotificationScheduler&) = delete;
};

} // detail
} // pf

#endif // PF_DETAIL_NOTIFICATIONSCHEDULER_H
