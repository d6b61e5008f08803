#ifndef AUDIO_AUDIOCLIPCURSOR_H
#define AUDIO_AUDIOCLIPCURSOR_H

#include <lang/Object.h>

namespace audio
{

/** Read position of one playing sound: a byte position in the current part of a clip. */
class AudioClipCursor : public lang::Object
{
public:
	/** Position in the current clip, in bytes of PCM. */
	int bytePos;
	/** Current part of a composite clip (0 for a plain clip). */
	int clipIndex;

	AudioClipCursor() :
		bytePos(0),
		clipIndex(0)
	{}

	/** Back to the start of the sound. */
	void rewind()
	{
		bytePos = 0;
		clipIndex = 0;
	}
};

} // audio

#endif // AUDIO_AUDIOCLIPCURSOR_H
