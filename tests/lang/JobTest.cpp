// lang::Job: results through poll(), failures, cancellation by dropping the box.

#include <lang/CancelToken.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/Job.h>
#include "Waits.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using lang::CancelToken;
using lang::Job;

namespace
{

using namespace std::chrono_literals;
// A steady clock, so deadlines taken from it do not move if the wall clock is changed.
typedef std::chrono::steady_clock Clock;

/** Polls until the job is done or the time is up. */
template<class T>
bool pollUntilDone(Job<T>& job)
{
	// The deadline comes from testwait::deadline(); the job is polled about once a millisecond, so
	// this returns true as soon as poll() reports the result and false only once the deadline has
	// passed with the job still running.
	const auto end = testwait::deadline();
	while (!job.poll())
	{
		if (Clock::now() > end)
			return false;
		std::this_thread::sleep_for(1ms);
	}
	return true;
}

/** A flag the test and a job's copy of it share. */
typedef std::shared_ptr<std::atomic<bool>> SharedFlag;

SharedFlag flag()
{
	// Starts false; the shared pointer lets a lambda capture the flag by value and still write the
	// same atomic the test reads.
	return std::make_shared<std::atomic<bool>>(false);
}

bool waitFor(const SharedFlag& f)
{
	const auto end = testwait::deadline();
	// The flag is checked before any sleep, so one already set returns at once; the result is the
	// flag's final value, true only if it was set before the deadline.
	while (!*f && Clock::now() < end)
		std::this_thread::sleep_for(1ms);
	return *f;
}

std::string messageOf(const std::function<void()>& f)
{
	// Only std::exception and types derived from it are caught; anything else passes out of the
	// helper. The fixed text for the no-throw case makes a mismatch show readably in the test
	// output.
	try
	{
		f();
	}
	catch (const std::exception& e)
	{
		return e.what();
	}
	return "(nothing thrown)";
}

} // namespace

TEST(Job, ResultArrivesOnlyThroughPoll)
{
	SharedFlag returned = flag();
	const std::string input = "abc";
	// The flag is set before the return expression runs, so it tells only that the work has
	// reached its end, not that the result was handed over.
	Job<std::string> job = Job<std::string>::start([input, returned](const CancelToken&) {
		*returned = true;
		return input + input;
	});
	ASSERT_TRUE(job.valid());
	ASSERT_TRUE(waitFor(returned)) << "the job did not return";
	// The work has returned, but nothing is seen until the owner polls.
	EXPECT_EQ(messageOf([&] { job.value(); }), "The job's result has not arrived");
	EXPECT_FALSE(job.failed());

	const std::thread::id owner = std::this_thread::get_id();
	ASSERT_TRUE(pollUntilDone(job)) << "the job did not end";
	EXPECT_EQ(std::this_thread::get_id(), owner);
	EXPECT_FALSE(job.failed());
	EXPECT_EQ(job.error(), "");
	EXPECT_EQ(job.value(), "abcabc");
	// Polling again keeps the result.
	EXPECT_TRUE(job.poll());
	EXPECT_EQ(job.value(), "abcabc");

	// Cancelling a job whose result already arrived still empties the box: valid() and poll() both
	// turn false.
	job.cancel();
	EXPECT_FALSE(job.valid());
	EXPECT_FALSE(job.poll());
}

TEST(Job, EmptyBox)
{
	Job<int> job;
	EXPECT_FALSE(job.valid());
	EXPECT_FALSE(job.poll());
	EXPECT_FALSE(job.failed());
	EXPECT_EQ(messageOf([&] { job.value(); }), "The job's result has not arrived");
	job.cancel();
}

TEST(Job, ExceptionArrivesAsAFailure)
{
	struct NotStandard
	{
	};
	struct Case
	{
		const char* name;
		std::function<void()> raise;
		const char* error;
	};
	const Case cases[] = {
		{"lang::Exception", [] { throw lang::Exception(lang::Format("no {0}", "network")); }, "no network"},
		{"std::runtime_error", [] { throw std::runtime_error("bad input"); }, "bad input"},
		{"not a std::exception", [] { throw NotStandard(); }, "unknown exception"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A local copy, so the job's lambda owns its own function object rather than a reference
		// into the case table.
		std::function<void()> raise = c.raise;
		Job<int> job = Job<int>::start([raise](const CancelToken&) -> int {
			raise();
			return 1;
		});
		ASSERT_TRUE(pollUntilDone(job)) << "the job did not end";
		EXPECT_TRUE(job.failed());
		EXPECT_EQ(job.error(), c.error);
	}

	// value() rethrows the work's own exception, with its type.
	Job<int> job = Job<int>::start([](const CancelToken&) -> int { throw std::out_of_range("index 7"); });
	// The work started above needs its explicit int return type because its body only throws;
	// without it the lambda would return void.
	ASSERT_TRUE(pollUntilDone(job)) << "the job did not end";
	EXPECT_THROW(job.value(), std::out_of_range);
}

TEST(Job, DroppingTheBoxCancelsAndWaitsForTheThread)
{
	struct Case
	{
		const char* name;
		std::function<void(Job<int>&)> drop;
	};
	const Case cases[] = {
		{"cancel()", [](Job<int>& job) { job.cancel(); }},
		{"destroyed", [](Job<int>& job) { Job<int> gone(std::move(job)); }},
		{"replaced", [](Job<int>& job) { job = Job<int>::start([](const CancelToken&) { return 2; }); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		SharedFlag started = flag();
		SharedFlag ended = flag();
		// The token is checked about once a millisecond, so a cancel is seen within a few
		// milliseconds; returning 1 marks an end by cancellation.
		Job<int> job = Job<int>::start([started, ended](const CancelToken& token) {
			*started = true;
			// Would run for a minute if nobody cancelled.
			const auto end = Clock::now() + 60s;
			while (!token.cancelled() && Clock::now() < end)
				std::this_thread::sleep_for(1ms);
			*ended = true;
			return token.cancelled() ? 1 : 0;
		});
		ASSERT_TRUE(waitFor(started)) << "the job did not start";
		const auto t0 = Clock::now();
		// In the replaced case the new job stays in the box and is dropped when job leaves scope
		// at the end of the iteration; the checks below cover only the old one.
		c.drop(job);
		// The thread has ended by the time the box is gone.
		EXPECT_TRUE(*ended);
		// Under a second, far below the minute the work could take, shows the drop cancelled the
		// work rather than waiting for it to time out.
		EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
	}
}

TEST(Job, MovedBoxKeepsTheJob)
{
	Job<std::vector<int>> a = Job<std::vector<int>>::start([](const CancelToken&) { return std::vector<int>{1, 2, 3}; });
	Job<std::vector<int>> b;
	b = std::move(a);
	EXPECT_FALSE(a.valid());
	EXPECT_FALSE(a.poll());
	ASSERT_TRUE(pollUntilDone(b)) << "the job did not end";
	EXPECT_EQ(b.value(), (std::vector<int>{1, 2, 3}));

	// A move after the result arrived carries it along.
	Job<std::vector<int>> c(std::move(b));
	EXPECT_TRUE(c.poll());
	EXPECT_EQ(c.value().size(), 3u);
}

// Many short jobs polled from one thread while others are dropped mid-way:
// the thread sanitizer build checks the hand-over.
TEST(Job, ManyJobsPolledAndDropped)
{
	std::vector<Job<int>> jobs;
	// Job i sums k % 7 for k from 0 to i * 1000; for i = 1 that is 1001 values, 143 full cycles of
	// 0..6 worth 21 each, so 3003.
	for (int i = 0; i < 32; ++i)
		jobs.push_back(Job<int>::start([i](const CancelToken& token) {
			int sum = 0;
			for (int k = 0; k <= i * 1000 && !token.cancelled(); ++k)
				sum += k % 7;
			return sum;
		}));
	// Even-indexed jobs are cancelled while they may still be running; they stay in the vector and
	// their boxes are destroyed when the test ends.
	for (size_t i = 0; i < jobs.size(); i += 2)
		jobs[i].cancel();
	for (size_t i = 1; i < jobs.size(); i += 2)
	{
		ASSERT_TRUE(pollUntilDone(jobs[i])) << "the job did not end";
		int expected = 0;
		for (size_t k = 0; k <= i * 1000; ++k)
			expected += static_cast<int>(k % 7);
		EXPECT_EQ(jobs[i].value(), expected) << i;
	}
}

TEST(Job, WorkIsDestroyedOnTheOwnersThread)
{
	/** Records the thread that destroyed the last copy of it. */
	struct Input
	{
		// Every copy shares this pointer and each destructor overwrites it, so it holds the thread
		// of the latest destruction; it starts as a default id that matches no thread.
		std::shared_ptr<std::thread::id> destroyedOn = std::make_shared<std::thread::id>();
		~Input() { *destroyedOn = std::this_thread::get_id(); }
	};
	std::shared_ptr<std::thread::id> destroyedOn;
	std::thread::id worker;
	{
		Input input;
		destroyedOn = input.destroyedOn;
		// job is declared after input, so at the end of the block the job and its copy of input go
		// before input itself.
		Job<std::thread::id> job = Job<std::thread::id>::start([input](const CancelToken&) { return std::this_thread::get_id(); });
		ASSERT_TRUE(pollUntilDone(job)) << "the job did not end";
		worker = job.value();
		// After polling, the latest destruction of any copy did not happen on the worker.
		EXPECT_NE(*destroyedOn, worker);
	}
	EXPECT_NE(worker, std::this_thread::get_id());
	EXPECT_EQ(*destroyedOn, std::this_thread::get_id());
}

TEST(CancelToken, CopiesShareOneFlag)
{
	CancelToken a;
	CancelToken b = a;
	CancelToken other;
	EXPECT_FALSE(b.cancelled());
	a.cancel();
	EXPECT_TRUE(a.cancelled());
	EXPECT_TRUE(b.cancelled());
	EXPECT_FALSE(other.cancelled());
}
