// libFuzzer target: WAV files through audio::AudioReader (AudioFuzz.h).
// Seeds: seeds/make_audio_seeds.sh.
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::readSound(data, size, io::FILEFORMAT_WAV);
	return 0;
}
