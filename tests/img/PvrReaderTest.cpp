/*
 * Checks how ImageReader loads PVR textures from in-memory files built byte by byte. V3 assembles
 * a version 3 header from fields the tests change one at a time, legacy assembles the older
 * header, and filled and cat make and join payloads. Each test then checks the reported format,
 * sizes and level and surface counts, reads surfaces in delivery order (each readSurface call
 * moves the reader on to the next one), or checks the exact message a bad file raises.
 */
#include "ImageTestUtil.h"

#include <gr/TextureDecompress.h>
#include <io/IOException.h>
#include <lang/Exception.h>

using namespace imgtest;
using gr::SurfaceFormat;

namespace
{

// Defaults describe one 4x4 uncompressed 8-bit RGBA surface with a single level, face and surface,
// whose pixels take 64 bytes.
struct V3
{
	uint32_t formatLow = 0x61626772; // r, g, b, a
	uint32_t formatHigh = 0x08080808; // 8 bits each
	uint32_t width = 4;
	uint32_t height = 4;
	uint32_t depth = 1;
	uint32_t surfaces = 1;
	uint32_t faces = 1;
	uint32_t mips = 1;
	// Number of metadata bytes declared in the header, which the reader has to skip before the
	// pixels.
	uint32_t metadata = 0;
	// When false, the header declares metadata bytes that are never appended, so a huge declared
	// size can be tested without allocating it.
	bool writeMetadata = true;

	Bytes header() const
	{
		Bytes b;
		append32(b, 0x03525650);
		append32(b, 0); // flags
		append32(b, formatLow);
		append32(b, formatHigh);
		append32(b, 0); // colour space
		append32(b, 0); // channel type
		append32(b, height);
		append32(b, width);
		append32(b, depth);
		append32(b, surfaces);
		append32(b, faces);
		append32(b, mips);
		append32(b, metadata);
		if (writeMetadata)
			b.resize(b.size() + metadata, 'm');
		return b;
	}
};

// Thirteen 32-bit words, which is why the default headerSize is 52; any other value written there
// is a header the reader refuses.
Bytes legacy(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t flags, uint32_t bpp, uint32_t surfaces, uint32_t headerSize = 52)
{
	Bytes b;
	append32(b, headerSize);
	append32(b, height);
	append32(b, width);
	append32(b, mipCount);
	append32(b, flags);
	append32(b, 0); // data size
	append32(b, bpp);
	for (int i = 0; i < 4; ++i)
		append32(b, 0); // masks
	append32(b, 0x21525650); // "PVR!"
	append32(b, surfaces);
	return b;
}

Bytes filled(size_t n, uint8_t v)
{
	return Bytes(n, v);
}

Bytes cat(Bytes a, const Bytes& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

} // namespace

TEST(PvrReader, Version3PlainPixelsWithMetadata)
{
	V3 h;
	h.width = 64;
	h.height = 32;
	// An odd metadata length, so the pixels begin at an offset that is not a multiple of 4.
	h.metadata = 15;
	Bytes pixels(64 * 32 * 4);
	for (size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = uint8_t(i * 7);
	lang::Ptr<img::ImageReader> r = reader(cat(h.header(), pixels), io::FILEFORMAT_PVR);
	EXPECT_EQ(64, r->surfaceWidth());
	EXPECT_EQ(32, r->surfaceHeight());
	EXPECT_EQ(SurfaceFormat::A8B8G8R8, r->format().type());
	EXPECT_EQ(1, r->mipLevels());
	EXPECT_EQ(1, r->surfaceCount());
	EXPECT_EQ(pixels, readAs(*r, SurfaceFormat::A8B8G8R8));

	// A second reader is needed because reading a surface moves the first one past its only
	// surface.
	lang::Ptr<img::ImageReader> r2 = reader(cat(h.header(), pixels), io::FILEFORMAT_PVR);
	const Bytes swapped = readAs(*r2, SurfaceFormat::A8R8G8B8);
	// Reading as A8R8G8B8 swaps the red and blue bytes: the first pixel's byte 2 lands in byte 0
	// and byte 0 in byte 2.
	EXPECT_EQ(pixels[2], swapped[0]);
	EXPECT_EQ(pixels[0], swapped[2]);
}

TEST(PvrReader, Version3ChannelLayouts)
{
	const struct
	{
		uint32_t low, high;
		SurfaceFormat::SurfaceFormatType format;
	} cases[] = {
		{0x61726762, 0x08080808, SurfaceFormat::A8R8G8B8},
		{0x61626772, 0x08080808, SurfaceFormat::A8B8G8R8},
		{0x61626772, 0x04040404, SurfaceFormat::R4G4B4A4},
		{0x61626772, 0x01050505, SurfaceFormat::R5G5B5A1},
		{0x00626772, 0x00080808, SurfaceFormat::B8G8R8},
		{0x00626772, 0x00050605, SurfaceFormat::R5G6B5},
		{0x61, 0x08, SurfaceFormat::A8},
		{0x6C, 0x08, SurfaceFormat::L8},
		{0x616C, 0x0808, SurfaceFormat::A8L8},
		{0, 0, SurfaceFormat::RGB_PVRTC_GL_2BPP},
		{3, 0, SurfaceFormat::RGBA_PVRTC_GL_4BPP},
		{6, 0, SurfaceFormat::ETC1_RGB_4BPP},
		{7, 0, SurfaceFormat::DXT1},
		{9, 0, SurfaceFormat::DXT3},
		{11, 0, SurfaceFormat::DXT5},
	};
	for (const auto& c : cases)
	{
		V3 h;
		h.formatLow = c.low;
		h.formatHigh = c.high;
		const SurfaceFormat f(c.format);
		// Each case gets a 4x4 payload sized by its own format's getMemoryUsage, so compressed and
		// 16-bit layouts have exactly enough data to load.
		lang::Ptr<img::ImageReader> r = reader(cat(h.header(), filled(size_t(f.getMemoryUsage(4, 4)), 1)), io::FILEFORMAT_PVR);
		EXPECT_EQ(c.format, r->format().type()) << f.toString();
	}
}

TEST(PvrReader, PvrtcMipChain)
{
	V3 h;
	h.formatLow = 3; // RGBA PVRTC 4 bpp
	h.formatHigh = 0;
	h.width = 16;
	h.height = 16;
	h.mips = 5;
	Bytes file = h.header();
	// 16x16 at 4 bits per pixel is 128 bytes; the file holds 32 bytes for 8x8 and for every
	// smaller level.
	const size_t sizes[5] = {128, 32, 32, 32, 32};
	for (int m = 0; m < 5; ++m)
		file = cat(file, filled(sizes[m], uint8_t(m + 1)));
	lang::Ptr<img::ImageReader> r = reader(file, io::FILEFORMAT_PVR);
	EXPECT_EQ(5, r->mipLevels());
	EXPECT_EQ(5, r->surfaceCount());
	const int dims[5] = {16, 8, 4, 2, 1};
	for (int m = 0; m < 5; ++m)
	{
		// Before each read the reader reports the size of the level it is about to deliver,
		// halving from 16 to 1.
		EXPECT_EQ(dims[m], r->surfaceWidth());
		EXPECT_EQ(dims[m], r->surfaceHeight());
		Bytes level(sizes[m], 0);
		// Reading into the same compressed format copies the level's bytes unchanged.
		r->readSurface(level.data(), 0, dims[m], dims[m], SurfaceFormat::RGBA_PVRTC_GL_4BPP, nullptr, SurfaceFormat());
		EXPECT_EQ(filled(sizes[m], uint8_t(m + 1)), level) << "level " << m << " copied unchanged";
	}
	Bytes more(32);
	// After the fifth level nothing remains, so another read throws.
	EXPECT_THROW(r->readSurface(more.data(), 0, 1, 1, SurfaceFormat::RGBA_PVRTC_GL_4BPP, nullptr, SurfaceFormat()), io::IOException);
}

TEST(PvrReader, CubeMapEntriesAreFaceByFace)
{
	V3 h;
	h.width = 4;
	h.height = 4;
	h.faces = 6;
	h.mips = 3;
	Bytes file = h.header();
	for (int m = 0; m < 3; ++m)
	{
		// Level m of a 4x4 texture is (4 >> m) pixels square: 64, 16 and 4 bytes.
		const size_t bytes = size_t(SurfaceFormat(SurfaceFormat::A8B8G8R8).getMemoryUsage(4 >> m, 4 >> m));
		for (int f = 0; f < 6; ++f)
			file = cat(file, filled(bytes, uint8_t(f * 16 + m))); // the file holds every face of a level together
	}
	lang::Ptr<img::ImageReader> r = reader(file, io::FILEFORMAT_PVR);
	// Six faces times three levels gives 18 surfaces.
	EXPECT_EQ(18, r->surfaceCount());
	EXPECT_EQ(3, r->mipLevels());
	for (int m = 0; m < 3; ++m)
	{
		const Bytes level = readAs(*r, SurfaceFormat::A8B8G8R8);
		// Each face's fill byte is f * 16 + m, so face 0 reads as 0, 1 and 2 in turn; any other
		// face would show a multiple of 16 added.
		EXPECT_EQ(filled(level.size(), uint8_t(m)), level) << "the first three deliveries are face 0's levels";
	}
}

TEST(PvrReader, LaterSurfacesReplaceEarlierOnes)
{
	V3 h;
	h.surfaces = 2;
	// Two 64-byte 4x4 surfaces, filled with 1 and then 2.
	const Bytes file = cat(cat(h.header(), filled(64, 1)), filled(64, 2));
	lang::Ptr<img::ImageReader> r = reader(file, io::FILEFORMAT_PVR);
	// A single read returns the second surface's bytes, so the first surface was loaded and then
	// overwritten.
	EXPECT_EQ(filled(64, 2), readAs(*r, SurfaceFormat::A8B8G8R8));
}

TEST(PvrReader, LegacyHeader)
{
	// MIP-map count 0 is one level
	lang::Ptr<img::ImageReader> r = reader(cat(legacy(4, 2, 0, 0x12, 32, 1), filled(32, 9)), io::FILEFORMAT_PVR);
	EXPECT_EQ(1, r->mipLevels());
	EXPECT_EQ(SurfaceFormat::A8B8G8R8, r->format().type());
	EXPECT_EQ(4, r->surfaceWidth());
	EXPECT_EQ(2, r->surfaceHeight());
	// 4 x 2 pixels at 4 bytes each is the 32-byte payload read back unchanged.
	EXPECT_EQ(filled(32, 9), readAs(*r, SurfaceFormat::A8B8G8R8));

	// a bogus bits-per-pixel field does not change how rows are read
	lang::Ptr<img::ImageReader> odd = reader(cat(legacy(4, 2, 0, 0x12, 99, 1), filled(32, 3)), io::FILEFORMAT_PVR);
	EXPECT_EQ(filled(32, 3), readAs(*odd, SurfaceFormat::A8B8G8R8));

	const struct
	{
		uint32_t flags;
		SurfaceFormat::SurfaceFormatType format;
	} cases[] = {
		{0x18 | 0x8000, SurfaceFormat::RGBA_PVRTC_GL_2BPP},
		{0x18, SurfaceFormat::RGB_PVRTC_GL_2BPP},
		{0x19 | 0x8000, SurfaceFormat::RGBA_PVRTC_GL_4BPP},
		{0x19, SurfaceFormat::RGB_PVRTC_GL_4BPP},
		{0x10, SurfaceFormat::R4G4B4A4},
		{0x11, SurfaceFormat::R5G5B5A1},
		{0x13, SurfaceFormat::R5G6B5},
		{0x15, SurfaceFormat::B8G8R8},
		{0x16, SurfaceFormat::L8},
		{0x17, SurfaceFormat::A8L8},
		{0x1A, SurfaceFormat::A8R8G8B8},
		{0x20, SurfaceFormat::DXT1},
		{0x22, SurfaceFormat::DXT3},
		{0x24, SurfaceFormat::DXT5},
		{0x36, SurfaceFormat::ETC1_RGB_4BPP},
	};
	for (const auto& c : cases)
	{
		const SurfaceFormat f(c.format);
		// Mip count 1 here means two levels, and two surfaces of them; the payload holds both
		// surfaces' 8x8 and 4x4 levels in each case's own format.
		lang::Ptr<img::ImageReader> lr = reader(cat(legacy(8, 8, 1, c.flags, 4, 2),
													filled(size_t(2 * (f.getMemoryUsage(8, 8) + f.getMemoryUsage(4, 4))), 5)),
			io::FILEFORMAT_PVR);
		EXPECT_EQ(c.format, lr->format().type()) << f.toString();
		EXPECT_EQ(2, lr->mipLevels());
		EXPECT_EQ(4, lr->surfaceCount()) << "two surfaces of two levels";
	}
}

TEST(PvrReader, DxtSurfacesCopiedOrDecoded)
{
	V3 h;
	h.formatLow = 11; // DXT5
	h.formatHigh = 0;
	h.width = 4;
	h.height = 4;
	Bytes block = {200, 100, 0x88, 0x21, 0x04, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x00, 0xFF};
	lang::Ptr<img::ImageReader> same = reader(cat(h.header(), block), io::FILEFORMAT_PVR);
	Bytes copy(16, 0);
	// Reading into DXT5 itself copies the 16-byte block without decoding it.
	same->readSurface(copy.data(), 16, 4, 4, SurfaceFormat::DXT5, nullptr, SurfaceFormat());
	EXPECT_EQ(block, copy);

	lang::Ptr<img::ImageReader> decoded = reader(cat(h.header(), block), io::FILEFORMAT_PVR);
	// Reading into A8R8G8B8 decodes the block instead of copying it.
	const Bytes argb = readAs(*decoded, SurfaceFormat::A8R8G8B8);
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x)
		{
			// The expected pixel comes from the library's own DXT5 decoder, not from a table in
			// the test.
			const uint32_t expected = gr::getPixelDXT5(x, y, block.data(), 16);
			const uint8_t* p = &argb[size_t(y * 4 + x) * 4];
			// The four output bytes are put together low byte first to compare against
			// getPixelDXT5's 32-bit value.
			EXPECT_EQ(expected, uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) << x << "," << y;
		}
	}
}

TEST(PvrReader, UnsupportedFormats)
{
	V3 dxt2;
	dxt2.formatLow = 8;
	dxt2.formatHigh = 0;
	const Bytes a = cat(dxt2.header(), filled(16, 0));
	// Format 8 in the version 3 header is refused while the reader is being built, and the message
	// names the stream.
	EXPECT_EQ("Unsupported surface format 8 while reading PVR texture: ByteArrayInputStream", messageOf([&] { reader(a, io::FILEFORMAT_PVR); }));
	EXPECT_THROW(reader(a, io::FILEFORMAT_PVR), lang::Exception);

	const Bytes b = cat(legacy(4, 4, 0, 0x14, 16, 1), filled(32, 0));
	// The legacy flags 0x14 show up as decimal 20 in the message.
	EXPECT_EQ("Unsupported surface format 20 while reading PVR texture: ByteArrayInputStream", messageOf([&] { reader(b, io::FILEFORMAT_PVR); }));

	V3 layout;
	layout.formatLow = 0x61626772;
	layout.formatHigh = 0x10101010;
	// Four 16-bit channels are not a layout the reader maps to a surface format, so construction
	// fails.
	const std::string msg = messageOf([&] { reader(cat(layout.header(), filled(256, 0)), io::FILEFORMAT_PVR); });
	EXPECT_NE(std::string::npos, msg.find("10101010")) << msg;
	EXPECT_NE(std::string::npos, msg.find("61626772")) << msg;
	// Both words of the format appear in hex, the high word (the bit counts) before the low word
	// (the channel letters).
	EXPECT_LT(msg.find("10101010"), msg.find("61626772")) << "high word first: " << msg;
}

TEST(PvrReader, MalformedHeadersAreRefused)
{
	// Builds a version 3 file with one field changed, followed by 4096 zero bytes, so that each
	// case fails on its header check rather than on missing pixel data.
	auto v3 = [](void (*change)(V3&)) {
		V3 h;
		change(h);
		return cat(h.header(), filled(4096, 0));
	};
	const struct
	{
		Bytes file;
		std::string message;
	} cases[] = {
		{cat(legacy(4, 4, 0, 0x12, 32, 1, 44), filled(64, 0)), "Invalid PVR header size (44) in ByteArrayInputStream"},
		{filled(3, 0), "Failed to read 4 bytes from ByteArrayInputStream"},
		{v3([](V3& h) { h.mips = 0; }), "Invalid PVR MIP level count (0) in ByteArrayInputStream"},
		{v3([](V3& h) { h.mips = 33; }), "Invalid PVR MIP level count (33) in ByteArrayInputStream"},
		{cat(legacy(4, 4, 0xFFFFFFFF, 0x12, 32, 1), filled(64, 0)), "Invalid PVR MIP level count (33) in ByteArrayInputStream"},
		{v3([](V3& h) { h.faces = 0; }), "Invalid PVR face count (0) in ByteArrayInputStream"},
		{v3([](V3& h) { h.faces = 7; }), "Invalid PVR face count (7) in ByteArrayInputStream"},
		{v3([](V3& h) { h.surfaces = 0; }), "Invalid PVR surface count (0) in ByteArrayInputStream"},
		{cat(legacy(4, 4, 0, 0x12, 32, 0), filled(64, 0)), "Invalid PVR surface count (0) in ByteArrayInputStream"},
		{v3([](V3& h) { h.depth = 0; }), "Invalid PVR depth (0) in ByteArrayInputStream"},
		{v3([](V3& h) { h.width = 0; }), "Invalid PVR texture size (0x4) in ByteArrayInputStream"},
		{v3([](V3& h) { h.height = 100000; }), "Invalid PVR texture size (4x100000) in ByteArrayInputStream"},
		{v3([](V3& h) {h.formatLow = 2; h.formatHigh = 0; h.width = 12; h.height = 16; }),
			"PVRTC texture ByteArrayInputStream has sizes that are not powers of two (12x16)"},
		{v3([](V3& h) {h.metadata = 0x7FFFFFFF; h.writeMetadata = false; }), "Failed to read 2147483647 bytes from ByteArrayInputStream"},
		{v3([](V3& h) {h.width = 16384; h.height = 16384; }), "Failed to read 1073741824 bytes from ByteArrayInputStream"},
		{cat(V3().header(), filled(63, 0)), "Failed to read 64 bytes from ByteArrayInputStream"},
		{cat(legacy(4, 4, 0, 0x12, 32, 0xFFFFFFFF), filled(64, 0)), "Invalid PVR surface count (4294967295) in ByteArrayInputStream"},
		{cat(legacy(4, 4, 0, 0x12, 32, 1000000), filled(64, 0)), "Failed to read 64 bytes from ByteArrayInputStream"},
	};
	// Every case has to fail while the reader is being built, with exactly the given message.
	for (const auto& c : cases)
		EXPECT_EQ(c.message, messageOf([&] { reader(c.file, io::FILEFORMAT_PVR); }));
}
