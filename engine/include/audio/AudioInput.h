#ifndef AUDIO_AUDIOINPUT_H
#define AUDIO_AUDIOINPUT_H

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio
{

class AudioInputImpl;

/** Sound input. Only its configuration is checked; no capture device is opened and no data is produced. */
class AudioInput : public lang::Object
{
public:
	/**
	 * @exception lang::Exception "Unsupported count of channels while creating AudioInput",
	 * "Unsupported bits per sample while creating AudioInput" or
	 * "Unsupported samples per second while creating AudioInput".
	 */
	explicit AudioInput(const AudioConfiguration& configuration);
	~AudioInput() override;

	/** Does nothing; returns true. */
	bool startInput();
	/** Does nothing. */
	void stopInput();

private:
	lang::Ptr<AudioInputImpl> m_impl;
};

} // audio

#endif // AUDIO_AUDIOINPUT_H
