#ifndef PF_DETAIL_NOTIFICATIONSCHEDULER_H
#define PF_DETAIL_NOTIFICATIONSCHEDULER_H

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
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
	/** The entry's text in the file (not saved itself). */
	std::string text;
};

/**
 * The local notifications of this platform: a schedule kept in a JSON file
 * of the documents root (read when the scheduler starts) and a thread that
 * hands each entry to its poster when its time has come; entries already
 * due when the scheduler starts are handed over at once. The poster carries
 * the delivery to the main thread, where deliver(id) removes the entry from
 * the schedule and returns its event name. So an entry is delivered once: a
 * delivery that never ran (the program ended first) is handed over again at
 * the next start; one that ran leaves the file with the next write. An entry
 * cancelled or replaced before its delivery runs is not delivered.
 *
 * Changes are written by the scheduler's thread, never by the caller, and
 * coalesced: flush(), called once per frame, asks for one write of the
 * newest schedule; a change that no flush asks for is written within
 * SAVE_DELAY seconds; the scheduler's end writes what is left. The file
 * (replaced atomically) therefore only ever loses an entry that was
 * delivered, cancelled or replaced.
 *
 * The file never grows past MAX_FILE_SIZE: a change that would take it past
 * is refused. The reader keeps what it can of a file that is larger (the
 * entries of its first MAX_FILE_SIZE bytes) or damaged (every entry that
 * still reads), and logs what it drops.
 *
 * At most one entry per event name. Every member may be called from any
 * thread; the poster is called on the scheduler's thread, without the lock.
 */
class NotificationScheduler : public lang::Object
{
public:
	/** The file name in the documents root. */
	static const char* const FILE_NAME;

	/** The largest schedule file, in bytes, that is written or read. */
	static const size_t MAX_FILE_SIZE;

	/** The longest a change waits for its write when no flush asks for it, in seconds. */
	static const double SAVE_DELAY;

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

	/**
	 * Writes the schedule when it changed since the last write, then stops
	 * the thread; deliveries still on their way are dropped (they come again
	 * at the next start).
	 */
	~NotificationScheduler() override;

	/**
	 * Schedules the event after seconds (finite), replacing a pending one of
	 * the same name. False when refused: a delay that is not finite, a name
	 * holding a zero byte (the file's text would end it there, so two names
	 * could read back as one), or a schedule that would outgrow MAX_FILE_SIZE
	 * (both logged; nothing changes).
	 */
	bool add(const std::string& eventName, double seconds, const std::string& message, bool sound);

	/** Cancels the pending entry of the name; true when there was one. */
	bool remove(const std::string& eventName);

	/** Cancels every pending entry. */
	void removeAll();

	/** The pending entries, in fire order. */
	std::vector<ScheduledNotification> pending() const;

	/** Asks the thread to write the newest schedule when it changed; returns at once. Once per frame. */
	void flush();

	/** Writes the schedule when it changed (on the thread) and waits until that write ended. */
	void sync();

	/** The number of writes of the file so far (failed ones included). */
	uint64_t writeCount() const;

	/** The full path of the file. */
	std::string path() const;

	/** The system's wall clock. */
	static double systemClock();

private:
	/** The entries by fire time; entries of the same time in the order they came. */
	typedef std::multimap<double, ScheduledNotification> Entries;

	std::string m_fileName;
	Poster m_poster;
	std::function<void(const std::string&)> m_onDelivery;
	Clock m_clock;
	mutable std::mutex m_mutex;
	std::condition_variable m_changed;
	std::condition_variable m_written;
	Entries m_entries;
	/** The entry of each event name. */
	std::unordered_map<std::string, Entries::iterator> m_byName;
	/** The sum of the entries' text lengths with their separators. */
	size_t m_entriesSize;
	uint64_t m_nextId;
	bool m_stopping;
	/** Counts the changes: m_savedVersion is the last one written, m_attemptedVersion the last one a write took up. */
	uint64_t m_version;
	uint64_t m_savedVersion;
	uint64_t m_attemptedVersion;
	bool m_flushRequested;
	/** When the oldest change not yet written was made (steady clock, seconds). */
	double m_dirtySince;
	/** No write before this time (steady clock, seconds): a write that failed is not retried at once. */
	double m_retryAfter;
	double m_retryDelay;
	uint64_t m_writes;
	std::thread m_thread;

	void run();
	void load();
	/** Writes the newest schedule when it changed. Under the lock, which it leaves while writing. */
	void writeChanges(std::unique_lock<std::mutex>& lock);
	/** Replaces the file with the text; false when that failed (logged). The one place the file is written. */
	bool writeFile(const std::string& text) const;
	/** The file's text of the schedule. Under the lock. */
	std::string text() const;
	/** The file's size with the entries' size. */
	static size_t fileSize(size_t entriesSize, size_t count);
	/** Notes a change for the writer. Under the lock. */
	void changed();
	/** On the main thread: removes the entry when it is still pending and tells its name. */
	void deliver(uint64_t id);
	/** Inserts in fire order (stable); the id is the entry's. Under the lock. */
	uint64_t insert(ScheduledNotification entry);
	/** Removes the entry. Under the lock. */
	void erase(Entries::iterator at);

	NotificationScheduler(const NotificationScheduler&) = delete;
	NotificationScheduler& operator=(const NotificationScheduler&) = delete;
};

} // detail
} // pf

#endif // PF_DETAIL_NOTIFICATIONSCHEDULER_H
