/*
 * Drives the mix with no device. startDevice mixes a first queue of BUFFER_COUNT buffers and
 * starts the SilentQueue clock. Each fillBuffer then mixes and discards as many buffers as the
 * queue says real time has used up.
 */
#include "AudioOutputImpl_dummy.h"
#include <chrono>

namespace audio
{

int64_t monotonicMicros()
{
	// steady_clock is monotonic, so a change to the wall clock neither speeds up nor stalls the
	// pace.
	return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

AudioOutputImpl_dummy::AudioOutputImpl_dummy(const AudioConfiguration& configuration) :
	AudioOutputImpl(configuration),
	m_queue(bufferBytes(), configuration.samplesPerSecond * configuration.channels * configuration.bitsPerSample / 8,
		BUFFER_COUNT, MIN_REFILL)
{
}

AudioOutputImpl_dummy::~AudioOutputImpl_dummy()
{
	shutdown();
}

void AudioOutputImpl_dummy::startDevice()
{
	m_minGain = 0.f;
	m_maxGain = 1.f;
	// A master volume of -1 is replaced by the maximum gain of 1, the same as in the OpenAL silent
	// path.
	if (m_masterVolume.load() == -1.f)
		m_masterVolume.store(m_maxGain);
	for (int i = 0; i < BUFFER_COUNT; ++i)
		mixBuffer();
	m_queue.start(monotonicMicros());
}

void AudioOutputImpl_dummy::stopDevice()
{
}

void AudioOutputImpl_dummy::fillBuffer()
{
	const int count = m_queue.poll(monotonicMicros());
	for (int i = 0; i < count; ++i)
		mixBuffer();
}

} // audio
