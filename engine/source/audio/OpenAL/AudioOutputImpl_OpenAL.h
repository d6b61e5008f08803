#ifndef AUDIO_OPENAL_AUDIOOUTPUTIMPL_OPENAL_H
#define AUDIO_OPENAL_AUDIOOUTPUTIMPL_OPENAL_H

#include <audio/AudioOutputImpl.h>
#include <audio/SilentQueue.h>
#include <AL/al.h>
#include <AL/alc.h>
#include <string>

namespace audio
{

/**
 * Output through OpenAL: one streaming source fed from BUFFER_COUNT buffers.
 * Should the source or its buffers not be made when output starts, that run
 * goes on silently at real-time pace.
 */
class AudioOutputImpl_OpenAL : public AudioOutputImpl
{
public:
	/**
	 * Opens the default device and a context on it; null (nothing kept open)
	 * when either fails. The sound libraries' messages of a failed open are
	 * kept off standard error: the last of them goes to *complaint (when
	 * given) for the caller's one line.
	 */
	static AudioOutputImpl_OpenAL* tryCreate(const AudioConfiguration& configuration, std::string* complaint = nullptr);
	~AudioOutputImpl_OpenAL() override;

	bool isSilent() const override { return false; }

protected:
	void startDevice() override;
	void stopDevice() override;
	void fillBuffer() override;
	void applyMasterVolume(float volume) override;
	void closeDevice() override;

private:
	ALCdevice* m_device;
	ALCcontext* m_context;
	ALuint m_buffers[BUFFER_COUNT];
	ALuint m_source;
	ALenum m_format;
	bool m_haveSource;
	SilentQueue m_silentQueue;

	AudioOutputImpl_OpenAL(const AudioConfiguration& configuration, ALCdevice* device, ALCcontext* context);
	void loadBuffer(ALuint buffer);
};

} // audio

#endif // AUDIO_OPENAL_AUDIOOUTPUTIMPL_OPENAL_H
