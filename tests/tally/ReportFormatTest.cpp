// The binary report: primitive encodings, text cuts, event and session
// records, and whole envelopes read back by the independent Python decoder.

#include "TallyTestSupport.h"

#include <tally/agent/TallyEvent.h>
#include <tally/agent/TallyProtocolData.h>

#include <lang/log.h>

#include <zlib.h>

using namespace tally::agent;
using namespace tallytest;

namespace
{

// Tests the binary report writer TallyProtocolData and the records built on it: the big-endian
// primitives, the cut of texts to 255 units, the CRC-32 checksum, event and session records, whole
// envelopes read by the external decoder, the cap on 16-bit counts, the trimming of an oversized
// left-over archive at the next start, and the screen size in the device facts. hex turns bytes
// into upper-case hexadecimal so expected bytes can be written as text. The oversized archives are
// made by editing the text of a real session archive.
std::string hex(const std::string& bytes)
{
	// Each byte gives two digits, high nibble first.
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : bytes)
	{
		out.push_back(digits[c >> 4]);
		out.push_back(digits[c & 15]);
	}
	return out;
}

// n copies of piece; n of zero or less gives an empty text.
std::string repeat(const std::string& piece, int n)
{
	std::string out;
	for (int i = 0; i < n; ++i)
		out += piece;
	return out;
}

} // namespace

TEST(TallyProtocolData, PrimitivesAreBigEndian)
{
	// Strings and short data carry a 2-byte length and tiny data a 1-byte length before their
	// bytes; the timestamp 1.0019 s becomes 1001 ms, 0x3E9.
	struct Case
	{
		// Each case appends one value to an empty buffer, and the whole buffer must match, so any
		// stray prefix or padding fails.
		std::function<void(std::string&)> append;
		const char* bytes;
	} cases[] = {
		{[](std::string& d) { TallyProtocolData::appendBoolean(true, d); }, "01"},
		{[](std::string& d) { TallyProtocolData::appendByte(-1, d); }, "FF"},
		{[](std::string& d) { TallyProtocolData::appendUshort(0x1234, d); }, "1234"},
		{[](std::string& d) { TallyProtocolData::appendInt(-2, d); }, "FFFFFFFE"},
		{[](std::string& d) { TallyProtocolData::appendLong(-1, d); }, "FFFFFFFFFFFFFFFF"},
		{[](std::string& d) { TallyProtocolData::appendLong(0x0102030405060708LL, d); }, "0102030405060708"},
		{[](std::string& d) { TallyProtocolData::appendFloat(1.0f, d); }, "3F800000"},
		{[](std::string& d) { TallyProtocolData::appendDouble(-2.5, d); }, "C004000000000000"},
		// Milliseconds truncated toward zero; none is 0.
		{[](std::string& d) { TallyProtocolData::appendTimestamp(1.0019, d); }, "00000000000003E9"},
		{[](std::string& d) { TallyProtocolData::appendTimestamp(std::nullopt, d); }, "0000000000000000"},
		{[](std::string& d) { TallyProtocolData::appendString("", d); }, "0000"},
		{[](std::string& d) { TallyProtocolData::appendString("ab", d); }, "00026162"},
		{[](std::string& d) { TallyProtocolData::appendShortData(std::string(3, 'x'), d); }, "0003787878"},
		{[](std::string& d) { TallyProtocolData::appendTinyData("y", d); }, "0179"},
	};
	for (const Case& c : cases)
	{
		std::string d;
		c.append(d);
		EXPECT_EQ(hex(d), c.bytes);
	}
}

TEST(TallyProtocolData, TextsAreCutAt255Utf16UnitsWithoutSplittingACharacter)
{
	const std::string e = "\xC3\xA9"; // é, two UTF-8 bytes, one unit
	const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, a surrogate pair
	// The cut is counted in UTF-16 units but keeps whole UTF-8 characters: 255 two-byte é are 510
	// bytes, and 253 letters plus the four-byte clef are 257 bytes, since the pair fits units 254
	// and 255.
	struct Case
	{
		std::string text;
		size_t bytes; // UTF-8 bytes kept
	} cases[] = {
		{std::string(255, 'a'), 255},
		{std::string(256, 'a'), 255},
		{std::string(300, 'a'), 255},
		{repeat(e, 255), 510},
		{repeat(e, 256), 510},
		// 254 units then a pair: the pair would need units 255 and 256, so it goes whole.
		{std::string(254, 'a') + clef, 254},
		{std::string(253, 'a') + clef, 257},
		// Bytes that are not UTF-8 become U+FFFD, one unit each.
		{std::string("a\xFF"
					 "b"),
			5},
	};
	for (const Case& c : cases)
	{
		// The cut text and the length that appendString writes must agree in bytes.
		const std::string cut = TallyProtocolData::limitStringLength(c.text);
		EXPECT_EQ(cut.size(), c.bytes) << c.text.size();
		std::string d;
		TallyProtocolData::appendString(c.text, d);
		// The first two bytes are read big-endian as the length prefix.
		EXPECT_EQ((unsigned(uint8_t(d[0])) << 8) | uint8_t(d[1]), c.bytes);
	}
	// The invalid byte becomes the three UTF-8 bytes of U+FFFD, so the 3-byte input keeps 5 bytes.
	EXPECT_EQ(TallyProtocolData::limitStringLength("a\xFF"
												   "b"),
		"a\xEF\xBF\xBD"
		"b");
}

TEST(TallyProtocolData, ChecksumIsTheCrc32OfZlib)
{
	// 0xCBF43926 is the well-known CRC-32 check value for these nine digits; empty data gives 0.
	EXPECT_EQ(TallyUtil::dataChecksum("123456789"), 0xCBF43926u);
	EXPECT_EQ(TallyUtil::dataChecksum(""), 0u);
	std::string bytes;
	// 1000 bytes of a repeating pattern are checked against zlib's crc32 seeded with 0.
	for (int i = 0; i < 1000; ++i)
		bytes.push_back(char(i * 7 + 3));
	EXPECT_EQ(TallyUtil::dataChecksum(bytes), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))));
}

TEST_F(TallyTest, EventRecordCarriesOffsetsFromTheSessionStart)
{
	// The event takes its start from fakeNow when it is made, 1000 s; the session started at 999.5
	// s.
	fakeNow() = 1000.0;
	TallyEvent plain("open");
	plain.setEventLogId(0x10007); // written as its low 16 bits
	// Sequence 7, the name "open" with length 4, 0 parameters, a start offset of 500 ms (0x1F4),
	// and duration 0.
	EXPECT_EQ(hex(plain.dataRelativeToSessionStart(999.5)),
		"0007"
		"00046F70656E"
		"0000"
		"00000000000001F4"
		"0000000000000000");

	// A timed event with a parameter; an offset beyond 32 bits keeps its low 32 bits, sign-extended.
	TallyEvent timed("t", true, Parameters{{"k", "v"}});
	timed.setEventLogId(1);
	// Ended 2.25 s after its 1000 s start: a duration of 2250 ms, written as 0x8CA.
	timed.setEnded(1002.25);
	EXPECT_EQ(timed.duration(), 2250);
	// The session started 3000000 s earlier, an offset of 3000000000 ms, which is above INT32_MAX.
	// Its low 32 bits, 0xB2D05E00, are negative as a signed value and sign-extend to
	// FFFFFFFFB2D05E00. The one parameter is key k and value v, each with its length.
	EXPECT_EQ(hex(timed.dataRelativeToSessionStart(1000.0 - 3000000.0)),
		"0001"
		"000174"
		"0001"
		"00016B"
		"000176"
		"FFFFFFFFB2D05E00"
		"00000000000008CA");

	// A running timed event has no duration yet.
	TallyEvent running("r", true);
	EXPECT_EQ(running.duration(), 0);
}

TEST_F(TallyTest, SessionRecordFields)
{
	// 1500000000 s is written as 1500000000000 ms, 0x0000015D3EF79800.
	fakeNow() = 1500000000.0;
	lang::Ptr<TallySession> s = new TallySession("KEY", "2.1");
	s->archive(); // the serialization version becomes 1
	// The head 2 + 5 + 8 + 8 + 8 is the 2-byte version, "2.1" with its 2-byte length, and three
	// 8-byte values. The 11-byte tail is a 1-byte flag, a 4-byte total and three 2-byte fields.
	const std::string d = *s->data();
	// Version, application version, start, length -1 without an end, pause total 0.
	EXPECT_EQ(hex(d.substr(0, 2 + 5 + 8 + 8 + 8)),
		"0001"
		"0003322E31"
		"0000015D3EF79800"
		"FFFFFFFFFFFFFFFF"
		"0000000000000000");
	// The record ends: complete, total errors 0, no errors, two reserved zeros.
	EXPECT_EQ(hex(d.substr(d.size() - 11)), "01"
											"00000000"
											"0000"
											"0000"
											"0000");
	// Gender unknown is 0xFF, followed by "no birth date" and no counts and no events.
	EXPECT_NE(hex(d).find("0000"
						  "FF"
						  "00"
						  "0000"
						  "0000"
						  "01"),
		std::string::npos);
}

TEST_F(TallyTest, EnvelopesOfNoneOneAndTwoSessionsDecodeIndependently)
{
	TallySession::createActiveTallySession("APPKEY");
	lang::Ptr<TallySession> current = new TallySession("APPKEY", "3.0");
	// The 3.0 session is made current, and every envelope below, the empty one included, reports
	// version 3.0.
	TallySession::setCurrentSession(current);
	current->setUserID(std::string("player-1"));
	current->setGender("f");
	current->recordEvent("Level Won", Parameters{{"level", "7"}, {"stars", "3"}});
	current->recordEvent("Level Won", std::nullopt);
	// One error: it raises totalErrors to 1 and its message is listed.
	current->recordError("E1", "disk full", "nil");
	// The end 12.5 s later gives a length of 12500 ms.
	fakeNow() = fakeNow() + 12.5;
	current->endSessionAndSend(false, false);

	lang::Ptr<TallySession> other = new TallySession("APPKEY", "3.0");
	other->setLatitude(48.1372, 11.5755, 10.0f, 20.0f);
	// other goes in as its record bytes and current as a session object; an Item is made from
	// either.
	const std::string otherRecord = *other->data();

	const std::string none = save("none.bin", TallySession::dataForSessions({}));
	const std::string one = save("one.bin", TallySession::dataForSessions({current}));
	const std::string two = save("two.bin", TallySession::dataForSessions({current, otherRecord}));
	const std::vector<Json> reports = decodeReports({none, one, two});
	ASSERT_EQ(reports.size(), 3u);

	for (const Json& r : reports)
	{
		EXPECT_TRUE(cJSON_IsTrue(at(r.get(), "crcOk")));
		EXPECT_EQ(num(r.get(), "protocol"), 22);
		EXPECT_EQ(num(r.get(), "agent"), 95);
		EXPECT_EQ(num(r.get(), "platform"), 2);
		EXPECT_EQ(str(r.get(), "apiKey"), "APPKEY");
		EXPECT_EQ(str(r.get(), "appVersion"), "3.0");
		EXPECT_EQ(num(r.get(), "sessionStart"), 1700000000000.0);
		EXPECT_EQ(count(r.get(), "imageIds"), 0);
		const cJSON* device = at(r.get(), "device");
		EXPECT_EQ(cJSON_GetArraySize(device), 4);
		EXPECT_NE(str(device, "device.os.version"), "<absent>");
		// The random identifier is always there, with its status.
		const int ids = count(r.get(), "identifiers");
		ASSERT_GE(ids, 1);
		// The random identifier is the last one listed.
		const cJSON* uid = item(r.get(), "identifiers", ids - 1);
		EXPECT_EQ(num(uid, "kind"), 3);
		EXPECT_EQ(str(uid, "value").size(), 38u);
	}
	EXPECT_EQ(count(reports[0].get(), "sessions"), 0);
	EXPECT_EQ(count(reports[1].get(), "sessions"), 1);
	EXPECT_EQ(count(reports[2].get(), "sessions"), 2);

	const cJSON* s = item(reports[2].get(), "sessions", 0);
	EXPECT_EQ(str(s, "userId"), "player-1");
	// setGender("f") decodes as 0, and the session with no gender decodes as -1, from its 0xFF
	// byte.
	EXPECT_EQ(num(s, "gender"), 0);
	EXPECT_EQ(num(s, "length"), 12500);
	EXPECT_EQ(num(at(s, "counts"), "Level Won"), 2);
	ASSERT_EQ(count(s, "events"), 2);
	const cJSON* won = item(s, "events", 0);
	EXPECT_EQ(str(won, "name"), "Level Won");
	EXPECT_EQ(str(at(won, "params"), "level"), "7");
	EXPECT_EQ(str(at(won, "params"), "stars"), "3");
	EXPECT_EQ(num(won, "duration"), 0);
	EXPECT_EQ(cJSON_GetArraySize(at(item(s, "events", 1), "params")), 0);
	EXPECT_EQ(num(s, "totalErrors"), 1);
	EXPECT_EQ(str(item(s, "errors", 0), "message"), "disk full");

	const cJSON* located = item(reports[2].get(), "sessions", 1);
	// The decoder gives 48.137 and 11.575 for 48.1372 and 11.5755, and an accuracy of 15 from the
	// 10 and 20 passed to setLatitude.
	EXPECT_EQ(num(located, "latitude"), 48.137);
	EXPECT_EQ(num(located, "longitude"), 11.575);
	EXPECT_FLOAT_EQ(float(num(located, "accuracy")), 15.0f);
	// Never ended, so its length is -1.
	EXPECT_EQ(num(located, "length"), -1);
	EXPECT_EQ(num(located, "gender"), -1);

	// A flipped byte is caught by the checksum.
	std::string damaged = readFile(two);
	// Byte 10 lies inside the checksummed data, so the decoder reports crcOk false.
	damaged[10] ^= 1;
	const std::vector<Json> again = decodeReports({save("damaged.bin", damaged)});
	ASSERT_EQ(again.size(), 1u);
	EXPECT_TRUE(cJSON_IsFalse(at(again[0].get(), "crcOk")));
}

namespace
{

/** Counts the warnings logged while it lives. */
struct WarningCount : lang::log::Listener
{
	std::mutex mutex;
	std::vector<std::string> warnings;
	// Registered in the constructor and removed in the destructor, so only warnings logged during
	// the listener's scope are counted.
	WarningCount() { lang::log::addListener(this); }
	~WarningCount() override { lang::log::removeListener(this); }
	void onLogEvent(const lang::log::Event& e) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (e.priority == lang::log::WARNING)
			warnings.push_back(e.message);
	}
};

/** A plain session record of the application version. */
std::string recordOf(const std::string& version)
{
	// archive() comes before data(), as in SessionRecordFields, where it sets the serialization
	// version.
	lang::Ptr<TallySession> s = new TallySession("APPKEY", version);
	s->archive();
	return *s->data();
}

} // namespace

TEST(TallyProtocolData, ACountBeyond16BitsIsCappedAndTheOldestAreLeftOut)
{
	struct Case
	{
		size_t count;
		const char* bytes;
		size_t leftOut;
	} cases[] = {
		{0, "0000", 0},
		{65534, "FFFE", 0},
		{65535, "FFFF", 0},
		{65536, "FFFF", 1},
		{70000, "FFFF", 4465},
	};
	// appendCount writes min(count, 65535) and returns how many are left out, for example 70000 -
	// 65535 = 4465.
	for (const Case& c : cases)
	{
		std::string d;
		EXPECT_EQ(TallyProtocolData::appendCount(c.count, d), c.leftOut) << c.count;
		EXPECT_EQ(hex(d), c.bytes) << c.count;
	}
}

TEST_F(TallyTest, AnEventOfMoreParametersThanACountHoldsWritesWhatItCounts)
{
	Parameters many;
	char key[16];
	// 65537 parameters, two more than a count holds; the keys are zero-padded so their order
	// follows their number.
	for (int i = 0; i < 65537; ++i)
	{
		std::snprintf(key, sizeof(key), "k%05d", i);
		many[key] = "";
	}
	TallyEvent event("e", false, many);
	WarningCount log;
	// A single warning is logged for the capped count.
	const std::string d = event.dataRelativeToSessionStart(0);
	EXPECT_EQ(log.warnings.size(), 1u);
	// Sequence number, name "e", the count 65535, then the keys from the third on.
	EXPECT_EQ(hex(d.substr(0, 2 + 3 + 2 + 8)), "0000"
											   "000165"
											   "FFFF"
											   "00066B3030303032");
	// 2 for the sequence, 3 for the name, 2 for the count, then 65535 parameters of an 8-byte key
	// (2 + 6) and a 2-byte empty value, and 16 bytes for the two 8-byte times.
	EXPECT_EQ(d.size(), 2 + 3 + 2 + 65535u * (8 + 2) + 16);
}

TEST_F(TallyTest, AReportOfMoreSessionsThanItsCountHoldsLeavesTheOldestOut)
{
	TallySession::createActiveTallySession("APPKEY");
	// Two old records and 65535 copies of a newer one make 65537, so the two oldest are left out
	// and "new" is listed first.
	std::vector<TallySession::Item> items = {recordOf("oldest"), recordOf("older")};
	const std::string newer = recordOf("new");
	for (int i = 0; i < 65535; ++i)
		items.push_back(newer);
	WarningCount log;
	const std::string path = save("many.bin", TallySession::dataForSessions(items));
	EXPECT_EQ(log.warnings.size(), 1u);
	const std::vector<Json> reports = decodeReports({path});
	ASSERT_EQ(reports.size(), 1u);
	EXPECT_TRUE(cJSON_IsTrue(at(reports[0].get(), "crcOk")));
	ASSERT_EQ(count(reports[0].get(), "sessions"), 65535);
	EXPECT_EQ(str(item(reports[0].get(), "sessions", 0), "appVersion"), "new");
}

TEST_F(TallyTest, ACurrentArchiveOfMoreThanASessionKeepsIsTrimmedWhenRead)
{
	// An archive of 70000 events, event names and errors: more than any count of the report holds.
	TallySession::createActiveTallySession("APPKEY");
	lang::Ptr<TallySession> base = new TallySession("APPKEY", "1.0");
	// The session's own archive with its lists replaced; written as text, as a list this long is slow to build in cJSON.
	const std::string plain = base->archive();
	std::string log;
	std::string counts;
	std::string errors;
	// Every event starts one second after the session's start time.
	const std::string started = std::to_string(int64_t(fakeNow()) + 1);
	// Each of the 70000 events has its own name, counted once, and an error naming it; ids run
	// from 1.
	for (int i = 0; i < 70000; ++i)
	{
		const std::string name = "\"e" + std::to_string(i) + "\"";
		const std::string comma = i > 0 ? "," : "";
		log += comma + "{\"name\":" + name + ",\"started\":" + started +
			",\"timed\":false,\"automaticallyEnded\":false,\"eventLogId\":" + std::to_string(i + 1) + "}";
		counts += comma + name + ":1";
		errors += comma + "[" + std::to_string(i + 1) + "," + started + "," + name + ",\"m\",\"nil\"]";
	}
	std::string text = plain;
	// Replaces the first occurrence of the text. A failed ASSERT returns only from this lambda, so
	// a missing list is reported and the test goes on.
	const auto replace = [&](const std::string& from, const std::string& to) {
		const size_t at = text.find(from);
		ASSERT_NE(at, std::string::npos) << from;
		text.replace(at, from.size(), to);
	};
	replace("\"eventCounts\":{}", "\"eventCounts\":{" + counts + "}");
	replace("\"eventLog\":[]", "\"eventLog\":[" + log + "]");
	replace("\"errors\":[]", "\"errors\":[" + errors + "]");
	replace("\"totalErrorCount\":0", "\"totalErrorCount\":70000");
	const std::string current = TallySession::currentSessionPath();
	// The session has not written its archive yet, so its folder may not exist.
	ASSERT_EQ(system(("mkdir -p '" + TallySession::filePathDirectory() + "'").c_str()), 0);
	writeFile(current, text);
	// With the library shut down, the next start reads the edited archive as a session left on
	// disk.
	Tally::shutdown();

	WarningCount warnings;
	Tally::startSession("APPKEY");
	// Exactly one warning names the archive's path.
	size_t naming = 0;
	for (const std::string& w : warnings.warnings)
		naming += w.find(current) != std::string::npos;
	EXPECT_EQ(naming, 1u) << "one warning names the archive";

	std::vector<TallySession::Item> items;
	for (const std::string& r : TallySession::savedSessions())
		items.push_back(r);
	const std::vector<Json> reports = decodeReports({save("trimmed.bin", TallySession::dataForSessions(items))});
	ASSERT_EQ(reports.size(), 1u);
	ASSERT_EQ(count(reports[0].get(), "sessions"), 1);
	const cJSON* s = item(reports[0].get(), "sessions", 0);
	// The newest of each are kept, within the session's own limits; each event
	// has a name of its own, so only the events of the kept names stay.
	ASSERT_EQ(count(s, "events"), Tally::MAX_EVENT_COUNTS);
	// The first kept event is e69900 and e69999 is counted, so the kept events and names are the
	// newest ones.
	EXPECT_EQ(str(item(s, "events", 0), "name"), "e69900");
	EXPECT_EQ(cJSON_GetArraySize(at(s, "counts")), Tally::MAX_EVENT_COUNTS);
	EXPECT_EQ(num(at(s, "counts"), "e69999"), 1);
	// The first kept error is e69990, so the errors keep the newest too, while totalErrors keeps
	// the archive's 70000.
	ASSERT_EQ(count(s, "errors"), Tally::MAX_ERRORS);
	EXPECT_EQ(str(item(s, "errors", 0), "id"), "e69990");
	EXPECT_EQ(num(s, "totalErrors"), 70000);
	// Trimming marks the session not complete.
	EXPECT_TRUE(cJSON_IsFalse(at(s, "complete")));
}

TEST_F(TallyTest, ATrimmedArchiveCountsTheNamesOfTheEventsItKeeps)
{
	// Archives with more event names than a session counts: every event the
	// report lists is counted under its name, and the names are within the limit.
	struct Case
	{
		const char* what;
		int names; // counted names n0, n1, ...
		std::vector<int> events; // the name of each logged event, oldest first
		int keptEvents;
		std::vector<std::string> counted; // names that must be counted
	};
	// 1500 events cycling over only the names n0, n1 and n2.
	std::vector<int> oldNames;
	for (int i = 0; i < 1500; ++i)
		oldNames.push_back(i % 3);
	std::vector<int> eachItsOwn;
	for (int i = 0; i < 300; ++i)
		eachItsOwn.push_back(i);
	const Case cases[] = {
		// The kept events use the oldest names: those stay, the newest others fill the rest.
		{"events of the oldest names", 150, oldNames, Tally::MAX_EVENT_LOG_COUNT, {"n0", "n1", "n2", "n149", "n53"}},
		// More names in use than a session counts: the newest events' names stay, with their events.
		{"an event per name", 300, eachItsOwn, Tally::MAX_EVENT_COUNTS, {"n200", "n299"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		TallySession::createActiveTallySession("APPKEY");
		// The saved list is emptied, so each case's report holds only its own queued session.
		TallySession::setSavedSessions({});
		lang::Ptr<TallySession> base = new TallySession("APPKEY", "1.0");
		const std::string started = std::to_string(int64_t(fakeNow()) + 1);
		std::string counts;
		// Every name is counted once in the archive.
		for (int i = 0; i < c.names; ++i)
			counts += (i > 0 ? ",\"n" : "\"n") + std::to_string(i) + "\":1";
		std::string log;
		for (size_t i = 0; i < c.events.size(); ++i)
			log += (i > 0 ? "," : "") + std::string("{\"name\":\"n") + std::to_string(c.events[i]) + "\",\"started\":" + started +
				",\"timed\":false,\"automaticallyEnded\":false,\"eventLogId\":" + std::to_string(i + 1) + "}";
		std::string text = base->archive();
		const auto replace = [&](const std::string& from, const std::string& to) {
			const size_t at = text.find(from);
			ASSERT_NE(at, std::string::npos) << from;
			text.replace(at, from.size(), to);
		};
		replace("\"eventCounts\":{}", "\"eventCounts\":{" + counts + "}");
		replace("\"eventLog\":[]", "\"eventLog\":[" + log + "]");
		const std::string current = TallySession::currentSessionPath();
		ASSERT_EQ(system(("mkdir -p '" + TallySession::filePathDirectory() + "'").c_str()), 0);
		writeFile(current, text);
		Tally::shutdown();
		Tally::startSession("APPKEY");

		std::vector<TallySession::Item> items;
		for (const std::string& r : TallySession::savedSessions())
			items.push_back(r);
		const std::vector<Json> reports = decodeReports({save(std::string("names-") + std::to_string(c.names) + ".bin",
			TallySession::dataForSessions(items))});
		ASSERT_EQ(reports.size(), 1u);
		ASSERT_EQ(count(reports[0].get(), "sessions"), 1);
		const cJSON* s = item(reports[0].get(), "sessions", 0);
		// In both cases the counts fill exactly MAX_EVENT_COUNTS names.
		EXPECT_EQ(cJSON_GetArraySize(at(s, "counts")), Tally::MAX_EVENT_COUNTS);
		ASSERT_EQ(count(s, "events"), c.keptEvents);
		// Every kept event's name must be one of the counted names.
		int uncounted = 0;
		std::string example;
		for (int i = 0; i < c.keptEvents; ++i)
		{
			const std::string name = str(item(s, "events", i), "name");
			if (!cJSON_GetObjectItemCaseSensitive(at(s, "counts"), name.c_str()))
			{
				++uncounted;
				example = name;
			}
		}
		EXPECT_EQ(uncounted, 0) << "events logged but not counted, such as " << example;
		const int newest = c.events.back();
		// The last kept event is the newest one logged.
		EXPECT_EQ(str(item(s, "events", c.keptEvents - 1), "name"), "n" + std::to_string(newest));
		for (const std::string& name : c.counted)
			EXPECT_EQ(num(at(s, "counts"), name.c_str()), 1) << name;
		EXPECT_TRUE(cJSON_IsFalse(at(s, "complete")));
		// Shut down so the next case's start reads its own archive.
		Tally::shutdown();
	}
}

TEST_F(TallyTest, AnArchivesUncountedEventsGoAndItsDuplicateNamesAreCountedOnce)
{
	// Hand-made archives: events of a name that is not counted at all, and
	// names given twice in the counts (their counts add up, within the limit).
	struct Case
	{
		const char* what;
		std::string counts;
		std::vector<std::string> events; // oldest first
		std::vector<std::string> keptEvents;
		size_t names;
		std::vector<std::pair<std::string, int>> counted;
		bool complete;
	};
	std::string full; // MAX_EVENT_COUNTS names, then two of them again
	for (int i = 0; i < Tally::MAX_EVENT_COUNTS; ++i)
		full += (i > 0 ? ",\"n" : "\"n") + std::to_string(i) + "\":1";
	// n0 and n5 appear twice, so the expected counts are n0 = 1 + 2 = 3 and n5 = 1 + 3 = 4, with
	// no name added.
	full += ",\"n0\":2,\"n5\":3";
	// The x event is dropped because x is not counted, which leaves that session not complete;
	// duplicate names alone keep it complete. Two counts of 2147483000 add up past INT32_MAX and
	// are held at INT32_MAX.
	const Case cases[] = {
		{"an uncounted name among few", "\"n0\":2", {"n0", "x", "n0"}, {"n0", "n0"}, 1u, {{"n0", 2}}, false},
		{"duplicate names", full, {"n0", "n5"}, {"n0", "n5"}, size_t(Tally::MAX_EVENT_COUNTS), {{"n0", 3}, {"n5", 4}, {"n1", 1}},
			true},
		{"a duplicate name past the count's limit", "\"n0\":2147483000,\"n0\":2147483000", {"n0"}, {"n0"}, 1u,
			{{"n0", INT32_MAX}}, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		TallySession::createActiveTallySession("APPKEY");
		TallySession::setSavedSessions({});
		lang::Ptr<TallySession> base = new TallySession("APPKEY", "1.0");
		const std::string started = std::to_string(int64_t(fakeNow()) + 1);
		std::string log;
		for (size_t i = 0; i < c.events.size(); ++i)
			log += (i > 0 ? "," : "") + std::string("{\"name\":\"") + c.events[i] + "\",\"started\":" + started +
				",\"timed\":false,\"automaticallyEnded\":false,\"eventLogId\":" + std::to_string(i + 1) + "}";
		std::string text = base->archive();
		const auto replace = [&](const std::string& from, const std::string& to) {
			const size_t at = text.find(from);
			ASSERT_NE(at, std::string::npos) << from;
			text.replace(at, from.size(), to);
		};
		replace("\"eventCounts\":{}", "\"eventCounts\":{" + c.counts + "}");
		replace("\"eventLog\":[]", "\"eventLog\":[" + log + "]");
		const std::string current = TallySession::currentSessionPath();
		ASSERT_EQ(system(("mkdir -p '" + TallySession::filePathDirectory() + "'").c_str()), 0);
		writeFile(current, text);
		Tally::shutdown();
		Tally::startSession("APPKEY");

		std::vector<TallySession::Item> items;
		for (const std::string& r : TallySession::savedSessions())
			items.push_back(r);
		const std::vector<Json> reports = decodeReports({save("uncounted.bin", TallySession::dataForSessions(items))});
		ASSERT_EQ(reports.size(), 1u);
		ASSERT_EQ(count(reports[0].get(), "sessions"), 1);
		const cJSON* s = item(reports[0].get(), "sessions", 0);
		EXPECT_EQ(size_t(cJSON_GetArraySize(at(s, "counts"))), c.names);
		for (const auto& name : c.counted)
			EXPECT_EQ(num(at(s, "counts"), name.first.c_str()), name.second) << name.first;
		ASSERT_EQ(size_t(count(s, "events")), c.keptEvents.size());
		for (size_t i = 0; i < c.keptEvents.size(); ++i)
			EXPECT_EQ(str(item(s, "events", int(i)), "name"), c.keptEvents[i]);
		// complete is compared in both directions: false only in the case where an uncounted event
		// was dropped.
		EXPECT_EQ(c.complete, bool(cJSON_IsTrue(at(s, "complete"))));
		Tally::shutdown();
	}
}

TEST_F(TallyTest, TheDeviceFactsCarryTheDrawablesSize)
{
	TallySession::createActiveTallySession("APPKEY");
	// A negative width is written as "0"; both sizes are carried as text in the device map.
	struct Case
	{
		int width;
		int height;
		const char* scrWidth;
		const char* scrHeight;
	} cases[] = {
		{0, 0, "0", "0"},
		{1024, 768, "1024", "768"},
		{2048, 1536, "2048", "1536"},
		{-5, 600, "0", "600"},
	};
	std::vector<std::string> paths;
	for (const Case& c : cases)
	{
		// Each report is built right after its size is set, so the order of the paths matches the
		// cases.
		Tally::setScreenSize(c.width, c.height);
		paths.push_back(save("screen" + std::to_string(paths.size()) + ".bin", TallySession::dataForSessions({})));
	}
	const std::vector<Json> reports = decodeReports(paths);
	ASSERT_EQ(reports.size(), paths.size());
	for (size_t i = 0; i < paths.size(); ++i)
	{
		const cJSON* device = at(reports[i].get(), "device");
		EXPECT_EQ(str(device, "scr.width"), cases[i].scrWidth) << cases[i].width;
		EXPECT_EQ(str(device, "scr.height"), cases[i].scrHeight) << cases[i].height;
	}
	// A library shut down forgets the size, like its other settings.
	Tally::shutdown();
	EXPECT_EQ(Tally::screenSize(), std::make_pair(0, 0));
}
