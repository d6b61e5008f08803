/*
 * Tests the PNG and JPG paths of img::ImageReader against files that ImageMagick's convert
 * produces in a temporary directory. magick builds a fixture and records its bytes and path.
 * pngHeader reads IHDR fields so each test can first confirm the fixture has the layout it claims.
 * Decoded pixels are compared to ImageMagick's own decode via magickRGBA or magickRGBA16. The
 * 16-bit one reduces samples to 8 bits first.
 */
#include "ImageTestUtil.h"

#include <io/IOException.h>
#include <lang/Exception.h>

using namespace imgtest;
using gr::SurfaceFormat;

namespace
{

struct Made
{
	Bytes file;
	std::string path;
};

Made magick(const TempDir& dir, const std::string& name, const std::string& args)
{
	Made m;
	m.path = dir.file(name);
	const bool prefixed = !args.empty() && args.back() == ':'; // "PNG24:" names the output coder
	// If convert fails, file stays empty, and every caller asserts it is non-empty before use.
	if (run("convert " + args + (prefixed ? "" : " ") + "'" + m.path + "'"))
		m.file = readFile(m.path);
	return m;
}

/** PNG header fields of the fixture: bit depth, colour type, interlace. */
void pngHeader(const Bytes& png, int* depth, int* colorType, int* interlace)
{
	*depth = png.size() > 28 ? png[24] : -1;
	*colorType = png.size() > 28 ? png[25] : -1;
	*interlace = png.size() > 28 ? png[28] : -1;
}

/**
 * ImageMagick's 16-bit decode reduced to 8 bits as libpng scales (rounding v * 255 / 65535);
 * ImageMagick's own reduction rounds some values up by one.
 */
Bytes magickRGBA16(const TempDir& dir, const std::string& path)
{
	const std::string out = dir.file("decoded16.rgba");
	if (!run("convert '" + path + "' -endian MSB -depth 16 rgba:'" + out + "'"))
		return Bytes();
	const Bytes wide = readFile(out);
	Bytes narrow(wide.size() / 2);
	for (size_t i = 0; i < narrow.size(); ++i)
	{
		const uint32_t v = uint32_t(wide[2 * i]) << 8 | wide[2 * i + 1]; // big-endian samples
		// Adding 32895 and shifting by 16 approximates rounding v * 255 / 65535. For v = 0x8080
		// (32896), 8388480 + 32895 = 8421375, which shifts to 128, exactly 32896 / 257. For v =
		// 65535 it gives 255.
		narrow[i] = uint8_t((v * 255 + 32895) >> 16);
	}
	return narrow;
}

} // namespace

TEST(PngReader, MatchesImageMagickPixelForPixel)
{
	TempDir dir;
	const struct
	{
		const char* name;
		const char* args;
		int depth;
		int colorType;
		int interlace;
		SurfaceFormat::SurfaceFormatType format;
	} cases[] = {
		{"png24.png", "-size 9x7 gradient:red-blue PNG24:", 8, 2, 0, SurfaceFormat::B8G8R8},
		{"png32.png", "-size 9x7 gradient:red-blue -alpha set -channel A -fx 'i/9' +channel PNG32:", 8, 6, 0, SurfaceFormat::A8B8G8R8},
		{"png8.png", "-size 9x7 plasma:red-green -dither None -colors 40 PNG8:", 8, 3, 0, SurfaceFormat::P8},
		{"png8-4bit.png", "-size 9x7 plasma:red-green -dither None -colors 10 -define png:bit-depth=4 -define png:color-type=3 PNG:", 4, 3, 0, SurfaceFormat::B8G8R8},
		{"grey.png", "-size 9x7 gradient:white-black -colorspace Gray -depth 8 PNG:", 8, 0, 0, SurfaceFormat::L8},
		{"grey-alpha.png", "-size 9x7 gradient:white-black -colorspace Gray -alpha set -channel A -fx 'j/7' +channel -depth 8 PNG:", 8, 4, 0, SurfaceFormat::A8L8},
		{"png48.png", "-size 9x7 gradient:'#102030'-'#f0e0d0' -depth 16 PNG48:", 16, 2, 0, SurfaceFormat::B8G8R8},
		{"png64.png", "-size 9x7 gradient:'#102030'-'#f0e0d0' -alpha set -channel A -fx 'i/9' +channel -depth 16 PNG64:", 16, 6, 0, SurfaceFormat::A8B8G8R8},
		{"interlaced.png", "-size 19x13 gradient:red-blue -interlace PNG PNG24:", 8, 2, 1, SurfaceFormat::B8G8R8},
	};
	for (const auto& c : cases)
	{
		const Made m = magick(dir, c.name, c.args);
		ASSERT_FALSE(m.file.empty()) << c.name;
		int depth, colorType, interlace;
		pngHeader(m.file, &depth, &colorType, &interlace);
		EXPECT_EQ(c.depth, depth) << c.name << ": the fixture has the layout it claims";
		EXPECT_EQ(c.colorType, colorType) << c.name;
		EXPECT_EQ(c.interlace, interlace) << c.name;

		lang::Ptr<img::ImageReader> r = reader(m.file, io::FILEFORMAT_PNG);
		EXPECT_EQ(c.format, r->format().type()) << c.name;
		EXPECT_EQ(1, r->mipLevels());
		// 16-bit fixtures are compared with the reduced 16-bit decode and all others with the
		// plain 8-bit one. Either way the reader must produce 8-bit samples.
		EXPECT_EQ(c.depth == 16 ? magickRGBA16(dir, m.path) : magickRGBA(dir, m.path), readAs(*r, SurfaceFormat::A8B8G8R8)) << c.name;
	}
}

TEST(PngReader, TransparencyChunks)
{
	TempDir dir;
	// more than 16 colours and one of them transparent: an 8-bit palette with tRNS
	const Made p8 = magick(dir, "p8t.png", "-size 9x7 plasma:red-green -alpha set -channel A -fx 'i==0&&j==0?0:1' +channel -dither None -colors 30 PNG8:");
	ASSERT_FALSE(p8.file.empty());
	lang::Ptr<img::ImageReader> r = reader(p8.file, io::FILEFORMAT_PNG);
	EXPECT_EQ(SurfaceFormat::P8, r->format().type());
	EXPECT_EQ(SurfaceFormat::A8R8G8B8, r->paletteFormat().type());
	// the palette alpha comes from tRNS: some entry is transparent
	bool transparent = false;
	// Byte 3 of each of the 256 four-byte palette entries is alpha in A8R8G8B8, so one zero proves
	// tRNS reached the palette.
	for (int i = 0; i < 256; ++i)
		transparent |= r->palette()[i * 4 + 3] == 0;
	EXPECT_TRUE(transparent);
	EXPECT_EQ(magickRGBA(dir, p8.path), readAs(*r, SurfaceFormat::A8B8G8R8));

	// a few exact colours and one transparent pixel: 4 bits, expanded to RGB with alpha
	// (a fixed picture: quantizing a random plasma sometimes merges the transparent pixel away)
	const Made p4 = magick(dir, "p4t.png", "-size 9x7 xc:red -fill blue -draw 'rectangle 0,3 8,6' -fill lime -draw 'point 4,1' "
										   "-alpha set -channel A -fx 'i==0&&j==0?0:1' +channel -define png:bit-depth=4 PNG8:");
	ASSERT_FALSE(p4.file.empty());
	int depth, colorType, interlace;
	pngHeader(p4.file, &depth, &colorType, &interlace);
	ASSERT_EQ(3, colorType);
	ASSERT_LT(depth, 8);
	// The byte search guards the fixture itself. Without a tRNS chunk the expanded A8B8G8R8 format
	// below would test nothing.
	ASSERT_NE(std::string::npos, std::string(p4.file.begin(), p4.file.end()).find("tRNS")) << "the fixture has a transparency chunk";
	lang::Ptr<img::ImageReader> r4 = reader(p4.file, io::FILEFORMAT_PNG);
	EXPECT_EQ(SurfaceFormat::A8B8G8R8, r4->format().type());
	EXPECT_EQ(magickRGBA(dir, p4.path), readAs(*r4, SurfaceFormat::A8B8G8R8));
}

TEST(PngReader, ReadingIntoOtherFormats)
{
	TempDir dir;
	const Made m = magick(dir, "c.png", "-size 3x2 xc:'#ff0000' -fill '#00ff00' -draw 'point 1,0' PNG24:");
	ASSERT_FALSE(m.file.empty());
	lang::Ptr<img::ImageReader> r = reader(m.file, io::FILEFORMAT_PNG);
	const Bytes px = readAs(*r, SurfaceFormat::R5G6B5);
	ASSERT_EQ(12u, px.size());
	// The red pixel at (0, 0) and the green one at (1, 0) are read little-endian as 0xF800 and
	// 0x07E0.
	EXPECT_EQ(0xF800, px[0] | px[1] << 8);
	EXPECT_EQ(0x07E0, px[2] | px[3] << 8);
	EXPECT_THROW(readAs(*r, SurfaceFormat::R5G6B5), io::IOException) << "a single surface";
}

TEST(PngReader, BadFilesThrowNamingTheStream)
{
	TempDir dir;
	const Made m = magick(dir, "g.png", "-size 40x30 plasma:red-green PNG24:");
	ASSERT_GT(m.file.size(), 200u);

	// Seven bytes are shorter than the 8-byte PNG signature, and 64 'x' bytes do not match it.
	// Both fail the signature check.
	EXPECT_EQ("png_check_sig failed while loading \"ByteArrayInputStream\". File is not png?",
		messageOf([&] { reader(Bytes(m.file.begin(), m.file.begin() + 7), io::FILEFORMAT_PNG); }));
	EXPECT_EQ("png_check_sig failed while loading \"ByteArrayInputStream\". File is not png?",
		messageOf([&] { reader(Bytes(64, 'x'), io::FILEFORMAT_PNG); }));

	// truncated anywhere: header, palette or image data
	for (size_t cut : {size_t(12), size_t(30), m.file.size() / 2, m.file.size() * 2 / 3})
	{
		// Cuts at 12 and 30 fall in the signature and IHDR region, the later ones in image data.
		// Every one must give a message starting with the same prefix.
		const std::string msg = messageOf([&] { reader(Bytes(m.file.begin(), m.file.begin() + std::ptrdiff_t(cut)), io::FILEFORMAT_PNG); });
		EXPECT_EQ(0u, msg.find("Failed to read PNG \"ByteArrayInputStream\"")) << cut << ": " << msg;
	}

	// damaged image data fails its checksum
	Bytes damaged = m.file;
	// The eight bytes at the middle of the file are flipped, which lands in the image data of a
	// file over 200 bytes long.
	for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i)
		damaged[i] ^= 0x5A;
	EXPECT_THROW(reader(damaged, io::FILEFORMAT_PNG), io::IOException);

	// a width beyond the limit is refused before any pixel memory is taken
	Bytes wide = m.file;
	// Bytes 16 to 19 hold the big-endian IHDR width, rewritten here to 0x00004001.
	wide[16] = 0;
	wide[17] = 0;
	wide[18] = 0x40;
	wide[19] = 0x01; // 16385
	EXPECT_THROW(reader(wide, io::FILEFORMAT_PNG), io::IOException);
}

TEST(JpgReader, DecodesLikeImageMagick)
{
	TempDir dir;
	const char* cases[] = {
		"-size 21x13 gradient:red-blue -quality 90",
		"-size 16x16 plasma:red-green -quality 75 -sampling-factor 2x2",
		"-size 17x9 plasma:red-green -quality 100 -sampling-factor 1x1",
		"-size 24x16 gradient:yellow-blue -quality 80 -interlace JPEG",
	};
	int n = 0;
	for (const char* args : cases)
	{
		// Each fixture gets its own name, j0.jpg to j3.jpg, because every arguments string leaves
		// the output coder to the file extension.
		const Made m = magick(dir, "j" + std::to_string(n++) + ".jpg", args);
		ASSERT_FALSE(m.file.empty()) << args;
		lang::Ptr<img::ImageReader> r = reader(m.file, io::FILEFORMAT_JPG);
		EXPECT_EQ(SurfaceFormat::B8G8R8, r->format().type());
		EXPECT_EQ(magickRGBA(dir, m.path), readAs(*r, SurfaceFormat::A8B8G8R8)) << args;
	}
}

TEST(JpgReader, GreyAndFourComponentFilesAreRefused)
{
	TempDir dir;
	const Made grey = magick(dir, "g.jpg", "-size 8x8 gradient:white-black -colorspace Gray");
	const Made cmyk = magick(dir, "c.jpg", "-size 8x8 gradient:red-blue -colorspace CMYK");
	for (const Made* m : {&grey, &cmyk})
	{
		ASSERT_FALSE(m->file.empty());
		// A CMYK file is refused with the same grayscale message as a grey one.
		EXPECT_EQ("Grayscale JPG (ByteArrayInputStream) is not supported", messageOf([&] { reader(m->file, io::FILEFORMAT_JPG); }));
	}
}

TEST(JpgReader, EmptyBrokenAndTruncatedStreams)
{
	EXPECT_THROW(reader(Bytes(), io::FILEFORMAT_JPG), io::IOException);
	// Even for an empty stream, the message must name the stream.
	EXPECT_NE(std::string::npos, messageOf([] { reader(Bytes(), io::FILEFORMAT_JPG); }).find("ByteArrayInputStream"));
	EXPECT_THROW(reader(Bytes(100, 'x'), io::FILEFORMAT_JPG), io::IOException);

	TempDir dir;
	const Made m = magick(dir, "t.jpg", "-size 32x32 plasma:red-green -quality 90");
	ASSERT_GT(m.file.size(), 400u);
	// cut in the middle of the image data: decodes up to the end, without error
	const Bytes cut(m.file.begin(), m.file.begin() + std::ptrdiff_t(m.file.size() * 2 / 3));
	lang::Ptr<img::ImageReader> r = reader(cut, io::FILEFORMAT_JPG);
	// Decoding a file cut inside its scan data completes without throwing. The second read still
	// fails because a reader yields one surface.
	EXPECT_NO_THROW(readAs(*r, SurfaceFormat::A8R8G8B8));
	EXPECT_THROW(readAs(*r, SurfaceFormat::A8R8G8B8), io::IOException) << "one surface only";

	// cut inside the headers: an error, not a crash
	EXPECT_THROW(reader(Bytes(m.file.begin(), m.file.begin() + 100), io::FILEFORMAT_JPG), io::IOException);

	// a reader dropped before its surface is read releases libjpeg cleanly
	lang::Ptr<img::ImageReader> unused = reader(m.file, io::FILEFORMAT_JPG);
	// Dropping the last reference releases a reader whose surface was never read, which must not
	// fail.
	unused = nullptr;
}
