#ifndef AUDIO_AUDIOCLIPINSTANCE_H
#define AUDIO_AUDIOCLIPINSTANCE_H

#include <audio/AudioClip.h>
#include <audio/AudioClipCursor.h>
#include <lang/Ptr.h>

namespace audio
{

/** One playing sound. Copies share the clip and the cursor. */
class AudioClipInstance
{
public:
	lang::Ptr<AudioClip> clip;
	lang::Ptr<AudioClipCursor> cursor;
	float volume;
	int id;
	int track;
	bool loop;
	bool ended;

	AudioClipInstance() :
		volume(0.f),
		id(-1),
		track(0),
		loop(false),
		ended(false)
	{}

	/**
	 * Reads up to n bytes of the sound into buffer. Reaching the end rewinds a
	 * looping instance (which so fills the whole request) and ends any other.
	 * A looping clip that yields nothing right after a rewind ends too.
	 * @return Bytes read.
	 */
	int fetchData(void* buffer, int n);
};

} // audio

#endif // AUDIO_AUDIOCLIPINSTANCE_H
