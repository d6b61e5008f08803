#ifndef AUDIO_AUDIOREADER_H
#define AUDIO_AUDIOREADER_H

#include <audio/AudioConfiguration.h>
#include <io/FileFormat.h>
#include <io/IOException.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <mutex>
#include <stdint.h>

struct mpg123_handle_struct;

namespace audio
{

/**
 * Turns a byte stream into PCM sample data: parses a WAV header, decodes
 * MP3 through libmpg123's feed interface (always as signed 16-bit samples),
 * or takes raw PCM in a given configuration. Reads then answer any byte
 * position of the decoded sound.
 *
 * Sample data is little-endian signed 16-bit or unsigned 8-bit PCM,
 * interleaved by channel, in whole frames. All failures are io::IOException;
 * a WAV stream that ends before its "fmt " chunk is complete fails with
 * "Failed to read {0} bytes from {1}". An MP3 stream is read from its start.
 */
class AudioReader : public lang::Object
{
public:
	/** Reads the header of a WAV (FILEFORMAT_WAV) or MP3 (FILEFORMAT_MP3) stream. */
	AudioReader(lang::Ptr<io::InputStream> stream, io::FileFormat format);
	/** Raw PCM in the given configuration; the whole stream is sound data (whole frames of it). */
	AudioReader(lang::Ptr<io::InputStream> stream, const AudioConfiguration& configuration);
	~AudioReader() override;

	/**
	 * Takes the stream and reads its header by format: FILEFORMAT_UNKNOWN is raw
	 * PCM in the configuration, FILEFORMAT_WAV and FILEFORMAT_MP3 read their headers;
	 * any other format fails with "Unsupported audio file format while reading {0}".
	 */
	void reset(lang::Ptr<io::InputStream> stream, io::FileFormat format, const AudioConfiguration& configuration);

	/**
	 * Writes up to n bytes of PCM starting at byte position pos of the sound.
	 * Reads at any position give what playing straight through gives there.
	 * MP3 reads are cheapest going on where the last one ended; a jump decodes
	 * forward to pos, a jump back from the start of the stream.
	 * @return Bytes written; 0 at the end.
	 */
	int readData(void* buffer, int pos, int n);

	int audioFormat() const { return m_audioFormat; }
	int channels() const { return m_channels; }
	int sampleRate() const { return m_sampleRate; }
	int byteRate() const { return m_byteRate; }
	int blockAlign() const { return m_blockAlign; }
	int bitsPerSample() const { return m_bitsPerSample; }
	/** Bytes of PCM, whole frames only (a partial last frame is left out); -1 when unknown (MP3). */
	int dataSize() const { return m_dataSize; }
	/** Stream position of the first PCM byte. */
	int dataOffset() const { return m_dataOffset; }
	/** FILEFORMAT_WAV (also for raw PCM) or FILEFORMAT_MP3. */
	int format() const { return m_format; }

	/** One read that must deliver exactly n bytes, else "Failed to read {0} bytes from {1}". */
	static void readFully(lang::Ptr<io::InputStream> stream, void* buffer, int n);
	/** The exception of readFully: "Failed to read {0} bytes from {1}". */
	static io::IOException failedToRead(long long n, const io::InputStream& stream);
	static unsigned getUInt16LE(const void* data, int offset);
	static unsigned getUInt32LE(const void* data, int offset);

	/** Number of MP3 readers alive (the decoder library is initialised while it is above 0). */
	static int mp3ReaderCount();

	/** Work done by all MP3 readers of the process so far (for tests and profiling). */
	struct DecodeCounts
	{
		/** Calls of readData. */
		int64_t reads;
		/** Reads that did not go on where the decoder stood. */
		int64_t jumps;
		/** PCM bytes the decoder produced, including those dropped to reach a jump's position. */
		int64_t decodedBytes;
	};
	static DecodeCounts mp3DecodeCounts();

private:
	lang::Ptr<io::InputStream> m_stream;
	int m_format;
	int m_audioFormat;
	int m_channels;
	int m_sampleRate;
	int m_byteRate;
	int m_blockAlign;
	int m_bitsPerSample;
	int m_dataSize;
	int m_dataOffset;
	mpg123_handle_struct* m_mpg123;
	/** Byte position of the decoder's next output (counts every byte decoded, across format changes). */
	int64_t m_mp3BytePos;
	bool m_mp3Counted;
	std::mutex m_readMutex;

	static int sm_refCount;

	void clear();
	/** bytes rounded down to whole frames of the format. */
	int wholeFrames(int bytes) const;
	void readHeader_raw(const AudioConfiguration& configuration);
	void readHeader_wav();
	void init_mp3();
	void readHeader_mp3();
	void close_mp3();
	int readData_wav(void* buffer, int pos, int n);
	int readData_mp3(void* buffer, int pos, int n);
	enum Mp3Start
	{
		MP3_STARTED,
		MP3_NO_HANDLE,
		MP3_NO_FEED,
		MP3_NO_FORMAT,
	};
	/** Makes a new decoder (replacing any old one) and feeds it from the stream until the format is known. */
	Mp3Start startDecoder_mp3();
	/** Decodes up to n bytes at the decoder's position, feeding it from the stream as needed. */
	size_t decode_mp3(unsigned char* out, size_t n);

	AudioReader(const AudioReader&) = delete;
	AudioReader& operator=(const AudioReader&) = delete;
};

} // audio

#endif // AUDIO_AUDIOREADER_H
