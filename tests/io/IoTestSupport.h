#ifndef TESTS_IO_IOTESTSUPPORT_H
#define TESTS_IO_IOTESTSUPPORT_H

// Support of the file and stream tests: whole files read and written
// directly, the message of an io::IOException, a child process that may not
// grow files, and a fresh folder for each test.

#include "TestBundle.h"

#include <io/IOException.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace iotest
{

using testbundle::readFile;

inline void writeFile(const std::string& path, const std::string& content)
{
	std::ofstream out(path, std::ios::binary);
	out << content;
}

/** The message of the io::IOException f throws; "(no exception)" when it throws none. */
inline std::string messageOf(const std::function<void()>& f)
{
	try
	{
		f();
	}
	catch (const io::IOException& e)
	{
		return e.what();
	}
	return "(no exception)";
}

/** Each test in a fresh folder dir of its own under /tmp, removed after the test. */
class FolderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/flindor_io_XXXXXX";
		ASSERT_NE(nullptr, mkdtemp(tmpl));
		dir = tmpl;
	}

	void TearDown() override
	{
		const std::string cmd = "rm -rf '" + dir + "'";
		ASSERT_EQ(0, system(cmd.c_str()));
	}

	std::string dir;
};

/**
 * Runs body in a child process that may not grow a file beyond limit bytes:
 * a write past it fails with EFBIG instead of ending the child. The result
 * is the child's exit status, body's result; 20 when the limit could not be
 * set, -1 when a signal ended the child, -2 when no child could be made.
 */
inline int exitStatusWithFileSizeLimit(rlim_t limit, const std::function<int()>& body)
{
	const pid_t pid = fork();
	if (pid == -1)
		return -2;
	if (pid == 0)
	{
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit sizes = {limit, limit};
		if (setrlimit(RLIMIT_FSIZE, &sizes) != 0)
			_exit(20);
		_exit(body());
	}
	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

} // iotest

#endif // TESTS_IO_IOTESTSUPPORT_H
