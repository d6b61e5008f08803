#ifndef AUDIO_COMPOSITEAUDIOCLIP_H
#define AUDIO_COMPOSITEAUDIOCLIP_H

#include <audio/AudioClip.h>
#include <lang/Ptr.h>
#include <vector>

namespace audio
{

/** Clips played one after another as one sound. */
class CompositeAudioClip : public AudioClip
{
public:
	/** Keeps a copy of the list; it needs at least one part and no null part (lang::Exception). */
	CompositeAudioClip(AudioOutput* output, const std::vector<lang::Ptr<AudioClip>>& parts);
	~CompositeAudioClip() override;

	/** Reads on from part to part; 0 only when the last part has ended. */
	int getData(void* buffer, int n, AudioClipCursor* cursor) override;
	/** Prepares the cursor for every part. */
	void prepareCursor(AudioClipCursor& cursor) override;

	/** The format queries answer from the first part. */
	int audioFormat() const override;
	int channels() const override;
	int sampleRate() const override;
	int byteRate() const override;
	int blockAlign() const override;
	int bitsPerSample() const override;
	/** Sum of the parts' sizes; -1 when any part's size is unknown. */
	int dataSize() const override;

	const std::vector<lang::Ptr<AudioClip>>& parts() const { return m_parts; }

private:
	std::vector<lang::Ptr<AudioClip>> m_parts;
};

} // audio

#endif // AUDIO_COMPOSITEAUDIOCLIP_H
