// Local notifications on this platform: the schedule file in the documents
// root outlives the program, due entries are delivered once on the main
// thread, and an entry replaced or cancelled before its delivery is not delivered.

#include <pf/LocalNotifications.h>
#include <pf/LocalNotificationsListener.h>
#include <pf/UserDefaults.h>
#include <pf/detail/NotificationScheduler.h>
#include <io/detail/detail.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using pf::detail::NotificationScheduler;

namespace
{

// Gives each test a fresh temporary folder from mkdtemp and points the app data path at it, so the
// scheduler's file is written there. The destructor deletes the folder again.
class DocumentsRoot
{
public:
	DocumentsRoot()
	{
		char pattern[] = "/tmp/pf-notifications-XXXXXX";
		m_path = mkdtemp(pattern);
		io::detail::setAppdataPath(m_path);
	}
	~DocumentsRoot()
	{
		// The path is single-quoted for the shell. A failed removal is only reported, because a
		// destructor has no way to fail the test.
		const std::string command = "rm -rf '" + m_path + "'";
		if (std::system(command.c_str()) != 0)
			std::perror("rm");
	}
	std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
	std::string m_path;
};

// Fake time in seconds, read by every scheduler through fakeClock. It is a global because the
// scheduler takes a plain function pointer that cannot capture state. Tests set it before start()
// and move it forward to make entries fall due.
double g_now = 1.0e9;
double fakeClock()
{
	return g_now;
}

/** Stands in for the main queue: keeps the posted deliveries until run() on the test's thread. */
class FakeMainQueue
{
public:
	// post runs on the scheduler's thread while the test thread reads the list, so both sides take
	// the mutex. cancel leaves the entry in place and only clears its function. That way queued()
	// still counts every hand-over, and run() skips the cleared ones.
	NotificationScheduler::Poster poster()
	{
		NotificationScheduler::Poster p;
		p.post = [this](const void* owner, std::function<void()> task) {
			std::lock_guard<std::mutex> lock(m_mutex);
			m_tasks.emplace_back(owner, std::move(task));
		};
		p.cancel = [this](const void* owner) {
			std::lock_guard<std::mutex> lock(m_mutex);
			for (auto& t : m_tasks)
				if (t.first == owner)
					t.second = nullptr;
		};
		return p;
	}

	/** Waits up to two seconds for n deliveries queued in all. */
	bool waitFor(size_t n)
	{
		// 200 tries of 10 ms each make the two seconds. The count covers everything posted since
		// the last run(), cancelled entries included.
		for (int i = 0; i < 200; ++i)
		{
			{
				std::lock_guard<std::mutex> lock(m_mutex);
				if (m_tasks.size() >= n)
					return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return false;
	}

	size_t queued()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_tasks.size();
	}

	/** Runs the deliveries queued so far (cancelled ones are skipped). */
	void run()
	{
		// The list is swapped out under the lock and run outside it. A delivery that posts or
		// cancels therefore does not block on the mutex, and anything it posts waits for the next
		// run().
		std::vector<std::pair<const void*, std::function<void()>>> tasks;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			tasks.swap(m_tasks);
		}
		for (auto& t : tasks)
			if (t.second)
				t.second();
	}

private:
	std::mutex m_mutex;
	std::vector<std::pair<const void*, std::function<void()>>> m_tasks;
};

// Members are built in declaration order, so root sets the app data path before any scheduler
// starts. The poster and receiver capture queue and this, so each scheduler from start() has to be
// destroyed before the fixture is.
struct Fixture
{
	DocumentsRoot root;
	FakeMainQueue queue;
	std::vector<std::string> delivered;

	// Each call builds a new scheduler on the same file. Its receiver appends the delivered event
	// name to delivered.
	lang::Ptr<NotificationScheduler> start()
	{
		return new NotificationScheduler(
			NotificationScheduler::FILE_NAME, queue.poster(),
			[this](const std::string& name) { delivered.push_back(name); }, &fakeClock);
	}
};

// Collects the event names in the order pending() returns them.
std::vector<std::string> names(const std::vector<pf::detail::ScheduledNotification>& entries)
{
	std::vector<std::string> out;
	for (const auto& e : entries)
		out.push_back(e.eventName);
	return out;
}

} // namespace

TEST(NotificationSchedulerTest, TheScheduleSurvivesARestartAndAPastDueEntryIsDeliveredOnce)
{
	Fixture f;
	// Worked trace: with the clock at 1e9, "reward" is due at 1e9+60 and "daily" at 1e9+3600.
	// Adding "reward" again keeps its first place but moves it to 1e9+120 with the new message. A
	// NaN delay is refused.
	g_now = 1.0e9;
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		EXPECT_TRUE(s->add("reward", 60, "Your reward is ready", true));
		EXPECT_TRUE(s->add("daily", 3600, "Come back", false));
		EXPECT_TRUE(s->add("reward", 120, "Later reward", false)) << "the same name again keeps the later one";
		EXPECT_FALSE(s->remove("unknown"));
		EXPECT_FALSE(s->add("never", std::numeric_limits<double>::quiet_NaN(), "x", false));
		EXPECT_EQ((std::vector<std::string>{"reward", "daily"}), names(s->pending()));
	}
	// Nothing was due while the first scheduler ran, so nothing was posted.
	EXPECT_EQ(0u, f.queue.queued());

	// The next start, after the first entry's time: it is due at once.
	g_now = 1.0e9 + 200;
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		ASSERT_EQ(2u, s->pending().size());
		EXPECT_EQ("Later reward", s->pending()[0].message);
		EXPECT_DOUBLE_EQ(1.0e9 + 120, s->pending()[0].fireTime);
		ASSERT_TRUE(f.queue.waitFor(1));
		// The pause gives the thread time to post a second time. The single queued entry shows
		// that a past-due entry is handed over only once per start.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(1u, f.queue.queued()) << "handed over once";
		// The program ends before the main thread ran the delivery: it is not lost.
	}
	// The scheduler that posted this delivery is already destroyed, so running the queue must not
	// reach the receiver.
	f.queue.run();
	EXPECT_TRUE(f.delivered.empty()) << "a delivery of a stopped scheduler is dropped";
	{
		// A third start finds "reward" still pending and hands it over again. This time it runs,
		// and only "daily" remains.
		lang::Ptr<NotificationScheduler> s = f.start();
		ASSERT_TRUE(f.queue.waitFor(1));
		f.queue.run();
		EXPECT_EQ((std::vector<std::string>{"reward"}), f.delivered);
		EXPECT_EQ((std::vector<std::string>{"daily"}), names(s->pending()));
	}
	{
		// A fourth start finds nothing due, so delivered still holds the single "reward".
		lang::Ptr<NotificationScheduler> s = f.start();
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		f.queue.run();
		EXPECT_EQ((std::vector<std::string>{"reward"}), f.delivered) << "delivered once, also across restarts";
		EXPECT_EQ((std::vector<std::string>{"daily"}), names(s->pending()));
	}
}

// Both entries are due at 2e9+5. While the fake clock stands still for 30 ms, nothing is posted.
// After the clock moves, both are handed over. "cancelled" is then removed between hand-over and
// run(), so its queued delivery must do nothing. Afterwards neither entry is pending. removeAll()
// then clears an entry that was never due.
TEST(NotificationSchedulerTest, AnEntryFallsDueWhileRunningAndOneCancelledBeforeItsDeliveryIsNotDelivered)
{
	Fixture f;
	g_now = 2.0e9;
	lang::Ptr<NotificationScheduler> s = f.start();
	s->add("soon", 5, "a", false);
	s->add("cancelled", 5, "b", false);
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(0u, f.queue.queued());
	g_now += 5;
	ASSERT_TRUE(f.queue.waitFor(2)) << "the thread notices the time within a second";
	EXPECT_TRUE(s->remove("cancelled"));
	f.queue.run();
	EXPECT_EQ((std::vector<std::string>{"soon"}), f.delivered);
	EXPECT_TRUE(s->pending().empty());
	s->add("x", 10, "c", false);
	s->removeAll();
	EXPECT_TRUE(s->pending().empty());
}

// Each text is written over the same file before a new start: text that is not JSON, a non-array
// "notifications", an array at the top level, and entries with a numeric or missing eventName. All
// of them must give an empty schedule. The temporary ofstream closes at the end of its statement,
// before start() reads the file.
TEST(NotificationSchedulerTest, AMalformedScheduleFileReadsAsEmpty)
{
	Fixture f;
	for (const char* text : {"not json", "{\"notifications\": 5}", "[1, 2]",
			 "{\"notifications\": [{\"eventName\": 3, \"fireTime\": 1}, {\"fireTime\": 1}]}"})
	{
		std::ofstream(f.root.file(NotificationScheduler::FILE_NAME)) << text;
		lang::Ptr<NotificationScheduler> s = f.start();
		EXPECT_TRUE(s->pending().empty()) << text;
	}
}

namespace
{

class Recorder : public pf::LocalNotificationsListener
{
public:
	std::vector<std::string> names;
	void notificationReceived(const std::string& eventName) override { names.push_back(eventName); }
};

} // namespace

// Tests the "notifications" user default. When it is absent, adding and removing work. When it is
// false, add and remove both report false. When it is true, they work again. The key is removed at
// the end so later tests find it absent.
TEST(LocalNotificationsTest, TheUserDefaultSwitchesSchedulingOff)
{
	DocumentsRoot root;
	pf::UserDefaults::standard().remove("notifications");
	lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
	EXPECT_TRUE(notifications->addNotificationAfter("a", 100, "text")) << "absent: allowed";
	EXPECT_TRUE(notifications->removeNotification("a"));
	EXPECT_FALSE(notifications->removeNotification("a"));
	pf::UserDefaults::standard().setBoolean("notifications", false);
	EXPECT_FALSE(notifications->addNotificationAfter("b", 100, "text"));
	EXPECT_FALSE(notifications->removeNotification("b"));
	pf::UserDefaults::standard().setBoolean("notifications", true);
	EXPECT_TRUE(notifications->addNotificationAfter("c", 100, "text"));
	notifications->removeAllNotifications();
	EXPECT_FALSE(notifications->removeNotification("c"));
	pf::UserDefaults::standard().remove("notifications");
}
