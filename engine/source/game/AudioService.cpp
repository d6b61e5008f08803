/*
 * Owns at most one audio output, at most one audio input, and a table of clips keyed by name and
 * built against that output. An output must exist before clips are created, played or stopped, or
 * those calls throw. Queries and stop calls on a missing device return a neutral value or do
 * nothing instead. A clip is either streamed from a bundle file or decoded whole into memory, and
 * storing a clip under a name already in use first stops the old one.
 */
#include <game/AudioService.h>
#include <audio/AudioClip.h>
#include <audio/AudioInput.h>
#include <audio/AudioOutput.h>
#include <audio/AudioReader.h>
#include <audio/CompositeAudioClip.h>
#include <io/BundleInputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <algorithm>

namespace game
{

namespace
{

[[noreturn]] void throwException(const char* message)
{
	lang::throwError(lang::Exception(lang::Format(message)));
}

} // namespace

AudioService::AudioService()
{
}

AudioService::~AudioService()
{
	// Clips are released before the output they were created with.
	m_clips.clear();
	m_input = nullptr;
	m_output = nullptr;
}

audio::AudioOutput* AudioService::createOutput(const audio::AudioConfiguration& configuration)
{
	// The old output is released before the new one is built, so two never exist at once.
	m_output = nullptr;
	m_output = new audio::AudioOutput(configuration);
	return m_output.get();
}

audio::AudioInput* AudioService::createInput(const audio::AudioConfiguration& configuration)
{
	m_input = nullptr;
	m_input = new audio::AudioInput(configuration);
	return m_input.get();
}

void AudioService::storeClip(const std::string& name, audio::AudioClip* clip)
{
	// Takes a reference before the map entry is touched, so a clip passed as a raw pointer is
	// owned for the whole call.
	lang::Ptr<audio::AudioClip> keep = clip;
	auto it = m_clips.find(name);
	if (it != m_clips.end() && m_output)
		m_output->stopClip(it->second.get());
	m_clips[name] = keep;
}

void AudioService::createClip(const std::string& name, const std::string& path, io::FileFormat format, bool stream)
{
	if (!m_output)
		throwException("Trying to create audio but no audio output has been created");

	lang::Ptr<io::InputStream> in = new io::BundleInputStream(path);
	lang::Ptr<audio::AudioClip> clip;
	// A streamed clip keeps reading from the bundle stream. Otherwise all sample data is read now,
	// and the clip is built from memory using the reader's channels, bits per sample and sample
	// rate.
	if (stream)
	{
		clip = new audio::AudioClip(m_output.get(), in, format);
	}
	else
	{
		lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(in, format);
		std::vector<char> data;
		int size = 0;
		if (reader->dataSize() >= 0)
		{
			data.resize(size_t(reader->dataSize()));
			size = data.empty() ? 0 : std::max(0, reader->readData(data.data(), 0, int(data.size())));
		}
		else
		{
			// When the size is unknown, the buffer grows whenever less than one piece is free, by
			// doubling or by one piece, whichever is larger. From empty it becomes 4096 bytes,
			// after one full read 8192, then 16384. A read shorter than a piece ends the loop.
			const int piece = 4096;
			for (;;)
			{
				if (int(data.size()) - size < piece)
					data.resize(std::max(data.size() * 2, data.size() + size_t(piece)));
				const int got = std::max(0, reader->readData(data.data() + size, size, piece));
				size += got;
				if (got < piece)
					break;
			}
		}
		// Trims the spare capacity so the clip gets exactly the bytes read; a negative read result
		// counts as zero bytes.
		data.resize(size_t(size));
		const audio::AudioConfiguration configuration(reader->channels(), reader->bitsPerSample(), reader->sampleRate());
		clip = new audio::AudioClip(m_output.get(), data.data(), size, configuration);
	}
	storeClip(name, clip.get());
}

void AudioService::createCompositeClip(const std::string& name, std::vector<lang::Ptr<audio::AudioClip>> clips)
{
	lang::Ptr<audio::AudioClip> clip = new audio::CompositeAudioClip(m_output.get(), clips);
	storeClip(name, clip.get());
}

audio::AudioClip* AudioService::getClip(const std::string& name) const
{
	auto it = m_clips.find(name);
	return it == m_clips.end() ? nullptr : it->second.get();
}

int AudioService::playClip(const std::string& name, float volume, bool loop, int track)
{
	if (!m_output)
		throwException("Trying to play audio clip but no audio output has been created");
	audio::AudioClip* clip = getClip(name);
	// An unknown name returns -1 without touching the output.
	if (!clip)
		return -1;
	return m_output->playClip(clip, volume, loop, track);
}

void AudioService::stopClip(const std::string& name)
{
	if (!m_output)
		throwException("Trying to stop audio clip but no audio output has been created");
	if (audio::AudioClip* clip = getClip(name))
		m_output->stopClip(clip);
}

void AudioService::stopAllClips()
{
	if (!m_output)
		throwException("Trying to stop all audio clips but no audio output has been created");
	m_output->stopClips();
}

bool AudioService::isPlaying(const std::string& name) const
{
	audio::AudioClip* clip = getClip(name);
	return m_output && clip && m_output->isClipPlaying(clip);
}

bool AudioService::isPlaying(int id) const
{
	return m_output && m_output->isClipPlaying(id);
}

void AudioService::setMasterVolume(float volume)
{
	if (m_output)
		m_output->setMasterVolume(volume);
}

float AudioService::getMasterVolume() const
{
	return m_output ? m_output->getMasterVolume() : 0.0f;
}

void AudioService::startOutput()
{
	if (!m_output)
		throwException("Trying to start audio output but no audio output has been created");
	m_output->startOutput();
}

void AudioService::stopOutput()
{
	if (m_output)
		m_output->stopOutput();
}

void AudioService::startInput()
{
	if (!m_input)
		throwException("Trying to start audio input but no audio input has been created");
	m_input->startInput();
}

void AudioService::stopInput()
{
	if (m_input)
		m_input->stopInput();
}

} // game
