/*
 * Shared base of the sound outputs. It checks a configuration, sizes one mix buffer, and keeps a
 * process-wide list of live outputs so that an exit handler can stop and close every device.
 * create() tries the OpenAL back-end, falls back to a silent output and warns once. startOutput()
 * and stopOutput() flip m_started under m_mutex and start or stop the mixer, the device hooks and
 * a feeder thread that polls fillBuffer(). A process-wide count of started outputs decides when
 * the session is made active or inactive, and session interruptions stop and restart output
 * through a static callback.
 */
#include <audio/AudioOutputImpl.h>
#include "OpenAL/AudioOutputImpl_OpenAL.h"
#include "dummy/AudioOutputImpl_dummy.h"
#include <audio/AudioSession.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/Functor.h>
#include <lang/log.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio
{

namespace
{

/** How long the feeder sleeps between looks at the device queue. */
const std::chrono::milliseconds FEEDER_POLL(5);

// validateConfiguration accepts samplesPerSecond only on an exact match with one of these.
const int SUPPORTED_RATES[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};

/** The outputs alive in the process. Never destroyed: the atexit handler may run after every static is gone. */
struct LiveOutputs
{
	std::mutex mutex;
	std::vector<AudioOutputImpl*> outputs;
};

LiveOutputs& liveOutputs()
{
	static LiveOutputs* live = new LiveOutputs();
	return *live;
}

void closeAllAtExit()
{
	AudioOutputImpl::closeAllOutputs();
}

} // namespace

// Number of outputs currently started in the process; the session is deactivated when it falls to
// zero.
std::atomic<int> AudioOutputImpl::s_outputStartedCount(0);

AudioOutputImpl::AudioOutputImpl(const AudioConfiguration& configuration) :
	m_masterVolume(-1.f),
	m_minGain(0.f),
	m_maxGain(1.f),
	m_configuration(configuration),
	m_bufferBytes(0),
	m_started(false)
{
	// Throws before the listener and list entry are registered, so a rejected configuration leaves
	// nothing behind.
	validateConfiguration(configuration, "AudioOutput");
	// About 25 ms of sound rounded up to a power of two, e.g. 16-bit stereo at 44100 gives 8192
	// bytes.
	m_bufferBytes = bufferBytesFor(configuration);
	m_mixBufferData.resize(size_t(m_bufferBytes));
	// The session holds a single listener, so the most recently constructed output replaces any
	// earlier one.
	AudioSession::setInterruptionListener(&AudioOutputImpl::interruptionListenerCallback, this);

	LiveOutputs& live = liveOutputs();
	// Registered after the sound library was loaded, so the handler runs before the library's own clean-up.
	static std::once_flag registered;
	std::call_once(registered, [] { std::atexit(&closeAllAtExit); });
	std::lock_guard<std::mutex> lock(live.mutex);
	live.outputs.push_back(this);
}

// Validating first makes a bad configuration throw instead of quietly getting a silent output.
AudioOutputImpl* AudioOutputImpl::create(const AudioConfiguration& configuration)
{
	validateConfiguration(configuration, "AudioOutput");
	std::string complaint;
	if (AudioOutputImpl* output = AudioOutputImpl_OpenAL::tryCreate(configuration, &complaint))
		return output;
	// The warning appears once per process, with the complaint of the first failed attempt only.
	static std::once_flag logged;
	std::call_once(logged, [&complaint] {
		if (complaint.empty())
			LANG_LOG_WARNING("Audio", "No sound device could be opened; sound output is silent");
		else
			LANG_LOG_WARNING("Audio", "No sound device could be opened (%s); sound output is silent", complaint.c_str());
	});
	return new AudioOutputImpl_dummy(configuration);
}

AudioOutputImpl::~AudioOutputImpl()
{
	// back-ends have stopped output in their own destructors (shutdown)
	AudioSession::removeInterruptionListener(this);
	LiveOutputs& live = liveOutputs();
	std::lock_guard<std::mutex> lock(live.mutex);
	// Removes this output's entry; a pointer not in the list leaves it unchanged.
	live.outputs.erase(std::remove(live.outputs.begin(), live.outputs.end(), this), live.outputs.end());
}

// The list lock is held for the whole pass, so no output can leave the list while it is being
// stopped and closed.
void AudioOutputImpl::closeAllOutputs()
{
	LiveOutputs& live = liveOutputs();
	std::lock_guard<std::mutex> lock(live.mutex);
	for (AudioOutputImpl* output : live.outputs)
	{
		output->stopOutput();
		output->closeDevice();
	}
}

// Detaching from the session first means no later interruption reaches this output while it stops.
void AudioOutputImpl::shutdown()
{
	AudioSession::removeInterruptionListener(this);
	{
		// Out of the process's list first: the end of the process no longer reaches an output going away.
		LiveOutputs& live = liveOutputs();
		std::lock_guard<std::mutex> lock(live.mutex);
		live.outputs.erase(std::remove(live.outputs.begin(), live.outputs.end(), this), live.outputs.end());
	}
	stopOutput();
}

void AudioOutputImpl::validateConfiguration(const AudioConfiguration& configuration, const char* owner)
{
	if (configuration.channels != 1 && configuration.channels != 2)
		throw lang::Exception(lang::Format("Unsupported count of channels while creating {0}", owner));
	if (configuration.bitsPerSample != 8 && configuration.bitsPerSample != 16)
		throw lang::Exception(lang::Format("Unsupported bits per sample while creating {0}", owner));
	for (int rate : SUPPORTED_RATES)
		if (configuration.samplesPerSecond == rate)
			return;
	throw lang::Exception(lang::Format("Unsupported samples per second while creating {0}", owner));
}

int AudioOutputImpl::bufferBytesFor(const AudioConfiguration& configuration)
{
	const int frame = configuration.bitsPerSample / 8 * configuration.channels;
	if (frame <= 0 || configuration.samplesPerSecond <= 0)
		return 0;
	// frame * rate / 40 is a fortieth of a second; it is rounded up to whole frames, then to the
	// next power of two. Example: 8-bit mono at 8000 gives 200, then 256.
	int bytes = frame * configuration.samplesPerSecond / 40;
	bytes = (bytes + frame - 1) / frame * frame;
	int size = 1;
	while (size < bytes)
		size <<= 1;
	return size;
}

int AudioOutputImpl::outputStartedCount()
{
	return s_outputStartedCount.load();
}

void AudioOutputImpl::interruptionListenerCallback(void* clientData, unsigned long state)
{
	AudioOutputImpl* output = static_cast<AudioOutputImpl*>(clientData);
	// Interruption states other than begin and end are ignored.
	if (!output)
		return;
	if (state == AudioSession::END_INTERRUPTION)
		output->startOutput();
	else if (state == AudioSession::BEGIN_INTERRUPTION)
		output->stopOutput();
}

// Calling this while already started does nothing and returns true.
bool AudioOutputImpl::startOutput()
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	if (m_started.load())
		return true;

	// Set before the thread exists because threadFunc leaves its loop at once when m_started is
	// false.
	m_started.store(true);
	++s_outputStartedCount;
	m_mixer.start();
	AudioSession::setCategory(AudioSession::CATEGORY_AMBIENT_SOUND);
	AudioSession::setActive(true);

	try
	{
		startDevice();
		m_thread = new lang::Thread(lang::Functor(&AudioOutputImpl::threadFunc, this), true);
		// a no-op under the default time-sharing policy; the feeder relies on its short poll instead
		m_thread->setPriority(m_thread->priority() + 5);
	}
	catch (...)
	{
		// Cleared before m_thread is reset so a feeder that already began leaves its loop and can
		// be joined.
		m_started.store(false);
		m_thread = nullptr;
		stopDevice();
		m_mixer.stop();
		// Deactivates the session only when no other output is still started.
		if (--s_outputStartedCount == 0)
			AudioSession::setActive(false);
		throw;
	}
	return true;
}

void AudioOutputImpl::stopOutput()
{
	{
		std::lock_guard<lang::Mutex> lock(m_mutex);
		if (!m_started.load())
			return;

		m_started.store(false);
		// The zero test uses this call's own decrement, not a later read that another output could
		// change.
		const int stillStarted = --s_outputStartedCount;
		// joins the feeder thread, which ends after at most one more refill
		m_thread = nullptr;
		stopDevice();
		m_mixer.stop();
		if (stillStarted == 0)
			AudioSession::setActive(false);
	}
	// Runs after m_mutex has been released.
	m_mixer.releaseDeferred();
}

void AudioOutputImpl::setMasterVolume(float volume)
{
	std::lock_guard<lang::Mutex> lock(m_mutex);
	// The value is stored even while stopped; it reaches the device only while started.
	m_masterVolume.store(volume);
	if (m_started.load())
		applyMasterVolume(volume);
}

// Mixes exactly m_bufferBytes into the one owned buffer, so each call overwrites what the previous
// call returned.
const uint8_t* AudioOutputImpl::mixBuffer()
{
	if (m_configuration.bitsPerSample == 16)
		m_mixer.mixUnlimited16(m_configuration, m_mixBufferData.data(), unsigned(m_bufferBytes));
	else
		m_mixer.mixUnlimited8(m_configuration, m_mixBufferData.data(), unsigned(m_bufferBytes));
	return m_mixBufferData.data();
}

void AudioOutputImpl::threadFunc()
{
	while (m_started.load())
	{
		// Checking the flag again after the sleep skips the refill when output stopped during the
		// sleep.
		std::this_thread::sleep_for(FEEDER_POLL);
		if (!m_started.load())
			break;
		try
		{
			fillBuffer();
		}
		catch (const std::exception& e)
		{
			// A failed refill is logged and the loop goes on, so one failure does not end feeding.
			LANG_LOG_ERROR("Audio", "Audio feeder failed: %s", e.what());
		}
	}
}

} // audio
