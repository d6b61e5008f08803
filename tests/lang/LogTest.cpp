/*
 * Tests how lang::log hands events to listeners, with LogCapture to see them. The shared format
 * buffer reported by detail::formatBufferSize() shows the registry's state: 0 with no listener,
 * 512 once one is added, growing to a message's length plus one and kept at that size, and back to
 * 0 after the last listener is removed. The first test asserts 0 on entry, so every test must
 * leave no listener registered. Debug::printf is checked as a route into the same events, with its
 * own tag and line-feed rule.
 */
#include "LogCapture.h"
#include "Waits.h"
#include <lang/Debug.h>
#include <lang/System.h>
#include <lang/log.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace lg = lang::log;

TEST(Log, WithoutListenersNothingIsFormatted)
{
	ASSERT_EQ(0u, lg::detail::formatBufferSize());
	// Constructed unregistered, so the log has no listener and neither call has anything to
	// format.
	LogCapture unregistered(false);
	lg::log("T", __FILE__, __func__, __LINE__, lg::ERROR, "%s", "x");
	lang::Debug::printf("y");
	EXPECT_TRUE(unregistered.records().empty());
	EXPECT_EQ(0u, lg::detail::formatBufferSize());
}

TEST(Log, EventCarriesTheCallSite)
{
	LogCapture log;
	const int64_t before = lang::System::currentTimeMillis();
	// __LINE__ + 1 names the next line, where the macro records its call site.
	const int line = __LINE__ + 1;
	LANG_LOG_ERROR("Audio", "device %d: %s", 3, "gone");
	const int64_t after = lang::System::currentTimeMillis();

	const auto records = log.records();
	ASSERT_EQ(1u, records.size());
	const auto& r = records[0];
	EXPECT_EQ("Audio", r.tag);
	EXPECT_EQ("device 3: gone", r.message);
	EXPECT_EQ(lg::ERROR, r.priority);
	EXPECT_EQ(__FILE__, r.file);
	// Google Test runs a TEST body inside a member function named TestBody, which is what __func__
	// gives there.
	EXPECT_EQ("TestBody", r.function);
	EXPECT_EQ(line, r.line);
	EXPECT_LE(before, r.time);
	EXPECT_LE(r.time, after);
}

TEST(Log, LongMessageWithArgumentsArrivesWhole)
{
	LogCapture log;
	ASSERT_EQ(512u, lg::detail::formatBufferSize());

	// 600 characters, with arguments on both sides of the 512-byte mark.
	const std::string head(300, 'h');
	const std::string tail(287, 't');
	// 300 + 6 for |1234| + 287 + 7 for |2.50|z comes to 600 characters, so the buffer must grow
	// past 512.
	lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "%s|%d|%s|%.2f|%c", head.c_str(), 1234, tail.c_str(), 2.5, 'z');
	const std::string expected = head + "|1234|" + tail + "|2.50|z";
	ASSERT_EQ(600u, expected.size());

	// Short messages keep the grown buffer.
	lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "short %d", 1);
	const auto records = log.records();
	ASSERT_EQ(2u, records.size());
	EXPECT_EQ(expected, records[0].message);
	EXPECT_EQ("short 1", records[1].message);
	// 601 is the 600 characters plus the terminating null.
	EXPECT_EQ(601u, lg::detail::formatBufferSize());

	// The same through Debug::printf.
	lang::Debug::printf("%s-%d-%s\n", head.c_str(), 77, tail.c_str());
	// The trailing line feed is dropped, so the message is 300 + 4 + 287 characters.
	EXPECT_EQ(head + "-77-" + tail, log.records().back().message);
}

TEST(Log, RegistryStartsAfreshAfterLastRemoval)
{
	{
		LogCapture log;
		const std::string big(2000, 'b');
		lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "%s", big.c_str());
		// 2000 characters plus the terminating null.
		EXPECT_EQ(2001u, lg::detail::formatBufferSize());
	}
	EXPECT_EQ(0u, lg::detail::formatBufferSize());
	LogCapture again;
	// A fresh registry starts again at 512 instead of keeping the 2001 bytes.
	EXPECT_EQ(512u, lg::detail::formatBufferSize());
}

TEST(Log, EncodingErrorGivesUpWithoutGrowing)
{
	LogCapture log;
	// A character the "C" locale cannot encode makes vsnprintf fail.
	const wchar_t text[] = {0x20AC, 0};
	lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "euro %ls", text);
	const auto records = log.records();
	ASSERT_EQ(1u, records.size());
	// The format text appears in the message; find() allows other text around it.
	EXPECT_NE(std::string::npos, records[0].message.find("euro %ls"));
	EXPECT_EQ(512u, lg::detail::formatBufferSize());
}

TEST(Debug, PrintfDropsOneTrailingLineFeed)
{
	struct Case
	{
		const char* text;
		const char* delivered;
	};
	// Only one line feed is removed, and only at the end: a line feed inside the text, or the one
	// before a final line feed, stays.
	const Case cases[] = {
		{"abc", "abc"},
		{"abc\n", "abc"},
		{"abc\n\n", "abc\n"},
		{"\n", ""},
		{"", ""},
		{"a\nb", "a\nb"},
	};
	LogCapture log;
	const time_t before = std::time(nullptr);
	for (const Case& c : cases)
		lang::Debug::printf("%s", c.text);
	const time_t after = std::time(nullptr);

	const auto records = log.records();
	ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), records.size());
	for (size_t i = 0; i < records.size(); ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(cases[i].delivered, records[i].message);
		EXPECT_EQ("LOG_DEBUG", records[i].tag);
		EXPECT_EQ(lg::DEBUG, records[i].priority);
		EXPECT_EQ("printf", records[i].function);
		EXPECT_NE(std::string::npos, records[i].file.find("Debug"));
		// Debug events carry whole seconds.
		EXPECT_LE(before, records[i].time);
		EXPECT_LE(records[i].time, after);
	}
	// log() itself keeps the line feed.
	log.clear();
	lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "keep\n");
	EXPECT_EQ("keep\n", log.records().at(0).message);
}

TEST(Log, ListenerAddedTwiceGetsOneEvent)
{
	LogCapture a;
	// a is already registered by its constructor; adding it again must not double its events, and
	// its destructor removes it once.
	lg::addListener(&a);
	LogCapture b(false);
	// b is added by hand and not by its constructor, so its destructor leaves the registry alone.
	lg::addListener(&b);
	lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "one");
	EXPECT_EQ(1u, a.records().size());
	EXPECT_EQ(1u, b.records().size());

	lg::removeListener(&b);
	lg::removeListener(&b); // absent: no change
	lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "two");
	EXPECT_EQ(2u, a.records().size());
	EXPECT_EQ(1u, b.records().size());
}

TEST(Log, PriorityNames)
{
	// Only 0 to 5 have names; any other value, negative or large, gives UNKNOWN.
	const std::pair<int, const char*> cases[] = {
		{0, "AUDIT"},
		{1, "ERROR"},
		{2, "WARNING"},
		{3, "INFO"},
		{4, "DEBUG"},
		{5, "VERBOSE"},
		{6, "UNKNOWN"},
		{-1, "UNKNOWN"},
		{1000, "UNKNOWN"},
	};
	for (const auto& c : cases)
		EXPECT_STREQ(c.second, lg::priorityToString(c.first)) << c.first;
}

namespace
{

/** Counts events, and events that arrive after it was removed. */
class CountingListener : public lg::Listener
{
public:
	// Set by the test once removeListener() has returned; late counts events that still arrived
	// after that.
	std::atomic<bool> removed{false};
	std::atomic<int> events{0};
	std::atomic<int> late{0};

	void onLogEvent(const lg::Event&) override
	{
		++events;
		if (removed)
			++late;
	}
};

} // namespace

TEST(Log, ListenersComeAndGoWhileOtherThreadsLog)
{
	LogCapture keeper(false);
	std::atomic<bool> stop{false};
	std::atomic<int> running{0};
	std::vector<std::thread> loggers;
	for (int t = 0; t < 3; ++t)
		loggers.emplace_back([&stop, &running, t] {
			// Every fourth message (i % 4 == 0) carries 700 characters, more than the 512-byte
			// starting buffer, so the buffer grows while listeners come and go.
			const std::string big(700, 'x');
			++running;
			for (int i = 0; !stop; ++i)
				lg::log("T", __FILE__, __func__, __LINE__, lg::INFO, "%d %d %s", t, i, (i % 4) ? "s" : big.c_str());
		});
	// Rounds start only after all three loggers are running.
	while (running < 3)
		std::this_thread::yield();

	// At least 300 rounds, and on a busy machine more until some event got through.
	const auto deadline = testwait::deadline();
	int late = 0;
	int delivered = 0;
	for (int round = 0; round < 300 || (delivered == 0 && std::chrono::steady_clock::now() < deadline); ++round)
	{
		// l lives on the stack and dies at the end of each round, so no call may reach it once
		// removeListener() has returned.
		CountingListener l;
		lg::addListener(&l);
		std::this_thread::yield();
		lg::removeListener(&l); // after this, no thread may still be inside l
		l.removed = true;
		std::this_thread::yield();
		late += l.late;
		delivered += l.events;
	}
	stop = true;
	for (std::thread& t : loggers)
		t.join();
	EXPECT_EQ(0, late);
	EXPECT_GT(delivered, 0) << "no event reached a listener";
	// With each round's listener removed and keeper never registered, the registry is empty and
	// the buffer back at 0.
	EXPECT_EQ(0u, lg::detail::formatBufferSize());
}
