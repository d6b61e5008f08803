/*
 * Tests pf::MainQueue, a process-wide queue in which tasks are posted under an owner pointer from
 * any thread and run by poll, and pf::ScriptedAlertPresenter, which answers alerts from a
 * comma-separated script. poll runs only the tasks queued when it began and returns how many ran;
 * cancel removes an owner's tasks even during a poll. Because the queue is shared, the fixture
 * drains it before and after each test; owner and other serve only as distinct addresses for
 * tagging tasks.
 */
#include <pf/AlertPresenter.h>
#include <pf/MainQueue.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using pf::MainQueue;

namespace
{

/** Empties the process-wide queue around each test. */
class MainQueueTest : public ::testing::Test
{
protected:
	int owner = 0;
	int other = 0;
	std::vector<std::string> ran;

	void SetUp() override { drain(); }
	void TearDown() override { drain(); }

	static void drain()
	{
		// Loops because tasks run by a poll may post more.
		while (MainQueue::pending() > 0)
			MainQueue::poll();
	}
};

} // namespace

TEST_F(MainQueueTest, TasksRunInOrderAndThoseQueuedDuringAPollWaitForTheNext)
{
	MainQueue::post(&owner, [this] {
		ran.push_back("a");
		MainQueue::post(&owner, [this] { ran.push_back("c"); });
	});
	MainQueue::post(&owner, [this] { ran.push_back("b"); });
	EXPECT_TRUE(ran.empty());

	// "c" is posted during the first poll, so it waits for the second: two, then one, then zero.
	EXPECT_EQ(2, MainQueue::poll());
	EXPECT_EQ((std::vector<std::string>{"a", "b"}), ran);
	EXPECT_EQ(1, MainQueue::poll());
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ran);
	EXPECT_EQ(0, MainQueue::poll());
}

TEST_F(MainQueueTest, CancellingDropsTheOwnersTasksEvenWithinARunningPoll)
{
	MainQueue::post(&owner, [this] {
		ran.push_back("first");
		// Cancelling inside a task drops other's task, which is still queued in this same poll.
		MainQueue::cancel(&other);
	});
	MainQueue::post(&other, [this] { ran.push_back("other"); });
	MainQueue::post(&owner, [this] { ran.push_back("last"); });
	// pending with an owner counts only that owner's tasks: 2 of the 3.
	EXPECT_EQ(2u, MainQueue::pending(&owner));

	MainQueue::poll();
	EXPECT_EQ((std::vector<std::string>{"first", "last"}), ran);
}

TEST_F(MainQueueTest, ATaskThatThrowsLeavesTheLaterOnesQueued)
{
	MainQueue::post(&owner, [] { throw std::runtime_error("script error"); });
	MainQueue::post(&owner, [this] { ran.push_back("later"); });

	// The exception leaves poll; the throwing task is gone while "later" stays, so the next poll
	// runs exactly 1.
	EXPECT_THROW(MainQueue::poll(), std::runtime_error);
	EXPECT_TRUE(ran.empty());
	EXPECT_EQ(1, MainQueue::poll());
	EXPECT_EQ((std::vector<std::string>{"later"}), ran);
}

TEST_F(MainQueueTest, OtherThreadsPostForTheMainThread)
{
	std::thread worker([this] {
		for (int i = 0; i < 100; ++i)
			MainQueue::post(&owner, [this] { ran.push_back("x"); });
	});
	worker.join();
	// Tasks posted from another thread are run by this thread's poll once the worker has joined.
	EXPECT_EQ(100, MainQueue::poll());
	EXPECT_EQ(100u, ran.size());
}

TEST(ScriptedAlertPresenter, AnswersByTitleOrIndexThenTakesTheLastButton)
{
	// Spaces around answers are trimmed and "#n" picks button n; five presentations use up the
	// four answers.
	pf::ScriptedAlertPresenter presenter(" Buy , #0,Nonsense,#7");
	const pf::Alert page("Skywarden 2", "Free", {"Buy", "Close"});

	EXPECT_EQ(0, presenter.present(page));
	EXPECT_EQ(0, presenter.present(page));
	EXPECT_EQ(1, presenter.present(page)) << "an answer naming no button takes the last one";
	EXPECT_EQ(1, presenter.present(page)) << "an index beyond the buttons takes the last one";
	EXPECT_EQ(1, presenter.present(page)) << "with no answers left, the last one";
	ASSERT_EQ(5u, presenter.shown().size());
	EXPECT_EQ("Skywarden 2", presenter.shown()[0].alert.title);
}

TEST(ScriptedAlertPresenter, PostedAlertsShowAtThePollThroughTheInstalledPresenter)
{
	pf::ScriptedAlertPresenter presenter("Close");
	// install returns the presenter it replaces, which is put back at the end for later code.
	pf::AlertPresenter* previous = pf::AlertPresenter::install(&presenter);
	int answer = -2;
	int owner = 0;
	pf::AlertPresenter::post(&owner, pf::Alert("t", "m", {"Buy", "Close"}), [&answer](int a) { answer = a; });
	EXPECT_TRUE(presenter.shown().empty());
	// post only queues; the alert is shown, and the callback gets index 1 for "Close", during the
	// poll.
	MainQueue::poll();
	EXPECT_EQ(1, answer);
	EXPECT_EQ(1u, presenter.shown().size());
	pf::AlertPresenter::install(previous);
}
