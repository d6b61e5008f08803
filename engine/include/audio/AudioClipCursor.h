#ifndef AUDIO_AUDIOCLIPCURSOR_H
#define AUDIO_AUDIOCLIPCURSOR_H

#include <audio/AudioReader.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <utility>
#include <vector>

namespace audio
{

class AudioClip;

/**
 * Read position of one playing sound: a byte position in the current part of
 * a clip, and the decoders of its own that the clip's parts gave it (see
 * AudioClip::prepareCursor).
 */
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

	/** Back to the start of the sound (the decoders stay). */
	void rewind()
	{
		bytePos = 0;
		clipIndex = 0;
	}

	/** This cursor's own decoder for clip; null when the clip's shared reader serves it. */
	AudioReader* decoderFor(const AudioClip* clip) const
	{
		for (const auto& d : m_decoders)
			if (d.first == clip)
				return d.second.get();
		return nullptr;
	}

	/** Gives the cursor a decoder of its own for clip (which keeps the clip's format). */
	void addDecoder(const AudioClip* clip, const lang::Ptr<AudioReader>& decoder) { m_decoders.emplace_back(clip, decoder); }

private:
	std::vector<std::pair<const AudioClip*, lang::Ptr<AudioReader>>> m_decoders;
};

} // audio

#endif // AUDIO_AUDIOCLIPCURSOR_H
