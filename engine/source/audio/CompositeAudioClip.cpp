/*
 * Plays a list of clips back to back as one sound. Reads go through a shared cursor whose
 * clipIndex picks the part; when a part runs dry the cursor moves to the next part at byte 0.
 * Format queries come from the first part, and the size is the sum of the parts' sizes.
 */
#include <audio/CompositeAudioClip.h>
#include <audio/AudioClipCursor.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <climits>
#include <stdint.h>

namespace audio
{

CompositeAudioClip::CompositeAudioClip(AudioOutput* output, const std::vector<lang::Ptr<AudioClip>>& parts) :
	AudioClip(output),
	m_parts(parts)
{
	if (m_parts.empty())
		throw lang::Exception(lang::Format("CompositeAudioClip needs at least one part"));
	for (size_t i = 0; i < m_parts.size(); ++i)
		if (!m_parts[i])
			throw lang::Exception(lang::Format("CompositeAudioClip part {0} is missing", double(i)));
}

CompositeAudioClip::~CompositeAudioClip()
{
}

// Fills up to n bytes across parts. Example: with n 120 and 100 bytes left in part 0, it takes
// those 100, gets 0 on the next read, moves to part 1 and fills the last 20 bytes from it.
int CompositeAudioClip::getData(void* buffer, int n, AudioClipCursor* cursor)
{
	if (!cursor || n <= 0)
		return 0;
	char* out = static_cast<char*>(buffer);
	const int last = int(m_parts.size()) - 1;
	int total = 0;
	while (total < n)
	{
		// An index outside the list yields nothing.
		if (cursor->clipIndex < 0 || cursor->clipIndex > last)
			break;
		// the part reads at the composite's own cursor position
		int got = m_parts[cursor->clipIndex]->getData(out + total, n - total, cursor);
		if (got > 0)
		{
			total += got;
			continue;
		}
		// The last part ending ends the whole clip; the cursor stays on that part.
		if (cursor->clipIndex >= last)
			break;
		cursor->bytePos = 0;
		++cursor->clipIndex;
	}
	return total;
}

// Every part prepares the same cursor, in list order.
void CompositeAudioClip::prepareCursor(AudioClipCursor& cursor)
{
	for (const lang::Ptr<AudioClip>& part : m_parts)
		part->prepareCursor(cursor);
}

int CompositeAudioClip::audioFormat() const
{
	return m_parts[0]->audioFormat();
}
int CompositeAudioClip::channels() const
{
	return m_parts[0]->channels();
}
int CompositeAudioClip::sampleRate() const
{
	return m_parts[0]->sampleRate();
}
int CompositeAudioClip::byteRate() const
{
	return m_parts[0]->byteRate();
}
int CompositeAudioClip::blockAlign() const
{
	return m_parts[0]->blockAlign();
}
int CompositeAudioClip::bitsPerSample() const
{
	return m_parts[0]->bitsPerSample();
}

int CompositeAudioClip::dataSize() const
{
	// Summing in 64 bits avoids overflow. One unknown part size (negative) makes the total -1, and
	// two parts of 2000000000 bytes clamp to INT_MAX.
	int64_t sum = 0;
	for (const lang::Ptr<AudioClip>& part : m_parts)
	{
		int size = part->dataSize();
		if (size < 0)
			return -1;
		sum += size;
	}
	return sum > INT_MAX ? INT_MAX : int(sum);
}

} // audio
