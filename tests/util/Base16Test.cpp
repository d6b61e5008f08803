/*
 * Tests Base16 hex encoding and the generic BaseN block encoder. Base16 writes two upper-case
 * digits per byte, high nibble first. BaseN writes the symbols for a unit's bits, pads short units
 * on the right and fills missing symbols with '='. It can also map a symbol back to its value.
 */
#include <util/Base16.h>
#include <util/BaseN.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using util::Base16;
using util::BaseN;

TEST(Base16, Encode)
{
	struct Case
	{
		std::string bytes;
		const char* hex;
	};
	const Case cases[] = {
		{std::string(), ""},
		{std::string("\x00\xAB\xFF", 3), "00ABFF"},
		{std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8), "0123456789ABCDEF"},
		{std::string("\x7F\x80", 2), "7F80"},
		{"abc", "616263"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.hex, Base16::encode(c.bytes));
}

TEST(Base16, EveryByteValue)
{
	std::string bytes;
	for (int i = 0; i < 256; ++i)
		bytes += static_cast<char>(i);
	const std::string hex = Base16::encode(bytes);
	ASSERT_EQ(512u, hex.size());
	const char digits[] = "0123456789ABCDEF";
	for (int i = 0; i < 256; ++i)
	{
		// Byte i gives digits[i >> 4] and then digits[i & 15]; for example, 171 gives 'A' (10) and
		// then 'B' (11).
		EXPECT_EQ(digits[i >> 4], hex[2 * i]) << i;
		EXPECT_EQ(digits[i & 15], hex[2 * i + 1]) << i;
	}
}

TEST(BaseN, EncodeUnitPadsShortUnits)
{
	BaseN<1, 2> enc("0123456789ABCDEF");
	// sm_encodedBlockSize is the number of bits per symbol: 4 for one byte in two symbols, 6 for
	// three bytes in four.
	EXPECT_EQ(4, (BaseN<1, 2>::sm_encodedBlockSize));

	struct Case
	{
		int bitCount;
		uint64_t bits;
		const char* expected;
	};
	const Case cases[] = {
		{8, 0xA5, "A5"},
		{4, 0xC, "C="}, // one symbol, one '='
		{3, 0x5, "A="}, // 101 padded on the right to 1010
		{0, 0, "=="},
		{8, 0x1A5, "A5"}, // bits above the count are ignored
	};
	for (const Case& c : cases)
	{
		std::string out;
		// A unit with fewer bits than the block writes as many symbols as its bits fill, and '='
		// for the rest.
		BaseN<1, 2>::Unit unit;
		unit.bitCount = c.bitCount;
		unit.bits = c.bits;
		enc.encodeUnit(std::back_inserter(out), unit);
		EXPECT_EQ(c.expected, out) << c.bitCount << " bits";
	}
}

TEST(BaseN, WiderUnitsAndReverseTable)
{
	// three bytes to four six-bit symbols
	const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	BaseN<3, 4> enc(alphabet);
	EXPECT_EQ(6, (BaseN<3, 4>::sm_encodedBlockSize));
	std::string out;
	BaseN<3, 4>::Unit full = {24, 0x4D616E}; // "Man"
	enc.encodeUnit(std::back_inserter(out), full);
	BaseN<3, 4>::Unit part = {8, 0x4D}; // "M"
	// 0x4D is 01001101. Padded to 12 bits it is 010011 010000, which gives 19 ('T') and 16 ('Q'),
	// followed by two '='.
	enc.encodeUnit(std::back_inserter(out), part);
	EXPECT_EQ("TWFuTQ==", out);

	EXPECT_EQ(0, enc.symbolValue('A'));
	EXPECT_EQ(63, enc.symbolValue('/'));
	// symbolValue gives -1 for the padding character and for any byte not in the alphabet.
	EXPECT_EQ(-1, enc.symbolValue('='));
	EXPECT_EQ(-1, enc.symbolValue('\xFF'));
}
