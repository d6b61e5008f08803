/*
 * Pins the in-memory streams and the base stream classes: ByteArrayInputStream reading, clamped
 * seeking and skipping and its filling from another stream, ByteArrayOutputStream appending, and
 * InputStream and OutputStream forwarding to an embedded stream. ScriptedSource stands in as the
 * source of a fill: it reports a chosen length or -1, hands out at most a set number of bytes per
 * read, and records each requested and each returned count, so the tests can see how the filling
 * constructor reads.
 */
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/InputStream.h>
#include <io/OutputStream.h>
#include <io/IOException.h>
#include <lang/Ptr.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace io;

namespace
{

/** A source with a given content that reports a length (or not) and hands out at most `piece` bytes per read. */
class ScriptedSource : public InputStream
{
public:
	ScriptedSource(std::string content, int reported, int piece) :
		m_content(std::move(content)),
		m_reported(reported),
		m_piece(piece)
	{}

	int read(void* buffer, int count) override
	{
		calls.push_back(count);
		// Hands out the smallest of the request, the piece size and what is left, so at the end it
		// returns 0 and keeps returning 0.
		const int n = std::min({count, m_piece, static_cast<int>(m_content.size()) - m_pos});
		memcpy(buffer, m_content.data() + m_pos, n);
		m_pos += n;
		returned.push_back(n);
		return n;
	}
	// Fixed at construction; it does not fall as bytes are read.
	int available() const override { return m_reported; }
	std::string toString() const override { return "scripted.bin"; }

	// One entry per read call, in order: what was asked for and what was given.
	std::vector<int> calls;
	std::vector<int> returned;

private:
	std::string m_content;
	int m_reported;
	int m_piece;
	int m_pos = 0;
};

std::string contentOf(const ByteArrayInputStream& s)
{
	// data() is null for an empty stream, so this returns an empty string then instead of building
	// from null.
	return s.data() ? std::string(s.data(), s.available()) : std::string();
}

std::string pattern(int n)
{
	// A repeating run of a to z, so a lost or misplaced block changes the content.
	std::string s(n, 0);
	for (int i = 0; i < n; ++i)
		s[i] = static_cast<char>('a' + i % 26);
	return s;
}

} // namespace

TEST(ByteArrayInputStream, ReadIsClampedToWhatIsLeft)
{
	ByteArrayInputStream s("abcdefgh", 8);
	char buf[16];
	// Skipping 5 of 8 leaves 3; a read of 10 gives those 3, and past the end both read and skip
	// give 0.
	ASSERT_EQ(5, s.skip(5));
	EXPECT_EQ(3, s.available());
	EXPECT_EQ(3, s.read(buf, 10));
	EXPECT_EQ("fgh", std::string(buf, 3));
	EXPECT_EQ(0, s.read(buf, 10));
	EXPECT_EQ(0, s.skip(4));
	EXPECT_EQ(0, s.available());
}

TEST(ByteArrayInputStream, SeekClampsToTheData)
{
	struct Case
	{
		int start;
		int offset;
		InputStream::SeekMode mode;
		int expected;
	};
	// Each case first seeks to start, then checks where the second seek lands, found as 3 minus
	// available: start 1 with 100 from the start clamps to 3, start 2 with -9 from the current
	// position clamps to 0, and an unknown mode leaves the position at 2; seek returns true even
	// when it clamps.
	const Case cases[] = {
		{1, -5, InputStream::SEEK_FROM_END, 0},
		{1, 100, InputStream::SEEK_FROM_START, 3},
		{1, 1, InputStream::SEEK_FROM_CURRENT, 2},
		{2, -1, InputStream::SEEK_FROM_END, 2},
		{2, -9, InputStream::SEEK_FROM_CURRENT, 0},
		{2, 0, static_cast<InputStream::SeekMode>(7), 2},
	};
	for (const Case& c : cases)
	{
		ByteArrayInputStream s("xyz", 3);
		s.seek(c.start, InputStream::SEEK_FROM_START);
		EXPECT_TRUE(s.seek(c.offset, c.mode));
		EXPECT_EQ(3 - c.expected, s.available()) << "start " << c.start << " offset " << c.offset << " mode " << c.mode;
	}
}

TEST(ByteArrayInputStream, NullDataGivesZeroBytesToFill)
{
	// With null data the stream makes room for 4 zero bytes and data() is writable, so a caller
	// can fill them before reading.
	ByteArrayInputStream s(nullptr, 4);
	ASSERT_NE(nullptr, s.data());
	EXPECT_EQ(std::string(4, '\0'), contentOf(s));
	memcpy(s.data(), "wxyz", 4);
	char buf[4];
	EXPECT_EQ(4, s.read(buf, 4));
	EXPECT_EQ("wxyz", std::string(buf, 4));
}

TEST(ByteArrayInputStream, EmptyStreamAndReset)
{
	ByteArrayInputStream s;
	EXPECT_EQ(nullptr, s.data());
	EXPECT_EQ(0, s.available());
	EXPECT_EQ("ByteArrayInputStream", s.toString());

	std::string bytes = "hello";
	s.reset(bytes.data(), 5);
	bytes = "XXXXX"; // the stream holds its own copy
	EXPECT_EQ("hello", contentOf(s));
	s.skip(2);
	// reset also sets the position back to 0, dropping the skip of 2.
	s.reset("ab", 2);
	EXPECT_EQ(2, s.available());
	EXPECT_EQ("ab", contentOf(s));
}

TEST(ByteArrayInputStream, UnknownLengthIsReadInBlocksUntilTheEnd)
{
	ScriptedSource src(pattern(2048), -1, 1 << 30);
	// With length -1 the fill reads 1024-byte blocks until a read returns 0: two full blocks and
	// one empty read for 2048 bytes.
	ByteArrayInputStream s(src);
	EXPECT_EQ(2048, s.available());
	EXPECT_EQ(pattern(2048), contentOf(s));
	EXPECT_EQ((std::vector<int>{1024, 1024, 1024}), src.calls);
	EXPECT_EQ((std::vector<int>{1024, 1024, 0}), src.returned);
	EXPECT_EQ("scripted.bin", s.toString());
}

TEST(ByteArrayInputStream, UnknownLengthSurvivesPartialDeliveries)
{
	ScriptedSource src(pattern(3000), -1, 700);
	// Reads that deliver only 700 bytes do not end the fill; only a read of 0 does.
	ByteArrayInputStream s(src);
	EXPECT_EQ(pattern(3000), contentOf(s));
}

TEST(ByteArrayInputStream, KnownLengthKeepsOnlyTheBytesDelivered)
{
	struct Case
	{
		int size;
		int reported;
		int piece;
		int expected;
	};
	// A reported length caps how much is read, and only what came is kept: announcing 100 with 40
	// bytes gives 40, announcing 0 gives 0 even with 100 bytes there.
	const Case cases[] = {
		{100, 100, 1000, 100}, // one read
		{100, 100, 7, 100}, // several partial reads
		{40, 100, 1000, 40}, // announced more than it has: no zero padding
		{0, 10, 1000, 0},
		{100, 0, 1000, 0}, // announced empty: nothing is read
	};
	for (const Case& c : cases)
	{
		ScriptedSource src(pattern(c.size), c.reported, c.piece);
		ByteArrayInputStream s(src);
		EXPECT_EQ(c.expected, s.available()) << c.size << "/" << c.reported << "/" << c.piece;
		EXPECT_EQ(pattern(c.size).substr(0, c.expected), contentOf(s));
	}
}

TEST(ByteArrayInputStream, AnnouncedLengthIsOnlyAClaim)
{
	// Announces 2 GiB, has 3 bytes: no room for the announced length is made up front.
	ScriptedSource liar("abc", 0x7fffffff, 1 << 30);
	ByteArrayInputStream s(liar);
	EXPECT_EQ("abc", contentOf(s));
	ASSERT_FALSE(liar.calls.empty());
	// The first read asks for at most 1 MiB, so a claimed 2 GiB does not decide the first
	// allocation.
	EXPECT_LE(liar.calls[0], 1 << 20);

	// A true length beyond the first step is read whole.
	const int big = (3 << 20) + 5;
	ScriptedSource honest(pattern(big), big, 1 << 30);
	// 3 MiB plus 5 bytes is past the first step, so reading goes on in further steps until the
	// whole length is in.
	ByteArrayInputStream t(honest);
	EXPECT_EQ(big, t.available());
	EXPECT_TRUE(pattern(big) == contentOf(t));

	// Up to the first step, one read as before.
	ScriptedSource small(pattern(5000), 5000, 1 << 30);
	ByteArrayInputStream u(small);
	// 5000 bytes fit within the first step, so exactly one read of 5000 is made.
	EXPECT_EQ((std::vector<int>{5000}), small.calls);
}

TEST(ByteArrayInputStream, FromAnotherMemoryStreamTakesTheRest)
{
	ByteArrayInputStream a("0123456789", 10);
	a.skip(4);
	// Copying a memory stream takes its bytes from the current position on, "456789" after
	// skipping 4, but not its name.
	ByteArrayInputStream b(a);
	EXPECT_EQ("456789", contentOf(b));
	EXPECT_EQ("ByteArrayInputStream", b.toString());
}

TEST(InputStream, DecoratorForwardsToBorrowedAndOwnedStreams)
{
	class Upper : public InputStream
	{
	public:
		explicit Upper(InputStream& source) :
			InputStream(source)
		{}
		explicit Upper(const lang::Ptr<InputStream>& owned) :
			InputStream(owned)
		{}
		int read(void* buffer, int count) override
		{
			const int n = InputStream::read(buffer, count);
			char* p = static_cast<char*>(buffer);
			for (int i = 0; i < n; ++i)
				p[i] = static_cast<char>(toupper(p[i]));
			return n;
		}
	};

	ByteArrayInputStream inner("abcdef", 6);
	{
		// Built on a reference, the decorator borrows the stream; built on a lang::Ptr, it holds a
		// reference. The base read, skip, available, seek and toString all go to the embedded
		// stream: after 3 read and 1 skipped, 2 are left.
		Upper borrowed(inner);
		char buf[3];
		EXPECT_EQ(&inner, borrowed.getEmbeddedStream());
		EXPECT_EQ(3, borrowed.read(buf, 3));
		EXPECT_EQ("ABC", std::string(buf, 3));
		EXPECT_EQ(1, borrowed.skip(1));
		EXPECT_EQ(2, borrowed.available());
		EXPECT_TRUE(borrowed.seek(0, InputStream::SEEK_FROM_START));
		EXPECT_EQ("ByteArrayInputStream", borrowed.toString());
	}
	EXPECT_EQ(6, inner.available()); // the borrowed stream lives on

	lang::Ptr<ByteArrayInputStream> owned = new ByteArrayInputStream("xy", 2);
	{
		lang::Ptr<Upper> wrapper = new Upper(lang::Ptr<InputStream>(owned));
		// The wrapper holds one reference besides owned, and gives it back when it ends, leaving
		// 1.
		EXPECT_EQ(2, owned->references());
		char buf[2];
		EXPECT_EQ(2, wrapper->read(buf, 2));
		EXPECT_EQ("XY", std::string(buf, 2));
	}
	EXPECT_EQ(1, owned->references());
}

TEST(InputStream, StandAloneWithoutOverridesReadsNothing)
{
	// With nothing embedded, read gives 0, seek fails and available is negative.
	InputStream s;
	char buf[4];
	EXPECT_EQ(nullptr, s.getEmbeddedStream());
	EXPECT_EQ(0, s.read(buf, 4));
	EXPECT_FALSE(s.seek(0, InputStream::SEEK_FROM_START));
	EXPECT_LT(s.available(), 0);
}

TEST(ByteArrayOutputStream, AppendsEverythingWritten)
{
	// data() starts empty whatever number is passed to the constructor, and a zero-length write
	// adds nothing.
	ByteArrayOutputStream s(1000);
	EXPECT_TRUE(s.data().empty());
	s.write("abc", 3);
	s.write("zzz", 0);
	s.write("de", 2);
	EXPECT_EQ("abcde", std::string(s.data().begin(), s.data().end()));
	EXPECT_EQ("ByteArrayOutputStream", s.toString());
}

TEST(OutputStream, DecoratorForwardsAndStandAloneWriteFails)
{
	ByteArrayOutputStream sink;
	OutputStream wrapper(sink);
	wrapper.write("hi", 2);
	EXPECT_EQ("hi", std::string(sink.data().begin(), sink.data().end()));
	EXPECT_EQ("ByteArrayOutputStream", wrapper.toString());

	// A stand-alone OutputStream has nowhere to write, so write throws IOException, while a
	// stand-alone InputStream read just returns 0.
	OutputStream nowhere;
	EXPECT_THROW(nowhere.write("x", 1), IOException);
}
