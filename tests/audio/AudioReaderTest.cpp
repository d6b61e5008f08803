/*
 * Tests AudioReader's WAV, raw and MP3 paths against expected bytes and error messages. A table of
 * hand-built RIFF files checks header parsing, data offsets, clamped reads and which malformed
 * files are refused. MP3 tests build their input with the sox, lame and mpg123 command-line tools
 * in the scratch directory and compare the reader's decoded PCM with mpg123's own output, both
 * read straight through and after seeks. Mp3Fixture makes its files once per suite and keeps them
 * in static fields that the fixture's tests share. Other tests check reader counts, truncation and
 * a format change in mid-stream.
 */
#include "AudioTestUtil.h"
#include <audio/AudioReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace audio;
using namespace audiotest;

namespace
{

// Reads through this stream report their source as ByteArrayInputStream in error messages, which
// the exact-message checks below depend on.
lang::Ptr<io::InputStream> memory(const Bytes& b)
{
	return new io::ByteArrayInputStream(b.data(), int(b.size()));
}

// Ten distinct bytes, so a read that starts at the wrong offset or returns the wrong length shows
// as a mismatch.
const Bytes DATA10 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// When error is set, the two numbers are unused and left 0. When error is null, a dataSize of 0
// means the file parses but has no playable data, and dataOffset is then not checked.
struct WavCase
{
	const char* name;
	Bytes file;
	// expected outcome: an error message part, or the parsed layout
	const char* error;
	int dataOffset;
	int dataSize;
};

// Offsets add up chunk sizes: 12 for the RIFF header, 24 for the fmt chunk (8-byte header plus a
// 16-byte body), 34 for the LIST chunk (8 plus 26) and 8 for the data chunk's header.
std::vector<WavCase> wavCases()
{
	const Bytes fmt = chunk("fmt ", fmtBody(1, 1, 8000, 16));
	const Bytes list = chunk("LIST", Bytes(26, 'x'));
	std::vector<WavCase> cases;
	// 12 + 24 + 34 + 8 = 78, the first byte of DATA10.
	cases.push_back({"fmt, LIST, data", riff({fmt, list, chunk("data", DATA10)}), nullptr, 12 + 24 + 34 + 8, 10});
	cases.push_back({"fmt and data", riff({fmt, chunk("data", DATA10)}), nullptr, 12 + 24 + 8, 10});
	// The format must be known before data is met, so this order is refused.
	cases.push_back({"data before fmt", riff({chunk("data", DATA10), fmt}), "Missing fmt chunk before data chunk in wav file", 0, 0});
	// A format tag other than 1 (PCM) is refused, and the message shows the tag in hex.
	cases.push_back({"IEEE float", riff({chunk("fmt ", fmtBody(3, 1, 8000, 32)), chunk("data", DATA10)}),
		"WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x3", 0, 0});
	cases.push_back({"not RIFF", Bytes({'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), "Only RIFF/WAVE sounds are currently supported", 0, 0});
	// Four bytes cannot hold the 12-byte RIFF/WAVE header.
	cases.push_back({"shorter than a RIFF header", Bytes({'R', 'I', 'F', 'F'}), "Failed to read 12 bytes from", 0, 0});
	cases.push_back({"fmt of 14 bytes", riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 14)), chunk("data", DATA10)}),
		"WAV fmt chunk of 14 bytes is too short", 0, 0});
	// An 18-byte fmt body is accepted, so data starts at 12 + 26 + 8 = 46.
	cases.push_back({"fmt of 18 bytes", riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 18)), chunk("data", DATA10)}), nullptr,
		12 + 26 + 8, 10});
	// an odd-sized chunk is followed by a pad byte that is not part of the next chunk
	Bytes odd = chunk("LIST", Bytes(3, 'x'));
	odd.push_back(0);
	// The LIST chunk takes 8 + 3 + 1 pad = 12 bytes, so data starts at 12 + 24 + 12 + 8 = 56.
	cases.push_back({"odd chunk with pad byte", riff({fmt, odd, chunk("data", DATA10)}), nullptr, 12 + 24 + 12 + 8, 10});
	// The declared size is far larger than the stream; the reader reports only the 10 bytes
	// actually present.
	cases.push_back({"data size of a streaming writer", riff({fmt, chunk("data", DATA10, 0xFFFFFFFFLL)}), nullptr, 12 + 24 + 8, 10});
	cases.push_back({"data size past the end", riff({fmt, chunk("data", DATA10, 1000)}), nullptr, 12 + 24 + 8, 10});
	// An oversized chunk after fmt does not raise an error; the reader simply finds no data, so
	// dataSize is 0.
	cases.push_back({"chunk size past the end", riff({fmt, chunk("LIST", Bytes(4, 'x'), 0xFFFFFFF0LL), chunk("data", DATA10)}),
		nullptr, 0, 0});
	// With fmt but no data chunk, the file still opens, and reads return 0.
	cases.push_back({"no data chunk", riff({fmt, list}), nullptr, 0, 0});
	cases.push_back({"24-bit PCM", riff({chunk("fmt ", fmtBody(1, 1, 8000, 24)), chunk("data", DATA10)}),
		"Unsupported WAV sample format (1 channels, 24 bits per sample)", 0, 0});
	cases.push_back({"three channels", riff({chunk("fmt ", fmtBody(1, 3, 8000, 16)), chunk("data", DATA10)}),
		"Unsupported WAV sample format (3 channels, 16 bits per sample)", 0, 0});
	// a file that ends before its format is known is refused, not opened as an empty sound of 0 channels
	Bytes fmt10 = fmtBody(1, 2, 8000, 16);
	fmt10.resize(10);
	// The declared 16 bytes cannot be read, so the file is refused rather than parsed with a
	// partly filled format.
	cases.push_back({"fmt declaring 16 bytes, cut after 10", riff({chunk("fmt ", fmt10, 16)}), "Failed to read 16 bytes from", 0, 0});
	cases.push_back({"fmt declaring 18 bytes, cut after 16", riff({chunk("fmt ", fmtBody(1, 2, 8000, 16), 18)}),
		"Failed to read 18 bytes from", 0, 0});
	// With no chunks, the first 8-byte chunk header cannot be read.
	cases.push_back({"bare RIFF header", riff({}), "Failed to read 8 bytes from", 0, 0});
	cases.push_back({"no fmt chunk at all", riff({list}), "Failed to read 8 bytes from", 0, 0});
	// Unlike the oversized chunk after fmt, an oversized chunk before fmt is an error, because the
	// format is still unknown.
	cases.push_back({"chunk past the end before fmt", riff({chunk("LIST", Bytes(4, 'x'), 100), fmt}), "Failed to read 100 bytes from", 0, 0});
	return cases;
}

} // namespace

// Error cases must throw IOException; the others check dataSize and, when there is data, its
// offset, and that a 32-byte read returns exactly the 10 data bytes.
TEST(AudioReaderWav, HeaderTable)
{
	for (const WavCase& c : wavCases())
	{
		SCOPED_TRACE(c.name);
		if (c.error)
		{
			try
			{
				AudioReader reader(memory(c.file), io::FILEFORMAT_WAV);
				ADD_FAILURE() << "no exception";
			}
			catch (const io::IOException& e)
			{
				// This is a substring match, because the message also names the stream.
				EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
			}
			continue;
		}
		lang::Ptr<AudioReader> reader = new AudioReader(memory(c.file), io::FILEFORMAT_WAV);
		EXPECT_EQ(c.dataSize, reader->dataSize());
		if (c.dataSize > 0)
		{
			EXPECT_EQ(c.dataOffset, reader->dataOffset());
			uint8_t buf[32] = {};
			// The read asks for 32 bytes but gets only the data's 10, so it cannot run into bytes
			// past the data.
			ASSERT_EQ(10, reader->readData(buf, 0, 32));
			EXPECT_EQ(DATA10, Bytes(buf, buf + 10));
		}
		else
		{
			uint8_t buf[4];
			EXPECT_EQ(0, reader->readData(buf, 0, 4));
		}
	}
}

// Format fields come straight from the fmt header: byteRate 44100 = 22050 x 2 channels x 1 byte,
// and blockAlign 2 = 2 channels x 8 bits / 8.
TEST(AudioReaderWav, FormatFieldsAndMessageNamesTheFile)
{
	std::string path = scratchDir() + "/float.wav";
	writeFile(path, riff({chunk("fmt ", fmtBody(1, 2, 22050, 8)), chunk("data", DATA10)}));
	AudioReader reader(new io::FileInputStream(path), io::FILEFORMAT_WAV);
	EXPECT_EQ(1, reader.audioFormat());
	EXPECT_EQ(2, reader.channels());
	EXPECT_EQ(22050, reader.sampleRate());
	EXPECT_EQ(44100, reader.byteRate());
	EXPECT_EQ(2, reader.blockAlign());
	EXPECT_EQ(8, reader.bitsPerSample());

	// A six-byte file fails while reading the header, and the message must contain the file name.
	writeFile(path, Bytes({'R', 'I', 'F', 'F', 0, 0}));
	try
	{
		AudioReader broken(new io::FileInputStream(path), io::FILEFORMAT_WAV);
		ADD_FAILURE() << "no exception";
	}
	catch (const io::IOException& e)
	{
		EXPECT_NE(std::string(e.what()).find("float.wav"), std::string::npos) << e.what();
	}
}

TEST(AudioReaderWav, ReadsAreClampedToTheData)
{
	// The bytes follow i*7 mod 256, so slices taken from different offsets differ.
	Bytes data(2000);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = uint8_t(i * 7);
	// a chunk after the data must never be read as sound
	Bytes file = riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", data), chunk("LIST", Bytes(50, 0xEE))});
	AudioReader reader(memory(file), io::FILEFORMAT_WAV);
	ASSERT_EQ(2000, reader.dataSize());

	Bytes buf(1000, 0);
	// Asked for 1000 bytes 10 short of the end, the reader returns only the last 10.
	ASSERT_EQ(10, reader.readData(buf.data(), reader.dataSize() - 10, 1000));
	EXPECT_EQ(Bytes(data.end() - 10, data.end()), Bytes(buf.begin(), buf.begin() + 10));
	EXPECT_EQ(0, reader.readData(buf.data(), reader.dataSize(), 1000));
	// A negative position yields 0 bytes rather than an error.
	EXPECT_EQ(0, reader.readData(buf.data(), -5, 1000));
	ASSERT_EQ(100, reader.readData(buf.data(), 500, 100));
	EXPECT_EQ(Bytes(data.begin() + 500, data.begin() + 600), Bytes(buf.begin(), buf.begin() + 100));
}

// A raw reader takes its header from the configuration: 1 channel of 16 bits gives blockAlign 2
// and byteRate 2 x 22050 = 44100. The whole stream counts as data at offset 0, and the reader
// reports the WAV format.
TEST(AudioReaderRaw, HeaderFromConfiguration)
{
	Bytes data(44100, 0);
	AudioReader reader(memory(data), AudioConfiguration(1, 16, 22050));
	EXPECT_EQ(1, reader.audioFormat());
	EXPECT_EQ(2, reader.blockAlign());
	EXPECT_EQ(44100, reader.byteRate());
	EXPECT_EQ(44100, reader.dataSize());
	EXPECT_EQ(0, reader.dataOffset());
	EXPECT_EQ(io::FILEFORMAT_WAV, reader.format());
}

TEST(AudioReader, RefusesOtherFormats)
{
	// Both formats are refused with the same message, which names the stream class.
	for (io::FileFormat f : {io::FILEFORMAT_RAW, io::FILEFORMAT_PNG})
	{
		try
		{
			AudioReader reader(memory(DATA10), f);
			ADD_FAILURE() << "no exception for " << int(f);
		}
		catch (const io::IOException& e)
		{
			EXPECT_STREQ("Unsupported audio file format while reading ByteArrayInputStream", e.what());
		}
	}
}

// ---- MP3 ----

namespace
{

/** A half-second MP3 made by sox (without dither, so every run makes the same file) and lame,
    and the same file decoded by the mpg123 tool. */
class Mp3Fixture : public ::testing::Test
{
protected:
	// Path of the encoded MP3, set once in SetUpTestSuite.
	static std::string s_mp3;
	// PCM bytes of mpg123's decoding of s_mp3, the expected output.
	static Bytes s_reference;
	static int s_referenceChannels;

	// The commands are joined by &&, so a zero exit status means all three tools ran successfully;
	// -D turns off dither so the input is the same on every run.
	static void SetUpTestSuite()
	{
		std::string dir = scratchDir();
		std::string wav = dir + "/sine.wav";
		s_mp3 = dir + "/sine.mp3";
		std::string ref = dir + "/sine_ref.wav";
		std::string cmd = "sox -q -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth 0.5 sine 440 && lame --quiet '" + wav + "' '" + s_mp3 +
			"' && mpg123 -q -w '" + ref + "' '" + s_mp3 + "'";
		ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
		ASSERT_TRUE(wavData(readFile(ref), s_reference, s_referenceChannels));
	}

	// Each call passes out.size() as the position, so reads follow on one another; the loop stops
	// at the first result of 0 or less.
	static Bytes decodeAll(AudioReader& reader, int chunk)
	{
		Bytes out;
		Bytes buf(size_t(chunk), 0);
		for (;;)
		{
			int got = reader.readData(buf.data(), int(out.size()), chunk);
			if (got <= 0)
				break;
			out.insert(out.end(), buf.begin(), buf.begin() + got);
		}
		return out;
	}
};

std::string Mp3Fixture::s_mp3;
Bytes Mp3Fixture::s_reference;
int Mp3Fixture::s_referenceChannels = 0;

} // namespace

TEST_F(Mp3Fixture, DecodesLikeTheMpg123Tool)
{
	AudioReader reader(new io::FileInputStream(s_mp3), io::FILEFORMAT_MP3);
	EXPECT_EQ(2, reader.channels());
	EXPECT_EQ(44100, reader.sampleRate());
	EXPECT_EQ(16, reader.bitsPerSample());
	// An MP3 reports -1 because its length is not known before decoding.
	EXPECT_EQ(-1, reader.dataSize());
	ASSERT_EQ(2, s_referenceChannels);

	Bytes decoded = decodeAll(reader, 4096);
	// Half a second of 44100 Hz stereo 16-bit sound is 88200 bytes, so this guards against a
	// nearly empty decode.
	ASSERT_GT(decoded.size(), 40000u);
	EXPECT_EQ(s_reference.size(), decoded.size());
	EXPECT_TRUE(decoded == s_reference);
}

TEST_F(Mp3Fixture, SeeksToAnyPosition)
{
	AudioReader reader(new io::FileInputStream(s_mp3), io::FILEFORMAT_MP3);
	Bytes first(4096), again(4096);
	ASSERT_EQ(4096, reader.readData(first.data(), 0, 4096));
	// already there: no seek needed
	Bytes next(4096);
	// The read ends where the previous one stopped, so no seek is needed.
	ASSERT_EQ(4096, reader.readData(next.data(), 4096, 4096));
	EXPECT_TRUE(std::equal(next.begin(), next.end(), s_reference.begin() + 4096));

	// play on, then back to the start
	decodeAll(reader, 4096);
	// After decoding to the end, position 0 must give the first block again.
	ASSERT_EQ(4096, reader.readData(again.data(), 0, 4096));
	EXPECT_EQ(first, again);
	EXPECT_TRUE(std::equal(first.begin(), first.end(), s_reference.begin()));

	// a jump into the middle decodes what the reference holds there
	const int pos = 40000;
	Bytes mid(2048);
	ASSERT_EQ(2048, reader.readData(mid.data(), pos, 2048));
	EXPECT_TRUE(std::equal(mid.begin(), mid.end(), s_reference.begin() + pos));
}

// 5000 zero bytes hold no MP3 header; an unchanged count shows the failed constructor gave back
// what it took from the library.
TEST(AudioReaderMp3, NotAnMp3FailsAndReleasesTheLibrary)
{
	const int before = AudioReader::mp3ReaderCount();
	Bytes junk(5000, 0);
	try
	{
		AudioReader reader(memory(junk), io::FILEFORMAT_MP3);
		ADD_FAILURE() << "no exception";
	}
	catch (const io::IOException& e)
	{
		EXPECT_STREQ("Failed to read MP3 header while reading ByteArrayInputStream", e.what());
	}
	EXPECT_EQ(before, AudioReader::mp3ReaderCount());
}

TEST_F(Mp3Fixture, LibraryCountFollowsReaders)
{
	// The count rises by one for each live MP3 reader and drops back when the Ptrs go out of
	// scope.
	const int before = AudioReader::mp3ReaderCount();
	{
		lang::Ptr<AudioReader> a = new AudioReader(new io::FileInputStream(s_mp3), io::FILEFORMAT_MP3);
		lang::Ptr<AudioReader> b = new AudioReader(new io::FileInputStream(s_mp3), io::FILEFORMAT_MP3);
		EXPECT_EQ(before + 2, AudioReader::mp3ReaderCount());
	}
	EXPECT_EQ(before, AudioReader::mp3ReaderCount());
}

TEST_F(Mp3Fixture, TruncatedFileEndsTheSoundEarly)
{
	Bytes whole = readFile(s_mp3);
	// Cutting the file in half should end the sound early rather than fail.
	Bytes half(whole.begin(), whole.begin() + long(whole.size() / 2));
	AudioReader reader(memory(half), io::FILEFORMAT_MP3);
	Bytes decoded = decodeAll(reader, 4096);
	EXPECT_GT(decoded.size(), 0u);
	EXPECT_LT(decoded.size(), s_reference.size());
	// a read far past the end finds nothing and returns
	Bytes buf(1024);
	// A position far past what the stream holds yields 0 at once.
	EXPECT_EQ(0, reader.readData(buf.data(), int(s_reference.size() * 4), 1024));
}

TEST(AudioReaderWav, EveryTruncationFailsCleanlyOrParses)
{
	// The odd LIST body is followed here by an explicit pad byte before a 64-byte data chunk.
	Bytes file = riff({chunk("fmt ", fmtBody(1, 2, 8000, 16, 18)), chunk("LIST", Bytes(5, 'x')), Bytes(1, 0),
		chunk("data", Bytes(64, 0x11))});
	// Every prefix length from 0 to the whole file must either throw IOException (the empty catch
	// accepts that) or parse consistently.
	for (size_t len = 0; len <= file.size(); ++len)
	{
		Bytes part(file.begin(), file.begin() + long(len));
		try
		{
			AudioReader reader(memory(part), io::FILEFORMAT_WAV);
			EXPECT_GE(reader.dataSize(), 0);
			// The data must lie inside the bytes actually present.
			EXPECT_LE(reader.dataOffset() + reader.dataSize(), int(len));
			Bytes buf(128);
			EXPECT_EQ(reader.dataSize(), reader.readData(buf.data(), 0, 128));
		}
		catch (const io::IOException&)
		{
		}
	}
}

// Two MP3s of different rate and channel count are joined; the joined decode must be as long as
// both parts, byte-identical over the first part and within 2 per sample over the second.
TEST(AudioReaderMp3, FormatChangeInMidStreamKeepsDecoding)
{
	// two MP3 files of different rate and channel count, one after the other (no gapless tags, so nothing is trimmed)
	std::string dir = scratchDir();
	std::string cmd = "cd '" + dir + "' && sox -q -D -n -r 44100 -c 2 -b 16 a.wav synth 0.2 sine 440 && sox -q -D -n -r 22050 -c 1 -b 16 b.wav synth 0.2 sine 660" +
		" && lame --quiet -t a.wav a.mp3 && lame --quiet -t b.wav b.mp3 && cat a.mp3 b.mp3 > ab.mp3";
	ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;

	auto decode = [&](const std::string& name) {
		AudioReader reader(new io::FileInputStream(dir + "/" + name), io::FILEFORMAT_MP3);
		Bytes out, buf(4096);
		for (;;)
		{
			int got = reader.readData(buf.data(), int(out.size()), 4096);
			if (got <= 0)
				break;
			out.insert(out.end(), buf.begin(), buf.begin() + got);
		}
		return out;
	};
	Bytes a = decode("a.mp3");
	Bytes b = decode("b.mp3");
	Bytes ab = decode("ab.mp3");
	ASSERT_GT(a.size(), 0u);
	ASSERT_GT(b.size(), 0u);
	Bytes joined = a;
	joined.insert(joined.end(), b.begin(), b.end());
	ASSERT_EQ(joined.size(), ab.size());
	EXPECT_TRUE(std::equal(a.begin(), a.end(), ab.begin()));
	// the second part decodes as on its own, but for rounding in the decoder's carried-over filter state
	std::vector<int16_t> bAlone = samples16(b.data(), b.size());
	// The second part starts right after the first part's a.size() bytes.
	std::vector<int16_t> bJoined = samples16(ab.data() + a.size(), b.size());
	int maxDiff = 0;
	for (size_t i = 0; i < bAlone.size(); ++i)
		maxDiff = std::max(maxDiff, std::abs(int(bAlone[i]) - int(bJoined[i])));
	EXPECT_LE(maxDiff, 2);
}

namespace
{

// A sample rate and the lame options used to encode at it.
struct Mp3RateCase
{
	const char* name;
	int rate;
	const char* lameOptions;
};

// Lower sample rates use the shorter layer III frames of MPEG-2 and 2.5.
const Mp3RateCase MP3_RATE_CASES[] = {
	{"22.05 kHz mono at 64 kbps", 22050, "-m m -b 64"},
	{"8 kHz mono at 16 kbps", 8000, "-m m -b 16"},
	{"44.1 kHz mono at 64 kbps", 44100, "-m m -b 64"},
};

} // namespace

// For each rate, a two-second two-tone mono sound is encoded and decoded by mpg123 -s to raw PCM.
// Then 60 random 2048-byte reads are compared with that reference, and a final straight
// playthrough must equal it exactly.
TEST(AudioReaderMp3, RandomReadsMatchPlayingStraightThroughAtEveryRate)
{
	const std::string dir = scratchDir();
	for (const Mp3RateCase& c : MP3_RATE_CASES)
	{
		SCOPED_TRACE(c.name);
		const std::string base = dir + "/rate" + std::to_string(c.rate);
		const std::string cmd = "sox -q -D -n -r " + std::to_string(c.rate) + " -c 1 -b 16 '" + base + ".wav' synth 2 sine 440 sine 3000" +
			" && lame --quiet " + c.lameOptions + " '" + base + ".wav' '" + base + ".mp3' && mpg123 -q -s '" + base + ".mp3' > '" + base +
			".raw'";
		ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
		const Bytes reference = readFile(base + ".raw");
		// For 16-bit mono, rate bytes is half a second.
		ASSERT_GT(reference.size(), size_t(c.rate)); // at least half a second of 16-bit mono

		AudioReader reader(new io::FileInputStream(base + ".mp3"), io::FILEFORMAT_MP3);
		ASSERT_EQ(1, reader.channels());
		ASSERT_EQ(c.rate, reader.sampleRate());

		// jumps back and forth to frame-aligned positions, each compared with the sound played through
		const int n = 2048;
		// Starting-sample count minus 1024, so pos + 2048 stays within the reference: the largest
		// pos is reference.size() - 2050.
		const int frames = int(reference.size() / 2) - n / 2;
		Bytes buf(static_cast<size_t>(n), 0);
		// A fixed seed for the linear congruential step below, so every run reads the same
		// positions.
		uint32_t x = 2024;
		int wrong = 0;
		std::string firstWrong;
		for (int i = 0; i < 60; ++i)
		{
			x = x * 1664525u + 1013904223u;
			// The shift drops the step's low bits, which repeat with short periods; doubling keeps
			// pos on a 16-bit sample boundary.
			const int pos = int((x >> 8) % uint32_t(frames)) * 2;
			ASSERT_EQ(n, reader.readData(buf.data(), pos, n)) << "at " << pos;
			// Only the first wrong position is recorded, but every one is counted.
			if (!std::equal(buf.begin(), buf.end(), reference.begin() + pos) && wrong++ == 0)
				firstWrong = std::to_string(pos);
		}
		EXPECT_EQ(0, wrong) << "first wrong read at byte " << firstWrong;

		// and played through after all that jumping
		Bytes all;
		// The playthrough after all the jumping must still equal the reference.
		for (int got; (got = reader.readData(buf.data(), int(all.size()), n)) > 0;)
			all.insert(all.end(), buf.begin(), buf.begin() + got);
		EXPECT_TRUE(all == reference);
	}
}
