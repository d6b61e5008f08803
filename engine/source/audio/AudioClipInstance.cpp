#include <audio/AudioClipInstance.h>

namespace audio
{

int AudioClipInstance::fetchData(void* buffer, int n)
{
	if (!clip || !cursor || n <= 0)
		return 0;
	char* out = static_cast<char*>(buffer);
	int total = 0;
	bool justRewound = false;
	do
	{
		int got = clip->getData(out + total, n - total, cursor.get());
		if (got > 0)
		{
			total += got;
			justRewound = false;
			continue;
		}
		if (loop && !justRewound)
		{
			cursor->rewind();
			justRewound = true;
		}
		else
		{
			// the end of a one-shot sound, or a looping one that has no data at all
			ended = true;
			break;
		}
	} while (loop && total < n);
	return total;
}

} // audio
