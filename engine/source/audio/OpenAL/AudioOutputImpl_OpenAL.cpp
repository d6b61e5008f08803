/*
 * Plays the mix through OpenAL. tryCreate opens the default device and a context, and the
 * constructor keeps them. startDevice makes one source with BUFFER_COUNT buffers, fills each from
 * mixBuffer and queues them; fillBuffer then refills and requeues the buffers the source has
 * finished. When the source or its buffers cannot be made, m_haveSource stays false and the same
 * calls drive m_silentQueue instead, which mixes and drops buffers at real-time pace. stopDevice
 * deletes the source and buffers and suspends the context, and the destructor runs shutdown and
 * then closeDevice, which destroys the context and device.
 */
#include "AudioOutputImpl_OpenAL.h"
#include "../dummy/AudioOutputImpl_dummy.h"
#include <lang/log.h>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace audio
{

namespace
{

// Any channel count other than 1 is treated as stereo, and any bit depth other than 8 as 16-bit;
// e.g. 2 channels at 16 bits gives AL_FORMAT_STEREO16.
ALenum formatOf(const AudioConfiguration& c)
{
	if (c.channels == 1)
		return c.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
	return c.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

/**
 * Opens the default device with the process's standard error caught in a
 * temporary file: on a machine without a sound card the sound libraries
 * write a page of complaints there (ALSA's "cannot find card", OpenAL's
 * "(EE)" lines) that only say "no sound card" at length. When a device
 * opens, what they wrote goes on to standard error as it was; when none
 * does, their last line comes back in *complaint for the caller's one line.
 */
ALCdevice* openDefaultDevice(std::string* complaint)
{
	// Flushing first keeps text already buffered for stderr out of the temporary file.
	std::fflush(stderr);
	FILE* caught = std::tmpfile();
	// The old stderr descriptor is duplicated only when the temporary file exists, so that it can
	// be put back afterwards.
	const int saved = caught ? dup(STDERR_FILENO) : -1;
	if (saved < 0 || dup2(fileno(caught), STDERR_FILENO) < 0)
	{
		if (saved >= 0)
			close(saved);
		if (caught)
			std::fclose(caught);
		// When the redirection cannot be set up, the device is opened with stderr untouched, and
		// *complaint is left as it was.
		return alcOpenDevice(nullptr);
	}
	ALCdevice* device = alcOpenDevice(nullptr);
	// Flushed before restoring, so that anything written through the stderr stream during the open
	// lands in the file and not on the terminal later.
	std::fflush(stderr);
	dup2(saved, STDERR_FILENO);
	close(saved);

	std::string text;
	std::rewind(caught);
	char buffer[1024];
	size_t n;
	// The check runs after each read, so the copy may pass 65536 bytes by up to one 1024-byte
	// chunk before it stops.
	while ((n = std::fread(buffer, 1, sizeof(buffer), caught)) > 0 && text.size() < 65536)
		text.append(buffer, n);
	std::fclose(caught);
	if (device)
	{
		if (!text.empty())
			std::fwrite(text.data(), 1, text.size(), stderr);
		return device;
	}
	// Trailing line ends are stripped so that the last line taken is the last non-empty one; e.g.
	// "a\nb\n" gives "b", and text with no newline is returned whole.
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
		text.pop_back();
	const size_t lastLine = text.rfind('\n');
	*complaint = lastLine == std::string::npos ? text : text.substr(lastLine + 1);
	return nullptr;
}

} // namespace

AudioOutputImpl_OpenAL* AudioOutputImpl_OpenAL::tryCreate(const AudioConfiguration& configuration, std::string* complaint)
{
	validateConfiguration(configuration, "AudioOutput");
	std::string caught;
	ALCdevice* device = openDefaultDevice(&caught);
	// openDefaultDevice fills caught only on failure, so on success *complaint is set to an empty
	// string.
	if (complaint)
		*complaint = caught;
	if (!device)
		return nullptr;
	// A context failure also closes the device, so that a null return leaves nothing open.
	ALCcontext* context = alcCreateContext(device, nullptr);
	if (!context)
	{
		alcCloseDevice(device);
		return nullptr;
	}
	// If the constructor throws, the context and device it would have owned are released here
	// before the exception goes on.
	try
	{
		return new AudioOutputImpl_OpenAL(configuration, device, context);
	}
	catch (...)
	{
		alcDestroyContext(context);
		alcCloseDevice(device);
		throw;
	}
}

AudioOutputImpl_OpenAL::AudioOutputImpl_OpenAL(const AudioConfiguration& configuration, ALCdevice* device, ALCcontext* context) :
	AudioOutputImpl(configuration),
	m_device(device),
	m_context(context),
	m_buffers(),
	m_source(0),
	m_format(formatOf(configuration)),
	m_haveSource(false),
	m_silentQueue(bufferBytes(), configuration.samplesPerSecond * configuration.channels * configuration.bitsPerSample / 8,
		BUFFER_COUNT, MIN_REFILL)
{
}

AudioOutputImpl_OpenAL::~AudioOutputImpl_OpenAL()
{
	shutdown();
	closeDevice();
}

void AudioOutputImpl_OpenAL::closeDevice()
{
	// A null device means it was closed already, so a second call does nothing.
	if (!m_device)
		return;
	if (alcGetCurrentContext() == m_context)
		alcMakeContextCurrent(nullptr);
	alcDestroyContext(m_context);
	alcCloseDevice(m_device);
	m_context = nullptr;
	m_device = nullptr;
}

void AudioOutputImpl_OpenAL::loadBuffer(ALuint buffer)
{
	// Each load mixes one fresh buffer of bufferBytes() bytes and hands it to OpenAL at the
	// configured sample rate.
	const uint8_t* data = mixBuffer();
	alBufferData(buffer, m_format, data, bufferBytes(), configuration().samplesPerSecond);
}

void AudioOutputImpl_OpenAL::startDevice()
{
	// Reset first, so that any failure below leads to the silent path.
	m_haveSource = false;
	if (m_context)
	{
		alcMakeContextCurrent(m_context);
		alcProcessContext(m_context);
		// Clears any pending error, so the check after alGenBuffers sees only that call's result.
		alGetError();
		alGenBuffers(BUFFER_COUNT, m_buffers);
	}
	if (m_context && alGetError() == AL_NO_ERROR)
	{
		// If the source cannot be made, the buffers created just before are deleted, so the silent
		// path holds none.
		alGenSources(1, &m_source);
		if (alGetError() == AL_NO_ERROR)
			m_haveSource = true;
		else
			alDeleteBuffers(BUFFER_COUNT, m_buffers);
	}

	// Without a source, the gains become 0 to 1, the first BUFFER_COUNT buffers are mixed and
	// dropped as if they were queued, and the silent queue starts timing from now. The error is
	// logged only once per process.
	if (!m_haveSource)
	{
		static std::once_flag logged;
		std::call_once(logged, [] { LANG_LOG_ERROR("Audio", "Could not create the OpenAL source and buffers; sound output is silent"); });
		m_minGain = 0.f;
		m_maxGain = 1.f;
		// A master volume of -1 is replaced by the maximum gain.
		if (m_masterVolume.load() == -1.f)
			m_masterVolume.store(m_maxGain);
		for (int i = 0; i < BUFFER_COUNT; ++i)
			mixBuffer();
		m_silentQueue.start(monotonicMicros());
		return;
	}

	alGetSourcef(m_source, AL_MIN_GAIN, &m_minGain);
	alGetSourcef(m_source, AL_MAX_GAIN, &m_maxGain);
	if (m_masterVolume.load() == -1.f)
		m_masterVolume.store(m_maxGain);

	// The source sits at the listener, relative to it, with no rolloff, so distance never changes
	// its loudness.
	const ALfloat zero[3] = {0.f, 0.f, 0.f};
	alSourcefv(m_source, AL_POSITION, zero);
	alSourcefv(m_source, AL_VELOCITY, zero);
	alSourcefv(m_source, AL_DIRECTION, zero);
	alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.f);
	alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
	alSourcef(m_source, AL_GAIN, m_masterVolume.load());

	// Every buffer is filled and queued before play, so the source starts with a full queue.
	for (int i = 0; i < BUFFER_COUNT; ++i)
		loadBuffer(m_buffers[i]);
	alSourceQueueBuffers(m_source, BUFFER_COUNT, m_buffers);
	alSourcePlay(m_source);

	// Any error from setting up the source through play is only logged; m_haveSource stays true.
	ALenum error = alGetError();
	if (error != AL_NO_ERROR)
		LANG_LOG_ERROR("Audio", "OpenAL failed to start the sound source (error 0x%x)", unsigned(error));
}

void AudioOutputImpl_OpenAL::stopDevice()
{
	if (m_haveSource)
	{
		alSourceStop(m_source);
		// alSourceStop is synchronous in practice; wait a little in case it is not
		for (int tries = 0; tries < 200; ++tries)
		{
			ALint state = AL_STOPPED;
			alGetSourcei(m_source, AL_SOURCE_STATE, &state);
			if (state != AL_PLAYING)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// Detaching the buffers from the source first allows them to be deleted, because OpenAL
		// refuses to delete buffers that are still queued.
		alSourcei(m_source, AL_BUFFER, 0);
		alDeleteSources(1, &m_source);
		alDeleteBuffers(BUFFER_COUNT, m_buffers);
		m_haveSource = false;
		m_source = 0;
	}
	// The context is made non-current and suspended in both paths, with or without a source.
	if (m_context)
	{
		alcMakeContextCurrent(nullptr);
		alcSuspendContext(m_context);
	}
}

void AudioOutputImpl_OpenAL::fillBuffer()
{
	// Silent path: the queue reports how many buffers real time has used up, and that many are
	// mixed and dropped.
	if (!m_haveSource)
	{
		const int count = m_silentQueue.poll(monotonicMicros());
		for (int i = 0; i < count; ++i)
			mixBuffer();
		return;
	}

	ALint processed = 0;
	alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
	// Refills happen only in batches of at least MIN_REFILL, and never of more than BUFFER_COUNT,
	// which is the size of the local array.
	if (processed < MIN_REFILL)
		return;
	if (processed > BUFFER_COUNT)
		processed = BUFFER_COUNT;

	ALuint buffers[BUFFER_COUNT];
	alSourceUnqueueBuffers(m_source, processed, buffers);
	for (ALint i = 0; i < processed; ++i)
		loadBuffer(buffers[i]);
	alSourceQueueBuffers(m_source, processed, buffers);

	// A source that ran out of queued buffers because refills came late has stopped, so it is
	// started again with the new buffers.
	ALint state = AL_PLAYING;
	alGetSourcei(m_source, AL_SOURCE_STATE, &state);
	if (state == AL_STOPPED)
		alSourcePlay(m_source);
}

void AudioOutputImpl_OpenAL::applyMasterVolume(float volume)
{
	// Without a source nothing is applied here; startDevice sets AL_GAIN from m_masterVolume
	// whenever it makes a source.
	if (m_haveSource)
		alSourcef(m_source, AL_GAIN, volume);
}

} // audio
