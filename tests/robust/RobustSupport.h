// Support of the robustness tests: scratch folders and child programs with
// their standard output read line by line, killed or waited for.

#ifndef TESTS_ROBUST_ROBUSTSUPPORT_H
#define TESTS_ROBUST_ROBUSTSUPPORT_H

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace robusttest
{

/** An empty folder of the test's own under the build tree. */
inline std::string scratchFolder(const std::string& name)
{
	const std::string path = std::string(FLINDOR_BINARY_DIR) + "/tests/robust-scratch/" + name + "-" + std::to_string(getpid());
	std::filesystem::remove_all(path);
	std::filesystem::create_directories(path + "/documents");
	return path + "/documents";
}

/** A child program whose standard output (and error, with mergeErrors) comes through a pipe. */
class Child
{
public:
	static Child start(const std::vector<std::string>& arguments, bool mergeErrors = false)
	{
		Child child;
		int fds[2];
		if (pipe(fds) != 0)
			return child;
		const pid_t pid = fork();
		if (pid == 0)
		{
			dup2(fds[1], 1);
			if (mergeErrors)
				dup2(fds[1], 2);
			close(fds[0]);
			close(fds[1]);
			std::vector<char*> argv;
			for (const std::string& a : arguments)
				argv.push_back(const_cast<char*>(a.c_str()));
			argv.push_back(nullptr);
			execv(argv[0], argv.data());
			_exit(127);
		}
		close(fds[1]);
		child.m_pid = pid;
		child.m_fd = fds[0];
		return child;
	}

	Child() = default;
	Child(Child&& other) noexcept :
		m_pid(other.m_pid),
		m_fd(other.m_fd),
		m_buffer(std::move(other.m_buffer)),
		m_eof(other.m_eof)
	{
		other.m_pid = -1;
		other.m_fd = -1;
	}
	Child& operator=(Child&&) = delete;
	Child(const Child&) = delete;

	~Child()
	{
		kill();
		if (m_fd >= 0)
			close(m_fd);
	}

	/**
	 * The next line (without its newline), waiting up to timeoutMs for it;
	 * "" at the end of the output or at the timeout. With 0, only what is
	 * already there.
	 */
	std::string readLine(int timeoutMs)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		for (;;)
		{
			const size_t newline = m_buffer.find('\n');
			if (newline != std::string::npos)
			{
				const std::string line = m_buffer.substr(0, newline);
				m_buffer.erase(0, newline + 1);
				return line;
			}
			if (m_eof || m_fd < 0)
				return std::string();
			const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
			struct pollfd p = {m_fd, POLLIN, 0};
			const int ready = poll(&p, 1, left > 0 ? left : 0);
			if (ready < 0 && errno == EINTR)
				continue;
			if (ready <= 0)
				return std::string();
			char chunk[4096];
			const ssize_t n = read(m_fd, chunk, sizeof(chunk));
			if (n <= 0)
				m_eof = true;
			else
				m_buffer.append(chunk, size_t(n));
		}
	}

	/** Sends the signal to the program while it runs. */
	void signal(int sig)
	{
		if (m_pid > 0)
			::kill(m_pid, sig);
	}

	/** Kills the program with SIGKILL and waits for it. */
	void kill()
	{
		if (m_pid > 0)
		{
			::kill(m_pid, SIGKILL);
			int status = 0;
			waitpid(m_pid, &status, 0);
			m_pid = -1;
		}
	}

	/**
	 * Whether the program has ended or is ending: its main thread exits (the
	 * kernel's PF_EXITING). Freeing its memory may then take a busy machine a
	 * second or more before wait() sees the end.
	 */
	bool ending() const
	{
		if (m_pid <= 0)
			return true;
		std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
		std::string line;
		std::getline(stat, line);
		const size_t close = line.rfind(')');
		if (close == std::string::npos || close + 2 >= line.size())
			return true;
		// state ppid pgrp session tty_nr tpgid flags
		std::istringstream fields(line.substr(close + 2));
		std::string state, skipped;
		unsigned long flags = 0;
		fields >> state;
		for (int i = 0; i < 5; ++i)
			fields >> skipped;
		fields >> flags;
		const unsigned long PF_EXITING = 0x4;
		return state == "Z" || state == "X" || (flags & PF_EXITING) != 0;
	}

	/** Waits up to timeoutMs for the end; its exit status, or -1 (killed at the timeout), or 128 + the signal. */
	int wait(int timeoutMs)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		while (m_pid > 0)
		{
			int status = 0;
			const pid_t done = waitpid(m_pid, &status, WNOHANG);
			if (done == m_pid)
			{
				m_pid = -1;
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			if (std::chrono::steady_clock::now() > deadline)
			{
				kill();
				return -1;
			}
			// Keeps the pipe from filling while the program runs.
			char chunk[4096];
			struct pollfd p = {m_fd, POLLIN, 0};
			if (!m_eof && m_fd >= 0 && poll(&p, 1, 5) > 0)
			{
				const ssize_t n = read(m_fd, chunk, sizeof(chunk));
				if (n <= 0)
					m_eof = true;
				else
					m_buffer.append(chunk, size_t(n));
			}
			else if (m_eof)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
		}
		return -1;
	}

	/** Everything read and not yet taken as lines, then the rest up to the end. */
	std::string rest()
	{
		while (!m_eof && m_fd >= 0)
		{
			char chunk[4096];
			const ssize_t n = read(m_fd, chunk, sizeof(chunk));
			if (n <= 0)
				m_eof = true;
			else
				m_buffer.append(chunk, size_t(n));
		}
		std::string all;
		all.swap(m_buffer);
		return all;
	}

private:
	pid_t m_pid = -1;
	int m_fd = -1;
	std::string m_buffer;
	bool m_eof = false;
};

struct Result
{
	/** Exit status; -1 when it ran out of time; 128 + signal when a signal ended it. */
	int status = -1;
	std::string output;
};

/** Runs the program to its end (killed after timeoutMs) and returns its status and output. */
inline Result runProgram(const std::vector<std::string>& arguments, int timeoutMs, bool mergeErrors = false)
{
	Child child = Child::start(arguments, mergeErrors);
	Result result;
	result.status = child.wait(timeoutMs);
	result.output = child.rest();
	return result;
}

} // namespace robusttest

#endif // TESTS_ROBUST_ROBUSTSUPPORT_H
