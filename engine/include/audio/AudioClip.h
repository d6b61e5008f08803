#ifndef AUDIO_AUDIOCLIP_H
#define AUDIO_AUDIOCLIP_H

#include <audio/AudioConfiguration.h>
#include <audio/AudioReader.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio
{

class AudioOutput;
class AudioClipCursor;
class SharedInputStream;

/**
 * A sound: one decoded file (WAV or MP3) or a block of raw PCM. Any number
 * of instances may play it at once, each with its own cursor. An MP3 clip
 * gives every cursor prepared for it a decoder of its own, all reading the
 * one stream, so instances playing at once each decode straight through.
 */
class AudioClip : public lang::Object
{
public:
	/** Reads the header of a WAV or MP3 stream (io::IOException on failure). The output is not kept. */
	AudioClip(AudioOutput* output, lang::Ptr<io::InputStream> stream, io::FileFormat format);
	/** Copies size bytes of raw PCM in the given configuration (null data gives silence). */
	AudioClip(AudioOutput* output, const void* data, int size, const AudioConfiguration& configuration);
	/** No stream and no reader: the base of a composite clip. */
	explicit AudioClip(AudioOutput* output);
	~AudioClip() override;

	/**
	 * Reads up to n bytes of PCM at the cursor and advances it.
	 * @return Bytes read; 0 when the clip has ended.
	 */
	virtual int getData(void* buffer, int n, AudioClipCursor* cursor);

	/**
	 * Gives a new cursor what playing this clip needs of its own: an MP3 clip
	 * (or a composite clip's MP3 parts) a decoder at its own position. Called
	 * on the main thread when an instance starts; when a decoder cannot be
	 * made (logged), the cursor reads through the clip's shared reader.
	 */
	virtual void prepareCursor(AudioClipCursor& cursor);

	virtual int audioFormat() const;
	virtual int channels() const;
	virtual int sampleRate() const;
	virtual int byteRate() const;
	virtual int blockAlign() const;
	virtual int bitsPerSample() const;
	/** Bytes of PCM; -1 when unknown. */
	virtual int dataSize() const;

private:
	lang::Ptr<io::InputStream> m_stream;
	lang::Ptr<AudioReader> m_reader;
	/** The stream as the decoders read it (MP3 only; null when it cannot be shared). */
	lang::Ptr<SharedInputStream> m_shared;

	AudioClip(const AudioClip&) = delete;
	AudioClip& operator=(const AudioClip&) = delete;
};

} // audio

#endif // AUDIO_AUDIOCLIP_H
