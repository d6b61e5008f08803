// io::FolderLock: one holder of a folder at a time, in one process or two;
// the lock goes with its holder, also when the holder is killed.

#include <io/FolderLock.h>
#include <io/IOException.h>

#include "IoTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using io::FolderLock;

namespace
{

class FolderLockTest : public iotest::FolderTest
{
};

} // namespace

TEST_F(FolderLockTest, OneHolderAtATimeInOneProcess)
{
	{
		FolderLock first(dir);
		EXPECT_TRUE(first.held());
		EXPECT_EQ(dir + "/.lock", first.path());
		FolderLock second(dir);
		EXPECT_FALSE(second.held());
	}
	FolderLock again(dir);
	EXPECT_TRUE(again.held()) << "the lock ends with its holder";
}

TEST_F(FolderLockTest, AnotherProcessDoesNotGetTheFolderUntilTheHolderIsGone)
{
	int ready[2];
	ASSERT_EQ(0, pipe(ready));
	const pid_t holder = fork();
	ASSERT_NE(-1, holder);
	if (holder == 0)
	{
		FolderLock lock(dir);
		const char c = lock.held() ? 'y' : 'n';
		if (write(ready[1], &c, 1) != 1)
			_exit(2);
		pause(); // until killed
		_exit(0);
	}
	close(ready[1]);
	char c = 0;
	ASSERT_EQ(1, read(ready[0], &c, 1));
	close(ready[0]);
	EXPECT_EQ('y', c);
	{
		FolderLock lock(dir);
		EXPECT_FALSE(lock.held()) << "another process holds the folder";
	}
	// Killed, not ended cleanly: the lock still goes with it.
	kill(holder, SIGKILL);
	int status = 0;
	ASSERT_EQ(holder, waitpid(holder, &status, 0));
	FolderLock lock(dir);
	EXPECT_TRUE(lock.held());
}

TEST_F(FolderLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock)
{
	pid_t child = -1;
	{
		FolderLock lock(dir);
		ASSERT_TRUE(lock.held());
		child = fork();
		ASSERT_NE(-1, child);
		if (child == 0)
		{
			// A started program (a browser for a link) lives on after the game.
			execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
			_exit(127);
		}
	}
	usleep(100000);
	FolderLock lock(dir);
	EXPECT_TRUE(lock.held()) << "the started program inherited the lock";
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
}

TEST_F(FolderLockTest, AFolderThatCannotHoldTheLockFileIsAnError)
{
	try
	{
		FolderLock lock(dir + "/missing");
		ADD_FAILURE() << "no exception";
	}
	catch (const io::IOException& e)
	{
		EXPECT_EQ("Cannot open the lock file " + dir + "/missing/.lock: No such file or directory", std::string(e.what()));
	}
}
