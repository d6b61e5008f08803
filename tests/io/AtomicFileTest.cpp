// io::AtomicFile: the one writer of every saved file. The target changes
// only at commit(), failures name the file and the reason in words, a writer
// that does not commit leaves nothing behind, and two writers (in one
// process or two) never share a temporary file.

#include <io/AtomicFile.h>
#include <io/IOException.h>

#include "FolderSyncFailure.h"
#include "IoTestSupport.h"

#include <lang/log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using io::AtomicFile;
using iotest::exitStatusWithFileSizeLimit;
using iotest::messageOf;
using iotest::readFile;
using iotest::writeFile;

namespace
{

bool exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

/** The names in the folder, sorted. */
std::vector<std::string> listFolder(const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* dir = opendir(folder.c_str()))
	{
		while (struct dirent* e = readdir(dir))
		{
			const std::string name = e->d_name;
			if (name != "." && name != "..")
				names.push_back(name);
		}
		closedir(dir);
	}
	std::sort(names.begin(), names.end());
	return names;
}

class AtomicFileTest : public iotest::FolderTest
{
};

/** The log lines written while it is alive, as "PRIORITY tag: message". */
struct LogLines : lang::log::Listener
{
	std::vector<std::string> lines;
	LogLines() { lang::log::addListener(this); }
	~LogLines() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& e) override
	{
		lines.push_back(std::string(lang::log::priorityToString(e.priority)) + " " + e.tag + ": " + e.message);
	}
};

} // namespace

TEST_F(AtomicFileTest, TheTargetChangesOnlyAtCommit)
{
	const std::string target = dir + "/highscores.lua";
	writeFile(target, "old");
	{
		AtomicFile out(target);
		EXPECT_EQ(target, out.toString());
		out.write("new ", 4);
		out.write("content", 7);
		EXPECT_EQ("old", readFile(target));
		// The temporary file lies beside the target, under a name of its own.
		const std::string temporary = out.temporaryPath();
		EXPECT_EQ(0u, temporary.find(dir + "/.highscores.lua.flindor-save-"));
		EXPECT_TRUE(AtomicFile::isTemporaryName(temporary.substr(dir.size() + 1)));
		EXPECT_EQ((std::vector<std::string>{temporary.substr(dir.size() + 1), "highscores.lua"}), listFolder(dir));
		out.commit();
		EXPECT_TRUE(out.committed());
		EXPECT_EQ("new content", readFile(target));
		out.commit(); // a second commit changes nothing
	}
	EXPECT_EQ("new content", readFile(target));
	EXPECT_EQ((std::vector<std::string>{"highscores.lua"}), listFolder(dir));
}

TEST_F(AtomicFileTest, AFolderThatCannotBeSyncedAfterTheRenameIsAWarningNotAFailure)
{
	// The rename has put the new content in place: the save has happened and
	// a caller must not undo its effect, or memory and file disagree.
	const std::string target = dir + "/store-ledger.json";
	writeFile(target, "old");
	LogLines log;
	testsupport::FolderSyncFailure failure;
	AtomicFile out(target);
	out.write("new", 3);
	EXPECT_EQ("(no exception)", messageOf([&] { out.commit(); }));
	EXPECT_EQ(1, failure.failures()) << "the folder's sync was not the one made to fail";
	EXPECT_TRUE(out.committed());
	EXPECT_EQ("new", readFile(target));
	EXPECT_EQ((std::vector<std::string>{"store-ledger.json"}), listFolder(dir));
	EXPECT_EQ((std::vector<std::string>{"WARNING io: Saved " + target + ", but its folder could not be synced: " +
				  std::strerror(EIO)}),
		log.lines);

	// The same through save(), which callers use.
	EXPECT_EQ("(no exception)", messageOf([&] { AtomicFile::save(target, std::string("newer")); }));
	EXPECT_EQ(2, failure.failures());
	EXPECT_EQ("newer", readFile(target));
}

TEST_F(AtomicFileTest, AWriterThatDoesNotCommitLeavesTheTargetAndNothingElse)
{
	const std::string target = dir + "/settings.lua";
	writeFile(target, "old");
	{
		AtomicFile out(target);
		out.write("forgotten", 9);
	}
	try
	{
		AtomicFile out(target);
		out.write("half", 4);
		throw std::runtime_error("the serialiser failed");
	}
	catch (const std::runtime_error&)
	{
	}
	{
		// A new file that is never committed does not appear.
		AtomicFile out(dir + "/fresh.dat");
		out.write("x", 1);
	}
	EXPECT_EQ("old", readFile(target));
	EXPECT_EQ((std::vector<std::string>{"settings.lua"}), listFolder(dir));
}

TEST_F(AtomicFileTest, ACommitThatCannotRenameThrowsAndKeepsWhatIsThere)
{
	// A folder in the target's place: the rename fails, and says why.
	const std::string target = dir + "/settings.lua";
	ASSERT_EQ(0, mkdir(target.c_str(), 0700));
	writeFile(target + "/inside", "kept");
	AtomicFile out(target);
	out.write("data", 4);
	const std::string message = messageOf([&] { out.commit(); });
	EXPECT_EQ("Cannot save " + target + ": " + std::strerror(EISDIR), message);
	EXPECT_FALSE(out.committed());
	EXPECT_EQ("kept", readFile(target + "/inside"));
	EXPECT_EQ((std::vector<std::string>{"settings.lua"}), listFolder(dir));
}

TEST_F(AtomicFileTest, FailuresNameTheFileAndTheReasonInWords)
{
	const struct
	{
		std::string path;
		std::string message;
	} cases[] = {
		{dir + "/missing/x.lua", "Cannot save " + dir + "/missing/x.lua: " + std::strerror(ENOENT)},
		{dir + "/", "Cannot save " + dir + "/: the name is not a file name"},
		{"", "Cannot save : the name is not a file name"},
	};
	for (const auto& c : cases)
	{
		const std::string message = messageOf([&] { AtomicFile out(c.path); });
		EXPECT_EQ(c.message, message);
		EXPECT_EQ(std::string::npos, message.find("errno"));
	}
	// A regular file where a folder of the path should be.
	writeFile(dir + "/plain", "");
	EXPECT_EQ("Cannot save " + dir + "/plain/x: " + std::strerror(ENOTDIR), messageOf([&] { AtomicFile::save(dir + "/plain/x", "y"); }));
}

TEST_F(AtomicFileTest, AFailedWriteIsReportedAndCannotBeCommitted)
{
	const std::string target = dir + "/bi_data.lua";
	writeFile(target, "old");
	// The child may not grow files beyond 100000 bytes. It ends inside the
	// writer's scope: what the failed write left behind is what is checked.
	const int status = exitStatusWithFileSizeLimit(100000, [&]() -> int {
		const std::string expected = std::string(": ") + std::strerror(EFBIG);
		AtomicFile out(target);
		const std::string block(40000, 'z');
		std::string first;
		for (int i = 0; i < 8 && first.empty(); ++i)
		{
			const std::string m = messageOf([&] { out.write(block.data(), int(block.size())); });
			if (m != "(no exception)")
				first = m;
		}
		if (first.find("Failed to write 40000 bytes to " + target + ": ") != 0 || first.find(expected) == std::string::npos)
			_exit(2);
		const std::string commit = messageOf([&] { out.commit(); });
		if (commit.find("Cannot save " + target + ": a write failed") != 0)
			_exit(3);
		_exit(0);
	});
	EXPECT_EQ(0, status) << "the failure was not reported as expected";
	EXPECT_EQ("old", readFile(target));
	EXPECT_EQ((std::vector<std::string>{"bi_data.lua"}), listFolder(dir));
}

TEST_F(AtomicFileTest, SaveWritesLargeContentWholeWithTheModeAsked)
{
	std::string big(300000, '\0');
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = char('a' + i % 26);
	AtomicFile::save(dir + "/big.dat", big, 0600);
	EXPECT_EQ(big, readFile(dir + "/big.dat"));
	struct stat st;
	ASSERT_EQ(0, stat((dir + "/big.dat").c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);

	AtomicFile::save(dir + "/big.dat", std::string(), 0644);
	EXPECT_EQ("", readFile(dir + "/big.dat"));
	ASSERT_EQ(0, stat((dir + "/big.dat").c_str(), &st));
	EXPECT_EQ(0644u, st.st_mode & 0777);
}

TEST_F(AtomicFileTest, TwoWritersOfOneFileNeverShareATemporaryFile)
{
	const std::string target = dir + "/store.json";
	AtomicFile first(target);
	AtomicFile second(target);
	EXPECT_NE(first.temporaryPath(), second.temporaryPath());
	first.write("first", 5);
	second.write("second", 6);
	second.commit();
	EXPECT_EQ("second", readFile(target));
	first.commit();
	EXPECT_EQ("first", readFile(target));
	EXPECT_EQ((std::vector<std::string>{"store.json"}), listFolder(dir));
}

TEST_F(AtomicFileTest, TwoProcessesSavingOneFileNeverShowAPartialFile)
{
	// Each process saves its own content over and over; whoever reads the
	// file sees one of the two whole, never a cut or a mix.
	const std::string target = dir + "/highscores.lua";
	const std::string contents[2] = {std::string(50000, 'a'), std::string(70000, 'b')};
	pid_t children[2];
	for (int c = 0; c < 2; ++c)
	{
		children[c] = fork();
		ASSERT_NE(-1, children[c]);
		if (children[c] == 0)
		{
			try
			{
				for (int i = 0; i < 300; ++i)
					AtomicFile::save(target, contents[c]);
			}
			catch (const std::exception&)
			{
				_exit(2);
			}
			_exit(0);
		}
	}
	int reads = 0;
	int bad = 0;
	std::string badSizes;
	int statuses[2] = {-1, -1};
	for (;;)
	{
		int running = 0;
		for (int c = 0; c < 2; ++c)
		{
			if (statuses[c] != -1)
				continue;
			int status = 0;
			if (waitpid(children[c], &status, WNOHANG) == 0)
				++running;
			else
				statuses[c] = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
		}
		if (exists(target))
		{
			const std::string seen = readFile(target);
			++reads;
			if (seen != contents[0] && seen != contents[1])
			{
				++bad;
				badSizes += " " + std::to_string(seen.size());
			}
		}
		if (running == 0)
			break;
	}
	EXPECT_EQ(0, statuses[0]) << "a save of the first process failed";
	EXPECT_EQ(0, statuses[1]) << "a save of the second process failed";
	EXPECT_EQ(0, bad) << "partial files seen, of sizes" << badSizes << " in " << reads << " reads";
	const std::string last = readFile(target);
	EXPECT_TRUE(last == contents[0] || last == contents[1]);
	EXPECT_EQ((std::vector<std::string>{"highscores.lua"}), listFolder(dir));
}

TEST_F(AtomicFileTest, LeftoversOfEndedWritersAreRecognisedAndRemoved)
{
	// Only the writer's own names count: a player's files that merely look
	// like temporaries stay.
	const struct
	{
		const char* name;
		bool temporary;
	} names[] = {
		{".settings.lua.flindor-save-a1B2c3", true},
		{".x.flindor-save-XyZ123", true},
		{"..flindor-save-XyZ123", false},
		{"settings.lua.flindor-save-a1B2c3", false},
		{"highscores.lua.tmp-backup", false},
		{"settings.lua.tmp-a1B2c3", false},
		{".settings.lua.flindor-save", false},
		{".settings.lua.flindor-save-12345", false},
		{".settings.lua.flindor-save-1234567", false},
		{".settings.lua.flindor-save-12_456", false},
		{"settings.lua", false},
	};
	ASSERT_EQ(0, mkdir((dir + "/levels").c_str(), 0700));
	ASSERT_EQ(0, mkdir((dir + "/levels/mine").c_str(), 0700));
	ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
	for (const auto& n : names)
	{
		EXPECT_EQ(n.temporary, AtomicFile::isTemporaryName(n.name)) << n.name;
		writeFile(dir + "/" + n.name, "x");
	}
	writeFile(dir + "/levels/mine/.one.lua.flindor-save-Qw3rty", "x");
	writeFile(dir + "/levels/mine/one.lua", "x");
	writeFile(dir + "/sub/.notes.flindor-save-draft1", "x");
	writeFile(dir + "/sub/notes.tmp-draft1", "x");

	// The folder alone, then a folder with its subfolders.
	EXPECT_EQ(2, AtomicFile::removeLeftovers(dir));
	EXPECT_EQ(1, AtomicFile::removeLeftovers(dir + "/levels", true));
	std::vector<std::string> kept;
	for (const auto& n : names)
	{
		if (!n.temporary)
			kept.push_back(n.name);
	}
	kept.push_back("levels");
	kept.push_back("sub");
	std::sort(kept.begin(), kept.end());
	EXPECT_EQ(kept, listFolder(dir));
	EXPECT_EQ((std::vector<std::string>{"one.lua"}), listFolder(dir + "/levels/mine"));
	EXPECT_EQ((std::vector<std::string>{".notes.flindor-save-draft1", "notes.tmp-draft1"}), listFolder(dir + "/sub"));
}
