// libFuzzer target: PVR texture files through img::ImageReader, each
// surface copied as it is and decoded into A8B8G8R8 (which runs the DXT,
// PVRTC and ETC1 decoders). Headers are often rebuilt from the input so
// mutations reach the surface data: when the input starts with 'P', a
// version-3 header with a format, size and counts taken from the next
// bytes is put in front. Any lang::Exception is a fine answer.

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

void put32(std::vector<uint8_t>& b, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b.push_back(uint8_t(v >> (8 * i)));
}

void readAll(const uint8_t* data, size_t size)
{
	try
	{
		lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(data, static_cast<int>(size));
		lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, io::FILEFORMAT_PVR);
		for (int s = 0; s < reader->surfaceCount() && s < 64; ++s)
		{
			const int w = reader->surfaceWidth();
			const int h = reader->surfaceHeight();
			if (uint64_t(w) * uint64_t(h) > (uint64_t(1) << 20))
				break;
			const gr::SurfaceFormat own = reader->format();
			const gr::SurfaceFormat rgba(gr::SurfaceFormat::A8B8G8R8);
			// alternate between a plain copy and a decode
			const gr::SurfaceFormat format = (s & 1) ? own : rgba;
			std::vector<uint8_t> pixels(size_t(format.getMemoryUsage64(w, h)) + 1);
			reader->readSurface(pixels.data(), format.getMemoryUsage(w, 1), w, h, format, nullptr, gr::SurfaceFormat());
		}
	}
	catch (const lang::Exception&)
	{
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 20))
		return 0;
	readAll(data, size);

	if (size >= 4 && data[0] == 'P')
	{
		// enumerated formats 0-11 and every accepted channel layout, small power-of-two sizes
		static const uint32_t LAYOUTS[9][2] = {
			{0x61726762, 0x08080808},
			{0x61626772, 0x08080808},
			{0x61626772, 0x04040404},
			{0x61626772, 0x01050505},
			{0x00626772, 0x00080808},
			{0x00626772, 0x00050605},
			{0x61, 0x08},
			{0x6C, 0x08},
			{0x616C, 0x0808},
		};
		const uint32_t pick = data[1] % 21;
		std::vector<uint8_t> file;
		put32(file, 0x03525650);
		put32(file, 0);
		put32(file, pick < 12 ? pick : LAYOUTS[pick - 12][0]);
		put32(file, pick < 12 ? 0 : LAYOUTS[pick - 12][1]);
		put32(file, 0);
		put32(file, 0);
		put32(file, 1u << (data[2] & 7)); // height
		put32(file, 1u << ((data[2] >> 3) & 7)); // width
		put32(file, 1);
		put32(file, 1);
		put32(file, 1 + (data[3] & 1) * 5); // 1 or 6 faces
		put32(file, 1 + ((data[3] >> 1) & 7)); // 1-8 levels
		put32(file, 0);
		file.insert(file.end(), data + 4, data + size);
		readAll(file.data(), file.size());
	}
	return 0;
}
