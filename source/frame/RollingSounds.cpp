/*
 * Plays the three rolling loops through a SoundSink. ResourceSoundSink forwards to the resources'
 * audio output and does nothing when the resources, the output or the clip is missing.
 * RollingSounds keeps one instance id per kind and reuses it while that instance still plays.
 */
#include "RollingSounds.h"

#include <audio/AudioOutput.h>
#include <game/Resources.h>

namespace frame
{

const char* const RollingSounds::NAMES[ROLLING_SOUND_COUNT] = {"wood_rolling", "rock_rolling", "light_rolling"};

int ResourceSoundSink::playLooped(const char* sound, float volume, int track)
{
	audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr;
	audio::AudioClip* clip = m_resources ? m_resources->getAudioClip(sound) : nullptr;
	if (!output || !clip)
		return -1;
	return output->playClip(clip, volume, true, track);
}

bool ResourceSoundSink::isPlaying(int id)
{
	audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr;
	return output && id >= 0 && output->isClipPlaying(id);
}

void ResourceSoundSink::setVolume(int id, float volume)
{
	if (audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr)
		output->setClipVolume(id, volume);
}

void ResourceSoundSink::stop(const char* sound)
{
	audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr;
	audio::AudioClip* clip = m_resources ? m_resources->getAudioClip(sound) : nullptr;
	if (output && clip)
		output->stopClip(clip);
}

void RollingSounds::drive(const float levels[ROLLING_SOUND_COUNT])
{
	for (int i = 0; i < ROLLING_SOUND_COUNT; ++i)
	{
		if (levels[i] > 0.0f)
		{
			// A level above 0 with a live instance only changes its volume. A lost instance (id
			// -1, or no longer playing) starts a new loop, whose id is again -1 when the sink
			// cannot play.
			if (m_ids[i] >= 0 && m_sink.isPlaying(m_ids[i]))
				m_sink.setVolume(m_ids[i], levels[i]);
			else
				m_ids[i] = m_sink.playLooped(NAMES[i], levels[i], TRACK);
		}
		else
		{
			// Stopping goes by name, so every instance of that sound stops, even one whose id was
			// forgotten by forget().
			m_sink.stop(NAMES[i]);
			m_ids[i] = -1;
		}
	}
}

void RollingSounds::stopAll()
{
	const float silent[ROLLING_SOUND_COUNT] = {0.0f, 0.0f, 0.0f};
	drive(silent);
}

void RollingSounds::forget()
{
	for (int& id : m_ids)
		id = -1;
}

} // frame
