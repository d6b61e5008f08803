#ifndef TESTS_IO_IOTESTSUPPORT_H
#define TESTS_IO_IOTESTSUPPORT_H

// Support of the file and stream tests: whole files read and written
// directly, the message of an io::IOException, and a fresh folder for each
// test.

#include "TestBundle.h"

#include <io/IOException.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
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

} // iotest

#endif // TESTS_IO_IOTESTSUPPORT_H
