/*
 * Tests the JSON-file key-value store in the documents root. The tests cover how each JSON type
 * and text read as booleans, numbers and strings, and that changes stay in memory until flush() or
 * destruction writes them. They check that a file replaced by another program is read again with
 * the store's unsaved changes and removals layered on top. Malformed or oversized files read as
 * empty. A failed save leaves the old file in place. Each test gets its own DocumentsRoot, so the
 * stores never share a file. Log output is checked through a listener limited to the
 * "UserDefaults" tag.
 */
#include "TempFolder.h"

#include <pf/AppSettings.h>
#include <pf/UserDefaults.h>
#include <io/detail/detail.h>
#include <lang/log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using pf::UserDefaults;

namespace
{

/** A fresh documents root for each test, removed afterwards. */
class DocumentsRoot : public testsupport::TempFolder
{
public:
	// Points the app data path at the folder so that UserDefaults::FILE_NAME resolves inside it.
	DocumentsRoot() :
		testsupport::TempFolder("pf-defaults")
	{
		io::detail::setAppdataPath(path());
	}

	/** The names in the folder, sorted. */
	std::vector<std::string> names() const
	{
		std::vector<std::string> all;
		if (DIR* dir = opendir(path().c_str()))
		{
			while (struct dirent* e = readdir(dir))
			{
				const std::string name = e->d_name;
				if (name != "." && name != "..")
					all.push_back(name);
			}
			closedir(dir);
		}
		std::sort(all.begin(), all.end());
		return all;
	}

	// The rename puts a file with a new inode in place. The change-detection tests depend on that.
	void write(const std::string& name, const std::string& text) const
	{
		// Written under another name and moved, as another program would.
		const std::string tmp = file(name + ".other");
		std::ofstream(tmp) << text;
		std::rename(tmp.c_str(), file(name).c_str());
	}

	std::string read(const std::string& name) const
	{
		std::ifstream in(file(name));
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
};

// Formats each line as "PRIORITY message" so tests can compare whole lines.
struct CaptureLog : lang::log::Listener
{
	std::vector<std::string> lines;
	void onLogEvent(const lang::log::Event& e) override
	{
		if (e.tag == "UserDefaults")
			lines.push_back(std::string(lang::log::priorityToString(e.priority)) + " " + e.message);
	}
};

} // namespace

// What the cases show, after leading whitespace is skipped: a leading Y or T in either case reads
// true. Otherwise a leading integer reads true when it is non-zero, so "+007" and "-1" are true
// but "000", "0.5", "x1" and "on" are false.
TEST(UserDefaults, TextBooleanRule)
{
	const std::pair<const char*, bool> cases[] = {
		{"YES", true},
		{"yes", true},
		{"Y", true},
		{"true", true},
		{"T", true},
		{"1", true},
		{"9", true},
		{"  +007", true},
		{"-1", true},
		{"000", false},
		{"0", false},
		{"", false},
		{"no", false},
		{"false", false},
		{"  ", false},
		{"on", false},
		{"x1", false},
		{"0.5", false},
		{"\t\ny", true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.second, UserDefaults::textBooleanValue(c.first)) << '"' << c.first << '"';
}

// Numbers read true when non-zero, so 0.5 is true here even though the text "0.5" is false.
// Strings follow the text rule. Arrays, objects and null read false but still count as contained;
// only "missing" is absent.
TEST(UserDefaults, BooleanReadingOfEachType)
{
	DocumentsRoot root;
	root.write(UserDefaults::FILE_NAME,
		"{\"t\":true,\"f\":false,\"one\":1,\"zero\":0,\"half\":0.5,\"yes\":\"YES\",\"no\":\"NO\","
		"\"array\":[1],\"object\":{\"a\":1},\"null\":null}");
	UserDefaults d;
	const std::pair<const char*, bool> cases[] = {
		{"t", true},
		{"f", false},
		{"one", true},
		{"zero", false},
		{"half", true},
		{"yes", true},
		{"no", false},
		{"array", false},
		{"object", false},
		{"null", false},
		{"missing", false},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.second, d.getBoolean(c.first)) << c.first;
		EXPECT_EQ(std::string(c.first) != "missing", d.contains(c.first)) << c.first;
	}
}

TEST(UserDefaults, SettersSaveAtOnceAndReadBack)
{
	DocumentsRoot root;
	{
		UserDefaults d;
		d.setBoolean("kRatePromptDeclinedToRate", true);
		d.setInteger("kRatePromptUseCount", 21);
		d.setDouble("kRatePromptFirstUseDate", 1700000000.25);
		d.setString("kRatePromptCurrentVersion", "1.2 \"beta\"");
		d.setInteger("gone", 1);
		d.remove("gone");
		d.remove("never there");
	}
	// The file holds one line with a newline, keys in the order they were first set, and escaped
	// quotes. "gone" was set and then removed, so it is not written.
	EXPECT_EQ("{\"kRatePromptDeclinedToRate\":true,\"kRatePromptUseCount\":21,\"kRatePromptFirstUseDate\":1700000000.25,"
			  "\"kRatePromptCurrentVersion\":\"1.2 \\\"beta\\\"\"}\n",
		root.read(UserDefaults::FILE_NAME));
	// No temporary file is left beside it: the folder holds the file alone.
	EXPECT_EQ((std::vector<std::string>{UserDefaults::FILE_NAME}), root.names());

	UserDefaults again;
	EXPECT_TRUE(again.getBoolean("kRatePromptDeclinedToRate"));
	EXPECT_EQ(21, again.getInteger("kRatePromptUseCount"));
	EXPECT_DOUBLE_EQ(1700000000.25, again.getDouble("kRatePromptFirstUseDate"));
	EXPECT_EQ("1.2 \"beta\"", again.getString("kRatePromptCurrentVersion"));
	// Values read across types: the integer 21 reads as the string "21", and the boolean true
	// reads as the integer 1.
	EXPECT_EQ("21", again.getString("kRatePromptUseCount"));
	EXPECT_EQ(1, again.getInteger("kRatePromptDeclinedToRate"));
	EXPECT_FALSE(again.contains("gone"));
}

// Three steps. First, five rounds of set and get leave no file until flush(), which writes the
// last value 4. Second, setting the same values again and removing an absent key leave nothing
// unsaved, and the unchanged inode proves no rewrite. Third, another program's file replaces the
// old one: its "theirs" shows up, while the store's pending "mine" and the removal of the use
// count win over it.
TEST(UserDefaults, ChangesAreWrittenWhenFlushedAndOnlyWhenThereAreAny)
{
	DocumentsRoot root;
	const std::string file = root.file(UserDefaults::FILE_NAME);
	struct stat st;
	UserDefaults d;
	// Accesses and changes touch memory only.
	for (int i = 0; i < 5; ++i)
	{
		d.setInteger("kRatePromptUseCount", i);
		d.setBoolean("kRatePromptRatedCurrentVersion", false);
		d.getInteger("kRatePromptUseCount");
	}
	d.remove("never there");
	EXPECT_NE(0, stat(file.c_str(), &st)) << "written before flush";
	EXPECT_TRUE(d.hasUnsavedChanges());
	d.flush();
	EXPECT_FALSE(d.hasUnsavedChanges());
	EXPECT_EQ("{\"kRatePromptUseCount\":4,\"kRatePromptRatedCurrentVersion\":false}\n", root.read(UserDefaults::FILE_NAME));
	ASSERT_EQ(0, stat(file.c_str(), &st));
	const ino_t written = st.st_ino;

	// The same values again, and nothing to flush: the file is not rewritten.
	d.setInteger("kRatePromptUseCount", 4);
	d.setBoolean("kRatePromptRatedCurrentVersion", false);
	d.remove("never there");
	EXPECT_FALSE(d.hasUnsavedChanges());
	d.flush();
	d.flush();
	ASSERT_EQ(0, stat(file.c_str(), &st));
	EXPECT_EQ(written, st.st_ino) << "rewritten without a change";

	// Unsaved changes stay on top of another program's new file, and a removal too.
	d.setString("mine", "kept");
	d.remove("kRatePromptUseCount");
	root.write(UserDefaults::FILE_NAME, "{\"theirs\":1,\"kRatePromptUseCount\":9}");
	EXPECT_EQ(1, d.getInteger("theirs"));
	EXPECT_EQ("kept", d.getString("mine"));
	EXPECT_FALSE(d.contains("kRatePromptUseCount"));
	d.flush();
	EXPECT_EQ("{\"theirs\":1,\"mine\":\"kept\"}\n", root.read(UserDefaults::FILE_NAME));
}

// The destructor writes unsaved changes without an explicit flush().
TEST(UserDefaults, ADestroyedStoreWritesItsChanges)
{
	DocumentsRoot root;
	{
		UserDefaults d;
		d.setBoolean("a", true);
	}
	EXPECT_EQ("{\"a\":true}\n", root.read(UserDefaults::FILE_NAME));
}

// Worked readings: " 42abc" gives its leading integer 42. 1e300 is clamped to INT64_MAX. -2.9 is
// cut toward zero to -2. "2.5x" reads as the double 2.5. -2.9 as a string shows 17 significant
// digits. A missing key gives "" and 0.
TEST(UserDefaults, OtherReadingsOfValues)
{
	DocumentsRoot root;
	root.write(UserDefaults::FILE_NAME, "{\"n\":\" 42abc\",\"big\":1e300,\"neg\":-2.9,\"s\":\"2.5x\"}");
	UserDefaults d;
	EXPECT_EQ(42, d.getInteger("n"));
	EXPECT_EQ(INT64_MAX, d.getInteger("big"));
	EXPECT_EQ(-2, d.getInteger("neg"));
	EXPECT_DOUBLE_EQ(2.5, d.getDouble("s"));
	EXPECT_EQ("-2.8999999999999999", d.getString("neg"));
	EXPECT_EQ("", d.getString("missing"));
	EXPECT_EQ(0, d.getInteger("missing"));
}

// Each read after another program's write sees the new content. A setter flushes on top of those
// values. Deleting the file leaves the store empty.
TEST(UserDefaults, ReReadWhenTheFileChanges)
{
	DocumentsRoot root;
	UserDefaults d;
	EXPECT_FALSE(d.contains("notifications"));
	root.write(UserDefaults::FILE_NAME, "{\"notifications\":false}");
	EXPECT_TRUE(d.contains("notifications"));
	EXPECT_FALSE(d.getBoolean("notifications"));
	root.write(UserDefaults::FILE_NAME, "{\"notifications\":true,\"x\":1}");
	EXPECT_TRUE(d.getBoolean("notifications"));
	// A setter keeps the other program's values.
	d.setBoolean("y", true);
	d.flush();
	EXPECT_EQ("{\"notifications\":true,\"x\":1,\"y\":true}\n", root.read(UserDefaults::FILE_NAME));
	std::remove(root.file(UserDefaults::FILE_NAME).c_str());
	EXPECT_FALSE(d.contains("notifications"));
}

TEST(UserDefaults, MalformedFilesReadAsEmpty)
{
	// A truncated object, an array, a string, empty text and trailing garbage. Each one gives
	// exactly one warning naming the file.
	const char* texts[] = {"{\"a\":", "[1,2]", "\"text\"", "", "{\"a\":1}garbage"};
	for (const char* text : texts)
	{
		DocumentsRoot root;
		root.write(UserDefaults::FILE_NAME, text);
		CaptureLog log;
		lang::log::addListener(&log);
		UserDefaults d;
		EXPECT_FALSE(d.contains("a")) << text;
		lang::log::removeListener(&log);
		ASSERT_EQ(1u, log.lines.size()) << text;
		EXPECT_EQ("WARNING " + root.file(UserDefaults::FILE_NAME) + " is not a JSON object; read as empty", log.lines[0]);
	}
}

TEST(UserDefaults, OversizedFileReadsAsEmpty)
{
	DocumentsRoot root;
	// 2 << 20 is 2,097,152 bytes of 'x' in the value, which the store refuses to read.
	root.write(UserDefaults::FILE_NAME, "{\"a\":\"" + std::string(2 << 20, 'x') + "\"}");
	UserDefaults d;
	EXPECT_FALSE(d.contains("a"));
}

TEST(UserDefaults, FailedSaveKeepsTheOldFile)
{
	DocumentsRoot root;
	UserDefaults d;
	d.setBoolean("a", true);
	d.flush();
	// Files may not grow past 15 bytes while the new content (20 bytes) is saved: the save fails.
	struct rlimit before;
	ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
	void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit = {15, before.rlim_max};
	ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
	CaptureLog log;
	lang::log::addListener(&log);
	d.setBoolean("b", true);
	d.flush();
	lang::log::removeListener(&log);
	setrlimit(RLIMIT_FSIZE, &before);
	signal(SIGXFSZ, previous);
	EXPECT_EQ("{\"a\":true}\n", root.read(UserDefaults::FILE_NAME));
	ASSERT_EQ(1u, log.lines.size());
	EXPECT_EQ(0u, log.lines[0].find("ERROR Cannot save " + root.file(UserDefaults::FILE_NAME))) << log.lines[0];
	// Memory keeps the change until the file is read again.
	EXPECT_FALSE(d.getBoolean("b"));
}

// isBoolean is true for any stored value, a string included. "a string" reads false by the text
// rule. After the rewrite, the same settings object sees 1 as true.
TEST(AppSettings, FlagsOfTheStandardStore)
{
	DocumentsRoot root;
	root.write(UserDefaults::FILE_NAME, "{\"notifications\":false,\"notificationsSound\":\"a string\"}");
	pf::AppSettings settings;
	EXPECT_TRUE(settings.isBoolean("notifications"));
	EXPECT_FALSE(settings.getBoolean("notifications"));
	// Any value counts as present, a string included.
	EXPECT_TRUE(settings.isBoolean("notificationsSound"));
	EXPECT_FALSE(settings.getBoolean("notificationsSound"));
	EXPECT_FALSE(settings.isBoolean("missing"));
	EXPECT_FALSE(settings.getBoolean("missing"));
	root.write(UserDefaults::FILE_NAME, "{\"notifications\":1}");
	EXPECT_TRUE(settings.getBoolean("notifications"));
}
