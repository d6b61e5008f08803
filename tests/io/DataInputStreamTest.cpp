/*
 * Checks big-endian reads by DataInputStream over NamedSource, a memory stream that reports the
 * fixed name "sprites.dat" and can cap how many bytes each read hands over. bytes() builds the raw
 * input from integer values, and iotest::messageOf captures failure text for exact comparison.
 * Each test reads through the DataInputStream and then uses available() on it to check how many
 * bytes were consumed. Failures are expected to carry the source's name, to leave the reader
 * usable, and to survive sources that deliver one byte at a time.
 */
#include <io/ByteArrayInputStream.h>
#include <io/DataInputStream.h>
#include <io/IOException.h>

#include "IoTestSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>

using namespace io;
using iotest::messageOf;

namespace
{

/** Memory stream with a name, delivering at most `piece` bytes per read. */
class NamedSource : public ByteArrayInputStream
{
public:
	// The default cap of 1 << 30 is far above every input here, so reads are not split unless a
	// test passes a smaller piece.
	NamedSource(const std::string& bytes, int piece = 1 << 30) :
		ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())),
		m_piece(piece)
	{}
	// Clamps each request to m_piece, so a piece of 1 forces DataInputStream to loop until a
	// multi-byte value is complete.
	int read(void* buffer, int count) override { return ByteArrayInputStream::read(buffer, std::min(count, m_piece)); }
	std::string toString() const override { return "sprites.dat"; }

private:
	int m_piece;
};

// Each int is narrowed to char, so values 0x80 to 0xFF keep their bit pattern even where char is
// signed.
std::string bytes(std::initializer_list<int> values)
{
	std::string s;
	for (int v : values)
		s += static_cast<char>(v);
	return s;
}

} // namespace

TEST(DataInputStream, ReadsBigEndianValues)
{
	struct Case
	{
		const char* what;
		std::string data;
		std::function<double(DataInputStream&)> read;
		double expected;
		int consumed;
	};
	// Examples: 0xFF 0xFE read as a short is -2 in two's complement, but read as a byte it is 255
	// because readByte is unsigned. readChar on 0xFE gives -2 because it is signed. readBoolean
	// treats any nonzero byte, such as 0x02, as true.
	const Case cases[] = {
		{"short", bytes({0xFF, 0xFE}), [](DataInputStream& d) { return d.readShort(); }, -2, 2},
		{"short max", bytes({0x7F, 0xFF}), [](DataInputStream& d) { return d.readShort(); }, 32767, 2},
		{"byte", bytes({0xFF}), [](DataInputStream& d) { return d.readByte(); }, 255, 1},
		{"char", bytes({0xFE}), [](DataInputStream& d) { return d.readChar(); }, -2, 1},
		{"char positive", bytes({0x7F}), [](DataInputStream& d) { return d.readChar(); }, 127, 1},
		{"boolean", bytes({0x02}), [](DataInputStream& d) { return d.readBoolean() ? 1 : 0; }, 1, 1},
		{"boolean false", bytes({0x00}), [](DataInputStream& d) { return d.readBoolean() ? 1 : 0; }, 0, 1},
		{"int", bytes({0x01, 0x02, 0x03, 0x04}), [](DataInputStream& d) { return d.readInt(); }, 0x01020304, 4},
		{"int negative", bytes({0xFF, 0xFF, 0xFF, 0xFE}), [](DataInputStream& d) { return d.readInt(); }, -2, 4},
		{"float", bytes({0x3F, 0x80, 0x00, 0x00}), [](DataInputStream& d) { return d.readFloat(); }, 1.0, 4},
		{"float negative", bytes({0xC0, 0x49, 0x0F, 0xDB}), [](DataInputStream& d) { return d.readFloat(); }, -3.14159274101257324, 4},
		{"double", bytes({0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}), [](DataInputStream& d) { return d.readDouble(); }, 3.141592653589793, 8},
	};
	for (const Case& c : cases)
	{
		// Four trailing bytes follow each value, so available() is 4 only if the read consumed
		// exactly the value's own bytes.
		NamedSource src(c.data + "tail");
		DataInputStream in(src);
		EXPECT_EQ(c.expected, c.read(in)) << c.what;
		EXPECT_EQ(4, in.available()) << c.what << ": consumed " << c.consumed;
	}
}

TEST(DataInputStream, TwoBytesReadThreeWays)
{
	NamedSource a(bytes({0xFF, 0xFE}));
	DataInputStream da(a);
	EXPECT_EQ(255, da.readByte());
	EXPECT_EQ(254, da.readByte());

	NamedSource b(bytes({0xFF, 0xFE}));
	DataInputStream db(b);
	// The same two bytes as signed chars: 0xFF becomes -1 and 0xFE becomes -2.
	EXPECT_EQ(-1, db.readChar());
	EXPECT_EQ(-2, db.readChar());
}

TEST(DataInputStream, ReadUTF)
{
	// A length prefix of 3 takes "abc". The next prefix 0x00 0x00 gives an empty string and
	// consumes only its two bytes, which leaves 'z'.
	NamedSource src(bytes({0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 'z'}));
	DataInputStream in(src);
	EXPECT_EQ("abc", in.readUTF());
	EXPECT_EQ(3, in.available());
	EXPECT_EQ("", in.readUTF());
	EXPECT_EQ(1, in.available());
}

TEST(DataInputStream, ReadUTFKeepsBytesVerbatim)
{
	const std::string text("\xC3\xA9t\xC3\xA9\0x", 7); // "été", a zero byte, x: no decoding, no cut
	NamedSource src(bytes({0x00, 0x07}) + text);
	DataInputStream in(src);
	EXPECT_EQ(text, in.readUTF());
}

TEST(DataInputStream, ReadUTFIntoBuffer)
{
	const std::string data = bytes({0x00, 0x03, 'a', 'b', 'c'});
	{
		NamedSource src(data);
		DataInputStream in(src);
		char buf[3];
		// A 3-byte string plus its terminator needs 4 bytes, so 3 is refused after the length
		// prefix is read.
		EXPECT_EQ("Too small buffer (3) for UTF-8 data in sprites.dat.", messageOf([&] { in.readUTF(buf, 3); }));
		EXPECT_EQ(3, in.available()); // the string bytes stay unread
	}
	{
		NamedSource src(data);
		DataInputStream in(src);
		char buf[4];
		memset(buf, 'X', sizeof(buf));
		// With room for the terminator, buf[3] is overwritten with 0, replacing the 'X' filler.
		in.readUTF(buf, 4);
		EXPECT_STREQ("abc", buf);
		EXPECT_EQ(0, buf[3]);
	}
}

TEST(DataInputStream, FailuresNameTheSource)
{
	struct Case
	{
		const char* what;
		std::string data;
		std::function<void(DataInputStream&)> read;
		const char* message;
	};
	// 0x80 0x00 and 0xFF 0xFF are negative as signed 16-bit lengths and count as invalid. 0x7F
	// 0xFF asks for 32767 bytes while only one follows, so it is an end-of-file error instead.
	const Case cases[] = {
		{"int of 3 bytes", bytes({1, 2, 3}), [](DataInputStream& d) { d.readInt(); }, "Unexpected end of file in sprites.dat."},
		{"short of 1 byte", bytes({1}), [](DataInputStream& d) { d.readShort(); }, "Unexpected end of file in sprites.dat."},
		{"byte of nothing", "", [](DataInputStream& d) { d.readByte(); }, "Unexpected end of file in sprites.dat."},
		{"double of 7 bytes", std::string(7, 'x'), [](DataInputStream& d) { d.readDouble(); }, "Unexpected end of file in sprites.dat."},
		{"negative UTF length", bytes({0x80, 0x00}), [](DataInputStream& d) { d.readUTF(); }, "Invalid UTF-8 data in sprites.dat."},
		{"negative UTF length, buffer", bytes({0xFF, 0xFF}), [](DataInputStream& d) { char b[8]; d.readUTF(b, 8); }, "Invalid UTF-8 data in sprites.dat."},
		{"UTF longer than the data", bytes({0x7F, 0xFF, 'a'}), [](DataInputStream& d) { d.readUTF(); }, "Unexpected end of file in sprites.dat."},
		{"chars past the end", "abc", [](DataInputStream& d) { d.readChars(4); }, "Unexpected end of file in sprites.dat."},
		{"negative count", "abc", [](DataInputStream& d) { char b[4]; d.readFully(b, -1); }, "Invalid byte count -1 in sprites.dat."},
	};
	for (const Case& c : cases)
	{
		NamedSource src(c.data);
		DataInputStream in(src);
		EXPECT_EQ(c.message, messageOf([&] { c.read(in); })) << c.what;
	}
}

TEST(DataInputStream, ReaderStaysUsableAfterAFailure)
{
	// readUTF consumes the negative prefix 0x80 0x00 before throwing, so the following readShort
	// reads 0x00 0x01 as 1.
	NamedSource src(bytes({0x80, 0x00, 0x00, 0x01}));
	DataInputStream in(src);
	EXPECT_THROW(in.readUTF(), IOException);
	EXPECT_EQ(1, in.readShort());
	EXPECT_EQ(0, in.available());
}

TEST(DataInputStream, SourcesDeliveringInPiecesAreReadWhole)
{
	// A piece of 1 means the 4-byte int and the UTF string each take several source reads.
	NamedSource src(bytes({0x01, 0x02, 0x03, 0x04, 0x00, 0x02, 'o', 'k'}), 1);
	DataInputStream in(src);
	EXPECT_EQ(0x01020304, in.readInt());
	EXPECT_EQ("ok", in.readUTF());
}

TEST(DataInputStream, ReadChars)
{
	const std::string noZero(300, 'q');
	{
		NamedSource src(noZero);
		DataInputStream in(src);
		EXPECT_EQ(noZero, in.readChars(300));
	}
	{
		// A zero byte ends the text of its chunk of 249; the next chunk starts afresh.
		std::string data = std::string(10, 'a') + std::string(1, '\0') + std::string(238, 'b') + "cdef";
		NamedSource src(data + "!");
		DataInputStream in(src);
		// The first chunk is 10 'a', a zero byte and 238 'b', 249 bytes in all. Its text stops at
		// the zero. The next 4 bytes "cdef" are read afresh, for 253 bytes consumed and "!" left.
		EXPECT_EQ(std::string(10, 'a') + "cdef", in.readChars(253));
		EXPECT_EQ(1, in.available());
	}
	{
		NamedSource src("abc");
		DataInputStream in(src);
		// A zero or negative count yields an empty string and consumes nothing, as the later
		// available() of 3 shows.
		EXPECT_EQ("", in.readChars(0));
		EXPECT_EQ("", in.readChars(-5));
		EXPECT_EQ(3, in.available());
	}
}

TEST(DataInputStream, ForwardsStreamOperations)
{
	NamedSource src("0123456789");
	DataInputStream in(src);
	EXPECT_EQ("sprites.dat", in.toString());
	EXPECT_EQ(2, in.skip(2));
	// After skipping 2, seeking 3 back from the end lands on offset 7, so only "789" remains and a
	// read of 8 returns 3.
	EXPECT_TRUE(in.seek(-3, InputStream::SEEK_FROM_END));
	EXPECT_EQ(3, in.available());
	char buf[8];
	EXPECT_EQ(3, in.read(buf, 8));
	EXPECT_EQ("789", std::string(buf, 3));
}
