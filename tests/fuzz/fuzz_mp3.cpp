// libFuzzer target: MP3 files through audio::AudioReader and its decoder
// (AudioFuzz.h). Seeds: seeds/make_audio_seeds.sh.
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::readSound(data, size, io::FILEFORMAT_MP3);
	return 0;
}
