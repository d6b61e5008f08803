// What a session records: events within the limits, timed events, errors,
// page views, user facts, and its archive.

#include "TallyTestSupport.h"

#include <tally/agent/TallyEvent.h>
#include <tally/agent/TallyFileCache.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

using namespace tally::agent;
using namespace tallytest;

namespace
{

Parameters parameters(int n)
{
	Parameters p;
	for (int i = 0; i < n; ++i)
		p["p" + std::to_string(i)] = "v";
	return p;
}

int countOf(const TallySession& s, const std::string& name)
{
	for (const auto& c : s.eventCounts())
		if (c.first == name)
			return c.second;
	return 0;
}

/** The first instant of a local-time year. */
Date localNewYear(int year)
{
	struct tm t = {};
	t.tm_year = year - 1900;
	t.tm_mday = 1;
	t.tm_isdst = -1;
	return Date(mktime(&t));
}

} // namespace

TEST_F(TallyTest, EventLimitsDropOrStopLoggingAndMarkTheLogIncomplete)
{
	lang::Ptr<TallySession> s = new TallySession("K", "1");
	s->recordEvent("ten", parameters(10));
	EXPECT_TRUE(s->eventLogComplete());
	s->recordEvent("eleven", parameters(11));
	s->recordEvent("", std::nullopt);
	EXPECT_FALSE(s->eventLogComplete());
	EXPECT_EQ(countOf(*s, "eleven"), 0);
	ASSERT_EQ(s->eventLog().size(), 1u);
	EXPECT_EQ(s->eventLog()[0].parameters()->size(), 10u);

	// 100 names are counted; the 101st is not.
	s = new TallySession("K", "1");
	for (int i = 0; i < Tally::MAX_EVENT_COUNTS; ++i)
		s->recordEvent("name" + std::to_string(i), std::nullopt);
	EXPECT_TRUE(s->eventLogComplete());
	s->recordEvent("one too many", std::nullopt);
	EXPECT_FALSE(s->eventLogComplete());
	EXPECT_EQ(s->eventCounts().size(), 100u);
	EXPECT_EQ(countOf(*s, "one too many"), 0);
	// A counted name still counts.
	s->recordEvent("name5", std::nullopt);
	EXPECT_EQ(countOf(*s, "name5"), 2);

	// The 1001st event of a known name is counted but not logged.
	s = new TallySession("K", "1");
	for (int i = 0; i < Tally::MAX_EVENT_LOG_COUNT; ++i)
		s->recordEvent("tick", std::nullopt);
	EXPECT_TRUE(s->eventLogComplete());
	s->recordEvent("tick", std::nullopt);
	EXPECT_EQ(countOf(*s, "tick"), 1001);
	EXPECT_EQ(s->eventLog().size(), 1000u);
	EXPECT_FALSE(s->eventLogComplete());

	// With logging off an event is counted only.
	s = new TallySession("K", "1");
	s->setEventLoggingEnabled(false);
	s->recordEvent("quiet", std::nullopt);
	EXPECT_EQ(countOf(*s, "quiet"), 1);
	EXPECT_TRUE(s->eventLog().empty());
	EXPECT_FALSE(s->eventLogComplete());
}

TEST_F(TallyTest, EventsAndErrorsAreNumberedAndErrorsBeyondTenOnlyCounted)
{
	lang::Ptr<TallySession> s = new TallySession("K", "1");
	s->recordEvent("a", std::nullopt);
	s->recordEvent("b", std::nullopt);
	for (int i = 0; i < 11; ++i)
		s->recordError("E" + std::to_string(i), "m", "nil");
	EXPECT_EQ(s->eventLog()[0].eventLogId(), 1);
	EXPECT_EQ(s->eventLog()[1].eventLogId(), 2);
	EXPECT_EQ(s->totalErrorCount(), 11);
	ASSERT_EQ(s->errors().size(), size_t(Tally::MAX_ERRORS));
	EXPECT_EQ(s->errors()[0].number, 1);
	EXPECT_EQ(s->errors()[9].number, 10);
	EXPECT_EQ(s->errors()[9].errorId, "E9");

	std::runtime_error failure("no space");
	s->recordError("E", "m", &failure);
	s->recordError("E", "m", static_cast<const std::exception*>(nullptr));
	lang::Ptr<TallySession> t = new TallySession("K", "1");
	t->recordError("E", "m", &failure);
	t->recordError("E", "m", static_cast<const std::exception*>(nullptr));
	t->recordError("E", "m", "The disk is full", "No space left");
	EXPECT_EQ(t->errors()[0].exception, "std::runtime_error: no space");
	EXPECT_EQ(t->errors()[1].exception, "nil");
	EXPECT_EQ(t->errors()[2].exception, "The disk is full: No space left");
	EXPECT_EQ(t->errors()[0].number, 11); // errors beyond the ten kept take no number

	TallyAutoIncrement::instance().resetAll();
	t->recordEvent("c", std::nullopt);
	EXPECT_EQ(t->eventLog().back().eventLogId(), 1);
}

TEST_F(TallyTest, TimedEventsEndByNameOrWithTheSession)
{
	lang::Ptr<TallySession> s = new TallySession("K", "1");
	s->recordEvent("load", Parameters{{"a", "1"}}, true);
	s->recordEvent("load", std::nullopt, true);
	s->recordEvent("play", std::nullopt, true);
	s->recordEvent("load", std::nullopt, false);
	fakeNow() = fakeNow() + 2.0;
	s->endTimedEvent("load", Parameters{{"done", "yes"}});
	const std::vector<TallyEvent>& log = s->eventLog();
	// Every running timed event of the name ends at once and takes the new parameters.
	EXPECT_EQ(log[0].duration(), 2000);
	EXPECT_EQ(log[1].duration(), 2000);
	EXPECT_EQ(log[0].parameters()->at("done"), "yes");
	EXPECT_EQ(log[0].parameters()->count("a"), 0u);
	EXPECT_TRUE(log[2].isUnterminated());
	EXPECT_FALSE(log[3].ended().has_value());

	// A pause ends the rest automatically at the session's end time, and a later end moves them.
	fakeNow() = fakeNow() + 1.0;
	s->endSessionAndSend(false, false);
	EXPECT_TRUE(log[2].automaticallyEnded());
	EXPECT_EQ(log[2].duration(), 3000);
	EXPECT_FALSE(log[0].automaticallyEnded());
	fakeNow() = fakeNow() + 4.0;
	s->endSessionAndSend(false, false);
	EXPECT_EQ(log[2].duration(), 7000);
	EXPECT_EQ(log[0].duration(), 2000);
}

TEST_F(TallyTest, PageViewsCountAtMostOnceInThreeTenthsOfASecond)
{
	lang::Ptr<TallySession> s = new TallySession("K", "1");
	s->maybeIncrementPageView();
	fakeNow() = fakeNow() + 0.25;
	s->maybeIncrementPageView();
	EXPECT_EQ(s->pageViewCount(), 1);
	fakeNow() = fakeNow() + 0.0625; // 0.3125 s after the counted view
	s->maybeIncrementPageView();
	EXPECT_EQ(s->pageViewCount(), 2);
}

TEST_F(TallyTest, UserFacts)
{
	lang::Ptr<TallySession> s = new TallySession("K", "1");
	struct
	{
		const char* text;
		int gender;
	} genders[] = {{"m", 1}, {"f", 0}, {"x", -1}, {"M", -1}, {"", -1}};
	for (const auto& g : genders)
	{
		s->setGender(g.text);
		EXPECT_EQ(s->gender(), g.gender) << g.text;
	}

	// In 2026 an age of 30 is the first instant of 1996; 0 and 151 change nothing.
	fakeNow() = localNewYear(2026) + 180 * 86400.0;
	s->setAge(0);
	s->setAge(151);
	EXPECT_FALSE(s->age().has_value());
	s->setAge(30);
	ASSERT_TRUE(s->age().has_value());
	EXPECT_EQ(*s->age(), localNewYear(1996));
	s->setAge(150);
	EXPECT_EQ(*s->age(), localNewYear(1876));

	s->setLatitude(-12.34567, 179.99999, -3.0f, 4.0009f);
	EXPECT_EQ(s->latitude(), -12.345);
	EXPECT_EQ(s->longitude(), 179.999);
	EXPECT_EQ(s->accuracy(), 3.5f);

	EXPECT_EQ(s->userID(), "");
	s->setUserID(std::string("u1"));
	EXPECT_EQ(s->userID(), "u1");
}

TEST_F(TallyTest, ArchiveKeepsEverySessionFieldUnderItsKey)
{
	lang::Ptr<TallySession> s = new TallySession("KEY", "1.2");
	s->recordEvent("e", Parameters{{"k", "v\"quoted\""}}, true);
	s->recordEvent("f", std::nullopt);
	s->recordError("id", "message", "nil");
	s->setUserID(std::string("user"));
	s->setGender("m");
	s->setAge(20);
	s->setLatitude(1.5, 2.5, 3, 3);
	s->maybeIncrementPageView();
	s->pauseSession();
	fakeNow() = fakeNow() + 1;
	s->endSessionAndSend(false, false);

	const std::string text = s->archive();
	for (const char* key : {"\"serializationVersion\":1", "\"startTime\"", "\"endTime\"", "\"pauseTime\"",
			 "\"pauseIntervalMillis\"", "\"eventCounts\"", "\"eventLog\"", "\"eventLogComplete\"", "\"errors\"",
			 "\"totalErrorCount\"", "\"latitude\"", "\"longitude\"", "\"accuracy\"", "\"crashed\"", "\"apiKey\"",
			 "\"appVersion\"", "\"userID\"", "\"pageViewCount\"", "\"locale\"", "\"timeZone\"", "\"internetAvailable\"",
			 "\"age\"", "\"gender\"", "\"name\"", "\"started\"", "\"ended\"", "\"timed\"", "\"parameters\"",
			 "\"automaticallyEnded\"", "\"eventLogId\""})
		EXPECT_NE(text.find(key), std::string::npos) << key;

	lang::Ptr<TallySession> back = TallySession::unarchive(text);
	ASSERT_TRUE(back);
	EXPECT_EQ(*back->data(), *s->data());
	EXPECT_EQ(back->pauseTime(), s->pauseTime());
	// The session's three settings are not kept.
	EXPECT_FALSE(back->eventLoggingEnabled());
	EXPECT_FALSE(back->sessionReportsOnCloseEnabled());

	// A later serialization version is not read; a damaged text gives nothing.
	bool newer = false;
	std::string later = text;
	later.replace(later.find("\"serializationVersion\":1"), 24, "\"serializationVersion\":2");
	EXPECT_FALSE(TallySession::unarchive(later, &newer));
	EXPECT_TRUE(newer);
	std::string wrongType = text;
	wrongType.replace(wrongType.find("\"crashed\":false"), 15, "\"crashed\":\"no\"");
	EXPECT_FALSE(TallySession::unarchive(wrongType, &newer));
	EXPECT_FALSE(newer);
	EXPECT_FALSE(TallySession::unarchive(text.substr(0, text.size() / 2)));
	EXPECT_FALSE(TallySession::unarchive("[]"));

	// A number too large for a double (infinity once read) would archive as
	// null and not read back: the archive is damaged.
	for (const char* key : {"\"startTime\":", "\"age\":", "\"started\":", "\"latitude\":"})
	{
		std::string infinite = text;
		const size_t at = infinite.find(key) + std::strlen(key);
		infinite.insert(at, "1e999,\"x\":");
		EXPECT_FALSE(TallySession::unarchive(infinite)) << infinite;
	}
	// the same for an error's date, the second of its five items
	std::string errorDate = text;
	const size_t date = errorDate.find(',', errorDate.find("\"errors\":[[")) + 1;
	errorDate.replace(date, errorDate.find(',', date) - date, "1e999");
	EXPECT_FALSE(TallySession::unarchive(errorDate)) << errorDate;
}

TEST_F(TallyTest, FileCacheAndImageCacheKeepTheMostRecentlyUsedImages)
{
	lang::Ptr<TallyFileCache> files = TallyFileCache::createInstanceWithApiKey("KEY", "95");
	EXPECT_EQ(TallyFileCache::createInstanceWithApiKey("OTHER", "96"), files);
	const std::string path = files->save(std::string("\0\1bytes", 7), "entry");
	ASSERT_FALSE(path.empty());
	EXPECT_EQ(fileMode(path), 0600);
	EXPECT_NE(path.find("tallyCache_entry_"), std::string::npos);
	EXPECT_NE(path.find("_95.archive"), std::string::npos);
	EXPECT_EQ(*files->get("entry"), std::string("\0\1bytes", 7));
	EXPECT_FALSE(files->get("entry", false).has_value());
	// A damaged entry reads as missing.
	std::string bytes = readFile(path);
	bytes[6] ^= 1;
	writeFile(path, bytes);
	EXPECT_FALSE(files->get("entry").has_value());
	EXPECT_TRUE(fileExists(path + ".damaged"));

	lang::Ptr<TallyImageCache> images = TallyImageCache::createInstanceWithFileCache(files);
	EXPECT_EQ(images->capacity(), Tally::MAX_IMAGES_CACHED);
	// Every change is a synced write: a small capacity shows the rule as well as 400 would.
	images->setCapacity(4);
	for (int64_t id = 1; id <= 4; ++id)
		ASSERT_TRUE(images->save("image", id));
	// Image 1 is used again, so 2 is the least recently used when the fifth arrives.
	EXPECT_EQ(*images->get(1), "image");
	ASSERT_TRUE(images->save("new", 5));
	EXPECT_EQ(images->storedIds(), (std::vector<int64_t>{1, 3, 4, 5}));
	EXPECT_FALSE(images->get(2).has_value());
	EXPECT_EQ(*images->get(5), "new");
	EXPECT_GT(images->cacheUpdateTimestamp(), 0);

	// The index outlives the instance; the report lists the ids held.
	images = TallyImageCache::recreateInstanceWithFileCache(files);
	EXPECT_EQ(images->capacity(), 4);
	EXPECT_EQ(images->storedIds().size(), 4u);
	EXPECT_TRUE(images->remove(5));
	const std::vector<Json> report = decodeReports({save("images.bin", TallySession::dataForSessions({}))});
	EXPECT_EQ(count(report[0].get(), "imageIds"), 3);
	EXPECT_EQ(cJSON_GetArrayItem(at(report[0].get(), "imageIds"), 2)->valuedouble, 4.0);
	EXPECT_EQ(num(report[0].get(), "imageTime"), double(images->cacheUpdateTimestamp()));

	// An index whose entry names a path is refused: its names become file names in the cache folder.
	ASSERT_FALSE(files->save(R"({"index":{"7":"..\/..\/elsewhere"},"maxImageCached":5,"lru":["7"],"cacheUpdateTimestamp":"1"})",
						  "imageCache", false)
					 .empty());
	images = TallyImageCache::recreateInstanceWithFileCache(files);
	EXPECT_TRUE(images->storedIds().empty());

	files->removeCache();
	EXPECT_FALSE(fileExists(files->folder()));
}

TEST(TallyUtil, TextHelpers)
{
	EXPECT_EQ(TallyUtil::encodeToPercentEscapeString("a b!*'();:@&=+$,/?%#[]~-._\xc3\xa9"),
		"a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~-._%C3%A9");
	EXPECT_EQ(TallyUtil::decodeFromPercentEscapeString("a%20b%C3%A9%2x%"), "a b\xc3\xa9%2x%");
	std::string header, parameters;
	auto dict = TallyUtil::createParamKeysDictFromUrlParams("http://h/p?a=1&b=&c&&d=x=y", &header, &parameters);
	ASSERT_TRUE(dict.has_value());
	EXPECT_EQ(header, "http://h/p");
	EXPECT_EQ(parameters, "a=1&b=&c&&d=x=y");
	EXPECT_EQ(*dict, (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", ""}, {"d", "x=y"}}));
	EXPECT_FALSE(TallyUtil::createParamKeysDictFromUrlParams("http://h/p", &header, &parameters).has_value());
	EXPECT_EQ(header, "http://h/p");
	EXPECT_EQ(TallyUtil::tallyRangeOfData("cd", "abcdcd"), std::make_pair(size_t(2), size_t(2)));
	EXPECT_EQ(TallyUtil::tallyRangeOfData("x", "abc"), std::make_pair(size_t(0), size_t(0)));
	EXPECT_EQ(TallyUtil::tallyRangeOfData("abcd", "abc"), std::make_pair(size_t(0), size_t(0)));
	EXPECT_EQ(TallyUtil::getOrientationStrFromInterfaceOrientation(3), "landscapeRight");
	EXPECT_EQ(TallyUtil::getOrientationStrFromInterfaceOrientation(5), "");
	EXPECT_EQ(TallyUtil::platformText(std::string("ok\xc0\x80\xed\xa0\x80"
												  "end\0gone",
				  15)),
		"ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
		"end");
}
