// libFuzzer target: img::ImageReader over arbitrary bytes. The first byte
// picks the file kind (BMP, TGA, JPG, PNG or PVR, as the file's extension
// would) and the destination format of readSurface; the rest is the file.
// Every surface is read. Any lang::Exception is a fine answer; a crash, a
// leak, a hang or undefined behaviour is a finding.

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

const io::FileFormat KINDS[5] = {io::FILEFORMAT_BMP, io::FILEFORMAT_TGA, io::FILEFORMAT_JPG, io::FILEFORMAT_PNG, io::FILEFORMAT_PVR};

const gr::SurfaceFormat::SurfaceFormatType TARGETS[8] = {
	gr::SurfaceFormat::A8R8G8B8,
	gr::SurfaceFormat::A8B8G8R8,
	gr::SurfaceFormat::R5G6B5,
	gr::SurfaceFormat::P8,
	gr::SurfaceFormat::P4,
	gr::SurfaceFormat::A16B16G16R16F,
	gr::SurfaceFormat::UNKNOWN /* the file's own */,
	gr::SurfaceFormat::L8,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 20))
		return 0;
	const io::FileFormat kind = KINDS[data[0] % 5];
	const gr::SurfaceFormat::SurfaceFormatType wanted = TARGETS[(data[0] >> 3) & 7];
	try
	{
		lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(data + 1, static_cast<int>(size - 1));
		lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, kind);
		uint32_t palette[256];
		for (int i = 0; i < 256; ++i)
			palette[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
		const int surfaces = reader->surfaceCount() > 0 ? reader->surfaceCount() : 1;
		for (int s = 0; s < surfaces && s < 40; ++s)
		{
			const int w = reader->surfaceWidth();
			const int h = reader->surfaceHeight();
			const gr::SurfaceFormat format = wanted == gr::SurfaceFormat::UNKNOWN ? reader->format() : gr::SurfaceFormat(wanted);
			// the caller's memory and time, not the reader's: keep the run small (a palette
			// destination searches the whole palette for every pixel)
			if (uint64_t(w) * uint64_t(h) > (uint64_t(1) << (format.palettized() ? 16 : 20)))
				break;
			std::vector<uint8_t> pixels(size_t(format.getMemoryUsage64(w, h)) + 1);
			reader->readSurface(pixels.data(), format.getMemoryUsage(w, 1), w, h, format, palette, gr::SurfaceFormat::A8R8G8B8);
		}
	}
	catch (const lang::Exception&)
	{
	}
	return 0;
}
