// The device identifiers of the report: the shared random identifier with
// its checksum and status, and the digests of the network address.

#include "TallyTestSupport.h"

#include <pf/DeviceID.h>
#include <util/SHA1.h>

using namespace tally::agent;
using namespace tallytest;

namespace
{

// Tests the device identifiers. The checksum of the random shared identifier is compared with an
// external decoder's. The status is checked for a stored identifier that is fresh, reread or
// damaged. The network-address digests, and which identifiers a report carries, are checked with a
// substituted interface list. The helpers build the stored-identifier path under the fixture's
// folder and the one- and zero-card lists passed to setInterfaceSource; the last test sets the
// source back to nullptr before it ends.
std::string storedPath(const std::string& folder)
{
	return folder + "/shared/com.tallyanalytics.pasteboard/com.tallyanalytics.uid";
}

// A single physical, non-loopback card whose address gives the colon-separated, upper-case text
// expected in NetworkAddressDigests.
std::vector<pf::DeviceID::Impl::Interface> oneCard()
{
	pf::DeviceID::Impl::Interface card;
	card.name = "eth0";
	card.index = 2;
	card.loopback = false;
	card.physical = true;
	card.address = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
	return {card};
}

std::vector<pf::DeviceID::Impl::Interface> noCard()
{
	return {};
}

// hashDataToHexString's text is compared with lower-cased SHA1::hash text, so any upper-case hash
// digits are lowered first.
std::string lower(std::string s)
{
	for (char& c : s)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return s;
}

} // namespace

TEST(TallyIdentifiers, ChecksumAgreesWithTheIndependentDecoder)
{
	// Fewer than 32 bits give 0; exactly 32 bits are one subtraction of the divisor (modulo 2^32).
	EXPECT_EQ(TallySession::generateCFUUIDBasedUIDChecksum("ABC"), 0u);
	EXPECT_EQ(TallySession::generateCFUUIDBasedUIDChecksum("ABCD"), 0x41424344u + 0x4D8CCA67u);

	// The inputs cover a 5-byte text (beyond 32 bits), two fixed identifiers of the stored shape,
	// a text of 0xFF bytes with every bit set, and four freshly generated identifiers.
	std::vector<std::string> texts = {"ABCDE", "ID00000000-0000-0000-0000-000000000000",
		"ID6F9619FF-8B86-D011-B42D-00C04FC964FF", "\xff\xff\xff\xff\xff"};
	for (int i = 0; i < 4; ++i)
		texts.push_back(TallySession::generateCFUUIDBasedUID());
	// All texts go to a single decoder run, each single-quoted as a shell argument; the loop below
	// reads one output line per text, in the same order.
	std::string command = decoderCommand() + " --uid-checksum";
	for (const std::string& t : texts)
		command += " '" + t + "'";
	int status = 0;
	std::istringstream out(run(command, &status));
	ASSERT_EQ(status, 0);
	for (const std::string& t : texts)
	{
		std::string line;
		ASSERT_TRUE(std::getline(out, line));
		char mine[16];
		// The checksum as eight upper-case hexadecimal digits with leading zeros, the form
		// compared with the decoder's line.
		std::snprintf(mine, sizeof(mine), "%08X", TallySession::generateCFUUIDBasedUIDChecksum(t));
		EXPECT_EQ(mine, line) << t;
	}
}

TEST_F(TallyTest, SharedIdentifierStatusCodes)
{
	const std::string path = storedPath(folder);
	int status = 0;
	// With nothing stored yet, the first call gives status 1 and writes the file.
	const std::string first = TallySession::getCFUUIDBasedUIDAndStatus(&status);
	EXPECT_EQ(status, 1);
	// 38 characters: "ID" and the 36 characters of a UUID, so index 10 is the UUID's first hyphen
	// and index 16 its version digit.
	EXPECT_EQ(first.size(), 38u);
	EXPECT_EQ(first.substr(0, 2), "ID");
	EXPECT_EQ(first[10], '-');
	EXPECT_EQ(first[16], '4'); // a random UUID
	// Stored with its checksum as eight hexadecimal digits.
	EXPECT_EQ(readFile(path), TallySession::getCFUUIDBasedUIDWithChecksum(first));
	// 46 = the 38 identifier characters and 8 checksum digits.
	EXPECT_EQ(readFile(path).size(), 46u);
	EXPECT_EQ(fileMode(path), 0600);

	for (int i = 0; i < 3; ++i)
	{
		// Every reread returns the stored identifier with status 2.
		EXPECT_EQ(TallySession::getCFUUIDBasedUIDAndStatus(&status), first);
		EXPECT_EQ(status, 2);
	}

	// Status 4 when the stored length is wrong (45 or 47); status 3 when the length is right but
	// the checksum is not hexadecimal or does not match. The last case is 46 characters but 48
	// bytes, and it expects status 3, so the length is counted in characters.
	struct
	{
		std::string stored;
		int status;
	} cases[] = {
		{first + "0000000", 4}, // 45 characters
		{first + "000000000", 4},
		{first + "GGGGGGGG", 3}, // not hexadecimal
		{first + "00000000", 3}, // a wrong checksum (for this identifier)
		{first.substr(0, 36) + "\xc3\xa9\xc3\xa9" + "00000000", 3},
	};
	for (const auto& c : cases)
	{
		// If the real checksum happens to be 00000000, that case is the valid stored form and is
		// skipped.
		if (c.stored == TallySession::getCFUUIDBasedUIDWithChecksum(first))
			continue;
		writeFile(path, c.stored);
		const std::string fresh = TallySession::getCFUUIDBasedUIDAndStatus(&status);
		EXPECT_EQ(status, c.status) << c.stored;
		// Each rejected file gives a new identifier, written back with its own checksum.
		EXPECT_NE(fresh, first);
		EXPECT_EQ(readFile(path), TallySession::getCFUUIDBasedUIDWithChecksum(fresh));
	}

	// A checksum with leading zero digits keeps all eight: the identifier stays valid.
	std::string small;
	// Up to 2000 tries for a checksum below 0x10000000, whose first hexadecimal digit is 0; each
	// try has about a one-in-sixteen chance.
	for (int i = 0; i < 2000 && small.empty(); ++i)
	{
		const std::string id = TallySession::generateCFUUIDBasedUID();
		if (TallySession::generateCFUUIDBasedUIDChecksum(id) < 0x10000000u)
			small = id;
	}
	ASSERT_FALSE(small.empty());
	writeFile(path, TallySession::getCFUUIDBasedUIDWithChecksum(small));
	EXPECT_EQ(TallySession::getCFUUIDBasedUIDAndStatus(&status), small);
	EXPECT_EQ(status, 2);
}

TEST_F(TallyTest, NetworkAddressDigests)
{
	// The substituted list replaces the real interfaces for every call up to the reset below.
	pf::DeviceID::Impl::setInterfaceSource(&oneCard);
	const std::string mac = "02:1A:2B:3C:4D:5E";
	EXPECT_EQ(TallySession::tallyGetMacAddress(), mac);
	ASSERT_TRUE(TallySession::getMACUID().has_value());
	EXPECT_EQ(TallySession::getMACUID()->size(), 20u);
	EXPECT_EQ(TallySession::hashDataToHexString(*TallySession::getMACUID()), lower(util::SHA1::hash(mac.data(), int(mac.size()))));
	// The MAC-based identifier hashes the prefix, the address text and the platform together.
	const std::string based = "IPHONE" + mac + TallySession::devicePlatform();
	EXPECT_EQ(TallySession::hashDataToHexString(*TallySession::getMACBasedUID()),
		lower(util::SHA1::hash(based.data(), int(based.size()))));

	// Each report is built while its interface source is set, so the two files differ only in the
	// card.
	TallySession::createActiveTallySession("KEY");
	const std::string withCard = save("card.bin", TallySession::dataForSessions({}));
	pf::DeviceID::Impl::setInterfaceSource(&noCard);
	EXPECT_EQ(TallySession::tallyGetMacAddress(), "");
	EXPECT_FALSE(TallySession::getMACUID().has_value());
	const std::string without = save("nocard.bin", TallySession::dataForSessions({}));
	// The substituted source is cleared so it does not reach later tests.
	pf::DeviceID::Impl::setInterfaceSource(nullptr);

	const std::vector<Json> reports = decodeReports({withCard, without});
	ASSERT_EQ(reports.size(), 2u);
	// With the card there are three identifiers; the first two are kinds 2 and 4, and the value of
	// kind 4 is the lower-case SHA-1 of the address text.
	ASSERT_EQ(count(reports[0].get(), "identifiers"), 3);
	EXPECT_EQ(num(item(reports[0].get(), "identifiers", 0), "kind"), 2);
	EXPECT_EQ(num(item(reports[0].get(), "identifiers", 1), "kind"), 4);
	EXPECT_EQ(str(item(reports[0].get(), "identifiers", 1), "value"), lower(util::SHA1::hash(mac.data(), int(mac.size()))));
	// Without a network card only the shared identifier goes, with status 2 the second time.
	ASSERT_EQ(count(reports[1].get(), "identifiers"), 1);
	EXPECT_EQ(num(item(reports[1].get(), "identifiers", 0), "kind"), 3);
	EXPECT_EQ(num(item(reports[1].get(), "identifiers", 0), "status"), 2);
}
