// The library's session lifecycle: start, pause, resume, end, the saved
// sessions and the session files on disk.

#include "TallyTestSupport.h"

#include <lang/log.h>
#include <pf/detail/AppLifecycleRelay.h>

#include <dirent.h>
#include <functional>

using namespace tally::agent;
using namespace tallytest;

namespace
{

// Tests the session lifecycle through the Tally calls and the TallySession statics: a refused
// second start, resume at the ten-second limit, lifecycle notifications, the size cap of the saved
// list, the queueing of a session left on disk, the setting aside of damaged files, the use of an
// older file name, and the reporting of a session only once across a kill. CaptureLog collects
// logged messages, filesIn lists a folder, and savedReport decodes the saved records as one
// report. Time moves only through fakeNow.
struct CaptureLog : lang::log::Listener
{
	std::mutex mutex;
	std::vector<std::string> lines;
	void onLogEvent(const lang::log::Event& e) override
	{
		// The callback and has lock the same mutex, so a lookup never reads lines while one is
		// being appended.
		std::lock_guard<std::mutex> lock(mutex);
		lines.push_back(e.message);
	}
	// Substring match: true if any captured message contains text.
	bool has(const std::string& text)
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (const std::string& l : lines)
			if (l.find(text) != std::string::npos)
				return true;
		return false;
	}
};

std::vector<std::string> filesIn(const std::string& folder)
{
	std::vector<std::string> names;
	// A folder that cannot be opened gives an empty list.
	if (DIR* d = opendir(folder.c_str()))
	{
		// Skips "." and "..", and any other name beginning with two dots; names like ".x" are
		// kept.
		while (dirent* e = readdir(d))
			if (e->d_name[0] != '.' || (e->d_name[1] != 0 && e->d_name[1] != '.'))
				names.push_back(e->d_name);
		closedir(d);
	}
	return names;
}

/** The sessions of the saved records, as the decoder reads them. */
std::vector<Json> savedReport(TallyTest& test)
{
	// Wraps each saved record as an Item, writes one report of them all to saved.bin in the
	// fixture folder, and decodes it. Each call overwrites that file.
	std::vector<TallySession::Item> items;
	for (const std::string& r : TallySession::savedSessions())
		items.push_back(r);
	std::vector<Json> reports;
	const std::string path = test.folder + "/saved.bin";
	writeFile(path, TallySession::dataForSessions(items));
	return decodeReports({path});
}

} // namespace

TEST_F(TallyTest, StartIsRefusedTheSecondTimeAndTheKeyLosesItsBlanks)
{
	CaptureLog log;
	lang::log::addListener(&log);
	// Every blank is removed from the key, at the ends and inside it, giving "ABCD".
	Tally::startSession(" AB C D ");
	lang::Ptr<TallySession> first = TallySession::currentSession();
	ASSERT_TRUE(first);
	EXPECT_EQ(first->apiKey(), "ABCD");
	EXPECT_EQ(first->appVersion(), Tally::DEFAULT_APP_VERSION);
	EXPECT_TRUE(first->sessionReportsOnPauseEnabled());
	// The second start only logs the message and returns, so the first session stays current.
	Tally::startSession("OTHER");
	lang::log::removeListener(&log);
	EXPECT_TRUE(log.has("Tally: startSession has been called already. It should only be called once. Returning."));
	EXPECT_EQ(TallySession::currentSession(), first);

	// The version is taken only before a session exists.
	lang::log::addListener(&log);
	Tally::setAppVersion("9.9");
	lang::log::removeListener(&log);
	EXPECT_TRUE(log.has("Tally: Please call setAppVersion before startSession."));
	// The refused setting leaves appVersion unset, while the session keeps the default version.
	EXPECT_FALSE(Tally::appVersion().has_value());

	// The archive is the session's, its folder and file private.
	TallySession::flushArchive();
	// The archive is checked after flushArchive, once it has been written to disk.
	const std::string archive = TallySession::currentSessionPath();
	EXPECT_TRUE(fileExists(archive));
	EXPECT_EQ(fileMode(archive), 0600);
	EXPECT_EQ(fileMode(TallySession::filePathDirectory()), 0700);
	// The archive text holds the key with its blanks removed.
	EXPECT_NE(readFile(archive).find("\"apiKey\":\"ABCD\""), std::string::npos);
	// The key shows in no file name.
	for (const std::string& name : filesIn(TallySession::filePathDirectory()))
		EXPECT_EQ(name.find("ABCD"), std::string::npos) << name;
}

TEST_F(TallyTest, ResumingAfterExactlyTenSecondsContinuesAfterMoreStartsANewSession)
{
	Tally::setAppVersion("2.0");
	Tally::setUserID("u7");
	Tally::startSession("KEY");
	lang::Ptr<TallySession> first = TallySession::currentSession();
	Tally::logEvent("a");

	// Pausing sets both a pause time and an end time.
	Tally::pauseSession();
	EXPECT_TRUE(first->pauseTime().has_value());
	EXPECT_TRUE(first->endTime().has_value());
	// Exactly 10 seconds is still within the resume limit: the same session goes on and the pause
	// adds 10000 ms to its total.
	fakeNow() = fakeNow() + 10.0;
	Tally::resumeSession();
	EXPECT_EQ(TallySession::currentSession(), first);
	EXPECT_EQ(first->totalPauseIntervalMillis(), 10000);
	EXPECT_FALSE(first->pauseTime().has_value());
	EXPECT_TRUE(TallySession::savedSessions().empty());

	Tally::pauseSession();
	// 10.001 s is past the limit, so the paused session is saved and a new one starts, carrying
	// the version and user ID set before.
	fakeNow() = fakeNow() + 10.001;
	Tally::resumeSession();
	lang::Ptr<TallySession> second = TallySession::currentSession();
	ASSERT_TRUE(second);
	EXPECT_NE(second, first);
	EXPECT_EQ(second->appVersion(), "2.0");
	EXPECT_EQ(second->userID(), "u7");
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
	// The numbering starts again.
	Tally::logEvent("b");
	EXPECT_EQ(second->eventLog().back().eventLogId(), 1);
}

TEST_F(TallyTest, TheLifecycleReachesTheLibraryAndTerminationSavesTheSession)
{
	Tally::startSession("KEY");
	lang::Ptr<TallySession> session = TallySession::currentSession();
	// The relay's notifications pause and resume the current session just as the Tally calls do.
	pf::detail::notifyAppWillResignActive();
	EXPECT_TRUE(session->pauseTime().has_value());
	pf::detail::notifyAppDidBecomeActive();
	EXPECT_FALSE(session->pauseTime().has_value());
	const std::string archive = TallySession::currentSessionPath();
	// Termination ends the session and adds it to the saved list; once flushed, its archive is
	// gone.
	pf::detail::notifyAppWillTerminate();
	EXPECT_FALSE(TallySession::currentSession());
	TallySession::flushArchive();
	EXPECT_FALSE(fileExists(archive));
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
	// Without a current session the operations do nothing.
	Tally::logEvent("late");
	Tally::pauseSession();
	// With no current session the late calls add no record.
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
}

TEST_F(TallyTest, SavedSessionsKeepTheNewest)
{
	// A cap of 3 with 5 records added: versions 0 and 1 are dropped, and 2, 3 and 4 stay in that
	// order.
	Tally::setMaxSessionsSaved(3);
	TallySession::createActiveTallySession("KEY");
	for (int i = 0; i < 5; ++i)
	{
		// The second argument is the application version, used below to tell the records apart.
		lang::Ptr<TallySession> s = new TallySession("KEY", std::to_string(i));
		TallySession::addToSavedSessions(*s);
	}
	const std::vector<Json> report = savedReport(*this);
	ASSERT_EQ(report.size(), 1u);
	ASSERT_EQ(count(report[0].get(), "sessions"), 3);
	EXPECT_EQ(str(item(report[0].get(), "sessions", 0), "appVersion"), "2");
	EXPECT_EQ(str(item(report[0].get(), "sessions", 2), "appVersion"), "4");
	EXPECT_EQ(fileMode(TallySession::savedSessionsPath()), 0600);
}

TEST_F(TallyTest, ASessionLeftOnDiskIsQueuedAsCutShortAtTheNextStart)
{
	Tally::startSession("KEY");
	Tally::logEvent("before the cut", Parameters{{"where", "level 3"}});
	const std::string archive = TallySession::currentSessionPath();
	// The process ends without ending the session: its archive stays.
	Tally::shutdown();
	ASSERT_TRUE(fileExists(archive));

	// An hour later, the next start finds the old archive and queues it as a saved record, with
	// its counts and parameters intact.
	fakeNow() = fakeNow() + 3600;
	Tally::startSession("KEY");
	const std::vector<Json> report = savedReport(*this);
	ASSERT_EQ(report.size(), 1u);
	ASSERT_EQ(count(report[0].get(), "sessions"), 1);
	const cJSON* cut = item(report[0].get(), "sessions", 0);
	EXPECT_EQ(num(at(cut, "counts"), "before the cut"), 1);
	EXPECT_EQ(str(at(item(cut, "events", 0), "params"), "where"), "level 3");
	// The archive now holds the new session.
	TallySession::flushArchive();
	// The archive path is reused by the new session, whose start time is the current fakeNow.
	EXPECT_EQ(TallySession::unarchive(readFile(archive))->startTime(), fakeNow().load());
}

TEST_F(TallyTest, DamagedFilesAreSetAsideAndTheGameGoesOn)
{
	TallySession::createActiveTallySession("KEY");
	for (int i = 0; i < 3; ++i)
		TallySession::addToSavedSessions(*lang::Ptr<TallySession>(new TallySession("KEY", std::to_string(i))));
	const std::string saved = TallySession::savedSessionsPath();
	const std::string current = TallySession::currentSessionPath();
	// The third record's checksum no longer matches; the current-session archive is not JSON.
	std::string bytes = readFile(saved);
	bytes[bytes.size() - 1] ^= 0x55;
	writeFile(saved, bytes);
	writeFile(current, "{\"serializationVersion\":1, \"startTime\":");
	Tally::shutdown();

	CaptureLog log;
	lang::log::addListener(&log);
	Tally::startSession("KEY");
	lang::log::removeListener(&log);
	EXPECT_TRUE(TallySession::currentSession());
	// Both damaged files are renamed with a .damaged suffix, and the start still succeeds.
	EXPECT_TRUE(fileExists(saved + ".damaged"));
	EXPECT_TRUE(fileExists(current + ".damaged"));
	EXPECT_TRUE(log.has("is damaged"));
	// The two intact records stay; nothing was read from the damaged archive.
	const std::vector<Json> report = savedReport(*this);
	// Records 0 and 1 remain, so index 1 is version 1.
	ASSERT_EQ(count(report[0].get(), "sessions"), 2);
	EXPECT_EQ(str(item(report[0].get(), "sessions", 1), "appVersion"), "1");
}

TEST_F(TallyTest, AnOlderFileNameIsUsedInPlace)
{
	TallySession::createActiveTallySession("KEY");
	const std::string dotted = TallySession::savedSessionsPath();
	const size_t slash = dotted.rfind('/');
	// The older name is the same path without the dot that starts the file name.
	const std::string older = dotted.substr(0, slash + 1) + dotted.substr(slash + 2);
	ASSERT_EQ(dotted[slash + 1], '.');
	// The parent folder is made first, because mkdir does not create missing parents.
	ASSERT_EQ(mkdir((folder + "/data").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(TallySession::filePathDirectory().c_str(), 0700), 0);
	// A file holding only these four bytes is enough for savedSessionsPath to choose the older
	// name; it reads as no records.
	writeFile(older, "TLYR");
	EXPECT_EQ(TallySession::savedSessionsPath(), older);
	TallySession::addToSavedSessions(*lang::Ptr<TallySession>(new TallySession("KEY", "1")));
	EXPECT_FALSE(fileExists(dotted));
	EXPECT_EQ(TallySession::savedSessions().size(), 1u);
	// The record went into the older file, after its first four bytes, and no dotted file was
	// made.
	EXPECT_GT(readFile(older).size(), 4u);
}

TEST_F(TallyTest, ASessionHandedOverJustBeforeAKillIsReportedOnce)
{
	struct Case
	{
		const char* what;
		// Runs up to the kill; returns the current-session archive as the kill leaves it.
		std::function<std::string()> untilTheKill;
	};
	// Each case stops where a kill would fall between two writes and returns the archive as the
	// first write left it.
	const Case cases[] = {
		{"killed between saving the session and removing its archive",
			[] {
				Tally::startSession("KEY");
				Tally::logEvent("played");
				lang::Ptr<TallySession> session = TallySession::currentSession();
				session->endSessionAndSend(false, false);
				TallySession::flushArchive();
				// Captured before saveSession: the archive still holds the ended session, as a
				// kill before the archive is removed would leave it.
				const std::string left = readFile(TallySession::currentSessionPath());
				session->saveSession();
				TallySession::flushArchive();
				EXPECT_EQ(TallySession::savedSessions().size(), 1u);
				return left;
			}},
		{"killed at the start between queueing the cut session and archiving the new one",
			[] {
				Tally::startSession("KEY");
				Tally::logEvent("played");
				TallySession::flushArchive();
				// The running session's archive, captured before the start below replaces it.
				const std::string left = readFile(TallySession::currentSessionPath());
				Tally::shutdown();
				// The new start queues the left-over archive as a saved record; the kill in this
				// case falls before the new session's archive is written.
				TallySession::createActiveTallySession("KEY");
				EXPECT_EQ(TallySession::savedSessions().size(), 1u);
				return left;
			}},
	};
	for (const Case& c : cases)
	{
		// Each case begins with a fresh fixture.
		TearDown();
		SetUp();
		const std::string left = c.untilTheKill();
		const std::string archive = TallySession::currentSessionPath();
		Tally::shutdown();
		// The kill: what the second step would have changed on disk stays as it was.
		writeFile(archive, left);

		// The restart must see that the session is already queued and not queue the archive again:
		// one session, with "played" counted once.
		fakeNow() = fakeNow() + 3600;
		Tally::startSession("KEY");
		const std::vector<Json> report = savedReport(*this);
		ASSERT_EQ(report.size(), 1u) << c.what;
		ASSERT_EQ(count(report[0].get(), "sessions"), 1) << c.what;
		EXPECT_EQ(num(at(item(report[0].get(), "sessions", 0), "counts"), "played"), 1) << c.what;
	}
}
