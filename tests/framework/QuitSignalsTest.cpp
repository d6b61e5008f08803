// framework::QuitSignals: the first SIGINT or SIGTERM asks the program to
// quit; a second signal, or a program still running after the grace time,
// ends the process at once. Each case runs in a child process of its own.

#include <framework/linux/QuitSignals.h>

#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using framework::QuitSignals;

namespace
{

struct Outcome
{
	/** Exit status, or 128 + the signal that ended the child. */
	int status = -1;
	double seconds = 0;
};

/** Runs body in a child process; its exit status and how long it ran. */
Outcome inChild(const std::function<int()>& body)
{
	const auto start = std::chrono::steady_clock::now();
	const pid_t pid = fork();
	if (pid == 0)
	{
		alarm(3 * testwait::LIMIT_MS / 1000); // whatever happens, the child ends
		_exit(body());
	}
	Outcome outcome;
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid)
		return outcome;
	outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	return outcome;
}

void sleepSeconds(double seconds)
{
	std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

TEST(QuitSignals, TheFirstSignalAsksToQuitAndWakesTheLoop)
{
	for (int sig : {SIGINT, SIGTERM})
	{
		const Outcome outcome = inChild([sig] {
			std::atomic<int> woken(0);
			// A grace time longer than the wait for the wake-up, which a busy machine may make slow.
			QuitSignals signals([&woken] { ++woken; }, 2 * testwait::LIMIT_MS);
			if (QuitSignals::requested())
				return 2;
			raise(sig);
			if (!QuitSignals::requested())
				return 3;
			testwait::until([&woken] { return woken.load() != 0; });
			// The program quits in time: the process is not ended.
			return woken.load() == 1 ? 0 : 4;
		});
		EXPECT_EQ(0, outcome.status) << "signal " << sig << (outcome.status == 4 ? ": the loop was not woken" : "");
	}
}

TEST(QuitSignals, AProgramThatDoesNotQuitIsEndedAfterTheGraceTime)
{
	for (int sig : {SIGINT, SIGTERM})
	{
		const Outcome outcome = inChild([sig] {
			QuitSignals signals([] {}, 500);
			raise(sig);
			// A script that hangs.
			for (;;)
				sleepSeconds(1);
			return 0;
		});
		EXPECT_EQ(128 + sig, outcome.status) << "signal " << sig;
		EXPECT_GE(outcome.seconds, 0.45);
		EXPECT_LT(outcome.seconds, 5.0);
	}
}

TEST(QuitSignals, ASecondSignalEndsTheProcessAtOnce)
{
	const Outcome outcome = inChild([] {
		QuitSignals signals([] {}, 20000);
		raise(SIGTERM);
		raise(SIGINT);
		for (;;)
			sleepSeconds(1);
		return 0;
	});
	EXPECT_EQ(128 + SIGINT, outcome.status);
	EXPECT_LT(outcome.seconds, 5.0);
}

TEST(QuitSignals, AProgramThatQuitsInTimeEndsNormallyAndTheHandlersGoBack)
{
	const Outcome outcome = inChild([] {
		struct sigaction before;
		sigaction(SIGTERM, nullptr, &before);
		{
			QuitSignals signals([] {}, 300);
			raise(SIGTERM);
		}
		// Past the grace time: the watch ended with the object.
		sleepSeconds(0.6);
		struct sigaction after;
		sigaction(SIGTERM, nullptr, &after);
		if (after.sa_handler != before.sa_handler)
			return 5;
		// A new object starts afresh.
		QuitSignals again([] {}, 300);
		return QuitSignals::requested() ? 6 : 0;
	});
	EXPECT_EQ(0, outcome.status);
}
