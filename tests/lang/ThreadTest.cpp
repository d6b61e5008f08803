/*
 * Tests lang::Functor binding and lang::Thread lifetime, plus lang::Mutex and the lang::System
 * clocks. A Thread is made with a function and a bool that picks whether dropping the last Ptr to
 * it joins or detaches; promises and futures hold a thread inside its function while the Ptr is
 * dropped. Further cases cover a thread destroying its own Thread object, exceptions that end the
 * thread function and are logged under the Thread tag, and on which thread a function object's
 * captures are destroyed.
 */
#include "LogCapture.h"
#include "Waits.h"
#include <lang/Exception.h>
#include <lang/Functor.h>
#include <lang/Mutex.h>
#include <lang/Ptr.h>
#include <lang/System.h>
#include <lang/Thread.h>
#include <lang/ThreadInterruptedException.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using lang::Functor;
using lang::Ptr;
using lang::Thread;

namespace
{

using namespace std::chrono_literals;

/** Test fixture object whose member functions run on threads. */
struct Worker
{
	std::promise<void> started;
	// Default-constructed it is not valid and run() does not wait; a test that passes a future
	// holds run() until it sets the promise.
	std::shared_future<void> go;
	// Atomic because run() sets it on the thread while the test reads it.
	std::atomic<bool> finished{false};
	std::string received;

	explicit Worker(std::shared_future<void> g = std::shared_future<void>()) :
		go(g)
	{}

	void run()
	{
		started.set_value();
		if (go.valid())
			go.wait();
		finished = true;
	}

	void take(const std::string& s)
	{
		received = s;
		finished = true;
	}
};

struct Animal
{
	virtual ~Animal() {}
	virtual void speak() { said = "..."; }
	std::string said;
};

struct Padding
{
	virtual ~Padding() {}
	// Padding comes first among Dog's bases, so the Animal part does not sit at the start of a
	// Dog.
	int pad = 0;
};

/** Multiple inheritance: calling through Animal needs a this-adjustment. */
struct Dog : public Padding, public Animal
{
	void speak() override { said = "woof"; }
};

} // namespace

TEST(Functor, BindsMemberFunctionsAndCopiesTheArgument)
{
	Worker w;
	{
		std::string url = "http://example.invalid/list";
		Functor f(&Worker::take, &w, url);
		// Changing url after construction leaves the bound argument alone, so the functor holds
		// its own copy.
		url = "changed";
		Functor copy(f);
		copy();
	}
	EXPECT_EQ("http://example.invalid/list", w.received);

	Dog d;
	Functor speak(&Animal::speak, static_cast<Animal*>(&d));
	// The expected woof shows a functor built from speak's stored function still reaches
	// Dog::speak through the Animal pointer.
	Functor clone(speak.func());
	clone();
	EXPECT_EQ("woof", d.said);
}

TEST(Thread, JoinOnDestroyWaitsForTheFunction)
{
	std::promise<void> release;
	Worker w(release.get_future().share());
	Ptr<Thread> t = new Thread(Functor(&Worker::run, &w), true);
	w.started.get_future().wait();

	// Let the function finish a little after the destructor began to wait.
	std::thread releaser([&release] {
		// The delay gives the main thread time to reach the destructor, so the join really waits.
		std::this_thread::sleep_for(20ms);
		release.set_value();
	});
	// Dropping the only Ptr destroys the Thread, which joins here because it was made with true.
	t = nullptr;
	EXPECT_TRUE(w.finished);
	releaser.join();
}

TEST(Thread, DetachOnDestroyDoesNotWait)
{
	std::promise<void> release;
	Worker w(release.get_future().share());
	Ptr<Thread> t = new Thread(Functor(&Worker::run, &w), false);
	w.started.get_future().wait();
	t = nullptr; // would block forever if it joined
	EXPECT_FALSE(w.finished);
	release.set_value();
	testwait::until([&w] { return bool(w.finished); }, 1ms);
	EXPECT_TRUE(w.finished) << "the detached thread did not finish";
	std::this_thread::sleep_for(5ms); // let the detached thread leave run()
}

TEST(Thread, DestroyingAFinishedThreadReturnsAtOnce)
{
	// Both modes, with the function already returned before the Ptr is dropped.
	for (bool join : {true, false})
	{
		Worker w;
		Ptr<Thread> t = new Thread(Functor(&Worker::run, &w), join);
		w.started.get_future().wait();
		while (!w.finished)
			Thread::yield();
		t = nullptr;
		EXPECT_TRUE(w.finished);
	}
}

namespace
{

/** Holds the only reference to its own thread and drops it on that thread. */
struct SelfRelease
{
	Ptr<Thread> self;
	std::promise<void> handedOver;
	std::promise<void> done;

	void run()
	{
		// Waits so that self is assigned before run() clears it; the test sets handedOver only
		// after the assignment.
		handedOver.get_future().wait();
		self = nullptr; // destroys the Thread object on its own thread
		done.set_value();
	}
};

} // namespace

TEST(Thread, DestroyedOnItsOwnThreadDetaches)
{
	SelfRelease s;
	std::future<void> done = s.done.get_future();
	s.self = new Thread(Functor(&SelfRelease::run, &s), true);
	s.handedOver.set_value();
	// A bounded wait, so a thread joining itself fails the test instead of hanging it.
	ASSERT_EQ(std::future_status::ready, done.wait_for(testwait::LIMIT)) << "thread deadlocked joining itself";
	std::this_thread::sleep_for(5ms); // let the detached thread leave run()
}

namespace
{

enum Throws
{
	THROWABLE,
	STD_EXCEPTION,
	INTERRUPTED,
	OTHER
};

struct Thrower
{
	// Set by aggregate initialisation in the test; picks which kind of exception run() throws.
	Throws what;
	std::atomic<bool> after{false};

	void run()
	{
		switch (what)
		{
		case THROWABLE: throw lang::Exception(lang::Format("bad {0}", 1));
		case STD_EXCEPTION: throw std::runtime_error("runtime");
		case INTERRUPTED: throw lang::ThreadInterruptedException();
		case OTHER: throw 42;
		}
	}
};

} // namespace

TEST(Thread, ThrowingFunctionEndsOnlyItsThread)
{
	struct Case
	{
		Throws what;
		const char* logged; // null: ends quietly
	};
	const Case cases[] = {
		{THROWABLE, "Thread ended by exception: bad 1"},
		{STD_EXCEPTION, "Thread ended by exception: runtime"},
		{INTERRUPTED, nullptr},
		{OTHER, "Thread ended by an unknown exception"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// A fresh capture per case, so only this case's events are counted.
		LogCapture log;
		Thrower thrower{c.what};
		Ptr<Thread> t = new Thread(Functor(&Thrower::run, &thrower), true);
		// The join waits for the thread to finish, so any event it logged has been sent before the
		// check.
		t = nullptr; // joins
		const auto events = log.withTag("Thread");
		if (c.logged)
		{
			ASSERT_EQ(1u, events.size());
			EXPECT_EQ(lang::log::ERROR, events[0].priority);
			EXPECT_EQ(c.logged, events[0].message);
		}
		else
		{
			EXPECT_TRUE(events.empty());
		}
	}
}

// A function object given to a thread is the thread's own: the last copy of
// what it captured goes on that thread, after the call.
TEST(Thread, OwnedFunctionIsDestroyedOnItsThreadAfterTheCall)
{
	struct Record
	{
		std::mutex mutex;
		std::vector<std::thread::id> destroyedOn;
		bool calledBeforeLastDestruction = false;
	};
	struct Capture
	{
		std::shared_ptr<Record> record;
		~Capture()
		{
			std::lock_guard<std::mutex> lock(record->mutex);
			// Every copy of the lambda holds a Capture, so each copy's destruction adds an entry
			// with its thread.
			record->destroyedOn.push_back(std::this_thread::get_id());
		}
	};
	auto record = std::make_shared<Record>();
	std::thread::id worker;
	{
		Capture c{record};
		std::function<void()> f = [c, &worker]() {
			worker = std::this_thread::get_id();
			std::lock_guard<std::mutex> lock(c.record->mutex);
			c.record->calledBeforeLastDestruction = true;
		};
		// f is moved into the Thread, leaving the thread's copy and the test's c as the copies
		// whose destruction is checked.
		Ptr<Thread> t = new Thread(std::move(f), true);
		t = nullptr; // joined
	}
	std::lock_guard<std::mutex> lock(record->mutex);
	// worker was written on the thread and is read after the join.
	EXPECT_NE(worker, std::this_thread::get_id());
	EXPECT_TRUE(record->calledBeforeLastDestruction);
	// The copies: the thread's, then the test's own c when its scope ended.
	ASSERT_GE(record->destroyedOn.size(), 2u);
	// At least two entries are required because further copies, if made along the way, add entries
	// too; only the last two have fixed threads.
	EXPECT_EQ(record->destroyedOn[record->destroyedOn.size() - 2], worker);
	EXPECT_EQ(record->destroyedOn.back(), std::this_thread::get_id());
}

TEST(Thread, PriorityOfALiveThread)
{
	std::promise<void> release;
	Worker w(release.get_future().share());
	Ptr<Thread> t = new Thread(Functor(&Worker::run, &w), true);
	w.started.get_future().wait();
	// Read while the thread is held alive inside run().
	const int p = t->priority();
	t->setPriority(p + 5); // a no-op under the default time-sharing policy
	const int q = t->priority();
	// Either result is accepted, since the setting may not take effect.
	EXPECT_TRUE(q == p || q == p + 5);
	release.set_value();
}

TEST(Mutex, IsRecursive)
{
	lang::Mutex m;
	std::promise<void> heldOnce;
	std::promise<void> finish;
	std::thread owner([&] {
		m.lock();
		m.lock(); // a non-recursive mutex would hang here
		m.unlock();
		heldOnce.set_value();
		finish.get_future().wait();
		m.unlock();
	});
	// If the owner is stuck in its second lock it is detached, so the failing test can still end.
	if (heldOnce.get_future().wait_for(testwait::LIMIT) != std::future_status::ready)
	{
		owner.detach();
		FAIL() << "second lock on the owning thread blocked";
	}

	// Locked twice, unlocked once: still held, another thread waits.
	std::atomic<bool> taken{false};
	// This thread can take the lock only after the owner's final unlock.
	std::thread other([&] {
		m.lock();
		taken = true;
		m.unlock();
	});
	// 30 ms gives other time to try the lock; taken still false means it is waiting.
	std::this_thread::sleep_for(30ms);
	EXPECT_FALSE(taken);

	// The second unlock frees it.
	finish.set_value();
	owner.join();
	other.join();
	EXPECT_TRUE(taken);
}

TEST(Mutex, ExcludesOtherThreadsAndCopiesShareIt)
{
	lang::Mutex m;
	// A copy of m; both names must lock one underlying mutex for the count below to hold.
	lang::Mutex shared(m);
	int counter = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&, t] {
			// Odd threads lock m and even threads the copy; if copies did not share, two pairs of
			// threads would update counter together and the total could fall short of 4 × 10000.
			lang::Mutex& mine = (t % 2) ? m : shared;
			for (int i = 0; i < 10000; ++i)
			{
				// Two guards on the same mutex in one thread rely on its recursion.
				std::lock_guard<lang::Mutex> outer(mine);
				std::lock_guard<lang::Mutex> inner(mine);
				++counter;
			}
		});
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(40000, counter);
}

TEST(System, ClocksAgree)
{
	const int64_t before = lang::System::currentTimeMillis();
	const int64_t micros = lang::System::currentTimeMicros();
	const int64_t after = lang::System::currentTimeMillis();
	// The microsecond reading, cut to milliseconds, must fall between the two millisecond readings
	// around it.
	EXPECT_LE(before, micros / 1000);
	EXPECT_LE(micros / 1000, after);

	const int64_t chronoMicros = std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::system_clock::now().time_since_epoch())
									 .count();
	// The tolerance is 1e6 microseconds, one second.
	EXPECT_NEAR(static_cast<double>(chronoMicros), static_cast<double>(lang::System::currentTimeMicros()), 1e6);
}
