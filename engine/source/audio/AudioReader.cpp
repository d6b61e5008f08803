#include <audio/AudioReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <mpg123.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdint.h>

namespace audio
{

namespace
{

/** Bytes handed to the MP3 decoder per stream read. */
const int MP3_INPUT_CHUNK = 2048;

/** The part of a "fmt " chunk that is parsed; the rest of a longer one is skipped. */
const int WAV_FMT_BYTES = 16;

std::atomic<int64_t> s_mp3Reads(0);
std::atomic<int64_t> s_mp3Jumps(0);
std::atomic<int64_t> s_mp3DecodedBytes(0);

/** Guards sm_refCount and the decoder library's global start and end. */
std::mutex& mp3LibraryMutex()
{
	static std::mutex m;
	return m;
}

} // namespace

int AudioReader::sm_refCount = 0;

AudioReader::AudioReader(lang::Ptr<io::InputStream> stream, io::FileFormat format) :
	m_mpg123(nullptr),
	m_mp3BytePos(0),
	m_mp3Counted(false)
{
	reset(stream, format, AudioConfiguration());
}

AudioReader::AudioReader(lang::Ptr<io::InputStream> stream, const AudioConfiguration& configuration) :
	m_mpg123(nullptr),
	m_mp3BytePos(0),
	m_mp3Counted(false)
{
	reset(stream, io::FILEFORMAT_UNKNOWN, configuration);
}

AudioReader::~AudioReader()
{
	close_mp3();
}

void AudioReader::clear()
{
	close_mp3();
	m_stream = nullptr;
	m_format = 0;
	m_audioFormat = 0;
	m_channels = 0;
	m_sampleRate = 0;
	m_byteRate = 0;
	m_blockAlign = 0;
	m_bitsPerSample = 0;
	m_dataSize = 0;
	m_dataOffset = 0;
	m_mp3BytePos = 0;
}

void AudioReader::reset(lang::Ptr<io::InputStream> stream, io::FileFormat format, const AudioConfiguration& configuration)
{
	std::lock_guard<std::mutex> lock(m_readMutex);
	clear();
	if (!stream)
		throw io::IOException(lang::Format("Unsupported audio file format while reading {0}", "(no stream)"));
	m_stream = stream;
	m_format = format;

	try
	{
		switch (format)
		{
		case io::FILEFORMAT_UNKNOWN:
			readHeader_raw(configuration);
			break;
		case io::FILEFORMAT_WAV:
			readHeader_wav();
			break;
		case io::FILEFORMAT_MP3:
			init_mp3();
			readHeader_mp3();
			break;
		default:
			throw io::IOException(lang::Format("Unsupported audio file format while reading {0}", m_stream->toString()));
		}
	}
	catch (...)
	{
		// a reader that failed to start keeps no decoder and no count
		close_mp3();
		throw;
	}
}

int AudioReader::readData(void* buffer, int pos, int n)
{
	std::lock_guard<std::mutex> lock(m_readMutex);
	switch (m_format)
	{
	case io::FILEFORMAT_WAV:
		return readData_wav(buffer, pos, n);
	case io::FILEFORMAT_MP3:
		return readData_mp3(buffer, pos, n);
	default:
		throw io::IOException(lang::Format("Unsupported audio file format while reading {0}",
			m_stream ? m_stream->toString() : std::string("(no stream)")));
	}
}

void AudioReader::readFully(lang::Ptr<io::InputStream> stream, void* buffer, int n)
{
	int got = stream->read(buffer, n);
	if (got != n)
		throw failedToRead(n, *stream);
}

io::IOException AudioReader::failedToRead(long long n, const io::InputStream& stream)
{
	return io::IOException(lang::Format("Failed to read {0} bytes from {1}", n, stream.toString()));
}

AudioReader::DecodeCounts AudioReader::mp3DecodeCounts()
{
	DecodeCounts counts;
	counts.reads = s_mp3Reads.load();
	counts.jumps = s_mp3Jumps.load();
	counts.decodedBytes = s_mp3DecodedBytes.load();
	return counts;
}

unsigned AudioReader::getUInt16LE(const void* data, int offset)
{
	const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
	return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

unsigned AudioReader::getUInt32LE(const void* data, int offset)
{
	const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
	return unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
}

int AudioReader::mp3ReaderCount()
{
	std::lock_guard<std::mutex> lock(mp3LibraryMutex());
	return sm_refCount;
}

int AudioReader::wholeFrames(int bytes) const
{
	// A stray part of a frame at the end would shift everything read after it,
	// such as the start of a loop or the next part of a composite sound.
	const int frameBytes = m_bitsPerSample / 8 * m_channels;
	return frameBytes > 1 ? bytes / frameBytes * frameBytes : bytes;
}

void AudioReader::readHeader_raw(const AudioConfiguration& configuration)
{
	m_audioFormat = 1;
	m_channels = configuration.channels;
	m_bitsPerSample = configuration.bitsPerSample;
	m_sampleRate = configuration.samplesPerSecond;
	m_blockAlign = m_bitsPerSample * m_channels / 8;
	m_byteRate = m_sampleRate * m_blockAlign;
	int avail = m_stream->available();
	m_dataSize = wholeFrames(avail > 0 ? avail : 0);
	m_dataOffset = 0;
	m_format = io::FILEFORMAT_WAV;
}

void AudioReader::readHeader_wav()
{
	const int total = m_stream->available();

	uint8_t riff[12];
	readFully(m_stream, riff, 12);
	if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
		throw io::IOException(lang::Format("Only RIFF/WAVE sounds are currently supported"));

	// Until the format is known the file must go on: a stream that ends
	// before it (even right after the RIFF header) fails in readFully.
	bool haveFmt = false;
	while (!haveFmt || m_stream->available() >= 1)
	{
		uint8_t header[8];
		readFully(m_stream, header, 8);
		const uint32_t size = getUInt32LE(header, 4);
		const int64_t avail = m_stream->available();
		// chunks are padded to an even size
		const int64_t padded = int64_t(size) + (size & 1);

		if (std::memcmp(header, "fmt ", 4) == 0)
		{
			if (size < uint32_t(WAV_FMT_BYTES))
				throw io::IOException(lang::Format("WAV fmt chunk of {0} bytes is too short in {1}", size, m_stream->toString()));
			if (int64_t(size) > avail)
				throw failedToRead(size, *m_stream);

			uint8_t fmt[WAV_FMT_BYTES];
			readFully(m_stream, fmt, WAV_FMT_BYTES);
			const unsigned audioFormat = getUInt16LE(fmt, 0);
			if (audioFormat != 1)
				throw io::IOException(lang::Format("WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x{0,x}", audioFormat));
			m_audioFormat = int(audioFormat);
			m_channels = int(getUInt16LE(fmt, 2));
			m_sampleRate = int(getUInt32LE(fmt, 4) & 0x7fffffff);
			m_byteRate = int(getUInt32LE(fmt, 8) & 0x7fffffff);
			m_blockAlign = int(getUInt16LE(fmt, 12));
			m_bitsPerSample = int(getUInt16LE(fmt, 14));
			if (m_channels < 1 || m_channels > 2 || (m_bitsPerSample != 8 && m_bitsPerSample != 16))
				throw io::IOException(lang::Format("Unsupported WAV sample format ({0} channels, {1} bits per sample) in {2}",
					m_channels, m_bitsPerSample, m_stream->toString()));
			haveFmt = true;

			const int64_t rest = std::min<int64_t>(padded, avail) - WAV_FMT_BYTES;
			if (rest > 0 && m_stream->skip(int(rest)) != int(rest))
				break;
		}
		else if (std::memcmp(header, "data", 4) == 0)
		{
			if (!haveFmt)
				throw io::IOException(lang::Format("Missing fmt chunk before data chunk in wav file"));
			m_dataOffset = total - int(avail);
			// a size past the end of the file (or the 0xFFFFFFFF of a streaming writer) means "up to the end"
			m_dataSize = wholeFrames(int(std::min<int64_t>(size, avail)));
			return;
		}
		else
		{
			// past the format, a broken chunk only means there is no sound
			if (padded > avail || (padded > 0 && m_stream->skip(int(padded)) != int(padded)))
			{
				if (!haveFmt)
					throw failedToRead(padded, *m_stream);
				break;
			}
		}
	}
	m_dataSize = 0;
}

int AudioReader::readData_wav(void* buffer, int pos, int n)
{
	if (n <= 0 || pos < 0 || pos >= m_dataSize)
		return 0;
	const int count = int(std::min<int64_t>(n, int64_t(m_dataSize) - pos));
	if (!m_stream->seek(m_dataOffset + pos, io::InputStream::SEEK_FROM_START))
		return 0;
	char* out = static_cast<char*>(buffer);
	int done = 0;
	while (done < count)
	{
		int got = m_stream->read(out + done, count - done);
		if (got <= 0)
			break;
		done += got;
	}
	return done;
}

void AudioReader::init_mp3()
{
	std::lock_guard<std::mutex> lock(mp3LibraryMutex());
	if (sm_refCount == 0 && mpg123_init() != MPG123_OK)
		throw io::IOException(lang::Format("Failed to initialize MPG123 while reading {0}", m_stream->toString()));
	++sm_refCount;
	m_mp3Counted = true;
}

void AudioReader::close_mp3()
{
	if (m_mpg123)
	{
		mpg123_delete(m_mpg123);
		m_mpg123 = nullptr;
	}
	if (m_mp3Counted)
	{
		m_mp3Counted = false;
		std::lock_guard<std::mutex> lock(mp3LibraryMutex());
		if (--sm_refCount == 0)
			mpg123_exit();
	}
}

void AudioReader::readHeader_mp3()
{
	switch (startDecoder_mp3())
	{
	case MP3_STARTED:
		break;
	case MP3_NO_HANDLE:
		throw io::IOException(lang::Format("Failed to allocate MPG123 while reading {0}", m_stream->toString()));
	case MP3_NO_FEED:
		throw io::IOException(lang::Format("Failed to open MPG123 feed while reading {0}", m_stream->toString()));
	default:
		throw io::IOException(lang::Format("Failed to read MP3 header while reading {0}", m_stream->toString()));
	}

	long rate = 0;
	int channels = 0;
	int encoding = 0;
	if (mpg123_getformat(m_mpg123, &rate, &channels, &encoding) != MPG123_OK)
		throw io::IOException(lang::Format("Failed to read MP3 header while reading {0}", m_stream->toString()));
	if (encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2)
		throw io::IOException(lang::Format("Invalid bits per sample while reading {0}", m_stream->toString()));
	m_sampleRate = int(rate);
	m_channels = channels;
	m_bitsPerSample = 16;
	m_dataSize = -1;
}

AudioReader::Mp3Start AudioReader::startDecoder_mp3()
{
	if (m_mpg123)
	{
		mpg123_delete(m_mpg123);
		m_mpg123 = nullptr;
	}
	m_mp3BytePos = 0;
	int err = MPG123_OK;
	m_mpg123 = mpg123_new(nullptr, &err);
	if (!m_mpg123)
		return MP3_NO_HANDLE;
	mpg123_param(m_mpg123, MPG123_ADD_FLAGS, MPG123_QUIET, 0);

	// The mixer takes 16-bit samples: allow no other encoding, at any rate.
	mpg123_format_none(m_mpg123);
	const long* rates = nullptr;
	size_t rateCount = 0;
	mpg123_rates(&rates, &rateCount);
	for (size_t i = 0; i < rateCount; ++i)
		mpg123_format(m_mpg123, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

	if (mpg123_open_feed(m_mpg123) != MPG123_OK)
		return MP3_NO_FEED;

	unsigned char input[MP3_INPUT_CHUNK];
	for (;;)
	{
		int len = m_stream->read(input, MP3_INPUT_CHUNK);
		if (len < 1)
			return MP3_NO_FORMAT;
		size_t done = 0;
		int result = mpg123_decode(m_mpg123, input, size_t(len), nullptr, 0, &done);
		if (result == MPG123_NEW_FORMAT)
			return MP3_STARTED;
		if (result != MPG123_NEED_MORE && result != MPG123_OK)
			return MP3_NO_FORMAT;
	}
}

int AudioReader::readData_mp3(void* buffer, int pos, int n)
{
	if (n <= 0 || pos < 0 || !m_mpg123)
		return 0;
	s_mp3Reads.fetch_add(1, std::memory_order_relaxed);

	// The decoder's position is followed in bytes: a stream whose format changes
	// on the way has no single sample size to convert positions with.
	if (pos != m_mp3BytePos)
	{
		s_mp3Jumps.fetch_add(1, std::memory_order_relaxed);
		// A jump lands exactly where playing straight through would be. After
		// the decoder's own seek its synthesis filter stands at a position that
		// depends on what it decoded before, and rounds some samples one step
		// differently (seen at every rate, most at the lower ones). So a jump back
		// restarts the decoder at the beginning of the stream, and every jump
		// then decodes forward to pos, dropping what lies before it.
		if (pos < m_mp3BytePos)
		{
			// a new decoder: no state of the old one is left
			if (!m_stream->seek(0, io::InputStream::SEEK_FROM_START) || startDecoder_mp3() != MP3_STARTED)
			{
				m_mp3BytePos = INT64_MAX; // unknown: the next read starts over again
				return 0;
			}
		}
		unsigned char skipped[4096];
		while (m_mp3BytePos < pos)
		{
			const int64_t want = std::min<int64_t>(pos - m_mp3BytePos, int64_t(sizeof(skipped)));
			if (decode_mp3(skipped, size_t(want)) == 0)
				return 0; // the sound ends before pos
		}
	}
	return int(decode_mp3(static_cast<unsigned char*>(buffer), size_t(n)));
}

size_t AudioReader::decode_mp3(unsigned char* out, size_t n)
{
	unsigned char input[MP3_INPUT_CHUNK];
	size_t total = 0;
	size_t done = 0;
	int result = mpg123_decode(m_mpg123, nullptr, 0, out, n, &done);
	total += done;
	int idle = 0;
	while (total < n)
	{
		if (result == MPG123_NEED_MORE)
		{
			int len = m_stream->read(input, MP3_INPUT_CHUNK);
			if (len < 0)
				LANG_LOG(1, "Audio", "AudioReader::readData_mp3() ANOMALOUS BUFFER READ, returned len: %d", len);
			if (len < 1)
				break;
			done = 0;
			result = mpg123_decode(m_mpg123, input, size_t(len), out + total, n - total, &done);
			total += done;
			idle = 0;
		}
		else if (result == MPG123_NEW_FORMAT || result == MPG123_OK)
		{
			// a format change in mid-stream: keep decoding (the output stays 16-bit)
			done = 0;
			result = mpg123_decode(m_mpg123, nullptr, 0, out + total, n - total, &done);
			total += done;
			if (done == 0 && ++idle > 4)
				break;
		}
		else
		{
			break;
		}
	}
	m_mp3BytePos += int64_t(total);
	s_mp3DecodedBytes.fetch_add(int64_t(total), std::memory_order_relaxed);
	return total;
}

} // audio
