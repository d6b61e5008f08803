#include <gr/SurfaceFormat.h>
#include <gr/TextureDecompress.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using gr::SurfaceFormat;

namespace
{

/** An S3TC colour block: endpoints and four rows of 2-bit indices. */
std::vector<uint8_t> colourBlock(uint16_t c0, uint16_t c1, const uint8_t rows[4])
{
	return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), rows[0], rows[1], rows[2], rows[3]};
}

uint32_t rgba(const std::vector<uint8_t>& px, int i)
{
	return uint32_t(px[size_t(i) * 4]) << 24 | uint32_t(px[size_t(i) * 4 + 1]) << 16 | uint32_t(px[size_t(i) * 4 + 2]) << 8 | px[size_t(i) * 4 + 3];
}

void putWord(std::vector<uint8_t>& data, int index, uint32_t modulation, uint32_t colour)
{
	for (int i = 0; i < 4; ++i)
	{
		data[size_t(index) * 8 + size_t(i)] = uint8_t(modulation >> (8 * i));
		data[size_t(index) * 8 + 4 + size_t(i)] = uint8_t(colour >> (8 * i));
	}
}

} // namespace

TEST(DXT, BlockColoursFourColourMode)
{
	const uint8_t rows[4] = {0, 0, 0, 0};
	const std::vector<uint8_t> b = colourBlock(0xF800, 0x001F, rows);
	uint32_t c[4];
	gr::getBlockColorsA8R8G8B8(reinterpret_cast<const gr::DXTColBlock*>(b.data()), c);
	EXPECT_EQ(0xFFFF0000u, c[0]);
	EXPECT_EQ(0xFF0000FFu, c[1]);
	EXPECT_EQ(0xFFAA0055u, c[2]); // (2*255 + 0 + 1) / 3 = 170, (0 + 255 + 1) / 3 = 85
	EXPECT_EQ(0xFF5500AAu, c[3]);

	// widening truncates: 16 * 255 / 31 = 131, 32 * 255 / 63 = 129
	const std::vector<uint8_t> w = colourBlock(0x8410, 0x0000, rows);
	gr::getBlockColorsA8R8G8B8(reinterpret_cast<const gr::DXTColBlock*>(w.data()), c);
	EXPECT_EQ(0xFF838183u, c[0]);
}

TEST(DXT, ThreeColourModeHasTransparentBlack)
{
	const uint8_t rows[4] = {0xE4, 0xE4, 0xE4, 0xE4}; // indices 0, 1, 2, 3 in every row
	const std::vector<uint8_t> b = colourBlock(0x001F, 0xF800, rows);
	const uint32_t expected[4] = {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u};
	for (int x = 0; x < 4; ++x)
		EXPECT_EQ(expected[x], gr::getPixelDXT1(x, 2, b.data(), 8)) << x;

	// also inside DXT3 and DXT5 blocks (the alpha then comes from the alpha block)
	std::vector<uint8_t> d5(8, 0);
	d5[0] = 255;
	d5[1] = 255;
	d5.insert(d5.end(), b.begin(), b.end());
	EXPECT_EQ(0xFF000000u, gr::getPixelDXT5(3, 0, d5.data(), 16));
}

TEST(DXT, PixelAddressingUsesTheBlockRowPitch)
{
	// an 8x8 DXT1 image: four blocks of four solid colours
	const uint8_t zero[4] = {0, 0, 0, 0};
	std::vector<uint8_t> img;
	const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
	for (uint16_t c : colours)
	{
		const std::vector<uint8_t> b = colourBlock(c, 0, zero);
		img.insert(img.end(), b.begin(), b.end());
	}
	EXPECT_EQ(0xFFFF0000u, gr::getPixelDXT1(1, 1, img.data(), 16));
	EXPECT_EQ(0xFF00FF00u, gr::getPixelDXT1(5, 0, img.data(), 16));
	EXPECT_EQ(0xFF0000FFu, gr::getPixelDXT1(0, 7, img.data(), 16));
	EXPECT_EQ(0xFFFFFFFFu, gr::getPixelDXT1(7, 4, img.data(), 16));
}

TEST(DXT, ExplicitAlpha)
{
	const uint8_t rows[4] = {0, 0, 0, 0};
	std::vector<uint8_t> b = {0xF1, 0x00, 0, 0, 0, 0, 0x00, 0xF0};
	const std::vector<uint8_t> c = colourBlock(0xFFFF, 0x0000, rows);
	b.insert(b.end(), c.begin(), c.end());
	EXPECT_EQ(0x11FFFFFFu, gr::getPixelDXT3(0, 0, b.data(), 16)) << "nibble 1 gives 17";
	EXPECT_EQ(0xFFFFFFFFu, gr::getPixelDXT3(1, 0, b.data(), 16)) << "nibble 15 gives 255";
	EXPECT_EQ(0x00FFFFFFu, gr::getPixelDXT3(2, 0, b.data(), 16));
	EXPECT_EQ(0xFFFFFFFFu, gr::getPixelDXT3(3, 3, b.data(), 16));
}

TEST(DXT, InterpolatedAlpha)
{
	const uint8_t rows[4] = {0, 0, 0, 0};
	const std::vector<uint8_t> c = colourBlock(0xFFFF, 0x0000, rows);
	// pixels 0-3 use indices 6, 7, 2, 5; pixel 8 (x 0, y 2) index 1
	const uint32_t low = 6 | 7 << 3 | 2 << 6 | 5 << 9;
	auto block = [&](uint8_t a0, uint8_t a1) {
		std::vector<uint8_t> b = {a0, a1, uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16), 1, 0, 0};
		b.insert(b.end(), c.begin(), c.end());
		return b;
	};

	const std::vector<uint8_t> sixValues = block(200, 100);
	EXPECT_EQ(uint32_t((1 * 200 + 6 * 100 + 3) / 7), gr::getPixelDXT5(1, 0, sixValues.data(), 16) >> 24);
	EXPECT_EQ(uint32_t((6 * 200 + 1 * 100 + 3) / 7), gr::getPixelDXT5(2, 0, sixValues.data(), 16) >> 24);
	EXPECT_EQ(100u, gr::getPixelDXT5(0, 2, sixValues.data(), 16) >> 24);

	const std::vector<uint8_t> fourValues = block(100, 200);
	EXPECT_EQ(0u, gr::getPixelDXT5(0, 0, fourValues.data(), 16) >> 24);
	EXPECT_EQ(255u, gr::getPixelDXT5(1, 0, fourValues.data(), 16) >> 24);
	EXPECT_EQ(120u, gr::getPixelDXT5(2, 0, fourValues.data(), 16) >> 24);
	EXPECT_EQ(180u, gr::getPixelDXT5(3, 0, fourValues.data(), 16) >> 24);

	const std::vector<uint8_t> equal = block(100, 100);
	EXPECT_EQ(0u, gr::getPixelDXT5(0, 0, equal.data(), 16) >> 24) << "equal endpoints use the four-value table: index 6 is 0, index 7 is 255";
	EXPECT_EQ(255u, gr::getPixelDXT5(1, 0, equal.data(), 16) >> 24);
	EXPECT_EQ(0x00FFFFFFu, gr::getPixelDXT5(0, 0, equal.data(), 16) & 0x00FFFFFF);
}

TEST(DXT, RectangleConverterDecodesIntoAnyFormat)
{
	// 5x4 DXT1 image: two blocks a row, the block-row pitch 16 bytes
	const uint8_t zero[4] = {0, 0, 0, 0};
	std::vector<uint8_t> img = colourBlock(0xF800, 0, zero);
	const std::vector<uint8_t> second = colourBlock(0x001F, 0, zero);
	img.insert(img.end(), second.begin(), second.end());

	std::vector<uint16_t> out(5 * 4, 0);
	SurfaceFormat(SurfaceFormat::R5G6B5).copyPixels(out.data(), 10, SurfaceFormat(), nullptr, SurfaceFormat::DXT1, img.data(), SurfaceFormat(SurfaceFormat::DXT1).getMemoryUsage(5, 1), SurfaceFormat(), nullptr, 5, 4);
	EXPECT_EQ(16, SurfaceFormat(SurfaceFormat::DXT1).getMemoryUsage(5, 1));
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 5; ++x)
			EXPECT_EQ(x < 4 ? 0xF800 : 0x001F, out[size_t(y) * 5 + size_t(x)]) << x << "," << y;
	}

	// into a compressed destination nothing is written
	std::vector<uint8_t> dxt(32, 0x77);
	SurfaceFormat(SurfaceFormat::DXT5).copyPixels(dxt.data(), 32, SurfaceFormat(), nullptr, SurfaceFormat::DXT1, img.data(), 16, SurfaceFormat(), nullptr, 5, 4);
	for (uint8_t b : dxt)
		EXPECT_EQ(0x77, b);
}

TEST(ETC1, IndividualModeBlock)
{
	// sub-block 1 (left): 0x8 in every channel, table 0; sub-block 2: 0x4, table 7
	// pixels on the right use index 3 (-183), but (3, 3) uses index 1 (+183)
	const uint8_t block[8] = {0x84, 0x84, 0x84, 0x1C, 0x7F, 0x00, 0xFF, 0x00};
	uint32_t out[16];
	gr::ETCTextureDecompress(block, out);
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x)
		{
			uint32_t expected;
			if (x < 2)
				expected = 0xFF8A8A8A; // 136 + 2
			else if (x == 3 && y == 3)
				expected = 0xFFFBFBFB; // 68 + 183
			else
				expected = 0xFF000000; // 68 - 183 clamped
			EXPECT_EQ(expected, out[y * 4 + x]) << x << "," << y;
		}
	}
}

TEST(ETC1, DifferentialModeWithFlip)
{
	// base 16 (5 bits), difference -1; flipped: top half sub-block 1; table 0, index 0 (+2)
	const uint8_t block[8] = {0x87, 0x87, 0x87, 0x03, 0, 0, 0, 0};
	uint32_t out[16];
	gr::ETCTextureDecompress(block, out);
	EXPECT_EQ(0xFF868686u, out[0]); // 132 + 2
	EXPECT_EQ(0xFF868686u, out[7]);
	EXPECT_EQ(0xFF7D7D7Du, out[8]); // 123 + 2
	EXPECT_EQ(0xFF7D7D7Du, out[15]);
}

TEST(ETC1, SmallImagesAndByteOrder)
{
	// red-ish block: R 0xF, G 0x0, B 0x0 in both halves, table 0, index 0
	const uint8_t block[8] = {0xFF, 0x00, 0x00, 0x00, 0, 0, 0, 0};
	std::vector<uint8_t> out(2 * 2 * 4 + 8, 0xEE);
	const unsigned w = 2, h = 2;
	const int mode = 0;
	EXPECT_EQ(8, gr::decompressETC(block, w, h, out.data(), mode));
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(0xFF0202FFu, rgba(out, i)) << "bytes R, G, B, A";
	for (size_t i = 16; i < out.size(); ++i)
		EXPECT_EQ(0xEE, out[i]) << "nothing written past the 2x2 image";

	// through the rectangle converter into R5G6B5
	uint16_t px[4] = {};
	SurfaceFormat(SurfaceFormat::R5G6B5).copyPixels(px, 4, SurfaceFormat(), nullptr, SurfaceFormat::ETC1_RGB_4BPP, block, 0, SurfaceFormat(), nullptr, 2, 2);
	EXPECT_EQ(0xF800, px[0]);
	EXPECT_EQ(0xF800, px[3]);
}

TEST(PVRTC, UniformOpaqueColour4bpp)
{
	// 8x8: 2x2 words, colour A and B opaque red
	std::vector<uint8_t> data(32);
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0xE4E4E4E4, 0xFC00FC00);
	std::vector<uint8_t> out(8 * 8 * 4);
	EXPECT_EQ(32, gr::decompressPVRTC(data.data(), 0, 8, 8, out.data()));
	for (int i = 0; i < 64; ++i)
		EXPECT_EQ(0xFF0000FFu, rgba(out, i)) << i;
}

TEST(PVRTC, ModulationBlendsAAndB)
{
	// A opaque black, B opaque white; every weight 5/8 (value 2)
	std::vector<uint8_t> data(32);
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0xAAAAAAAA, 0xFFFF8000);
	std::vector<uint8_t> out(64 * 4);
	gr::decompressPVRTC(data.data(), 0, 8, 8, out.data());
	EXPECT_EQ(0x9F9F9FFFu, rgba(out, 0)); // 255 * 5 / 8 = 159
	EXPECT_EQ(0x9F9F9FFFu, rgba(out, 63));

	// punch-through mode: value 2 is half-way with zero alpha
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0xAAAAAAAA, 0xFFFF8001);
	gr::decompressPVRTC(data.data(), 0, 8, 8, out.data());
	EXPECT_EQ(0x7F7F7F00u, rgba(out, 10));
}

TEST(PVRTC, ColoursAreInterpolatedBetweenWordCentres)
{
	// word (0, 0) has colour A white, the others black; weights 0 give colour A
	std::vector<uint8_t> data(32);
	putWord(data, 0, 0, 0x8000FFFE);
	for (int i = 1; i < 4; ++i)
		putWord(data, i, 0, 0x80008000);
	std::vector<uint8_t> out(64 * 4);
	gr::decompressPVRTC(data.data(), 0, 8, 8, out.data());
	auto grey = [&](int x, int y) { return out[size_t(y * 8 + x) * 4]; };
	EXPECT_EQ(255, grey(2, 2)) << "the word's centre";
	EXPECT_EQ(127, grey(4, 2)) << "half-way to the next centre";
	EXPECT_EQ(63, grey(4, 4)) << "a quarter of the weight";
	EXPECT_EQ(63, grey(0, 0)) << "wraps around the edges";
	EXPECT_EQ(0, grey(6, 6));
	EXPECT_EQ(255, out[size_t(6 * 8 + 6) * 4 + 3]);
}

TEST(PVRTC, TwoBitModes)
{
	// 16x8: 2x2 words of 8x4 pixels; A black, B white
	std::vector<uint8_t> data(32);
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0xFFFFFFFF, 0xFFFF8000); // direct mode, every bit set: colour B
	std::vector<uint8_t> out(16 * 8 * 4);
	EXPECT_EQ(32, gr::decompressPVRTC(data.data(), 1, 16, 8, out.data()));
	for (int i = 0; i < 128; ++i)
		ASSERT_EQ(0xFFFFFFFFu, rgba(out, i)) << i;

	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0x00000000, 0xFFFF8000); // direct mode, no bit: colour A
	gr::decompressPVRTC(data.data(), 1, 16, 8, out.data());
	EXPECT_EQ(0x000000FFu, rgba(out, 77));

	// interpolated mode (colour bit 0), every stored value 3: the averages are 3 too
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0xFFFFFFFE, 0xFFFF8001);
	gr::decompressPVRTC(data.data(), 1, 16, 8, out.data());
	for (int i = 0; i < 128; ++i)
		ASSERT_EQ(0xFFFFFFFFu, rgba(out, i)) << i;

	// interpolated mode: stored values 0, 3, 0, 3 ... along each row (a checkerboard of stored pixels)
	const struct
	{
		uint32_t modulation;
		int mode;
		int32_t between;
	} cases[] = {
		{0xCCCCCCCC, 1, (0 + 0 + 0 + 8 + 2) / 4}, // H and V: four neighbours
		{0xCCCCCCCD, 2, (0 + 8 + 1) / 2}, // H only: left and right
		{0xCCCCCCCD | 1u << 20, 3, (0 + 0 + 1) / 2}, // V only: above and below
	};
	for (const auto& c : cases)
	{
		int32_t values[8][16] = {};
		int32_t modes[8][16] = {};
		const gr::PVRTCWord w = {c.modulation, 1};
		gr::unpackModulations(w, 0, 0, values, modes, 1);
		EXPECT_EQ(c.mode, modes[2][1]);
		EXPECT_EQ(8, gr::getModulationValues(values, modes, 2, 2, 1)) << "stored value 3 is weight 8";
		EXPECT_EQ(0, gr::getModulationValues(values, modes, 0, 2, 1));
		EXPECT_EQ(c.between, gr::getModulationValues(values, modes, 1, 2, 1)) << c.mode;
	}
}

TEST(PVRTC, SmallImagesGoThroughATemporary)
{
	// a 4x4 2-bit image is decoded as 16x8 and its corner copied out
	std::vector<uint8_t> data(32);
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0, 0xFC00FC00);
	std::vector<uint8_t> out(4 * 4 * 4 + 16, 0xEE);
	gr::decompressPVRTC(data.data(), 1, 4, 4, out.data());
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(0xFF0000FFu, rgba(out, i));
	for (size_t i = 64; i < out.size(); ++i)
		EXPECT_EQ(0xEE, out[i]);
}

TEST(PVRTC, RectangleConverterIntoOtherFormats)
{
	std::vector<uint8_t> data(32);
	for (int i = 0; i < 4; ++i)
		putWord(data, i, 0, 0xFC00FC00);

	// directly into A8B8G8R8 with a tight pitch
	std::vector<uint32_t> abgr(64);
	SurfaceFormat(SurfaceFormat::A8B8G8R8).copyPixels(abgr.data(), 32, SurfaceFormat(), nullptr, SurfaceFormat::RGBA_PVRTC_GL_4BPP, data.data(), 0, SurfaceFormat(), nullptr, 8, 8);
	EXPECT_EQ(0xFF0000FFu, abgr[9]);

	// a 16-bit destination with a padded pitch is converted, not overrun
	std::vector<uint16_t> px(10 * 8, 0x1234);
	SurfaceFormat(SurfaceFormat::R5G6B5).copyPixels(px.data(), 20, SurfaceFormat(), nullptr, SurfaceFormat::RGB_PVRTC_GL_4BPP, data.data(), 0, SurfaceFormat(), nullptr, 8, 8);
	for (int y = 0; y < 8; ++y)
	{
		for (int x = 0; x < 10; ++x)
			EXPECT_EQ(x < 8 ? 0xF800 : 0x1234, px[size_t(y) * 10 + size_t(x)]) << x << "," << y;
	}
}
