#ifndef AUDIO_AUDIOCONFIGURATION_H
#define AUDIO_AUDIOCONFIGURATION_H

namespace audio
{

/** Layout of PCM sample data: channel count, sample size and sample rate. */
struct AudioConfiguration
{
	int channels;
	int bitsPerSample;
	int samplesPerSecond;

	AudioConfiguration() :
		channels(0),
		bitsPerSample(0),
		samplesPerSecond(0)
	{}
	AudioConfiguration(int channels_, int bitsPerSample_, int samplesPerSecond_) :
		channels(channels_),
		bitsPerSample(bitsPerSample_),
		samplesPerSecond(samplesPerSecond_)
	{}
};

} // audio

#endif // AUDIO_AUDIOCONFIGURATION_H
