/*
 * Decodes ETC texture data. ETCTextureDecompress expands one 8-byte big-endian block into 16
 * opaque 0xAARRGGBB texels. decompressETC walks a row-major grid of these blocks, clips the
 * partial blocks at the right and bottom edges, and writes 4-byte R, G, B, A pixels.
 */
#include <gr/TextureDecompress.h>
#include <cstring>

namespace gr
{

namespace
{

const int MODIFIERS[8][4] =
	{
		{2, 8, -2, -8},
		{5, 17, -5, -17},
		{9, 29, -9, -29},
		{13, 42, -13, -42},
		{18, 60, -18, -60},
		{24, 80, -24, -80},
		{33, 106, -33, -106},
		{47, 183, -47, -183},
};

inline int clamp255(int v)
{
	return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline int ext4(int v)
{
	return (v << 4) | v;
}

inline int ext5(int v)
{
	// Widens 5 bits to 8 by copying the top bits down: 16 becomes 128|4 = 132, and 31 becomes 255.
	return (v << 3) | (v >> 2);
}

/** Sign-extends a 3-bit two's-complement value. */
inline int signed3(int v)
{
	return (v & 4) ? v - 8 : v;
}

} // namespace

void ETCTextureDecompress(const uint8_t* block, uint32_t out[16])
{
	const uint32_t hi = uint32_t(block[0]) << 24 | uint32_t(block[1]) << 16 | uint32_t(block[2]) << 8 | block[3];
	const uint32_t lo = uint32_t(block[4]) << 24 | uint32_t(block[5]) << 16 | uint32_t(block[6]) << 8 | block[7];

	int base[2][3];
	// Bit 1 of the first word selects the mode; either way the block has two base colours, one for
	// each half.
	if (hi & 2)
	{
		// differential mode: 5-bit base and 3-bit signed difference
		const int r = int(hi >> 27) & 31, dr = signed3(int(hi >> 24) & 7);
		const int g = int(hi >> 19) & 31, dg = signed3(int(hi >> 16) & 7);
		const int b = int(hi >> 11) & 31, db = signed3(int(hi >> 8) & 7);
		base[0][0] = ext5(r);
		base[0][1] = ext5(g);
		base[0][2] = ext5(b);
		// The base plus the difference wraps within 5 bits, so r=30 with dr=+3 gives 1.
		base[1][0] = ext5((r + dr) & 31);
		base[1][1] = ext5((g + dg) & 31);
		base[1][2] = ext5((b + db) & 31);
	}
	else
	{
		// individual mode: two 4-bit colours
		base[0][0] = ext4(int(hi >> 28) & 15);
		base[1][0] = ext4(int(hi >> 24) & 15);
		base[0][1] = ext4(int(hi >> 20) & 15);
		base[1][1] = ext4(int(hi >> 16) & 15);
		base[0][2] = ext4(int(hi >> 12) & 15);
		base[1][2] = ext4(int(hi >> 8) & 15);
	}
	// Bits 5-7 and 2-4 choose the modifier row for the first and second half. Bit 0 splits the
	// halves top/bottom when set, and left/right otherwise.
	const int table[2] = {int(hi >> 5) & 7, int(hi >> 2) & 7};
	const bool flip = (hi & 1) != 0;

	for (int x = 0; x < 4; ++x)
	{
		for (int y = 0; y < 4; ++y)
		{
			// Pixel bits are stored column by column: pixel (x, y) takes its low index bit from
			// bit x*4+y of the low word and its high index bit from 16 bits above that.
			const int i = x * 4 + y;
			const int msb = int(lo >> (16 + i)) & 1;
			const int lsb = int(lo >> i) & 1;
			const int sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
			const int mod = MODIFIERS[table[sub]][msb * 2 + lsb];
			const uint32_t r = uint32_t(clamp255(base[sub][0] + mod));
			const uint32_t g = uint32_t(clamp255(base[sub][1] + mod));
			const uint32_t b = uint32_t(clamp255(base[sub][2] + mod));
			// The output is row-major with full alpha.
			out[y * 4 + x] = 0xFF000000u | r << 16 | g << 8 | b;
		}
	}
}

int decompressETC(const void* source, const unsigned& width, const unsigned& height, void* destination, const int& /*mode*/)
{
	const uint8_t* src = static_cast<const uint8_t*>(source);
	uint8_t* dst = static_cast<uint8_t*>(destination);
	// Partial blocks round up: a 5x3 image needs 2x1 blocks and consumes 16 bytes.
	const unsigned blocksX = (width + 3) / 4;
	const unsigned blocksY = (height + 3) / 4;
	uint32_t texels[16];

	for (unsigned by = 0; by < blocksY; ++by)
	{
		for (unsigned bx = 0; bx < blocksX; ++bx)
		{
			ETCTextureDecompress(src + (size_t(by) * blocksX + bx) * 8, texels);
			for (unsigned y = 0; y < 4; ++y)
			{
				const unsigned py = by * 4 + y;
				// Edge-block pixels that fall past the image are decoded but not written.
				if (py >= height)
					break;
				for (unsigned x = 0; x < 4; ++x)
				{
					const unsigned px = bx * 4 + x;
					if (px >= width)
						break;
					// the block decoder's words hold B in the lowest byte: swap to R, G, B, A
					const uint32_t c = texels[y * 4 + x];
					uint8_t* p = dst + (size_t(py) * width + px) * 4;
					p[0] = uint8_t(c >> 16);
					p[1] = uint8_t(c >> 8);
					p[2] = uint8_t(c);
					p[3] = uint8_t(c >> 24);
				}
			}
		}
	}
	// Returns the number of source bytes consumed, 8 per block.
	return int(size_t(blocksX) * blocksY * 8);
}

} // gr
