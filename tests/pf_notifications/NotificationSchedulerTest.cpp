// Local notifications on this platform: the schedule file in the documents
// root outlives the program, due entries are delivered once on the main
// thread, and an entry replaced or cancelled before its delivery is not delivered.

#include "TempFolder.h"
#include "Waits.h"

#include <pf/LocalNotifications.h>
#include <pf/LocalNotificationsListener.h>
#include <pf/ReceivedNotifications.h>
#include <pf/UserDefaults.h>
#include <pf/detail/NotificationScheduler.h>
#include <io/detail/detail.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using pf::detail::NotificationScheduler;

namespace
{

// Temporary folder that also becomes the io layer's application-data path, so every scheduler and
// LocalNotifications made while it lives reads and writes its schedule file inside it; a fresh one
// per test keeps schedules from passing between tests.
class DocumentsRoot : public testsupport::TempFolder
{
public:
	DocumentsRoot() :
		testsupport::TempFolder("pf-notifications")
	{
		// Done in the constructor so the path is in place before any scheduler of the test is
		// made.
		io::detail::setAppdataPath(path());
	}
};

double g_now = 1.0e9;
// A plain function, so its address can be handed to NotificationScheduler as the clock.
double fakeClock()
{
	return g_now;
}

/** Stands in for the main queue: keeps the posted deliveries until run() on the test's thread. */
class FakeMainQueue
{
public:
	// Builds the scheduler's poster over this queue: post stores the task with its owner, cancel
	// blanks that owner's tasks; both lambdas capture this, so the queue must outlive every
	// scheduler given the poster.
	NotificationScheduler::Poster poster()
	{
		NotificationScheduler::Poster p;
		p.post = [this](const void* owner, std::function<void()> task) {
			std::lock_guard<std::mutex> lock(m_mutex);
			m_tasks.emplace_back(owner, std::move(task));
		};
		// Cancelled tasks are set to null rather than erased, so queued() and waitFor() still
		// count them while run() skips them; the tests that count handovers rely on that.
		p.cancel = [this](const void* owner) {
			std::lock_guard<std::mutex> lock(m_mutex);
			for (auto& t : m_tasks)
				if (t.first == owner)
					t.second = nullptr;
		};
		return p;
	}

	/** Waits up to limit for n deliveries queued in all. */
	bool waitFor(size_t n, std::chrono::milliseconds limit = testwait::LIMIT)
	{
		// Polls every 10 ms, taking the lock for each look, until the total reaches n or the
		// deadline passes; cancelled entries count too, so it measures handovers, not live
		// deliveries.
		for (const auto end = testwait::deadline(limit); testwait::before(end);)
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

	// Count of entries since the last run(), cancelled ones included.
	size_t queued()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_tasks.size();
	}

	/** Runs the deliveries queued so far (cancelled ones are skipped). */
	void run()
	{
		std::vector<std::pair<const void*, std::function<void()>>> tasks;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			// Takes the tasks out under the lock and runs them after releasing it: a task that
			// posts again would otherwise block on the same non-recursive mutex, and anything it
			// posts waits for the next run().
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

// Members are built in order, so the documents root is set before start() is called and is torn
// down after the queue; every start() reuses this root, queue and delivered list, which is how the
// tests model restarts over one schedule file.
struct Fixture
{
	DocumentsRoot root;
	FakeMainQueue queue;
	// Names handed to the deliver callback, in delivery order, across every scheduler this fixture
	// started.
	std::vector<std::string> delivered;

	// Each call makes a new scheduler on the standard file name, so a test that lets one go out of
	// scope and calls start() again sees what the first left in the file.
	lang::Ptr<NotificationScheduler> start()
	{
		return new NotificationScheduler(
			NotificationScheduler::FILE_NAME, queue.poster(),
			[this](const std::string& name) { delivered.push_back(name); }, &fakeClock);
	}
};

/** Keeps the messages logged while it lives. */
struct LogLines : lang::log::Listener
{
	// Guards lines against onLogEvent and has() running on different threads.
	std::mutex mutex;
	std::vector<std::string> lines;
	// Registered for exactly its lifetime, so a LogLines made in a test sees only what is logged
	// after that point.
	LogLines() { lang::log::addListener(this); }
	~LogLines() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& e) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		// Each kept line reads "PRIORITY tag: message", the form has() is matched against, e.g.
		// "ERROR LocalNotifications: The notification ...".
		lines.push_back(std::string(lang::log::priorityToString(e.priority)) + " " + e.tag + ": " + e.message);
	}
	bool has(const std::string& text)
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (const std::string& l : lines)
		{
			if (l.find(text) != std::string::npos)
				return true;
		}
		return false;
	}
};

std::string readFile(const std::string& path)
{
	// A missing file leaves the stream failed and both iterators equal, so the result is an empty
	// string rather than an error.
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t countOf(const std::string& text, const std::string& part)
{
	size_t n = 0;
	// Restarts one byte after each hit, so overlapping matches count: "aaa" holds "aa" twice. The
	// callers search for "\"eventName\"", which cannot overlap itself.
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		++n;
	return n;
}

// Event names in the order pending() returns them, so comparisons check both content and order.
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
	// Set before the first start; the entries below fall due at 1.0e9 + 60 and 1.0e9 + 3600 from
	// here.
	g_now = 1.0e9;
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		EXPECT_TRUE(s->add("reward", 60, "Your reward is ready", true));
		EXPECT_TRUE(s->add("daily", 3600, "Come back", false));
		// Replacing "reward" gives it fireTime 1.0e9 + 120 and the new text, which the second
		// start checks; pending() still holds one entry per name.
		EXPECT_TRUE(s->add("reward", 120, "Later reward", false)) << "the same name again keeps the later one";
		EXPECT_FALSE(s->remove("unknown"));
		// A NaN delay is refused, so nothing named "never" shows up in pending().
		EXPECT_FALSE(s->add("never", std::numeric_limits<double>::quiet_NaN(), "x", false));
		EXPECT_EQ((std::vector<std::string>{"reward", "daily"}), names(s->pending()));
	}
	// Nothing was due at 1.0e9, so nothing was posted while the first scheduler lived.
	EXPECT_EQ(0u, f.queue.queued());

	// The next start, after the first entry's time: it is due at once.
	g_now = 1.0e9 + 200;
	{
		// At 1.0e9 + 200 the replaced "reward" (due at + 120) is past due and "daily" (+ 3600) is
		// not; both are read back from the file.
		lang::Ptr<NotificationScheduler> s = f.start();
		ASSERT_EQ(2u, s->pending().size());
		EXPECT_EQ("Later reward", s->pending()[0].message);
		EXPECT_DOUBLE_EQ(1.0e9 + 120, s->pending()[0].fireTime);
		ASSERT_TRUE(f.queue.waitFor(1)) << "the due entry was not handed over";
		// The pause gives the scheduler's thread time to post again if it were going to; the count
		// must stay at one.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(1u, f.queue.queued()) << "handed over once";
		// The program ends before the main thread ran the delivery: it is not lost.
	}
	// Runs the task queued by the scheduler that is gone; the test expects it to deliver nothing,
	// so "reward" stays pending in the file.
	f.queue.run();
	EXPECT_TRUE(f.delivered.empty()) << "a delivery of a stopped scheduler is dropped";
	{
		// The third start finds "reward" still in the file and hands it over again; this time the
		// queue runs while the scheduler lives, so it is delivered and leaves the schedule.
		lang::Ptr<NotificationScheduler> s = f.start();
		ASSERT_TRUE(f.queue.waitFor(1)) << "the due entry was not handed over";
		f.queue.run();
		EXPECT_EQ((std::vector<std::string>{"reward"}), f.delivered);
		EXPECT_EQ((std::vector<std::string>{"daily"}), names(s->pending()));
	}
	{
		// The fourth start must not hand "reward" over again: after the pause the queue runs and
		// the delivered list still holds one name.
		lang::Ptr<NotificationScheduler> s = f.start();
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		f.queue.run();
		EXPECT_EQ((std::vector<std::string>{"reward"}), f.delivered) << "delivered once, also across restarts";
		EXPECT_EQ((std::vector<std::string>{"daily"}), names(s->pending()));
	}
}

TEST(NotificationSchedulerTest, AnEntryFallsDueWhileRunningAndOneCancelledBeforeItsDeliveryIsNotDelivered)
{
	Fixture f;
	g_now = 2.0e9;
	lang::Ptr<NotificationScheduler> s = f.start();
	s->add("soon", 5, "a", false);
	s->add("cancelled", 5, "b", false);
	// With the clock held still nothing may fall due, however long the thread runs.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(0u, f.queue.queued());
	// Both entries are due exactly now, at 2.0e9 + 5.
	g_now += 5;
	// Two seconds of wall time for a thread that looks at the clock within a second; both tasks
	// are queued before either runs.
	ASSERT_TRUE(f.queue.waitFor(2, std::chrono::seconds(2))) << "the thread notices the time within a second";
	// Removed after its task was posted but before the queue ran: the test expects that task to
	// deliver nothing while "soon" is delivered.
	EXPECT_TRUE(s->remove("cancelled"));
	f.queue.run();
	EXPECT_EQ((std::vector<std::string>{"soon"}), f.delivered);
	EXPECT_TRUE(s->pending().empty());
	// removeAll also clears an entry that is not yet due.
	s->add("x", 10, "c", false);
	s->removeAll();
	EXPECT_TRUE(s->pending().empty());
}

TEST(NotificationSchedulerTest, AMalformedScheduleFileReadsAsEmpty)
{
	Fixture f;
	// Four shapes: text that is not JSON, a notifications member that is not an array, a top-level
	// array, and entries whose eventName is a number or absent.
	for (const char* text : {"not json", "{\"notifications\": 5}", "[1, 2]",
			 "{\"notifications\": [{\"eventName\": 3, \"fireTime\": 1}, {\"fireTime\": 1}]}"})
	{
		// Overwritten before each start; the previous round's scheduler is gone by then, since s
		// lives only within one iteration.
		std::ofstream(f.root.file(NotificationScheduler::FILE_NAME)) << text;
		lang::Ptr<NotificationScheduler> s = f.start();
		EXPECT_TRUE(s->pending().empty()) << text;
	}
}

TEST(NotificationSchedulerTest, ANameHoldingAZeroByteIsRefused)
{
	// The file holds names as text: two names that differ only after a zero
	// byte would read back as one, and one notification would be lost.
	Fixture f;
	// Made before the scheduler so the refusal logged by add() is caught.
	LogLines log;
	g_now = 1.0e9;
	// Each name is built with an explicit length, since a literal with an embedded zero byte would
	// otherwise stop at it; "reward\0one" is 10 bytes whose text part equals the accepted
	// "reward".
	const std::string names[] = {
		std::string("reward\0one", 10),
		std::string("reward\0two", 10),
		std::string("\0", 1),
		std::string("daily\0", 6),
	};
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		EXPECT_TRUE(s->add("reward", 60, "kept", false));
		for (const std::string& name : names)
		{
			// Both adding and removing such a name fail; the removal in particular must not reach
			// the "reward" entry that shares its leading text.
			EXPECT_FALSE(s->add(name, 120, "refused", false)) << name.size() << " bytes";
			EXPECT_FALSE(s->remove(name));
		}
		// The log names only the part before the zero byte, here "reward" for the first refused
		// name.
		EXPECT_TRUE(log.has("ERROR LocalNotifications: The notification \"reward\" is not scheduled: its name holds a zero byte"));
		ASSERT_EQ((std::vector<std::string>{"reward"}), ::names(s->pending()));
		EXPECT_EQ("kept", s->pending()[0].message) << "a refused name leaves the entry of its text alone";
	}
	{
		// A restart reads the same single entry, so the refused names left no trace in the file
		// either.
		lang::Ptr<NotificationScheduler> s = f.start();
		ASSERT_EQ((std::vector<std::string>{"reward"}), ::names(s->pending()));
		EXPECT_EQ("kept", s->pending()[0].message);
	}

	// The service gives the same answer.
	pf::UserDefaults::standard().remove("notifications");
	// With the setting removed just before, the service allows scheduling (absent means allowed,
	// as the LocalNotificationsTest cases show).
	lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
	EXPECT_FALSE(notifications->addNotificationAfter(std::string("gift\0a", 6), 100, "text"));
	// "gift" would exist only if the part before the zero byte had been scheduled.
	EXPECT_FALSE(notifications->removeNotification("gift")) << "nothing of the name's text was scheduled";
}

/** What the reader of the schedule reads at most: 1 MiB. */
const size_t SCHEDULE_LIMIT = 1 << 20;

TEST(NotificationSchedulerTest, TheScheduleRefusesToGrowPastWhatItsReaderReads)
{
	Fixture f;
	LogLines log;
	g_now = 1.0e9;
	// 100 KiB is 102,400 bytes per message: ten take 1,024,000 bytes and leave 24,576 of the
	// 1,048,576 for the JSON around them, while eleven would take 1,126,400, past the limit.
	const std::string message(100 * 1024, 'm');
	std::vector<std::string> accepted;
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		bool refused = false;
		// Stops at the first refusal, so accepted holds the names before it, in order.
		for (int i = 0; i < 20 && !refused; ++i)
		{
			const std::string name = "event" + std::to_string(i);
			if (s->add(name, 1000 + i, message, false))
				accepted.push_back(name);
			else
				refused = true;
		}
		ASSERT_TRUE(refused) << "the schedule grew to " << accepted.size() << " entries of 100 KiB";
		// With the sizes above, event0 to event9 fit and event10 is the first refused.
		EXPECT_EQ(10u, accepted.size());
		EXPECT_TRUE(log.has("ERROR LocalNotifications: The notification \"event10\" is not scheduled"));
		EXPECT_EQ(accepted, names(s->pending()));
		// A replacement that does not fit leaves the entry it would replace.
		EXPECT_FALSE(s->add("event0", 5, message + message, false));
		// A 200 KiB replacement of event0 does not fit even though its old 100 KiB would go; the
		// test expects event0 to keep fireTime 1.0e9 + 1000, not move to + 5.
		EXPECT_DOUBLE_EQ(1.0e9 + 1000, s->pending()[0].fireTime);
		// What still fits is taken.
		EXPECT_TRUE(s->add("small", 2000, "x", false));
		// A one-byte message still fit beside the ten, so it joins the list the restart must read
		// back.
		accepted.push_back("small");
	}
	// The file written when the scheduler went away stays within the limit its reader reads.
	EXPECT_LE(readFile(f.root.file(NotificationScheduler::FILE_NAME)).size(), SCHEDULE_LIMIT);
	lang::Ptr<NotificationScheduler> s = f.start();
	EXPECT_EQ(accepted, names(s->pending())) << "the next start reads every entry";
}

TEST(NotificationSchedulerTest, TheReaderKeepsTheValidEntriesOfADamagedOrOversizedFile)
{
	Fixture f;
	g_now = 1.0e9;
	// Two valid entries; b's message holds braces, brackets and escaped quotes, so a reader that
	// took structure from inside strings would cut it wrongly.
	const std::string a = R"({"eventName":"a","fireTime":3000000000,"message":"first","sound":true})";
	const std::string b = R"({"eventName":"b","fireTime":3000000100,"message":"with {\"braces\"} and [brackets]"})";
	// Each text keeps a and b intact around a different damage: a cut-off third entry, garbage
	// between entries, bytes after the end, an entry with a text fireTime, and one with a
	// malformed number.
	const struct
	{
		const char* what;
		std::string text;
	} cases[] = {
		{"cut short", "{\"notifications\":[\n" + a + ",\n" + b + ",\n{\"eventName\":\"c\",\"fireTi"},
		{"damaged between its entries", "{\"notifications\":[" + a + ",@@#{{garbage\"},\n" + b + "]}"},
		{"bytes after its end", "{\"notifications\":[" + a + "," + b + "]}" + std::string("\0\x07junk", 6)},
		{"an entry of other types", "{\"notifications\":[" + a + ",{\"eventName\":\"bad\",\"fireTime\":\"soon\"}," + b + "]}"},
		{"a damaged entry", "{\"notifications\":[" + a + ",{\"eventName\":\"bad\",\"fireTime\":12x}," + b + "]}"},
	};
	for (const auto& c : cases)
	{
		std::ofstream(f.root.file(NotificationScheduler::FILE_NAME), std::ios::binary) << c.text;
		lang::Ptr<NotificationScheduler> s = f.start();
		EXPECT_EQ((std::vector<std::string>{"a", "b"}), names(s->pending())) << c.what;
		// Checked only when two entries came back, so a failed case reports the mismatch of names
		// instead of indexing past the end.
		if (s->pending().size() == 2)
		{
			EXPECT_TRUE(s->pending()[0].sound) << c.what;
			EXPECT_EQ("with {\"braces\"} and [brackets]", s->pending()[1].message) << c.what;
		}
	}

	// A file larger than the reader reads (written before the limit held):
	// the entries of its first part are kept, within the limit.
	std::string big = "{\"notifications\":[";
	const std::string message(1000, 'x');
	// Each entry carries a 1,000-byte message, so 1,500 of them make well over 1.5 MB, past the 1
	// MiB the reader reads.
	for (int i = 0; i < 1500; ++i)
	{
		big += (i ? "," : "") + std::string("{\"eventName\":\"e") + std::to_string(i) + "\",\"fireTime\":" +
			std::to_string(3000000000LL + i) + ",\"message\":\"" + message + "\",\"sound\":false}";
	}
	big += "]}";
	ASSERT_GT(big.size(), SCHEDULE_LIMIT);
	std::ofstream(f.root.file(NotificationScheduler::FILE_NAME), std::ios::binary) << big;
	std::vector<std::string> kept;
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		kept = names(s->pending());
		// Only about one thousand such entries fit in 1 MiB, so the count kept is expected between
		// 900 and 1,500, and the loop below checks they are the first ones, e0 upward with no gap.
		ASSERT_GT(kept.size(), 900u);
		ASSERT_LT(kept.size(), 1500u);
		for (size_t i = 0; i < kept.size(); ++i)
			ASSERT_EQ("e" + std::to_string(i), kept[i]) << "the earliest entries, in order";
		// Removing one forces a rewrite; the file written at the end of this block must then be
		// within the limit and hold exactly the rest.
		EXPECT_TRUE(s->remove("e0"));
		kept.erase(kept.begin());
	}
	EXPECT_LE(readFile(f.root.file(NotificationScheduler::FILE_NAME)).size(), SCHEDULE_LIMIT);
	lang::Ptr<NotificationScheduler> s = f.start();
	EXPECT_EQ(kept, names(s->pending()));
}

TEST(NotificationSchedulerTest, ManyChangesInAFrameMakeOneWriteOfTheNewestScheduleOffTheCallersThread)
{
	Fixture f;
	g_now = 1.0e9;
	const std::string file = f.root.file(NotificationScheduler::FILE_NAME);
	lang::Ptr<NotificationScheduler> s = f.start();
	for (int i = 0; i < 1000; ++i)
		ASSERT_TRUE(s->add("event" + std::to_string(i % 700), 100 + i, "message " + std::to_string(i), i % 2 == 0));
	// Adds only change memory; writeCount counts file writes made for this scheduler.
	EXPECT_EQ(0u, s->writeCount()) << "the caller writes nothing";
	EXPECT_FALSE(std::ifstream(file).good());

	// The frame's poll asks once; asking again in the same frame adds nothing.
	s->flush();
	// A second flush in the same frame, with nothing changed since the first, must not queue
	// another write; sync is called before each writeCount check so the background write has been
	// counted.
	s->flush();
	s->sync();
	EXPECT_EQ(1u, s->writeCount());
	{
		// The file holds the newest state: a reader of a copy finds what the scheduler holds.
		std::ofstream(f.root.file("copy.json"), std::ios::binary) << readFile(file);
		FakeMainQueue queue;
		// A second scheduler on a copy, with its own queue and no deliver callback, checks the
		// written text without touching the scheduler under test; it is only asked for pending().
		lang::Ptr<NotificationScheduler> reader = new NotificationScheduler("copy.json", queue.poster(), nullptr, &fakeClock);
		const std::vector<pf::detail::ScheduledNotification> expected = s->pending();
		const std::vector<pf::detail::ScheduledNotification> got = reader->pending();
		// 700 distinct names survive the 1,000 adds.
		ASSERT_EQ(700u, got.size());
		ASSERT_EQ(names(expected), names(got));
		for (size_t i = 0; i < got.size(); ++i)
		{
			EXPECT_EQ(expected[i].message, got[i].message);
			EXPECT_EQ(expected[i].fireTime, got[i].fireTime);
			EXPECT_EQ(expected[i].sound, got[i].sound);
		}
		EXPECT_EQ("message 999", got.back().message);
	}

	// A later frame with changes writes once more; one without changes writes nothing.
	EXPECT_TRUE(s->remove("event3"));
	EXPECT_TRUE(s->add("late", 5000, "newest", false));
	// The removal and the add of this later frame together cost one write, the second.
	s->flush();
	s->sync();
	EXPECT_EQ(2u, s->writeCount());
	// A flush with no change since the last write leaves writeCount at two.
	s->flush();
	s->sync();
	EXPECT_EQ(2u, s->writeCount());
	// The quotes around event3 keep names such as event30 or event300 from matching.
	EXPECT_EQ(std::string::npos, readFile(file).find("\"event3\""));
	EXPECT_NE(std::string::npos, readFile(file).find("newest"));
}

TEST(NotificationSchedulerTest, AChangeNoFrameAsksForIsWrittenSoonAndTheEndWritesWhatIsLeft)
{
	Fixture f;
	g_now = 1.0e9;
	const std::string file = f.root.file(NotificationScheduler::FILE_NAME);
	{
		lang::Ptr<NotificationScheduler> s = f.start();
		// No flush follows: the test expects the change to reach the file without a frame asking
		// for it.
		s->add("paused", 600, "written without a frame", false);
		EXPECT_TRUE(testwait::until([&] { return std::ifstream(file).good(); }, std::chrono::milliseconds(10)))
			<< "the change was not written";
		// sync before reading the text, so the write that created the file has finished.
		s->sync();
		EXPECT_NE(std::string::npos, readFile(file).find("written without a frame"));
		EXPECT_EQ(1u, s->writeCount());
		// Made just before the scheduler goes out of scope, with no flush: its destruction must
		// write it.
		s->add("last", 700, "written at the end", false);
	}
	EXPECT_NE(std::string::npos, readFile(file).find("written at the end"));
	lang::Ptr<NotificationScheduler> s = f.start();
	// The restart finds both, the one written in the background and the one written at the end.
	EXPECT_EQ((std::vector<std::string>{"paused", "last"}), names(s->pending()));
}

namespace
{

// Collects every event name handed to the listener, in order.
class Recorder : public pf::LocalNotificationsListener
{
public:
	std::vector<std::string> names;
	void notificationReceived(const std::string& eventName) override { names.push_back(eventName); }
};

} // namespace

TEST(LocalNotificationsTest, TheUserDefaultSwitchesSchedulingOff)
{
	DocumentsRoot root;
	// UserDefaults::standard() is shared by the whole process, so each test clears the setting
	// first and again at the end.
	pf::UserDefaults::standard().remove("notifications");
	lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
	EXPECT_TRUE(notifications->addNotificationAfter("a", 100, "text")) << "absent: allowed";
	EXPECT_TRUE(notifications->removeNotification("a"));
	// The second removal finds nothing; removal reports whether an entry was there.
	EXPECT_FALSE(notifications->removeNotification("a"));
	// Switched off, both adding and removing fail, even for names never scheduled.
	pf::UserDefaults::standard().setBoolean("notifications", false);
	EXPECT_FALSE(notifications->addNotificationAfter("b", 100, "text"));
	EXPECT_FALSE(notifications->removeNotification("b"));
	pf::UserDefaults::standard().setBoolean("notifications", true);
	EXPECT_TRUE(notifications->addNotificationAfter("c", 100, "text"));
	// After removeAll the entry "c" is gone, so removing it reports false.
	notifications->removeAllNotifications();
	EXPECT_FALSE(notifications->removeNotification("c"));
	pf::UserDefaults::standard().remove("notifications");
}

TEST(LocalNotificationsTest, NotificationsAreSwitchedOffOnlyByAPresentFalseReadingOfTheUserDefault)
{
	DocumentsRoot root;
	pf::UserDefaults& defaults = pf::UserDefaults::standard();
	defaults.remove("notifications");
	EXPECT_FALSE(pf::LocalNotifications::switchedOff()) << "absent";
	// Only the readings that count as false switch notifications off here: boolean false, integer
	// 0, the text "no" and the empty text; true, 1 and "YES" leave them on.
	const struct
	{
		const char* what;
		std::function<void()> set;
		bool off;
	} cases[] = {
		{"true", [&] { defaults.setBoolean("notifications", true); }, false},
		{"false", [&] { defaults.setBoolean("notifications", false); }, true},
		{"1", [&] { defaults.setInteger("notifications", 1); }, false},
		{"0", [&] { defaults.setInteger("notifications", 0); }, true},
		{"\"YES\"", [&] { defaults.setString("notifications", "YES"); }, false},
		{"\"no\"", [&] { defaults.setString("notifications", "no"); }, true},
		{"\"\"", [&] { defaults.setString("notifications", ""); }, true},
	};
	for (const auto& c : cases)
	{
		c.set();
		EXPECT_EQ(c.off, pf::LocalNotifications::switchedOff()) << c.what;
		// Scheduling follows the same reading.
		lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
		// A new service per case; scheduling succeeds exactly when switchedOff() reads on.
		EXPECT_EQ(!c.off, notifications->addNotificationAfter("a", 100, "text")) << c.what;
		// Clears "a" so the next case starts with no entry.
		notifications->removeAllNotifications();
	}
	defaults.remove("notifications");
}

TEST(LocalNotificationsTest, SchedulingWritesNothingOnTheCallersThreadAndTheEndWritesTheNewest)
{
	DocumentsRoot root;
	pf::UserDefaults::standard().remove("notifications");
	const std::string file = root.file(NotificationScheduler::FILE_NAME);
	{
		lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
		// 1,000 entries an hour and more away, so none falls due during the test.
		for (int i = 0; i < 1000; ++i)
			ASSERT_TRUE(notifications->addNotificationAfter("event" + std::to_string(i), 3600.0f + i, "text"));
		// The caller's adds must not have created the file.
		EXPECT_FALSE(std::ifstream(file).good()) << "the schedule was written by the caller";
		// The frame's poll hands the schedule to the writer thread.
		notifications->checkForNotifications();
		// The poll just before hands the whole schedule to the writer thread; this waits until all
		// 1,000 entries are in the file.
		testwait::until([&] { return countOf(readFile(file), "\"eventName\"") >= 1000; }, std::chrono::milliseconds(10));
		EXPECT_EQ(1000u, countOf(readFile(file), "\"eventName\""));
		// Two changes after the write, with no further poll: only the end of the service can write
		// them.
		EXPECT_TRUE(notifications->addNotificationAfter("last", 10, "the newest"));
		EXPECT_TRUE(notifications->removeNotification("event0"));
	}
	// The program ends before another frame: the newest schedule is in the file.
	const std::string text = readFile(file);
	// Still 1,000 entries: "last" was added and "event0" removed.
	EXPECT_EQ(1000u, countOf(text, "\"eventName\""));
	EXPECT_NE(std::string::npos, text.find("the newest"));
	EXPECT_EQ(std::string::npos, text.find("\"event0\""));
}

TEST(LocalNotificationsTest, NothingIsDeliveredWhileTheUserDefaultSwitchesNotificationsOff)
{
	DocumentsRoot root;
	// Registered before the cases and removed after them.
	Recorder recorder;
	lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
	notifications->addListener(&recorder);
	const struct
	{
		const char* setting; // "absent", "true" or "false"
		bool delivered;
	} cases[] = {
		{"absent", true},
		{"true", true},
		{"false", false},
	};
	for (const auto& c : cases)
	{
		pf::UserDefaults::standard().remove("notifications");
		// "absent" leaves the setting removed; otherwise a boolean is stored.
		if (std::string(c.setting) != "absent")
			pf::UserDefaults::standard().setBoolean("notifications", std::string(c.setting) == "true");
		// Each case delivers one notification through the host's relay and one through the path
		// the scheduler's deliveries take; both are dropped only when the setting reads false.
		recorder.names.clear();
		// Through the host's relay and the scheduler's delivery alike.
		pf::ReceivedNotifications::localNotification("host");
		pf::LocalNotifications::LocalNotificationsImpl::notifyListeners("due");
		EXPECT_EQ(c.delivered ? (std::vector<std::string>{"host", "due"}) : std::vector<std::string>(), recorder.names)
			<< c.setting;
	}
	notifications->removeListener(&recorder);
	pf::UserDefaults::standard().remove("notifications");
}
