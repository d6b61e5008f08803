/*
 * Holds an audio input's configuration, checked on construction with the output's validation
 * rules. Starting always reports success and stopping does nothing.
 */
#include <audio/AudioInput.h>
#include <audio/AudioInputImpl.h>
#include <audio/AudioOutputImpl.h>

namespace audio
{

AudioInputImpl::AudioInputImpl(const AudioConfiguration& configuration) :
	m_configuration(configuration)
{
	AudioOutputImpl::validateConfiguration(configuration, "AudioInput");
}

AudioInputImpl::~AudioInputImpl()
{
}

AudioInput::AudioInput(const AudioConfiguration& configuration) :
	m_impl(new AudioInputImpl(configuration))
{
}

AudioInput::~AudioInput()
{
}

bool AudioInput::startInput()
{
	return true;
}

void AudioInput::stopInput()
{
}

} // audio
