/*
 * Wraps a sound's data in an AudioReader and serves its bytes to playing instances. Each
 * instance's AudioClipCursor keeps its own byte position. For MP3 clips, prepareCursor gives the
 * cursor a decoder on its own view of the shared stream, and getData falls back to the clip's
 * reader when a cursor has none. Every format query returns 0 while the clip has no reader.
 */
#include <audio/AudioClip.h>
#include "SharedInputStream.h"
#include <audio/AudioClipCursor.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <exception>

namespace audio
{

AudioClip::AudioClip(AudioOutput*, lang::Ptr<io::InputStream> stream, io::FileFormat format) :
	m_stream(stream)
{
	// A decoder keeps a position and a state that jumps are costly to move:
	// MP3 readers get a view of the stream each, so that every playing
	// instance can have a decoder of its own.
	if (format == io::FILEFORMAT_MP3)
		m_shared = SharedInputStream::share(m_stream);
	m_reader = new AudioReader(m_shared ? m_shared->newView() : m_stream, format);
}

AudioClip::AudioClip(AudioOutput*, const void* data, int size, const AudioConfiguration& configuration)
{
	// A negative size throws before any stream or reader is made.
	if (size < 0)
		throw lang::Exception(lang::Format("Invalid size {0} of raw audio data", size));
	m_stream = new io::ByteArrayInputStream(data, size);
	m_reader = new AudioReader(m_stream, configuration);
}

// A clip without a reader: getData and every format query return 0.
AudioClip::AudioClip(AudioOutput*)
{
}

AudioClip::~AudioClip()
{
}

int AudioClip::getData(void* buffer, int n, AudioClipCursor* cursor)
{
	// Nothing is read without a reader or a cursor, or for a count of zero or less.
	if (!m_reader || !cursor || n <= 0)
		return 0;
	AudioReader* reader = cursor->decoderFor(this);
	if (!reader)
		reader = m_reader.get();
	// The read happens at the cursor's own position, and only a positive result moves it forward.
	int got = reader->readData(buffer, cursor->bytePos, n);
	if (got <= 0)
		return 0;
	cursor->bytePos += got;
	return got;
}

void AudioClip::prepareCursor(AudioClipCursor& cursor)
{
	// Only MP3 clips share their stream, and a cursor that already holds a decoder for this clip
	// keeps it.
	if (!m_shared || cursor.decoderFor(this))
		return;
	try
	{
		cursor.addDecoder(this, new AudioReader(m_shared->newView(), io::FILEFORMAT_MP3));
	}
	catch (const std::exception& e)
	{
		// On failure the cursor stays without a decoder, and getData then reads through the clip's
		// own reader.
		LANG_LOG_WARNING("Audio", "Sound shares its decoder with other instances: %s", e.what());
	}
}

int AudioClip::audioFormat() const
{
	return m_reader ? m_reader->audioFormat() : 0;
}
int AudioClip::channels() const
{
	return m_reader ? m_reader->channels() : 0;
}
int AudioClip::sampleRate() const
{
	return m_reader ? m_reader->sampleRate() : 0;
}
int AudioClip::byteRate() const
{
	return m_reader ? m_reader->byteRate() : 0;
}
int AudioClip::blockAlign() const
{
	return m_reader ? m_reader->blockAlign() : 0;
}
int AudioClip::bitsPerSample() const
{
	return m_reader ? m_reader->bitsPerSample() : 0;
}
int AudioClip::dataSize() const
{
	return m_reader ? m_reader->dataSize() : 0;
}

} // audio
