/*
 * Checks ImageWriter's PNG, JPEG and raw output by decoding it again, both with ImageMagick and
 * with the project's own ImageReader, and checks the errors it raises. Two local streams stand in
 * for a file: one records the size of every write call and keeps the bytes, the other throws once
 * its byte budget runs out. ByteArrayOutputStream output is turned into unsigned bytes before any
 * comparison.
 */
#include "ImageTestUtil.h"

#include <img/ImageWriter.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace imgtest;
using gr::SurfaceFormat;

namespace
{

/** Records each write. */
class CountingStream : public io::OutputStream
{
public:
	// Size of each write call in order, so a test can count how many calls one image took.
	std::vector<int> writes;
	// Every byte written, in order, so markers at the start and end can be checked.
	Bytes data;

	void write(const void* p, int n) override
	{
		writes.push_back(n);
		data.insert(data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
	}
	std::string toString() const override { return "CountingStream"; }
};

/** Fails after limit bytes. */
class FailingStream : public io::OutputStream
{
public:
	// limit is the total number of bytes the stream accepts over all calls before it throws.
	explicit FailingStream(int limit) :
		m_left(limit)
	{}
	void write(const void*, int n) override
	{
		// A call that would go past the remaining budget throws before counting anything; the
		// message carries toString() so tests can see the stream's name reach the caller.
		if (n > m_left)
			throw io::IOException(lang::Format("Disk full writing {0}", toString()));
		m_left -= n;
	}
	std::string toString() const override { return "FailingStream"; }

private:
	int m_left;
};

// ByteArrayOutputStream::data() gives chars; the comparisons and index checks need unsigned bytes.
Bytes toBytes(const std::vector<char>& v)
{
	return Bytes(v.begin(), v.end());
}

} // namespace

TEST(ImageWriter, PngWithAlphaKeepsTheSamples)
{
	TempDir dir;
	// 2x2 A8B8G8R8: bytes R, G, B, A
	const Bytes px = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 255};
	io::ByteArrayOutputStream out;
	// Source and destination are both A8B8G8R8, so the samples should come back unchanged.
	img::ImageWriter::write(out, io::FILEFORMAT_PNG, px.data(), 2, 2, SurfaceFormat::A8B8G8R8, SurfaceFormat::A8B8G8R8);
	const Bytes png = toBytes(out.data());
	ASSERT_GT(png.size(), 30u);
	// The IHDR chunk starts after the 8-byte signature, 4-byte length, 4-byte type, 4-byte width
	// and 4-byte height, so byte 24 is the bit depth and byte 25 the colour type.
	EXPECT_EQ(8, png[24]);
	EXPECT_EQ(6, png[25]) << "RGB with alpha";
	writeFile(dir.file("a.png"), png);
	// Both decoders must return the exact source bytes: PNG is lossless, including alpha.
	EXPECT_EQ(px, magickRGBA(dir, dir.file("a.png")));
	EXPECT_EQ(px, decodeRGBA(png, io::FILEFORMAT_PNG));
}

TEST(ImageWriter, PngWithoutAlphaIsRGB)
{
	TempDir dir;
	// In X8R8G8B8 the top byte is ignored, so 0x00112233 is R 0x11, G 0x22, B 0x33.
	const uint32_t px[3] = {0x00112233, 0x00445566, 0x00778899}; // X8R8G8B8, 3x1
	io::ByteArrayOutputStream out;
	img::ImageWriter::writePNG(out, px, 3, 1, SurfaceFormat::X8R8G8B8);
	const Bytes png = toBytes(out.data());
	EXPECT_EQ(2, png[25]) << "RGB";
	writeFile(dir.file("x.png"), png);
	// Colour type 2 stores no alpha, so ImageMagick reports each pixel fully opaque (255).
	EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255, 0x77, 0x88, 0x99, 255}), magickRGBA(dir, dir.file("x.png")));
}

TEST(ImageWriter, SixteenBitSourceRowsAreReadWithTheirOwnPitch)
{
	// 3x2 R5G6B5: rows of 6 bytes
	const uint16_t px[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F};
	io::ByteArrayOutputStream png;
	// Three 2-byte pixels make 6-byte rows; the writer must step by that pitch, not by a 4-byte
	// one.
	img::ImageWriter::write(png, io::FILEFORMAT_PNG, px, 3, 2, SurfaceFormat::R5G6B5);
	// Full 5- and 6-bit fields widen to 255: 0xF800 is red, 0x07E0 green, 0x001F blue, 0xFFFF
	// white, 0x0000 black and 0xF81F magenta.
	EXPECT_EQ((Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 255, 255}),
		decodeRGBA(toBytes(png.data()), io::FILEFORMAT_PNG));

	io::ByteArrayOutputStream raw;
	img::ImageWriter::write(raw, io::FILEFORMAT_RAW, px, 3, 2, SurfaceFormat::R5G6B5);
	ASSERT_EQ(12u, raw.data().size());
	// RAW output is the source memory itself: 3 x 2 pixels x 2 bytes = 12 bytes, byte for byte.
	EXPECT_EQ(0, std::memcmp(raw.data().data(), px, 12));
}

TEST(ImageWriter, JpegAtQualityHundred)
{
	TempDir dir;
	const int w = 16, h = 8;
	Bytes px(size_t(w * h * 4));
	for (int y = 0; y < h; ++y)
	{
		for (int x = 0; x < w; ++x)
		{
			uint8_t* p = &px[size_t(y * w + x) * 4];
			// Red climbs 4 per column (100 to 160) and green 6 per row (60 to 102), so the image
			// has smooth gradients rather than a flat colour.
			p[0] = uint8_t(100 + x * 4);
			p[1] = uint8_t(60 + y * 6);
			p[2] = 128;
			p[3] = 255;
		}
	}
	io::ByteArrayOutputStream out;
	img::ImageWriter::write(out, io::FILEFORMAT_JPG, px.data(), w, h, SurfaceFormat::A8B8G8R8);
	const Bytes jpg = toBytes(out.data());
	writeFile(dir.file("q.jpg"), jpg);
	const Bytes back = magickRGBA(dir, dir.file("q.jpg"));
	ASSERT_EQ(px.size(), back.size());
	int worst = 0;
	// worst is the largest difference of any single channel byte between source and ImageMagick's
	// decode.
	for (size_t i = 0; i < px.size(); ++i)
		worst = std::max(worst, std::abs(int(px[i]) - int(back[i])));
	EXPECT_LE(worst, 4) << "quality 100 is close to the source (colour is subsampled by default)";
	// The two decoders must agree exactly, not just within the tolerance.
	EXPECT_EQ(back, decodeRGBA(jpg, io::FILEFORMAT_JPG)) << "our reader decodes it as ImageMagick does";
	EXPECT_NE(std::string::npos, std::string(jpg.begin(), jpg.end()).find("JFIF"));
}

TEST(ImageWriter, TinyJpegIsOneCompleteWrite)
{
	const uint32_t px = 0xFF336699;
	CountingStream out;
	// A 1x1 image at quality 100; CountingStream shows how many write calls reach the stream.
	img::ImageWriter::writeJPG(out, &px, 1, 1, SurfaceFormat::A8R8G8B8, 100);
	// The whole encoded file must arrive in a single write call.
	ASSERT_EQ(1u, out.writes.size());
	ASSERT_GT(out.data.size(), 4u);
	// A JPEG starts with the SOI marker FF D8 and ends with the EOI marker FF D9, so both ends
	// show the stream holds a complete file.
	EXPECT_EQ(0xFF, out.data[0]);
	EXPECT_EQ(0xD8, out.data[1]);
	EXPECT_EQ(0xFF, out.data[out.data.size() - 2]);
	EXPECT_EQ(0xD9, out.data[out.data.size() - 1]);
}

TEST(ImageWriter, Failures)
{
	const uint32_t px[64] = {};
	io::ByteArrayOutputStream out;
	EXPECT_EQ("Unsupported ImageWriter file format BMP",
		messageOf([&] { img::ImageWriter::write(out, io::FILEFORMAT_BMP, px, 2, 2, SurfaceFormat::A8R8G8B8); }));
	// TGA is also refused, with an IOException.
	EXPECT_THROW(img::ImageWriter::write(out, io::FILEFORMAT_TGA, px, 2, 2, SurfaceFormat::A8R8G8B8), io::IOException);

	// a stream that fails ends in an exception naming it, through libpng and libjpeg alike
	for (io::FileFormat f : {io::FILEFORMAT_PNG, io::FILEFORMAT_JPG})
	{
		// The 8x8 A8R8G8B8 source is 256 bytes, so the encoded file cannot fit in a 10-byte budget
		// and the stream must throw partway through.
		FailingStream failing(10);
		// The error has to come back out through the codec library's own error handling and still
		// name the stream.
		const std::string msg = messageOf([&] { img::ImageWriter::write(failing, f, px, 8, 8, SurfaceFormat::A8R8G8B8); });
		EXPECT_NE(std::string::npos, msg.find("FailingStream")) << io::toString(f) << ": " << msg;
	}

	// palette sources have no palette here
	EXPECT_THROW(img::ImageWriter::writePNG(out, px, 2, 2, SurfaceFormat::P8), io::IOException);
	// P8 needs a palette, and the writers are given none here, so both PNG and JPEG must throw.
	EXPECT_THROW(img::ImageWriter::writeJPG(out, px, 2, 2, SurfaceFormat::P8, 90), io::IOException);
}
