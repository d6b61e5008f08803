/*
 * Tests pf::Launcher, which checks a URL's scheme against an allow-list before starting xdg-open
 * with the URL as one argument, and which asks xdg-mime for a scheme's handler. LauncherTest
 * installs RecordingSpawner through the process-wide Launcher::setSpawner, so argument vectors are
 * recorded and nothing runs; TearDown removes it and restores the default schemes http, https and
 * mailto, because both settings outlive a test. The LauncherSystem tests clear the spawner and put
 * fake xdg-open and xdg-mime scripts first on PATH. They check that arguments arrive unchanged,
 * and that the opener's exit status reaches a callback on another thread without the caller
 * waiting. EmailerSender's mailto building and its delegate results are checked here as well.
 */
#include <pf/EmailerSender.h>
#include <pf/Launcher.h>

#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using pf::Launcher;
// An argument vector: the program name, then its arguments.
typedef std::vector<std::string> Args;

namespace
{

// Records each argument vector and answers with spawnResult or runResult; the Launcher uses spawn
// for xdg-open and run for xdg-mime, whose printed output run supplies from output.
class RecordingSpawner : public Launcher::Spawner
{
public:
	std::vector<Args> spawned;
	std::vector<Args> ran;
	bool spawnResult = true;
	bool runResult = true;
	std::string output;

	bool spawn(const Args& argv) override
	{
		spawned.push_back(argv);
		return spawnResult;
	}

	bool run(const Args& argv, std::string* out) override
	{
		ran.push_back(argv);
		*out = output;
		return runResult;
	}
};

class LauncherTest : public ::testing::Test
{
protected:
	RecordingSpawner spawner;

	void SetUp() override { Launcher::setSpawner(&spawner); }
	void TearDown() override
	{
		Launcher::setSpawner(nullptr);
		Launcher::setAllowedSchemes({"http", "https", "mailto"});
	}
};

// Keeps every result code the emailer reports, in order.
struct Result : pf::EmailerSender::Delegate
{
	std::vector<int> results;
	void mailFinished(int result) override { results.push_back(result); }
};

} // namespace

TEST_F(LauncherTest, OpensAllowedUrlsWithAnArgumentVector)
{
	Launcher launcher;
	// Spaces, ';' and '~' stay inside one argv element, and the scheme matches regardless of case
	// ("HTTP").
	EXPECT_TRUE(launcher.openURL("https://example.org/a b?x=1;rm -rf ~"));
	EXPECT_TRUE(launcher.openURL("HTTP://example.org"));
	EXPECT_TRUE(launcher.openURL("mailto:someone@example.org"));
	EXPECT_EQ((std::vector<Args>{
				  {"xdg-open", "https://example.org/a b?x=1;rm -rf ~"},
				  {"xdg-open", "HTTP://example.org"},
				  {"xdg-open", "mailto:someone@example.org"}}),
		spawner.spawned);

	spawner.spawnResult = false;
	// openURL returns whatever the spawner returned.
	EXPECT_FALSE(launcher.openURL("http://example.org"));
}

TEST_F(LauncherTest, Refusals)
{
	// Each is refused before anything is spawned: no scheme, a scheme not on the list, a leading
	// '-' that xdg-open could take as an option, a newline, tab or DEL, a scheme that is empty or
	// starts with a digit, or a character not allowed in a scheme.
	const char* refused[] = {
		"",
		"example.org",
		"/etc/passwd",
		"file:///etc/passwd",
		"javascript:alert(1)",
		"itms-apps://x",
		"-http://x",
		"--help",
		"http://x\ny",
		"http://x\ty",
		"http://x\x7f",
		"1http://x",
		":x",
		"ht~tp://x",
	};
	Launcher launcher;
	for (const char* url : refused)
		EXPECT_FALSE(launcher.openURL(url)) << url;
	EXPECT_FALSE(launcher.openURL("http://" + std::string(40000, 'a')));
	EXPECT_TRUE(spawner.spawned.empty());
}

TEST_F(LauncherTest, AllowListCanBeChanged)
{
	Launcher::setAllowedSchemes({"itms-apps", "HTTPS"});
	Launcher launcher;
	EXPECT_TRUE(launcher.openURL("itms-apps://store/app?id=1"));
	EXPECT_TRUE(launcher.openURL("https://x"));
	EXPECT_FALSE(launcher.openURL("http://x"));
	EXPECT_EQ(2u, spawner.spawned.size());
}

TEST_F(LauncherTest, SchemeOf)
{
	EXPECT_EQ("fb", Launcher::schemeOf("fb://profile"));
	// The scheme is lowercased, and it keeps digits, '+', '-' and '.'.
	EXPECT_EQ("com.example.game+x-1", Launcher::schemeOf("com.Example.Game+x-1:"));
	EXPECT_EQ("", Launcher::schemeOf("no scheme"));
	EXPECT_EQ("", Launcher::schemeOf("-x:y"));
}

TEST_F(LauncherTest, CanOpenProgramAsksForTheSchemeHandler)
{
	Launcher launcher;
	// A handler name printed by xdg-mime means true; output of only "\n" means none, and a failed
	// run means false whatever it printed.
	spawner.output = "org.example.Game.desktop\n";
	EXPECT_TRUE(launcher.canOpenProgram("GameTwo://open"));
	spawner.output = "\n";
	EXPECT_FALSE(launcher.canOpenProgram("unknown://x"));
	spawner.output = "x.desktop";
	spawner.runResult = false;
	EXPECT_FALSE(launcher.canOpenProgram("fails://x"));
	// Malformed URLs are not asked about.
	EXPECT_FALSE(launcher.canOpenProgram("-x://y"));
	EXPECT_FALSE(launcher.canOpenProgram("a b://c"));
	// The query uses the lowercased scheme ("GameTwo" becomes "gametwo"); the two malformed URLs
	// never reach run.
	EXPECT_EQ((std::vector<Args>{
				  {"xdg-mime", "query", "default", "x-scheme-handler/gametwo"},
				  {"xdg-mime", "query", "default", "x-scheme-handler/unknown"},
				  {"xdg-mime", "query", "default", "x-scheme-handler/fails"}}),
		spawner.ran);
	EXPECT_TRUE(spawner.spawned.empty());
}

TEST_F(LauncherTest, MailGoesToTheMailProgramAndIsNeverReportedSent)
{
	EXPECT_EQ("mailto:support@example.org?subject=Hello%20%26%20bye&body=%3Cb%3E%C3%A4%3C%2Fb%3E%0A",
		pf::EmailerSender::mailtoURL("support@example.org", "Hello & bye", "<b>\xC3\xA4</b>\n"));
	// A recipient cannot add header fields of its own.
	EXPECT_EQ("mailto:a@b%3Fbcc%3Dc@d@e?subject=&body=", pf::EmailerSender::mailtoURL("a@b?bcc=c@d@e", "", ""));

	Launcher launcher;
	Result result;
	launcher.emailer().setDelegate(&result);
	EXPECT_TRUE(launcher.emailer().sendEmail(launcher, "x@example.org", "s", "b"));
	spawner.spawnResult = false;
	EXPECT_FALSE(launcher.emailer().sendEmail(launcher, "x@example.org", "s", "b"));
	// A started mail program gives true but RESULT_NOT_SENT, since sending cannot be confirmed; a
	// failed spawn gives false and RESULT_ERROR.
	EXPECT_EQ((std::vector<int>{pf::EmailerSender::RESULT_NOT_SENT, pf::EmailerSender::RESULT_ERROR}), result.results);
	EXPECT_EQ((Args{"xdg-open", "mailto:x@example.org?subject=s&body=b"}), spawner.spawned[0]);
}

namespace
{

/** Fake xdg-open and xdg-mime first on PATH, in a folder removed afterwards. */
class FakeTools
{
public:
	/** The fake xdg-open writes its arguments, or runs the script given. */
	explicit FakeTools(const std::string& opener = std::string())
	{
		char pattern[] = "/tmp/pf-launcher-XXXXXX";
		// mkdtemp fills in the XXXXXX in the buffer and returns it; m_dir copies it before the
		// buffer goes out of scope.
		m_dir = mkdtemp(pattern);
		write("xdg-open",
			!opener.empty() ? opener : "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$(dirname \"$0\")/opened\"\n");
		// The fake xdg-mime answers only for the gametwo handler and always exits 0.
		write("xdg-mime", "#!/bin/sh\n[ \"$3\" = x-scheme-handler/gametwo ] && echo gametwo.desktop\nexit 0\n");
		m_path = getenv("PATH") ? getenv("PATH") : "";
		// The folder goes in front of the saved PATH, so lookups find the fakes first; the
		// destructor puts the old PATH back.
		setenv("PATH", (m_dir + ":" + m_path).c_str(), 1);
	}

	~FakeTools()
	{
		setenv("PATH", m_path.c_str(), 1);
		if (std::system(("rm -rf '" + m_dir + "'").c_str()) != 0)
			std::perror("rm");
	}

	/** What the fake xdg-open was given, once it has run ("" when it has not run in time). */
	std::string opened() const
	{
		std::string text;
		// Polls because the opener runs without the launcher waiting for it; a missing file or an
		// empty first line keeps the wait going.
		testwait::until(
			[&] {
				std::ifstream in(m_dir + "/opened");
				std::getline(in, text);
				return !text.empty();
			},
			std::chrono::milliseconds(10));
		return text;
	}

private:
	std::string m_dir;
	std::string m_path;

	void write(const std::string& name, const std::string& text)
	{
		// The temporary stream is flushed and closed at the end of this statement, before chmod
		// makes the script executable for PATH lookup.
		std::ofstream(m_dir + "/" + name) << text;
		chmod((m_dir + "/" + name).c_str(), 0755);
	}
};

} // namespace

TEST(LauncherSystem, StartsTheDesktopToolsWithoutAShell)
{
	// A plain TEST has no fixture, so the spawner is cleared here to use the Launcher's own.
	Launcher::setSpawner(nullptr);
	FakeTools tools;
	Launcher launcher;
	EXPECT_TRUE(launcher.openURL("https://example.org/a b?x=1;touch /tmp/x&y=$(id)"));
	// The single bracketed item shows the URL arrived as one argument, with ';', '&' and "$(id)"
	// not expanded.
	EXPECT_EQ("[https://example.org/a b?x=1;touch /tmp/x&y=$(id)]", tools.opened()) << "what the fake xdg-open was given (\"\": it did not run)";
	EXPECT_TRUE(launcher.canOpenProgram("gametwo://x"));
	EXPECT_FALSE(launcher.canOpenProgram("other://x"));
}

TEST(LauncherSystem, MissingToolsAnswerFalse)
{
	Launcher::setSpawner(nullptr);
	// PATH is saved so it can be restored by hand at the end.
	const std::string path = getenv("PATH") ? getenv("PATH") : "";
	setenv("PATH", "/nonexistent", 1);
	Launcher launcher;
	EXPECT_FALSE(launcher.openURL("https://example.org"));
	EXPECT_FALSE(launcher.canOpenProgram("https://example.org"));
	setenv("PATH", path.c_str(), 1);
}

namespace
{

/**
 * The outcomes an opener reported, kept for the test's thread. Held by a
 * shared pointer that its callback shares: the callback runs on the
 * spawner's reaper thread and may come after a wait that timed out.
 */
struct Outcomes : std::enable_shared_from_this<Outcomes>
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<bool> reported;

	std::function<void(bool)> callback()
	{
		std::shared_ptr<Outcomes> self = shared_from_this();
		return [self](bool opened) {
			std::lock_guard<std::mutex> lock(self->mutex);
			self->reported.push_back(opened);
			self->changed.notify_all();
		};
	}

	/** The outcomes once n arrived, or what there is when the time is up. */
	std::vector<bool> waitFor(size_t n)
	{
		std::unique_lock<std::mutex> lock(mutex);
		// The predicate guards against spurious wakeups; on timeout it returns whatever has
		// arrived.
		changed.wait_for(lock, testwait::LIMIT, [&] { return reported.size() >= n; });
		return reported;
	}
};

} // namespace

TEST(LauncherSystem, TheOpenersExitStatusIsReportedWhenItEndsWithoutWaitingForIt)
{
	Launcher::setSpawner(nullptr);
	// xdg-open's own statuses: 0 success, 3 a required tool was not found, 4 the action failed.
	FakeTools tools("#!/bin/sh\ncase \"$1\" in\n*slow*) sleep 1; exit 0;;\n*missing*) exit 3;;\n*failed*) exit 4;;\nesac\nexit 0\n");
	struct Case
	{
		const char* url;
		bool opened;
	} cases[] = {
		{"https://example.org/review", true},
		{"https://example.org/missing", false},
		{"https://example.org/failed", false},
		{"https://example.org/slow", true},
	};
	for (const Case& c : cases)
	{
		// A fresh Outcomes for each case keeps a late report from one case out of another's
		// vector.
		const std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
		Launcher launcher;
		const auto start = std::chrono::steady_clock::now();
		EXPECT_TRUE(launcher.openURL(c.url, outcomes->callback())) << c.url;
		EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5)
			<< c.url << ": the caller waited for the opener";
		EXPECT_EQ(std::vector<bool>{c.opened}, outcomes->waitFor(1)) << c.url << ": the opener's outcome (none: it was not reported in time)";
	}
	// Refused or not started: false, and nothing is reported.
	const std::shared_ptr<Outcomes> none = std::make_shared<Outcomes>();
	Launcher launcher;
	EXPECT_FALSE(launcher.openURL("ftp://example.org/review", none->callback()));
	setenv("PATH", "/nonexistent", 1);
	// With no tools on PATH the spawn fails, so openURL returns false without reporting.
	EXPECT_FALSE(launcher.openURL("https://example.org/review", none->callback()));
	// The pause gives a wrongly queued report time to arrive; waitFor(0) then returns at once.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_TRUE(none->waitFor(0).empty());
}

TEST_F(LauncherTest, ASpawnerThatCannotWatchItsProgramsReportsSuccessOnceStarted)
{
	Launcher launcher;
	std::vector<bool> reported;
	// RecordingSpawner cannot watch its program, so the callback gets true as soon as spawn
	// succeeds; a failed spawn reports nothing.
	EXPECT_TRUE(launcher.openURL("https://example.org/a", [&](bool opened) { reported.push_back(opened); }));
	spawner.spawnResult = false;
	EXPECT_FALSE(launcher.openURL("https://example.org/b", [&](bool opened) { reported.push_back(opened); }));
	EXPECT_EQ(std::vector<bool>{true}, reported);
	EXPECT_EQ((std::vector<Args>{{"xdg-open", "https://example.org/a"}, {"xdg-open", "https://example.org/b"}}), spawner.spawned);
}
