#include <audio/AudioClip.h>
#include <audio/AudioClipCursor.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>

namespace audio
{

AudioClip::AudioClip(AudioOutput*, lang::Ptr<io::InputStream> stream, io::FileFormat format) :
	m_stream(stream)
{
	m_reader = new AudioReader(m_stream, format);
}

AudioClip::AudioClip(AudioOutput*, const void* data, int size, const AudioConfiguration& configuration)
{
	if (size < 0)
		throw lang::Exception(lang::Format("Invalid size {0} of raw audio data", size));
	m_stream = new io::ByteArrayInputStream(data, size);
	m_reader = new AudioReader(m_stream, configuration);
}

AudioClip::AudioClip(AudioOutput*)
{
}

AudioClip::~AudioClip()
{
}

int AudioClip::getData(void* buffer, int n, AudioClipCursor* cursor)
{
	if (!m_reader || !cursor || n <= 0)
		return 0;
	int got = m_reader->readData(buffer, cursor->bytePos, n);
	if (got <= 0)
		return 0;
	cursor->bytePos += got;
	return got;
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
