/*
 * Exercises the file streams against a fresh folder set as both the bundle root and the app-data
 * root: reading, seeking and skipping through the input streams, direct writes through
 * FileOutputStream, and the atomic save of AppDataOutputStream. While an atomic save is open its
 * bytes go to a hidden file named with a leading dot, the target name and a save suffix, and the
 * target keeps its old content until the stream ends normally or commit is called. Failures are
 * forced by a child process with a file size limit, or by a folder standing in the target's place.
 */
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>
#include <io/detail/detail.h>

#include "IoTestSupport.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace io;
using iotest::exitStatusWithFileSizeLimit;
using iotest::messageOf;
using iotest::readFile;
using iotest::writeFile;

namespace
{

// True whenever stat succeeds, so a folder or any other kind of entry counts as existing, not only
// a regular file.
bool exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

/** How many names in the folder begin with the prefix. */
int countWithPrefix(const std::string& folder, const std::string& prefix)
{
	// Counts raw readdir entries, so "." and ".." count too when the prefix matches them; an empty
	// prefix matches every name, and a folder that cannot be opened gives 0.
	int n = 0;
	if (DIR* d = opendir(folder.c_str()))
	{
		while (struct dirent* e = readdir(d))
		{
			if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
				++n;
		}
		closedir(d);
	}
	return n;
}

/** A fresh folder used as both roots. */
class FileStreams : public iotest::FolderTest
{
protected:
	void SetUp() override
	{
		iotest::FolderTest::SetUp();
		// Relative names given to the bundle and app-data streams resolve into dir, which TearDown
		// removes.
		detail::setBundlePath(dir);
		detail::setAppdataPath(dir);
	}
};

} // namespace

TEST(FileRoots, DefaultToCurrentFolderAndSaveThere)
{
	// A fresh process, so the roots have never been set.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Each failing check ends the child with its own code from 10 to 14, so a nonzero status shows
	// which step failed; only reaching the end exits with 0.
	EXPECT_EXIT(
		{
			char tmpl[] = "/tmp/flindor_io_root_XXXXXX";
			if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
				_exit(10);
			if (detail::bundlePath() != "." || detail::appdataPath() != ".")
				_exit(11);
			{
				AppDataOutputStream out("save.dat");
				if (out.toString() != "save.dat")
					_exit(12);
				out.write("abc", 3);
				if (countWithPrefix(".", ".save.dat.flindor-save-") != 1 || exists("save.dat"))
					_exit(13);
			}
			if (readFile("save.dat") != "abc" || countWithPrefix(".", "save.dat.") != 0)
				_exit(14);
			_exit(0);
		},
		::testing::ExitedWithCode(0), "");
}

// A relative root is joined to the current folder and normalised: "data/./bundle/" loses its "./"
// and trailing slash, and "sub/.." folds back to dir even though dir/sub does not exist.
TEST_F(FileStreams, RootsAreMadeAbsolute)
{
	// The name comes from malloc, so it is copied into a std::string and freed at once.
	char* cwdName = get_current_dir_name();
	const std::string cwd = cwdName;
	free(cwdName);
	detail::setBundlePath("data/./bundle/");
	EXPECT_EQ(cwd + "/data/bundle", detail::bundlePath());
	detail::setAppdataPath(dir + "/sub/..");
	EXPECT_EQ(dir, detail::appdataPath());
}

TEST_F(FileStreams, BundleNamesWithOrWithoutLeadingSlashOpenTheSameFile)
{
	ASSERT_EQ(0, mkdir((dir + "/data").c_str(), 0700));
	writeFile(dir + "/data/x.lua", "print(1)");
	// The leading slash is dropped, so both names join to dir + "/data/x.lua"; available gives the
	// file's 8 bytes.
	BundleInputStream a("/data/x.lua");
	BundleInputStream b("data/x.lua");
	EXPECT_EQ(dir + "/data/x.lua", a.toString());
	EXPECT_EQ(a.toString(), b.toString());
	EXPECT_EQ(8, a.available());
}

TEST_F(FileStreams, AvailableReadSeekAndSkip)
{
	writeFile(dir + "/f.bin", "0123456789");
	AppDataInputStream in("f.bin");
	EXPECT_EQ(10, in.available());
	char buf[16];
	// After 4 of 10 bytes, 6 are left; skipping 2 and asking for 16 reads only the last 4. Seeking
	// -5 from the start is refused, -3 from the end lands at 7 and leaves 3, then 1 from the start
	// plus 1 from the current position lands at 2, so 8 remain.
	EXPECT_EQ(4, in.read(buf, 4));
	EXPECT_EQ(6, in.available());
	EXPECT_EQ(6, in.available()); // the call leaves the position alone
	EXPECT_EQ(2, in.skip(2));
	EXPECT_EQ(4, in.read(buf, 16));
	EXPECT_EQ("6789", std::string(buf, 4));
	EXPECT_EQ(0, in.available());
	EXPECT_EQ(0, in.read(buf, 16));
	EXPECT_FALSE(in.seek(-5, InputStream::SEEK_FROM_START));
	EXPECT_TRUE(in.seek(-3, InputStream::SEEK_FROM_END));
	EXPECT_EQ(3, in.read(buf, 16));
	EXPECT_TRUE(in.seek(1, InputStream::SEEK_FROM_START));
	EXPECT_TRUE(in.seek(1, InputStream::SEEK_FROM_CURRENT));
	EXPECT_EQ(8, in.available());
	EXPECT_EQ(dir + "/f.bin", in.toString());

	// The copy takes only what is left from the current position, 8 bytes, and keeps the file's
	// name.
	ByteArrayInputStream whole(in);
	EXPECT_EQ(8, whole.available());
	EXPECT_EQ(dir + "/f.bin", whole.toString());
}

TEST_F(FileStreams, MissingFilesAndFoldersDoNotOpen)
{
	// A missing file and a folder both fail at open; an AppDataOutputStream whose folder is
	// missing fails already when it is made, before anything is written.
	EXPECT_EQ("Failed to open " + dir + "/missing.png with errno 2",
		messageOf([] { BundleInputStream("missing.png"); }));
	ASSERT_EQ(0, mkdir((dir + "/folder").c_str(), 0700));
	EXPECT_EQ("Failed to open " + dir + "/folder with errno 21", messageOf([this] { FileInputStream(dir + "/folder"); }));
	EXPECT_EQ("Failed to open " + dir + "/folder for writing with errno 21", messageOf([this] { FileOutputStream(dir + "/folder"); }));
	EXPECT_EQ("Cannot save " + dir + "/nodir/x: No such file or directory", messageOf([] { AppDataOutputStream("nodir/x"); }));
}

TEST_F(FileStreams, LongPathsAreShortenedInOpenErrors)
{
	const std::string path = dir + "/" + std::string(200, 'p');
	// A 200-character name makes the path longer than 128 characters, so only its last 124
	// characters are kept after "... "; a path of exactly 128 characters is still shown whole,
	// which pins the limit.
	EXPECT_EQ("Failed to open ... " + path.substr(path.size() - 124) + " with errno 2",
		messageOf([&] { FileInputStream in(path); }));
	const std::string exact = dir + "/" + std::string(128 - dir.size() - 1, 'q');
	ASSERT_EQ(128u, exact.size());
	EXPECT_EQ("Failed to open " + exact + " with errno 2", messageOf([&] { FileInputStream in(exact); }));
}

TEST_F(FileStreams, FileOutputStreamWritesDirectly)
{
	{
		// The "/./" is normalised away in the name, and a zero-length write adds nothing.
		FileOutputStream out(dir + "/./out.txt");
		EXPECT_EQ(dir + "/out.txt", out.toString());
		out.write("hello ", 6);
		out.write("world", 5);
		out.write("", 0);
	}
	EXPECT_EQ("hello world", readFile(dir + "/out.txt"));
	{
		// Opening an existing file truncates it, even with no write.
		FileOutputStream out(dir + "/out.txt");
	}
	EXPECT_EQ("", readFile(dir + "/out.txt"));
}

TEST_F(FileStreams, AtomicSaveReplacesTheTargetOnlyWhenDone)
{
	const std::string target = dir + "/highscores.lua";
	writeFile(target, "old");
	{
		AppDataOutputStream out("/highscores.lua");
		EXPECT_EQ(target, out.toString());
		out.write("new ", 4);
		out.write("content", 7);
		// While the stream is open the target still holds its old bytes and exactly one hidden
		// save file exists.
		EXPECT_EQ("old", readFile(target));
		EXPECT_EQ(1, countWithPrefix(dir, ".highscores.lua.flindor-save-"));
	}
	EXPECT_EQ("new content", readFile(target));
	EXPECT_EQ(1, countWithPrefix(dir, "highscores.lua"));
}

TEST_F(FileStreams, AtomicSaveCreatesAMissingTarget)
{
	{
		AppDataOutputStream out("fresh.dat");
		out.write("x", 1);
	}
	EXPECT_EQ("x", readFile(dir + "/fresh.dat"));
}

TEST_F(FileStreams, AtomicSaveIsDiscardedWhenAnExceptionUnwinds)
{
	const std::string target = dir + "/settings.lua";
	writeFile(target, "old");
	try
	{
		AppDataOutputStream out("settings.lua");
		out.write("half", 4);
		// The exception unwinds through the stream's end, which drops the half-written file
		// instead of replacing the target.
		throw std::runtime_error("serialiser failed");
	}
	catch (const std::runtime_error&)
	{
	}
	EXPECT_EQ("old", readFile(target));
	EXPECT_EQ(1, countWithPrefix(dir, "settings.lua"));
}

TEST_F(FileStreams, AtomicSaveMadeDuringUnwindingStillCommits)
{
	// A destructor that saves while some unrelated exception unwinds: its
	// stream was made during the unwinding, so its own write is complete.
	struct SavesOnDestruction
	{
		~SavesOnDestruction()
		{
			AppDataOutputStream out("bi_data.lua");
			out.write("saved", 5);
		}
	};
	try
	{
		SavesOnDestruction s;
		throw std::runtime_error("quit");
	}
	catch (const std::runtime_error&)
	{
	}
	EXPECT_EQ("saved", readFile(dir + "/bi_data.lua"));
}

TEST_F(FileStreams, AtomicSaveKeepsTheTargetWhenAWriteFails)
{
	const std::string target = dir + "/settings.lua";
	writeFile(target, "old");
	// The child may not grow files beyond 1000 bytes.
	const int status = exitStatusWithFileSizeLimit(1000, [&] {
		int result = 1;
		try
		{
			AppDataOutputStream out("settings.lua");
			const std::string block(512, 'z');
			for (int i = 0; i < 64; ++i)
				out.write(block.data(), static_cast<int>(block.size()));
		}
		catch (const IOException& e)
		{
			result = std::string(e.what()) == "Failed to write 512 bytes to " + target + ": " + std::strerror(EFBIG) ? 0 : 2;
		}
		return result;
	});
	EXPECT_EQ(0, status) << "the write did not report the failure";
	EXPECT_EQ("old", readFile(target));
	EXPECT_EQ(1, countWithPrefix(dir, "settings.lua"));
}

TEST_F(FileStreams, AtomicSaveKeepsTheTargetWhenASmallWriteFails)
{
	// A few bytes that the file cannot take; the owner goes on after the
	// failed write, and the stream's end must not commit what it holds.
	const std::string target = dir + "/small.lua";
	writeFile(target, "old");
	// 19 bytes exceed the 10-byte limit; the exception is caught inside the stream's scope, so the
	// stream ends normally after a failed write.
	EXPECT_EQ(0, exitStatusWithFileSizeLimit(10, [&] {
		{
			AppDataOutputStream out("small.lua");
			try
			{
				out.write("more than ten bytes", 19);
			}
			catch (const IOException&)
			{
			}
		}
		return 0;
	}));
	EXPECT_EQ("old", readFile(target));
	EXPECT_EQ(1, countWithPrefix(dir, "small.lua"));
}

TEST_F(FileStreams, AtomicSaveCommittedExplicitlyReportsItsFailure)
{
	// A folder in the target's place: the rename cannot replace it.
	const std::string target = dir + "/settings.lua";
	ASSERT_EQ(0, mkdir(target.c_str(), 0700));
	{
		AppDataOutputStream out("settings.lua");
		out.write("data", 4);
		// An explicit commit throws the rename failure itself, with the EISDIR text, instead of
		// leaving it to the stream's end.
		EXPECT_EQ("Cannot save " + target + ": " + std::strerror(EISDIR), messageOf([&] { out.commit(); }));
	}
	EXPECT_EQ(1, countWithPrefix(dir, "settings.lua"));
	{
		AppDataOutputStream out("fresh.lua");
		out.write("data", 4);
		// After a successful commit the target holds the data at once, and the stream's end leaves
		// it in place.
		out.commit();
		EXPECT_EQ("data", readFile(dir + "/fresh.lua"));
	}
	EXPECT_EQ("data", readFile(dir + "/fresh.lua"));
}
