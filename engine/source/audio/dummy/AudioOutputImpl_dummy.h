#ifndef AUDIO_DUMMY_AUDIOOUTPUTIMPL_DUMMY_H
#define AUDIO_DUMMY_AUDIOOUTPUTIMPL_DUMMY_H

#include <audio/AudioOutputImpl.h>
#include <audio/SilentQueue.h>

namespace audio
{

/**
 * Output without a sound device: the feeder mixes and discards buffers at
 * the pace a device would play them, so sounds end on time.
 */
class AudioOutputImpl_dummy : public AudioOutputImpl
{
public:
	explicit AudioOutputImpl_dummy(const AudioConfiguration& configuration);
	~AudioOutputImpl_dummy() override;

	bool isSilent() const override { return true; }

protected:
	void startDevice() override;
	void stopDevice() override;
	void fillBuffer() override;
	void applyMasterVolume(float) override {}

private:
	SilentQueue m_queue;
};

/** Microseconds of a monotonic clock. */
int64_t monotonicMicros();

} // audio

#endif // AUDIO_DUMMY_AUDIOOUTPUTIMPL_DUMMY_H
