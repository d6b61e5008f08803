/*
 * Tests the BMP and TGA decoding of img::ImageReader, plus its format dispatch and static helpers,
 * against byte images built in memory and files made by external tools. makeBmp and tgaHeader lay
 * out file headers field by field, and fourBitBmp and cat build complete files on top of them.
 * Each test hands the bytes to reader with a file-format tag, then checks the reported format or
 * the pixels from readAs or decodeRGBA. Error tests compare the exception text, which names the
 * stream as ByteArrayInputStream. A reader gives out its one surface once, so tests that read
 * twice make a new reader.
 */
#include "ImageTestUtil.h"

#include <io/IOException.h>

using namespace imgtest;
using gr::SurfaceFormat;

namespace
{

/** A BMP with the given info-header size (12, 40, 64 or anything for error cases). */
Bytes makeBmp(uint32_t headerSize, int width, int height, int bpp, const Bytes& palette, const Bytes& rows,
	uint32_t colorsUsed = 0, int planes = 1, uint32_t compression = 0, int offsetAdjust = 0)
{
	// The file-size and reserved fields at 2 and 6 stay zero; only the data offset at 10 and the
	// header fields carry values.
	Bytes b;
	b.push_back('B');
	b.push_back('M');
	put32(b, 2, 0);
	put32(b, 6, 0);
	// The data offset counts file header, info header, palette and offsetAdjust, so the value need
	// not match the bytes laid down. With a 40-byte header, a 64-byte palette and an adjust of -20
	// it is 14 + 40 + 64 - 20 = 98, which HeaderErrors expects in its message.
	put32(b, 10, uint32_t(14 + int(headerSize) + int(palette.size()) + offsetAdjust));
	put32(b, 14, headerSize);
	// The 12-byte core header stores width, height, planes and depth as 16-bit fields and has no
	// compression or colours-used fields.
	if (headerSize == 12)
	{
		put16(b, 18, uint32_t(width));
		put16(b, 20, uint32_t(height));
		put16(b, 22, uint32_t(planes));
		put16(b, 24, uint32_t(bpp));
	}
	else
	{
		put32(b, 18, uint32_t(width));
		put32(b, 22, uint32_t(height));
		put16(b, 26, uint32_t(planes));
		put16(b, 28, uint32_t(bpp));
		put32(b, 30, compression);
		put32(b, 34, 0);
		put32(b, 38, 2835);
		put32(b, 42, 2835);
		put32(b, 46, colorsUsed);
		put32(b, 50, 0);
	}
	// This pads larger headers such as 64, 108 or 124 with zeros. It cuts away fields written past
	// a short one such as 20, so the stream holds exactly headerSize bytes of header.
	b.resize(14 + headerSize, 0);
	b.insert(b.end(), palette.begin(), palette.end());
	// Only a positive adjust inserts a zero gap before the pixels. A negative one only lowers the
	// recorded offset so that it points back into the header or palette.
	if (offsetAdjust > 0)
		b.resize(b.size() + size_t(offsetAdjust), 0);
	b.insert(b.end(), rows.begin(), rows.end());
	return b;
}

/** The 4-bit test picture: 9 x 3, index (x + 2y) % 16, palette entry i = (R i, G 255 - 16i, B 16i). */
Bytes fourBitBmp(uint32_t headerSize = 40)
{
	Bytes palette;
	for (int i = 0; i < 16; ++i)
	{
		// BMP palette entries are stored B, G, R, then an unused byte, so this entry is blue 16i,
		// green 255 - 16i, red i.
		palette.push_back(uint8_t(16 * i));
		palette.push_back(uint8_t(255 - 16 * i));
		palette.push_back(uint8_t(i));
		palette.push_back(0);
	}
	Bytes rows;
	for (int fileRow = 0; fileRow < 3; ++fileRow)
	{
		const int y = 2 - fileRow; // bottom-up
		Bytes row(8, 0); // 9 nibbles round up to 5 bytes, padded to 8
		for (int x = 0; x < 9; ++x)
		{
			const int index = (x + 2 * y) % 16;
			// Even x goes in the high nibble. In the row for y = 2, indices 4 and 5 share byte 0
			// as 0x45.
			row[size_t(x / 2)] |= uint8_t((x & 1) ? index : index << 4);
		}
		rows.insert(rows.end(), row.begin(), row.end());
	}
	return makeBmp(headerSize, 9, 3, 4, palette, rows);
}

} // namespace

TEST(BmpReader, FourBitWidthNine)
{
	lang::Ptr<img::ImageReader> r = reader(fourBitBmp(), io::FILEFORMAT_BMP);
	EXPECT_EQ(9, r->surfaceWidth());
	EXPECT_EQ(3, r->surfaceHeight());
	EXPECT_EQ(SurfaceFormat::P4, r->format().type());
	EXPECT_EQ(SurfaceFormat::X8B8G8R8, r->paletteFormat().type());
	EXPECT_EQ(1, r->mipLevels());
	// In A8B8G8R8 memory each pixel is R, G, B, A, so p[0] holds the red value i and p[3] the
	// alpha, which has no source in the file and comes out 255.
	const Bytes rgba = readAs(*r, SurfaceFormat::A8B8G8R8);
	for (int y = 0; y < 3; ++y)
	{
		for (int x = 0; x < 9; ++x)
		{
			const int i = (x + 2 * y) % 16;
			const uint8_t* p = &rgba[size_t(y * 9 + x) * 4];
			EXPECT_EQ(i, p[0]) << x << "," << y;
			EXPECT_EQ(255 - 16 * i, p[1]);
			EXPECT_EQ(16 * i, p[2]);
			EXPECT_EQ(255, p[3]);
		}
	}
}

TEST(BmpReader, SameFormatCopiesRowsUnchangedLastRowFirst)
{
	// 24 bits, width 1: rows of 4 bytes (3 bytes and a pad)
	const Bytes rows = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
	// File rows are bottom-up, so the second file row (4, 5, 6) comes out first. The 0xEE pad
	// bytes are dropped, and the samples stay in file order because source and target formats
	// match.
	lang::Ptr<img::ImageReader> r = reader(makeBmp(40, 1, 2, 24, Bytes(), rows), io::FILEFORMAT_BMP);
	EXPECT_EQ(SurfaceFormat::R8G8B8, r->format().type());
	const Bytes px = readAs(*r, SurfaceFormat::R8G8B8);
	EXPECT_EQ((Bytes{4, 5, 6, 1, 2, 3}), px);
}

TEST(BmpReader, SixteenAndThirtyTwoBitPixels)
{
	// 16 bits: R5G5B5, the top bit unused; 3 pixels of 2 bytes, padded to 8
	const Bytes rows16 = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x80, 0xEE, 0xEE};
	// Pixels 0x7C00, 0x03E0 and 0x801F are pure red, green and blue. The last one has the top bit
	// set, yet it still decodes to opaque blue.
	lang::Ptr<img::ImageReader> r16 = reader(makeBmp(40, 3, 1, 16, Bytes(), rows16), io::FILEFORMAT_BMP);
	EXPECT_EQ(SurfaceFormat::R5G5B5, r16->format().type());
	EXPECT_EQ(SurfaceFormat::UNKNOWN, r16->paletteFormat().type());
	EXPECT_EQ((Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}), readAs(*r16, SurfaceFormat::A8B8G8R8));

	// 32 bits under the 64-byte header: bytes B, G, R and an unused byte, last row first
	const Bytes rows32 = {1, 2, 3, 0x80, 4, 5, 6, 0x00};
	// With the 64-byte header the top row is 4, 5, 6, read as B, G, R, giving R 6, G 5, B 4. The
	// fourth byte, 0x80 or 0x00, still yields alpha 255.
	lang::Ptr<img::ImageReader> r32 = reader(makeBmp(64, 1, 2, 32, Bytes(), rows32), io::FILEFORMAT_BMP);
	EXPECT_EQ(SurfaceFormat::X8R8G8B8, r32->format().type());
	EXPECT_EQ((Bytes{6, 5, 4, 255, 3, 2, 1, 255}), readAs(*r32, SurfaceFormat::A8B8G8R8)) << "the fourth byte is not alpha";
}

TEST(BmpReader, TopDownRowsWithNegativeHeight)
{
	const Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};
	// A negative height marks top-down rows. The reported height is its magnitude, and rows come
	// out in file order.
	lang::Ptr<img::ImageReader> r = reader(makeBmp(40, 1, -2, 24, Bytes(), rows), io::FILEFORMAT_BMP);
	EXPECT_EQ(2, r->surfaceHeight());
	EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), readAs(*r, SurfaceFormat::R8G8B8));
}

TEST(BmpReader, CoreHeaderAndGaps)
{
	// 12-byte header, 8 bits: 256 entries of 3 bytes; 10 bytes of gap before the pixels
	Bytes palette(256 * 3, 0);
	palette[7 * 3 + 0] = 0x30; // B
	palette[7 * 3 + 1] = 0x20; // G
	palette[7 * 3 + 2] = 0x10; // R
	const Bytes rows = {7, 0, 0, 0};
	// The core header's palette entries are 3 bytes each, B, G, R, so entry 7 decodes to R 0x10, G
	// 0x20, B 0x30. The last argument adds 10 bytes between palette and pixels, which the reader
	// must skip using the data offset.
	const Bytes bmp = makeBmp(12, 1, 1, 8, palette, rows, 0, 1, 0, 10);
	EXPECT_EQ((Bytes{0x10, 0x20, 0x30, 0xFF}), decodeRGBA(bmp, io::FILEFORMAT_BMP));

	// an 8-bit file with colours-used 0 reads 256 entries; with 2 it reads 2
	Bytes pal2 = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}; // red, blue (B, G, R, 0)
	// Colours-used 2 places the data offset right after two 4-byte entries. Reading 256 entries
	// would swallow the pixels, so index 1 must decode to blue and index 0 to red.
	const Bytes two = makeBmp(40, 2, 1, 8, pal2, Bytes{1, 0, 0, 0}, 2);
	EXPECT_EQ((Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF}), decodeRGBA(two, io::FILEFORMAT_BMP));
}

TEST(BmpReader, ReadingIntoPalettesAndOtherFormats)
{
	lang::Ptr<img::ImageReader> r = reader(fourBitBmp(), io::FILEFORMAT_BMP);
	const Bytes p4 = readAs(*r, SurfaceFormat::P4);
	// A P4 surface packs nine pixels into 5 bytes per row with no BMP padding, so 3 rows take 15
	// bytes.
	EXPECT_EQ(15u, p4.size());
	EXPECT_EQ(0x45, p4[size_t(2 * 5)]) << "row 2 starts with indices 4 and 5";

	lang::Ptr<img::ImageReader> r2 = reader(fourBitBmp(), io::FILEFORMAT_BMP);
	// A fresh reader is needed because each reader gives out one surface. R5G6B5 is read
	// little-endian from two bytes.
	const Bytes rgb565 = readAs(*r2, SurfaceFormat::R5G6B5);
	// pixel (0, 0): index 0 = (0, 255, 0)
	EXPECT_EQ(0x07E0, rgb565[0] | rgb565[1] << 8);
}

TEST(BmpReader, HeaderErrors)
{
	const Bytes pal(16 * 4, 0);
	const Bytes rows(8, 0);
	Bytes badId = fourBitBmp();
	badId[0] = 'X';
	Bytes hugeGap = fourBitBmp();
	// The reader skips the gap by reading offset minus the 118 bytes already consumed (14 + 40 +
	// 64). For 0x7FFFFFF0 that is 2147483632 - 118 = 2147483514 bytes, the figure in the expected
	// message.
	put32(hugeGap, 10, 0x7FFFFFF0);
	const struct
	{
		Bytes file;
		std::string message;
	} cases[] = {
		{badId, "BMP ByteArrayInputStream header corrupted, id invalid"},
		{makeBmp(108, 9, 3, 4, pal, rows), "BMP ByteArrayInputStream header corrupted, header wrong size"},
		{makeBmp(124, 9, 3, 4, pal, rows), "BMP ByteArrayInputStream header corrupted, header wrong size"},
		{makeBmp(20, 9, 3, 4, pal, rows), "BMP ByteArrayInputStream header corrupted, header wrong size"},
		{makeBmp(40, 9, 3, 4, pal, rows, 300), "BMP ByteArrayInputStream header corrupted, invalid no of used colors (300)"},
		{makeBmp(40, 9, 3, 4, pal, rows, 0, 2), "BMP ByteArrayInputStream header corrupted, invalid planes (2)"},
		{makeBmp(40, 9, 3, 4, pal, rows, 0, 1, 3), "BMP ByteArrayInputStream header corrupted, invalid compression (3)"},
		{makeBmp(40, 9, 3, 1, Bytes(8, 0), rows), "BMP ByteArrayInputStream header corrupted, invalid bits per pixel (1)"},
		{makeBmp(12, 9, 3, 4, pal, rows), "BMP ByteArrayInputStream header corrupted, invalid bits per pixel (4)"},
		{makeBmp(40, 9, 3, 4, pal, rows, 0, 1, 0, -20), "BMP ByteArrayInputStream header corrupted, invalid data offset (98)"},
		{hugeGap, "Failed to read 2147483514 bytes from ByteArrayInputStream"},
		{Bytes{'B', 'M', 0}, "Failed to read 14 bytes from ByteArrayInputStream"},
	};
	// Each broken file must give both the exact message and the io::IOException type.
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.message, messageOf([&] { reader(c.file, io::FILEFORMAT_BMP); }));
		EXPECT_THROW(reader(c.file, io::FILEFORMAT_BMP), io::IOException);
	}
}

TEST(BmpReader, TruncatedPixelsThrow)
{
	Bytes bmp = fourBitBmp();
	// Dropping 3 bytes leaves the header intact, so construction succeeds. The fault shows only
	// when pixels are read.
	bmp.resize(bmp.size() - 3);
	lang::Ptr<img::ImageReader> r = reader(bmp, io::FILEFORMAT_BMP);
	// Rows are read whole, padding included, so the shortfall is reported as a full 8-byte row.
	EXPECT_EQ("Failed to read 8 bytes from ByteArrayInputStream", messageOf([&] { readAs(*r, SurfaceFormat::A8R8G8B8); }));
}

TEST(BmpReader, MatchesImageMagick)
{
	TempDir dir;
	const struct
	{
		const char* name;
		const char* args;
		int bpp;
	} cases[] = {
		{"bmp3-24.bmp", "-size 7x5 gradient:red-blue -type TrueColor BMP3:", 24},
		{"bmp3-8.bmp", "-size 7x5 plasma:red-green -dither None -colors 40 -type Palette -compress None BMP3:", 8},
		{"bmp3-4.bmp", "-size 9x5 plasma:red-green -dither None -colors 10 -type Palette -compress None BMP3:", 4},
		{"bmp2-24.bmp", "-size 6x3 gradient:yellow-blue -type TrueColor BMP2:", 24},
		{"bmp2-8.bmp", "-size 6x3 plasma:red-green -dither None -colors 40 -type Palette BMP2:", 8},
	};
	for (const auto& c : cases)
	{
		const std::string path = dir.file(c.name);
		// The path is single-quoted for the shell and follows the BMP3: or BMP2: coder prefix
		// directly.
		ASSERT_TRUE(run(std::string("convert ") + c.args + "'" + path + "'")) << c.name;
		const Bytes file = readFile(path);
		ASSERT_GT(file.size(), 30u);
		// The low byte of the info-header size selects where the bit depth sits: offset 24 in a
		// 12-byte core header, else 28.
		const int headerSize = file[14];
		EXPECT_EQ(c.bpp, headerSize == 12 ? file[24] : file[28]) << c.name << ": the fixture has the depth it claims";
		int w = 0, h = 0;
		const Bytes ours = decodeRGBA(file, io::FILEFORMAT_BMP, &w, &h);
		EXPECT_EQ(magickRGBA(dir, path), ours) << c.name;
	}
}

namespace
{

Bytes tgaHeader(int imageType, int width, int height, int depth, int descriptor,
	int colorMapType = 0, int mapLength = 0, int mapBits = 0, int firstEntry = 0, int idLength = 0)
{
	// Bytes 8 to 11 (image origin) stay zero. Every other header field is set from the arguments,
	// all in little-endian order.
	Bytes h(18, 0);
	h[0] = uint8_t(idLength);
	h[1] = uint8_t(colorMapType);
	h[2] = uint8_t(imageType);
	put16(h, 3, uint32_t(firstEntry));
	put16(h, 5, uint32_t(mapLength));
	h[7] = uint8_t(mapBits);
	put16(h, 12, uint32_t(width));
	put16(h, 14, uint32_t(height));
	h[16] = uint8_t(depth);
	h[17] = uint8_t(descriptor);
	// An ID field of idLength bytes filled with 'i' follows the 18-byte header, and the reader
	// must skip it.
	h.resize(18 + size_t(idLength), 'i');
	return h;
}

Bytes cat(Bytes a, const Bytes& b)
{
	// The first argument is taken by value so it can be extended and returned without touching the
	// caller's copy.
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

} // namespace

TEST(TgaReader, OriginBitDecidesTheRowOrder)
{
	const Bytes pixels = {1, 2, 3, 4, 5, 6}; // 1x2, 24 bits: B, G, R
	// Descriptor bit 0x20 marks a top-left origin, so rows stay in file order. The 3-byte ID field
	// must be skipped before the pixels.
	const Bytes topDown = cat(tgaHeader(2, 1, 2, 24, 0x20, 0, 0, 0, 0, 3), pixels);
	EXPECT_EQ((Bytes{3, 2, 1, 255, 6, 5, 4, 255}), decodeRGBA(topDown, io::FILEFORMAT_TGA)) << "file order, ID field skipped";
	const Bytes bottomUp = cat(tgaHeader(2, 1, 2, 24, 0x00), pixels);
	EXPECT_EQ((Bytes{6, 5, 4, 255, 3, 2, 1, 255}), decodeRGBA(bottomUp, io::FILEFORMAT_TGA)) << "flipped like a BMP";
}

TEST(TgaReader, ColourMapAndGreyImages)
{
	// colour map of 3 entries of 24 bits (B, G, R), 8-bit indices
	const Bytes map = {0, 0, 255, 0, 255, 0, 255, 0, 0};
	// Map entries are B, G, R, so entries 0, 1 and 2 are red, green and blue, and indices 2, 1, 0
	// come out blue, green, red.
	const Bytes file = cat(cat(tgaHeader(1, 3, 1, 8, 0x20, 1, 3, 24), map), Bytes{2, 1, 0});
	lang::Ptr<img::ImageReader> r = reader(file, io::FILEFORMAT_TGA);
	EXPECT_EQ(SurfaceFormat::P8, r->format().type());
	EXPECT_EQ((Bytes{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}), readAs(*r, SurfaceFormat::A8B8G8R8));

	// 8 bits without a colour map: a grey ramp
	const Bytes grey = cat(tgaHeader(3, 2, 1, 8, 0x20), Bytes{0x40, 0xC0});
	EXPECT_EQ((Bytes{0x40, 0x40, 0x40, 255, 0xC0, 0xC0, 0xC0, 255}), decodeRGBA(grey, io::FILEFORMAT_TGA));

	// 32 bits carry alpha
	const Bytes bgra = cat(tgaHeader(2, 1, 1, 32, 0x28), Bytes{1, 2, 3, 4});
	// Descriptor 0x28 is the top-left bit plus 8 alpha bits, so the fourth byte comes through as
	// alpha 4.
	EXPECT_EQ((Bytes{3, 2, 1, 4}), decodeRGBA(bgra, io::FILEFORMAT_TGA));
}

TEST(TgaReader, SixteenBitPixelsAreR5G5B5)
{
	// the attribute bit (15) is not read as alpha
	const Bytes file = cat(tgaHeader(2, 2, 1, 16, 0x20), Bytes{0xE0, 0x83, 0x1F, 0x7C});
	lang::Ptr<img::ImageReader> r = reader(file, io::FILEFORMAT_TGA);
	EXPECT_EQ(SurfaceFormat::R5G5B5, r->format().type());
	// 0x83E0 has bit 15 set and green in bits 5 to 9, and 0x7C1F is red plus blue. Both decode
	// with alpha 255.
	EXPECT_EQ((Bytes{0, 255, 0, 255, 255, 0, 255, 255}), readAs(*r, SurfaceFormat::A8B8G8R8));
}

TEST(TgaReader, RunLengthRowsDropWhatCrossesTheRowEnd)
{
	// 3x2, 8-bit grey, RLE: row 0 is a run of 5 (only 3 kept), row 1 a raw packet of 4 (the 4th read and dropped)
	const Bytes packets = {0x80 | 4, 0x11, 0x03, 0x21, 0x22, 0x23, 0x24};
	const Bytes file = cat(tgaHeader(11, 3, 2, 8, 0x20), packets);
	// In packets, the high bit 0x80 marks a run, and the low 7 bits plus one give the count, so
	// 0x84 repeats 0x11 five times and 0x03 carries four raw pixels. Pixels beyond a row's end are
	// dropped, not carried into the next row.
	EXPECT_EQ((Bytes{0x11, 0x11, 0x11, 0x21, 0x22, 0x23}), readAs(*reader(file, io::FILEFORMAT_TGA), SurfaceFormat::L8));

	// a 24-bit RLE picture: run of 2 then a raw pixel
	const Bytes rgb = cat(tgaHeader(10, 3, 1, 24, 0x20), Bytes{0x81, 1, 2, 3, 0x00, 4, 5, 6});
	EXPECT_EQ((Bytes{3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255}), decodeRGBA(rgb, io::FILEFORMAT_TGA));

	// the data end in the middle of a packet
	const Bytes cut = cat(tgaHeader(10, 3, 1, 24, 0x20), Bytes{0x82, 1, 2});
	lang::Ptr<img::ImageReader> r = reader(cut, io::FILEFORMAT_TGA);
	EXPECT_EQ("Failed to read 3 bytes from ByteArrayInputStream", messageOf([&] { readAs(*r, SurfaceFormat::A8R8G8B8); }));
}

TEST(TgaReader, HeaderErrors)
{
	const struct
	{
		Bytes file;
		std::string message;
	} cases[] = {
		{tgaHeader(2, 1, 1, 12, 0), "Invalid bits per pixel in ByteArrayInputStream"},
		{tgaHeader(2, 1, 1, 40, 0), "Invalid bits per pixel in ByteArrayInputStream"},
		{tgaHeader(2, 1, 1, 24, 0x40), "Invalid bits per pixel in ByteArrayInputStream"},
		{tgaHeader(2, 1, 1, 24, 0, 2), "Invalid bits per pixel in ByteArrayInputStream"},
		{tgaHeader(9, 1, 1, 0, 0), "RLE Targa (ByteArrayInputStream) not supported with 4-bit images"},
		{tgaHeader(1, 1, 1, 8, 0, 1, 257, 24), "Invalid color map length in ByteArrayInputStream"},
		{tgaHeader(1, 1, 1, 8, 0, 1, 2, 24, 1), "Invalid color map length in ByteArrayInputStream"},
		{tgaHeader(1, 1, 1, 8, 0, 1, 0, 24), "Invalid color map type in ByteArrayInputStream"},
		{tgaHeader(1, 1, 1, 8, 0, 1, 2, 40), "Invalid color map entry size (40 bits) in ByteArrayInputStream"},
		{tgaHeader(1, 1, 1, 8, 0, 1, 2, 24), "Failed to read 3 bytes from ByteArrayInputStream"},
		{Bytes(10, 0), "Failed to read 18 bytes from ByteArrayInputStream"},
	};
	// A depth of 12 or 40, descriptor bit 0x40 and colour-map type 2 all raise the bits-per-pixel
	// message. A map of 257 entries, or first entry 1 with length 2, is a bad length. Length 0 is
	// a bad map type. A header with no map data fails on one 3-byte entry, not the whole 6-byte
	// map, and a 10-byte file fails on the 18-byte header.
	for (const auto& c : cases)
		EXPECT_EQ(c.message, messageOf([&] { reader(c.file, io::FILEFORMAT_TGA); }));
}

// ImageMagick 6 reads and writes bottom-up TGA files upside down (it keeps the
// rows of a file whose origin bit says bottom-left in file order), so Pillow
// makes and decodes these fixtures.
TEST(TgaReader, MatchesPillow)
{
	TempDir dir;
	const std::string script = dir.file("tga.py");
	const std::string text(
		"import sys\n"
		"from PIL import Image\n"
		"base = Image.new('RGB', (7, 5))\n"
		"for y in range(5):\n"
		"    for x in range(7):\n"
		"        base.putpixel((x, y), (x * 36, y * 60, 255 - x * 30))\n"
		"base.putpixel((2, 2), base.getpixel((1, 2)))\n"
		"base.save(sys.argv[1] + '/raw24.tga')\n"
		"base.save(sys.argv[1] + '/rle24.tga', compression='tga_rle')\n"
		"rgba = base.convert('RGBA'); rgba.putpixel((3, 1), (9, 8, 7, 100))\n"
		"rgba.save(sys.argv[1] + '/rle32.tga', compression='tga_rle')\n"
		"pal = base.convert('P', palette=Image.ADAPTIVE, colors=20)\n"
		"pal.save(sys.argv[1] + '/map8.tga')\n"
		"pal.save(sys.argv[1] + '/maprle8.tga', compression='tga_rle')\n"
		"base.convert('L').save(sys.argv[1] + '/grey8.tga')\n"
		"for name in ['raw24', 'rle24', 'rle32', 'map8', 'maprle8', 'grey8']:\n"
		"    im = Image.open(sys.argv[1] + '/' + name + '.tga').convert('RGBA')\n"
		"    open(sys.argv[1] + '/' + name + '.rgba', 'wb').write(im.tobytes())\n");
	// The script is written before Pillow is probed. A missing Pillow skips the test instead of
	// failing it.
	writeFile(script, Bytes(text.begin(), text.end()));
	if (!run("/usr/bin/python3 -c 'import PIL'"))
		GTEST_SKIP() << "Pillow (python3-pil) is not installed";
	// The script gets the directory as its argument. It writes each .tga together with a .rgba
	// file holding Pillow's own RGBA decode.
	ASSERT_TRUE(run("/usr/bin/python3 '" + script + "' '" + dir.file("") + "'"));
	const struct
	{
		const char* name;
		int imageType;
	} cases[] = {
		{"raw24", 2},
		{"rle24", 10},
		{"rle32", 10},
		{"map8", 1},
		{"maprle8", 9},
		{"grey8", 3},
	};
	for (const auto& c : cases)
	{
		const Bytes file = readFile(dir.file(std::string(c.name) + ".tga"));
		ASSERT_GT(file.size(), 18u) << c.name;
		// Byte 2 is the TGA image type, confirming raw, RLE, mapped and grey fixtures really
		// differ in encoding.
		EXPECT_EQ(c.imageType, file[2]) << c.name << ": the fixture has the kind it claims";
		EXPECT_EQ(readFile(dir.file(std::string(c.name) + ".rgba")), decodeRGBA(file, io::FILEFORMAT_TGA)) << c.name;
	}
}

TEST(ImageReader, UnknownKindsAndMisuse)
{
	// GIF is not decoded by this reader, and the refusal is an exception at construction.
	EXPECT_EQ("Unsupported image file format while reading ByteArrayInputStream",
		messageOf([] { reader(Bytes(64, 0), io::FILEFORMAT_GIF); }));

	lang::Ptr<img::ImageReader> r = reader(fourBitBmp(), io::FILEFORMAT_BMP);
	Bytes small(4 * 4, 0);
	// Pitch 8 is two A8R8G8B8 pixels per row, but the surface is 9 x 3. The reader refuses any
	// size other than its own before writing into the caller's buffer.
	EXPECT_THROW(r->readSurface(small.data(), 8, 2, 2, SurfaceFormat::A8R8G8B8, nullptr, SurfaceFormat()), io::IOException)
		<< "a size other than the surface's would overrun the caller's memory";
	readAs(*r, SurfaceFormat::A8R8G8B8);
	EXPECT_THROW(readAs(*r, SurfaceFormat::A8R8G8B8), io::IOException) << "one surface only";

	Bytes buffer(4, 0);
	// From three stream bytes it writes four: the first three reversed and the fourth zeroed.
	img::ImageReader::readColorMap(new io::ByteArrayInputStream("\x01\x02\x03", 3), 3, 1, buffer.data());
	EXPECT_EQ((Bytes{3, 2, 1, 0}), buffer);
	EXPECT_EQ(0x0201u, img::ImageReader::getUInt16LE("\x01\x02", 0));
	// The second argument is a byte offset, so offset 1 skips the leading 'x' and reads 01 02 03
	// 04 little-endian.
	EXPECT_EQ(0x04030201u, img::ImageReader::getUInt32LE("x\x01\x02\x03\x04", 1));
}
