/*
 * Starts programs with posix_spawnp, with standard input always read from /dev/null. spawn and
 * spawnAndReport return once the child has started, and a detached thread reaps it and reports its
 * exit. run sends the child's standard output through a pipe, keeps at most MAX_OUTPUT bytes of
 * it, and waits at most RUN_TIMEOUT_MS before killing the child. systemSpawner hands out one
 * function-local static instance.
 */
#include <pf/Launcher.h>
#include <lang/log.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pf
{

namespace
{

const char* const TAG = "Launcher";

/** A program asked for a fact gets this long to answer. */
const int RUN_TIMEOUT_MS = 5000;

/** Bytes of a program's output that are kept. */
const size_t MAX_OUTPUT = 65536;

class SystemSpawner : public Launcher::Spawner
{
public:
	bool spawn(const std::vector<std::string>& argv) override { return spawnAndReport(argv, nullptr); }

	bool spawnAndReport(const std::vector<std::string>& argv, const std::function<void(bool succeeded)>& done) override
	{
		pid_t pid;
		// An outFd of -1 leaves standard output as the parent's.
		if (!start(argv, -1, &pid))
			return false;
		// Reap the program whenever it ends and tell its outcome; the caller does not wait for it.
		const std::string name = argv[0];
		// The thread holds its own copies of pid, name and done, so the caller's argv may go away.
		// done runs on this thread, not on the caller's.
		std::thread([pid, name, done]() {
			int status = 0;
			pid_t reaped;
			while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
			{
			}
			// Only an exit status of 0 succeeds. An end by signal, or a waitpid failure other than
			// EINTR, counts as failure, but only a reaped child is logged.
			const bool succeeded = reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
			if (!succeeded && reaped == pid)
			{
				if (WIFEXITED(status))
					LANG_LOG_WARNING(TAG, "%s ended with status %d", name.c_str(), WEXITSTATUS(status));
				else if (WIFSIGNALED(status))
					LANG_LOG_WARNING(TAG, "%s ended by signal %d", name.c_str(), WTERMSIG(status));
			}
			if (done)
				done(succeeded);
		}).detach();
		return true;
	}

	bool run(const std::vector<std::string>& argv, std::string* output) override
	{
		int fds[2];
		// O_CLOEXEC keeps both pipe ends out of the child. The dup2 in start gives the child its
		// own standard output without that flag.
		if (pipe2(fds, O_CLOEXEC) != 0)
			return false;
		pid_t pid;
		const bool started = start(argv, fds[1], &pid);
		// The parent's write end must be closed so that read returns 0 once the child's copies
		// close. Otherwise the loop would always run until the deadline.
		close(fds[1]);
		if (!started)
		{
			close(fds[0]);
			return false;
		}

		std::string text;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RUN_TIMEOUT_MS);
		bool timedOut = false;
		for (;;)
		{
			// The time left is recomputed on each round, so retries after EINTR do not push the
			// deadline back.
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0)
			{
				timedOut = true;
				break;
			}
			struct pollfd p = {fds[0], POLLIN, 0};
			const int r = poll(&p, 1, int(left));
			if (r < 0 && errno == EINTR)
				continue;
			if (r <= 0)
			{
				// A poll error other than EINTR stops reading but is not counted as a timeout.
				timedOut = r == 0;
				break;
			}
			char buffer[4096];
			const ssize_t n = read(fds[0], buffer, sizeof(buffer));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break;
			// Output past the cap is still read and thrown away, so the child never blocks on a
			// full pipe. With 65000 bytes kept and 4096 read, 536 are appended.
			if (text.size() < MAX_OUTPUT)
				text.append(buffer, std::min(size_t(n), MAX_OUTPUT - text.size()));
		}
		close(fds[0]);
		if (timedOut)
		{
			LANG_LOG_WARNING(TAG, "%s did not answer in time", argv[0].c_str());
			// The killed child is still reaped by the waitpid below.
			kill(pid, SIGKILL);
		}
		int status = 0;
		while (waitpid(pid, &status, 0) < 0)
		{
			if (errno != EINTR)
				return false;
		}
		// The output is handed back even when the call reports failure.
		if (output)
			*output = text;
		return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

private:
	/** Starts argv with standard input from /dev/null and, when outFd >= 0, standard output into it. */
	static bool start(const std::vector<std::string>& argv, int outFd, pid_t* pid)
	{
		if (argv.empty())
			return false;
		std::vector<char*> args;
		for (const std::string& a : argv)
			args.push_back(const_cast<char*>(a.c_str()));
		args.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		if (posix_spawn_file_actions_init(&actions) != 0)
			return false;
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		if (outFd >= 0)
			posix_spawn_file_actions_adddup2(&actions, outFd, 1);
		// posix_spawnp looks up args[0] on PATH. args points into argv's strings, which outlive
		// the call.
		const int error = posix_spawnp(pid, args[0], &actions, nullptr, args.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (error != 0)
		{
			LANG_LOG_WARNING(TAG, "Cannot start %s: %s", argv[0].c_str(), std::strerror(error));
			return false;
		}
		return true;
	}
};

} // namespace

Launcher::Spawner& systemSpawner()
{
	static SystemSpawner spawner;
	return spawner;
}

} // pf
