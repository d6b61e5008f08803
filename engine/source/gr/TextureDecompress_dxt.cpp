/*
 * Decodes single pixels from DXT1, DXT3 and DXT5 images, where each 4x4 pixel tile is an 8-byte
 * (DXT1) or 16-byte (DXT3, DXT5) block. A getPixel call finds the block with blockAt, then decodes
 * the colour part through getBlockColorsA8R8G8B8 and a 2-bit index; DXT3 and DXT5 then replace the
 * alpha byte from the block's first 8 bytes. Nothing is cached, so every call decodes its block
 * again.
 */
#include <gr/TextureDecompress.h>
#include <cstddef>

namespace gr
{

namespace
{

inline uint32_t rd16(const uint8_t* p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
	return a << 24 | r << 16 | g << 8 | b;
}

// blockRowPitch is the byte distance between rows of blocks; x and y are pixel coordinates and are
// expected to be non-negative.
inline const uint8_t* blockAt(int x, int y, const void* image, int blockRowPitch, int blockSize)
{
	return static_cast<const uint8_t*>(image) + std::ptrdiff_t(y / 4) * blockRowPitch + std::ptrdiff_t(x / 4) * blockSize;
}

/** Colour of pixel (x, y) from the colour block at p (alpha from the block rule). */
inline uint32_t colorOf(const uint8_t* p, int x, int y)
{
	uint32_t colors[4];
	getBlockColorsA8R8G8B8(reinterpret_cast<const DXTColBlock*>(p), colors);
	// Byte 4 + row holds that row's four 2-bit indices, column 0 in the lowest bits, so x=2 reads
	// bits 4-5.
	const uint32_t index = (p[4 + (y & 3)] >> (2 * (x & 3))) & 3;
	return colors[index];
}

} // namespace

void getBlockColorsA8R8G8B8(const DXTColBlock* block, uint32_t colors[4])
{
	const uint32_t c0 = rd16(block->col0);
	const uint32_t c1 = rd16(block->col1);

	uint32_t r[4], g[4], b[4];
	// Each field is widened to 8 bits by scaling: red 16 gives 16*255/31 = 131, and 31 gives 255.
	r[0] = ((c0 >> 11) & 31) * 255 / 31;
	g[0] = ((c0 >> 5) & 63) * 255 / 63;
	b[0] = (c0 & 31) * 255 / 31;
	r[1] = ((c1 >> 11) & 31) * 255 / 31;
	g[1] = ((c1 >> 5) & 63) * 255 / 63;
	b[1] = (c1 & 31) * 255 / 31;

	colors[0] = argb(255, r[0], g[0], b[0]);
	colors[1] = argb(255, r[1], g[1], b[1]);
	// Comparing the packed 16-bit endpoints selects the mode: four opaque colours, or three
	// colours plus transparent black in slot 3.
	if (c0 > c1)
	{
		colors[2] = argb(255, (2 * r[0] + r[1] + 1) / 3, (2 * g[0] + g[1] + 1) / 3, (2 * b[0] + b[1] + 1) / 3);
		colors[3] = argb(255, (r[0] + 2 * r[1] + 1) / 3, (g[0] + 2 * g[1] + 1) / 3, (b[0] + 2 * b[1] + 1) / 3);
	}
	else
	{
		colors[2] = argb(255, (r[0] + r[1]) / 2, (g[0] + g[1]) / 2, (b[0] + b[1]) / 2);
		colors[3] = 0;
	}
}

uint32_t getPixelDXT1(int x, int y, const void* image, int blockRowPitch)
{
	return colorOf(blockAt(x, y, image, blockRowPitch, 8), x, y);
}

uint32_t getPixelDXT3(int x, int y, const void* image, int blockRowPitch)
{
	const uint8_t* p = blockAt(x, y, image, blockRowPitch, 16);
	const uint32_t c = colorOf(p + 8, x, y);
	const uint32_t rowWord = rd16(p + 2 * (y & 3));
	// Each pixel has four alpha bits, with four pixels to a little-endian row word; multiplying by
	// 17 maps 15 to 255.
	const uint32_t a = ((rowWord >> (4 * (x & 3))) & 15) * 17;
	return (c & 0x00FFFFFFu) | a << 24;
}

uint32_t getPixelDXT5(int x, int y, const void* image, int blockRowPitch)
{
	const uint8_t* p = blockAt(x, y, image, blockRowPitch, 16);
	const uint32_t c = colorOf(p + 8, x, y);

	const uint32_t a0 = p[0];
	const uint32_t a1 = p[1];
	uint32_t alphas[8];
	alphas[0] = a0;
	alphas[1] = a1;
	if (a0 > a1)
	{
		// With a0=200 and a1=60, the first interpolated alpha is (6*200 + 60 + 3)/7 = 180.
		for (uint32_t k = 6, i = 2; k >= 1; --k, ++i)
			alphas[i] = (k * a0 + (7 - k) * a1 + 3) / 7;
	}
	else
	{
		for (uint32_t k = 4, i = 2; k >= 1; --k, ++i)
			alphas[i] = (k * a0 + (5 - k) * a1 + 2) / 5;
		alphas[6] = 0;
		alphas[7] = 255;
	}

	const int n = (y & 3) * 4 + (x & 3);
	// The 48 index bits start at byte 2, three bits per pixel: pixels 0-7 sit in bytes 2-4 and
	// pixels 8-15 in bytes 5-7.
	const uint8_t* bits = p + (n < 8 ? 2 : 5);
	const uint32_t group = uint32_t(bits[0]) | uint32_t(bits[1]) << 8 | uint32_t(bits[2]) << 16;
	const uint32_t index = (group >> (3 * (n & 7))) & 7;
	return (c & 0x00FFFFFFu) | alphas[index] << 24;
}

} // gr
