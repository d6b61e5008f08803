// The body of the audio decoder targets (fuzz_wav, fuzz_mp3): an
// audio::AudioReader over arbitrary bytes, read straight through, then at a
// jump back and at a position taken from the input. Any lang::Exception is a
// fine answer; a crash, a leak, a hang or undefined behaviour is a finding.

#ifndef TESTS_FUZZ_AUDIOFUZZ_H
#define TESTS_FUZZ_AUDIOFUZZ_H

#include <audio/AudioReader.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz
{

inline void readSound(const uint8_t* data, size_t size, io::FileFormat format)
{
	if (size > (1 << 20))
		return;
	try
	{
		lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(data, int(size));
		lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(in, format);
		std::vector<unsigned char> buffer(4099);
		// straight through, at most a few MiB of sound
		int pos = 0;
		for (int step = 0; step < 2048; ++step)
		{
			const int n = reader->readData(buffer.data(), pos, int(buffer.size()));
			if (n < 0 || n > int(buffer.size()))
				__builtin_trap();
			if (n == 0)
				break;
			pos += n;
		}
		reader->readData(buffer.data(), pos / 2, 1000);
		reader->readData(buffer.data(), pos, 1000);
		if (size >= 4)
		{
			const int at = int((uint32_t(data[size - 1]) << 16 | uint32_t(data[size - 2]) << 8 | data[size - 3]) % (uint32_t(pos) + 4096));
			reader->readData(buffer.data(), at, int(buffer.size()));
		}
	}
	catch (const lang::Exception&)
	{
	}
}

} // namespace fuzz

#endif // TESTS_FUZZ_AUDIOFUZZ_H
