#ifndef AUDIO_AUDIOOUTPUT_H
#define AUDIO_AUDIOOUTPUT_H

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio
{

class AudioClip;
class AudioOutputImpl;

/**
 * The sound output: mixes the playing clips on eight tracks and plays them
 * through one streaming source on the default device, fed by its own thread.
 * Without a sound device it runs silently at the same pace.
 *
 * Created stopped; instances survive a stop and sound again after the next start.
 */
class AudioOutput : public lang::Object
{
public:
	/**
	 * @exception lang::Exception "Unsupported count of channels while creating AudioOutput",
	 * "Unsupported bits per sample while creating AudioOutput" or
	 * "Unsupported samples per second while creating AudioOutput".
	 */
	explicit AudioOutput(const AudioConfiguration& configuration);
	~AudioOutput() override;

	/** Starts output (nothing when started). Returns true. */
	bool startOutput();
	/** Stops output (nothing when stopped). */
	void stopOutput();

	/** @return The instance id, or -1 when output is stopped, the track is full or the clip is null. */
	int playClip(AudioClip* clip, float volume, bool loop, int track);
	void stopClip(AudioClip* clip);
	bool isClipPlaying(AudioClip* clip);
	bool isClipPlaying(int id);
	void stopClips();
	void setTrackVolume(float volume, int track);
	void setClipCountLimit(int track, int limit);
	void setClipVolume(int id, float volume);
	float getTrackVolume(int track);

	/**
	 * Releases the clips (and their decoders) of the sounds that ended on the
	 * feeder thread. The clip calls above do this too; an owner that makes no
	 * such call for a while may call it once a frame. Main thread.
	 */
	void releaseDeferred();

	/** Sets the source gain while output runs (no clamping). */
	void setMasterVolume(float volume);
	/** -1 until the first start unless set before; then the device's maximum gain. */
	float getMasterVolume();

	/** The implementation (mixer, device, feeder thread). */
	AudioOutputImpl* impl() const { return m_impl.get(); }

private:
	lang::Ptr<AudioOutputImpl> m_impl;

	AudioOutput(const AudioOutput&) = delete;
	AudioOutput& operator=(const AudioOutput&) = delete;
};

} // audio

#endif // AUDIO_AUDIOOUTPUT_H
