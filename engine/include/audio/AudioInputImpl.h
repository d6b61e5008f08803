#ifndef AUDIO_AUDIOINPUTIMPL_H
#define AUDIO_AUDIOINPUTIMPL_H

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>

namespace audio
{

/** The working part of an audio::AudioInput: keeps the configuration, captures nothing. */
class AudioInputImpl : public lang::Object
{
public:
	/** @exception lang::Exception for an unsupported configuration ("... while creating AudioInput"). */
	explicit AudioInputImpl(const AudioConfiguration& configuration);
	~AudioInputImpl() override;

	const AudioConfiguration& configuration() const { return m_configuration; }

private:
	AudioConfiguration m_configuration;
};

} // audio

#endif // AUDIO_AUDIOINPUTIMPL_H
