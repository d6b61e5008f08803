/*
 * Table-driven tests of UTF conversion: lang::string helpers that turn UTF-8 into code points and
 * code points or UTF-16 into UTF-8, and UTFConverter, which decodes one code point from a byte
 * range or encodes one into it for a chosen encoding. The string helpers are lenient, skipping or
 * passing bad input instead of failing, while decode() and encode() report success and how many
 * bytes they used or wrote. Each case prints its index on failure.
 */
#include <lang/String.h>
#include <lang/UTFConverter.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

using lang::UTFConverter;
namespace str = lang::string;

namespace
{

std::string bytes(std::initializer_list<int> values)
{
	// Building strings from numbers keeps a high byte followed by a letter from merging into one
	// hex escape, as \xC3A would in a literal.
	std::string s;
	for (int v : values)
		s += static_cast<char>(v);
	return s;
}

} // namespace

TEST(UTF, ToUTF32)
{
	struct Case
	{
		std::string utf8;
		std::u32string codePoints;
	};
	const Case cases[] = {
		{"", U""},
		{"Az", U"Az"},
		{bytes({0xC3, 0xA9}), U"\u00E9"},
		{bytes({0xE2, 0x82, 0xAC}), U"\u20AC"},
		{bytes({0xF0, 0x9F, 0x98, 0x80}), U"\U0001F600"},
		{bytes({0x80, 'A'}), U"A"}, // lone continuation byte skipped
		{bytes({0xE2, 0x82}), U""}, // truncated sequence: both bytes skipped
		{bytes({'x', 0xF0, 0x9F}), U"x"},
		{bytes({0xF8, 0x88, 0x80, 0x80, 0x80, 'B'}), U"B"}, // five leading ones: every byte skipped
		{bytes({0xFF, 0xFE, 'C'}), U"C"},
		// lenient: following bytes are not checked, so 'A' is taken as a continuation
		{bytes({0xC3, 'A'}), std::u32string(1, char32_t(0xC1))},
		// overlong form and surrogate values pass
		{bytes({0xC0, 0xAF}), U"/"},
		{bytes({0xED, 0xA0, 0xBD}), std::u32string(1, char32_t(0xD83D))},
		// four-byte forms up to 0x1FFFFF decode
		{bytes({0xF7, 0xBF, 0xBF, 0xBF}), std::u32string(1, char32_t(0x1FFFFF))},
	};
	// Expected values follow the usual UTF-8 bit arithmetic with no check on following bytes: C3
	// then 'A' (0x41) gives (0x03 << 6) | 0x01 = 0xC1, and C0 AF gives 0x2F, the slash.
	int i = 0;
	for (const Case& c : cases)
		EXPECT_EQ(c.codePoints, str::toUTF32string(c.utf8)) << "case " << i++;
}

TEST(UTF, CodePointsToUTF8)
{
	struct Case
	{
		std::u32string codePoints;
		std::string utf8;
	};
	const Case cases[] = {
		{U"", ""},
		{U"Az", "Az"},
		{U"\u00E9", bytes({0xC3, 0xA9})},
		{U"\u07FF\u0800", bytes({0xDF, 0xBF, 0xE0, 0xA0, 0x80})},
		{U"\uFFFF", bytes({0xEF, 0xBF, 0xBF})},
		{U"\U0001F600", bytes({0xF0, 0x9F, 0x98, 0x80})},
		{U"\U0010FFFF", bytes({0xF4, 0x8F, 0xBF, 0xBF})},
		// above the Unicode range: dropped
		{std::u32string(1, char32_t(0x110000)), ""},
		{std::u32string(1, char32_t(0x200000)), ""},
		{std::u32string({U'a', char32_t(0xFFFFFFFF), U'b'}), "ab"},
		// a surrogate value on its own is encoded as it is
		{std::u32string(1, char32_t(0xDE00)), bytes({0xED, 0xB8, 0x80})},
	};
	// 0x07FF and 0x0800 sit on the two- and three-byte boundary, and 0x10FFFF is the largest value
	// still encoded.
	int i = 0;
	for (const Case& c : cases)
		EXPECT_EQ(c.utf8, str::toUTF8string(c.codePoints)) << "case " << i++;
}

TEST(UTF, UTF16ToUTF8)
{
	struct Case
	{
		std::u16string units;
		std::string utf8;
	};
	const Case cases[] = {
		{u"", ""},
		{u"Az\u00E9", bytes({'A', 'z', 0xC3, 0xA9})},
		{std::u16string({0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80})},
		{std::u16string({'a', 0xD83D}), "a"}, // high surrogate at the end: dropped
		{std::u16string({0xDBFF, 0xDFFF}), bytes({0xF4, 0x8F, 0xBF, 0xBF})},
		{std::u16string({0xDE00, 'b'}), bytes({0xED, 0xB8, 0x80, 'b'})}, // lone low surrogate passes
		// the unit after a high surrogate is its partner, unchecked
		{std::u16string({0xD800, 0x0041}), bytes({0xE2, 0x91, 0x81})},
	};
	// The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the same formula on D800
	// 0041, with the low unit unchecked, gives 0x2441, which is the three bytes expected.
	int i = 0;
	for (const Case& c : cases)
		EXPECT_EQ(c.utf8, str::toUTF8string(c.units)) << "case " << i++;
}

TEST(UTF, RoundTrip)
{
	const std::string text = "Gr\xC3\xBC\xC3\x9F"
							 "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC";
	// Decoding then encoding well-formed UTF-8 must give back the same bytes.
	EXPECT_EQ(text, str::toUTF8string(str::toUTF32string(text)));
}

namespace
{

struct DecodeCase
{
	UTFConverter::EncodingType encoding;
	std::string input;
	bool ok;
	// Bytes the decoder reports as consumed, checked whether or not it succeeds.
	int used;
	int codePoint; // checked when ok
};

struct EncodeCase
{
	UTFConverter::EncodingType encoding;
	int codePoint;
	// Bytes of space from the start of the buffer; the end pointer is set this far in.
	int room;
	std::string output; // empty: failure
};

} // namespace

TEST(UTFConverter, Decode)
{
	typedef UTFConverter U;
	const DecodeCase cases[] = {
		{U::ENCODING_ASCII7, "", false, 0, 0},
		{U::ENCODING_ASCII7, bytes({0xE9}), true, 1, 0xE9},
		{U::ENCODING_UTF8, "", false, 0, 0},
		{U::ENCODING_UTF8, bytes({0x80}), false, 1, 0},
		{U::ENCODING_UTF8, bytes({0xF8, 0x80, 0x80, 0x80, 0x80}), false, 1, 0},
		{U::ENCODING_UTF8, bytes({0xE2, 0x82}), false, 1, 0},
		{U::ENCODING_UTF8, bytes({0xE2, 0x82, 0xAC, 'x'}), true, 3, 0x20AC},
		{U::ENCODING_UTF16LE, bytes({0x41}), false, 0, 0},
		{U::ENCODING_UTF16LE, bytes({0xAC, 0x20}), true, 2, 0x20AC},
		{U::ENCODING_UTF16BE, bytes({0x20, 0xAC}), true, 2, 0x20AC},
		{U::ENCODING_UTF16BE, bytes({0xD8, 0x3D}), false, 2, 0},
		{U::ENCODING_UTF16BE, bytes({0xD8, 0x3D, 0xDE}), false, 2, 0},
		{U::ENCODING_UTF16BE, bytes({0xD8, 0x3D, 0xDE, 0x00}), true, 4, 0x1F600},
		{U::ENCODING_UTF16LE, bytes({0x3D, 0xD8, 0x00, 0xDE}), true, 4, 0x1F600},
		{U::ENCODING_UTF16BE, bytes({0xDE, 0x00}), true, 2, 0xDE00},
		{U::ENCODING_UTF32BE, bytes({0, 1, 0xF6}), false, 0, 0},
		{U::ENCODING_UTF32BE, bytes({0, 1, 0xF6, 0}), true, 4, 0x1F600},
		{U::ENCODING_UTF32LE, bytes({0, 0xF6, 1, 0}), true, 4, 0x1F600},
		// machine byte order is little-endian here
		{U::ENCODING_UTF16, bytes({0xAC, 0x20}), true, 2, 0x20AC},
		{U::ENCODING_UTF32, bytes({0, 0xF6, 1, 0}), true, 4, 0x1F600},
	};
	// used is 0 for input too short for one unit (empty, one UTF-16 byte, three UTF-32 bytes), 1
	// for a bad or truncated UTF-8 start, and 2 for a UTF-16 high surrogate without a whole
	// partner; ASCII7 passes 0xE9 through unchanged.
	int i = 0;
	for (const DecodeCase& c : cases)
	{
		const UTFConverter conv(c.encoding);
		// -7 marks an output the call never wrote.
		int used = -7;
		int cp = -7;
		const bool ok = conv.decode(c.input.data(), c.input.data() + c.input.size(), &used, &cp);
		EXPECT_EQ(c.ok, ok) << "case " << i;
		EXPECT_EQ(c.used, used) << "case " << i;
		if (c.ok)
		{
			EXPECT_EQ(c.codePoint, cp) << "case " << i;
		}
		++i;
	}
}

TEST(UTFConverter, Encode)
{
	typedef UTFConverter U;
	const EncodeCase cases[] = {
		{U::ENCODING_ASCII7, 'A', 1, "A"},
		{U::ENCODING_ASCII7, 0x80, 4, ""},
		{U::ENCODING_ASCII7, -1, 4, ""},
		{U::ENCODING_ASCII7, 'A', 0, ""},
		{U::ENCODING_UTF8, 0x7F, 1, bytes({0x7F})},
		{U::ENCODING_UTF8, 0x80, 2, bytes({0xC2, 0x80})},
		{U::ENCODING_UTF8, 0x80, 1, ""},
		{U::ENCODING_UTF8, 0x20AC, 3, bytes({0xE2, 0x82, 0xAC})},
		{U::ENCODING_UTF8, 0x20AC, 2, ""},
		{U::ENCODING_UTF8, 0x1F600, 4, bytes({0xF0, 0x9F, 0x98, 0x80})},
		{U::ENCODING_UTF8, 0x1F600, 3, ""},
		{U::ENCODING_UTF8, 0x110000, 4, ""},
		{U::ENCODING_UTF8, -5, 4, ""},
		{U::ENCODING_UTF16BE, 0x20AC, 2, bytes({0x20, 0xAC})},
		{U::ENCODING_UTF16LE, 0x20AC, 2, bytes({0xAC, 0x20})},
		{U::ENCODING_UTF16LE, 0x20AC, 1, ""},
		{U::ENCODING_UTF16BE, 0x1F600, 4, bytes({0xD8, 0x3D, 0xDE, 0x00})},
		{U::ENCODING_UTF16LE, 0x1F600, 4, bytes({0x3D, 0xD8, 0x00, 0xDE})},
		{U::ENCODING_UTF16BE, 0x10FFFF, 4, bytes({0xDB, 0xFF, 0xDF, 0xFF})},
		{U::ENCODING_UTF16BE, 0x1F600, 3, ""},
		// 0x110000 would give the pair DC00 DC00: refused
		{U::ENCODING_UTF16BE, 0x110000, 4, ""},
		{U::ENCODING_UTF32BE, 0x1F600, 4, bytes({0, 1, 0xF6, 0})},
		{U::ENCODING_UTF32LE, 0x1F600, 4, bytes({0, 0xF6, 1, 0})},
		{U::ENCODING_UTF32LE, 0x1F600, 3, ""},
		{U::ENCODING_UTF32, 0x41, 4, bytes({0x41, 0, 0, 0})},
		{U::ENCODING_UTF16, 0x41, 2, bytes({0x41, 0})},
	};
	// A room too small fails with 0 written, as 0x20AC needs three UTF-8 bytes and two fail;
	// values above 0x10FFFF or below 0 fail in UTF-8, and the machine-order cases come out
	// little-endian.
	int i = 0;
	for (const EncodeCase& c : cases)
	{
		const UTFConverter conv(c.encoding);
		unsigned char buf[8];
		// 0xEE marks bytes the encoder must leave alone.
		std::fill(buf, buf + 8, 0xEE);
		int written = -7;
		const bool ok = conv.encode(buf, buf + c.room, &written, c.codePoint);
		EXPECT_EQ(!c.output.empty(), ok) << "case " << i;
		// Failure cases have empty output, so they must report 0 written.
		EXPECT_EQ(int(c.output.size()), written) << "case " << i;
		EXPECT_EQ(c.output, std::string(reinterpret_cast<char*>(buf), c.output.size())) << "case " << i;
		// nothing is written past what was reported
		for (size_t k = c.output.size(); k < 8; ++k)
			EXPECT_EQ(0xEE, buf[k]) << "case " << i << " byte " << k;
		++i;
	}
}

TEST(UTFConverter, MachineOrderTypesAreStoredExplicitly)
{
	// On this little-endian machine the machine-order encodings are stored as their LE forms.
	EXPECT_EQ(UTFConverter::ENCODING_UTF16LE, UTFConverter(UTFConverter::ENCODING_UTF16).encoding());
	EXPECT_EQ(UTFConverter::ENCODING_UTF32LE, UTFConverter(UTFConverter::ENCODING_UTF32).encoding());
	EXPECT_EQ(UTFConverter::ENCODING_UTF8, UTFConverter(UTFConverter::ENCODING_UTF8).encoding());
}

TEST(UTFConverter, UnknownEncodingTouchesNothing)
{
	// 9 is outside the listed encodings; both calls must fail and leave every output as it was.
	const UTFConverter conv(static_cast<UTFConverter::EncodingType>(9));
	const char in[4] = {'a', 'b', 'c', 'd'};
	int used = 123;
	int cp = 456;
	EXPECT_FALSE(conv.decode(in, in + 4, &used, &cp));
	EXPECT_EQ(123, used);
	EXPECT_EQ(456, cp);

	char out[4] = {1, 2, 3, 4};
	int written = 789;
	EXPECT_FALSE(conv.encode(out, out + 4, &written, 'A'));
	EXPECT_EQ(789, written);
	EXPECT_EQ(1, out[0]);
}
