#ifndef AUDIO_AUDIOOUTPUTIMPL_H
#define AUDIO_AUDIOOUTPUTIMPL_H

#include <audio/AudioConfiguration.h>
#include <audio/AudioMixer.h>
#include <lang/Mutex.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>
#include <atomic>
#include <stdint.h>
#include <vector>

namespace audio
{

/**
 * The working part of an audio::AudioOutput: the mixer, the device side of a
 * back-end (OpenAL, or a silent one when there is no sound device) and the
 * feeder thread that refills the device's buffer queue from the mixer.
 *
 * Locks: the output mutex serialises start and stop; the feeder thread never
 * takes it. When several are held they are taken in this order: the
 * process's list of open outputs (closeAllOutputs), the output mutex, the
 * mixer's mix lock, the mixer mutex, the mixer's release queue.
 *
 * Objects: the feeder thread never destroys a clip or a decoder. The mixer
 * hands the references of the sounds that ended to its release queue, which
 * the main thread empties at its next clip call, releaseDeferred, or
 * stopOutput (after the feeder thread is joined, outside the output mutex).
 *
 * The end of the process: an output still open when the process exits
 * (exit() called by a library, or before its owner was destroyed) is
 * stopped and its device closed by a handler the first output registers
 * with atexit, so the feeder thread is joined and the sound library finds
 * no device open when it cleans up after it.
 */
class AudioOutputImpl : public lang::Object
{
public:
	/** Buffers in the device queue. */
	enum
	{
		BUFFER_COUNT = 6
	};
	/** Fewest finished buffers worth a refill. */
	enum
	{
		MIN_REFILL = 2
	};

	/**
	 * The OpenAL output on the default device; when no device opens, a silent
	 * output that consumes sound at the same pace (logged once per process).
	 * @exception lang::Exception for an unsupported configuration.
	 */
	static AudioOutputImpl* create(const AudioConfiguration& configuration);

	~AudioOutputImpl() override;

	/** Starts the mixer, the device and the feeder thread; does nothing when started. Returns true. */
	bool startOutput();
	/** Stops the feeder thread, the device and the mixer (instances are kept); does nothing when stopped. */
	void stopOutput();
	bool isStarted() const { return m_started.load(); }

	AudioMixer& mixer() { return m_mixer; }
	const AudioConfiguration& configuration() const { return m_configuration; }
	int bufferBytes() const { return m_bufferBytes; }

	/** Stores the volume and, while output runs, applies it to the device (no clamping). */
	void setMasterVolume(float volume);
	/** The stored master volume: -1 until the first start, unless set before. */
	float getMasterVolume() const { return m_masterVolume.load(); }

	/** True for the output that has no sound device. */
	virtual bool isSilent() const = 0;

	/**
	 * Bytes per device buffer: a fortieth of a second, rounded up to whole
	 * frames, then up to a power of two.
	 */
	static int bufferBytesFor(const AudioConfiguration& configuration);
	/**
	 * Checks channels (1 or 2), bits (8 or 16) and rate, in that order:
	 * lang::Exception "Unsupported count of channels while creating {owner}",
	 * "... bits per sample ..." and "... samples per second ...".
	 */
	static void validateConfiguration(const AudioConfiguration& configuration, const char* owner);
	/** Outputs started in this process. */
	static int outputStartedCount();
	/** Session interruption listener: clientData is the output; an interruption's beginning stops it, its end starts it. */
	static void interruptionListenerCallback(void* clientData, unsigned long state);
	/** Stops every output of the process and closes its device (the atexit handler; callable before, for tests). */
	static void closeAllOutputs();

protected:
	/** Validates the configuration and registers as the session's interruption listener. */
	explicit AudioOutputImpl(const AudioConfiguration& configuration);

	/** Every back-end's destructor calls this first: leaves the session and stops output. */
	void shutdown();

	/** Starts the device with a full queue of freshly mixed buffers (output mutex held, mixer started). */
	virtual void startDevice() = 0;
	/** Stops the device and frees its buffers (output mutex held, feeder thread joined). */
	virtual void stopDevice() = 0;
	/** Feeder thread: refills the buffers the device has finished. */
	virtual void fillBuffer() = 0;
	/** Applies the master volume to the running device. */
	virtual void applyMasterVolume(float volume) = 0;
	/** Closes the device for good (output stopped); a later start is silent. Nothing for a back-end without one. */
	virtual void closeDevice() {}

	/** Mixes one buffer (bufferBytes) into the mix buffer and returns it. */
	const uint8_t* mixBuffer();

	std::atomic<float> m_masterVolume;
	float m_minGain;
	float m_maxGain;

private:
	AudioConfiguration m_configuration;
	AudioMixer m_mixer;
	lang::Ptr<lang::Thread> m_thread;
	lang::Mutex m_mutex;
	int m_bufferBytes;
	std::vector<uint8_t> m_mixBufferData;
	std::atomic<bool> m_started;

	static std::atomic<int> s_outputStartedCount;

	void threadFunc();
};

} // audio

#endif // AUDIO_AUDIOOUTPUTIMPL_H
