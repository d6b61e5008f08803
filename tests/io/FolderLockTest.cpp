// io::FolderLock: one holder of a folder at a time, in one process or two;
// the lock goes with its holder, also when the holder is killed; a folder
// that cannot be written is held read-only.

#include <io/FolderLock.h>
#include <io/IOException.h>

#include "IoTestSupport.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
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
	// Once the program sleeps (its own sleep: the start's waits are uninterruptible), its start is
	// over and what the child had of ours that closes on exec is closed.
	const auto programSleeps = [child] {
		const std::string proc = "/proc/" + std::to_string(child);
		std::ifstream comm(proc + "/comm");
		std::ifstream stat(proc + "/stat");
		std::string name, line;
		if (!std::getline(comm, name) || name != "sleep" || !std::getline(stat, line))
			return false;
		const size_t close = line.rfind(')');
		return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
	};
	ASSERT_TRUE(testwait::until(programSleeps)) << "the started program did not begin its sleep";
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

namespace
{

/** What a FolderLock made in a child process saw: held, read-only, the reason. */
struct ChildLook
{
	bool held;
	bool readOnly;
	std::string reason;
	/** The message of the exception the lock threw; empty when it threw none. */
	std::string failure;
};

/**
 * Runs prepare (which returns false when it cannot set the child up) and a
 * FolderLock on folder in a child process; *skipped when prepare failed.
 */
ChildLook lookFromChild(const std::string& folder, const std::function<bool()>& prepare, bool* skipped)
{
	int out[2];
	if (pipe(out) != 0)
		return {false, false, "no pipe"};
	const pid_t child = fork();
	if (child == 0)
	{
		close(out[0]);
		std::string report;
		if (!prepare())
			report = "skip";
		else
		{
			try
			{
				FolderLock lock(folder);
				report = std::string(lock.held() ? "held" : "free") + (lock.readOnly() ? " ro " : " rw ") + lock.readOnlyReason();
			}
			catch (const std::exception& e)
			{
				report = std::string("exception ") + e.what();
			}
		}
		const bool written = write(out[1], report.data(), report.size()) == ssize_t(report.size());
		_exit(written ? 0 : 2);
	}
	close(out[1]);
	std::string report;
	char buffer[512];
	ssize_t n;
	while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
		report.append(buffer, size_t(n));
	close(out[0]);
	waitpid(child, nullptr, 0);
	*skipped = report == "skip";
	const std::string thrown = "exception ";
	if (report.compare(0, thrown.size(), thrown) == 0)
		return {false, false, "", report.substr(thrown.size())};
	ChildLook look{report.compare(0, 5, "held ") == 0, report.compare(4, 4, " ro ") == 0, report.size() > 8 ? report.substr(8) : "", ""};
	if (!*skipped && report.compare(0, 4, "held") != 0 && report.compare(0, 4, "free") != 0)
		ADD_FAILURE() << report;
	return look;
}

/** Makes folder read-only for this process: a read-only bind mount in a mount namespace of its own. */
bool readOnlyMount(const std::string& folder)
{
	if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
		return false;
	// Private first: the mounts below must not reach the rest of the machine.
	return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
		mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
		mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

/** Takes write permission on folder away from this process: another user (when root), or the folder's write bits. */
bool noWritePermission(const std::string& folder)
{
	if (geteuid() != 0)
		return chmod(folder.c_str(), 0555) == 0;
	return chmod(folder.c_str(), 0755) == 0 && setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
		setresuid(65534, 65534, 65534) == 0;
}

} // namespace

TEST_F(FolderLockTest, AFolderThatCannotBeWrittenIsHeldReadOnlyUnlessAnotherHolderHasIt)
{
	bool skipped = false;
	// No lock file there, none can be made: no game can hold the folder.
	ChildLook look = lookFromChild(
		dir, [this] { return readOnlyMount(dir); }, &skipped);
	if (skipped)
		GTEST_SKIP() << "no read-only mount can be made here";
	EXPECT_TRUE(look.held);
	EXPECT_TRUE(look.readOnly);
	EXPECT_EQ("Read-only file system", look.reason);

	look = lookFromChild(
		dir, [this] { return noWritePermission(dir); }, &skipped);
	ASSERT_FALSE(skipped);
	EXPECT_TRUE(look.held);
	EXPECT_TRUE(look.readOnly);
	EXPECT_EQ("Permission denied", look.reason);
	ASSERT_EQ(0, chmod(dir.c_str(), 0700));

	{
		// The lock file of a game that runs on the folder, made read-only under it: that game keeps it.
		FolderLock running(dir);
		ASSERT_TRUE(running.held());
		EXPECT_FALSE(running.readOnly());
		look = lookFromChild(
			dir, [this] { return readOnlyMount(dir); }, &skipped);
		EXPECT_EQ("", look.failure);
		EXPECT_FALSE(look.held);
		EXPECT_TRUE(look.readOnly);
	}
	// That game gone, its lock file is taken read-only.
	look = lookFromChild(
		dir, [this] { return readOnlyMount(dir); }, &skipped);
	EXPECT_TRUE(look.held);
	EXPECT_TRUE(look.readOnly);
	EXPECT_EQ("Read-only file system", look.reason);

	// A lock file that this user cannot open may belong to a game of another
	// user: the folder is not taken, the start stops with the reason.
	ASSERT_EQ(0, chmod((dir + "/.lock").c_str(), 0600));
	look = lookFromChild(
		dir, [this] { return noWritePermission(dir); }, &skipped);
	ASSERT_FALSE(skipped);
	EXPECT_FALSE(look.held);
	EXPECT_EQ("Cannot open the lock file " + dir + "/.lock: Permission denied", look.failure);
	ASSERT_EQ(0, chmod(dir.c_str(), 0700));
}
