/*
 * Decodes a PVRTC image into 8-bit R, G, B, A pixels. For each word position, decompressPVRTC
 * takes the word and its right, lower and diagonal neighbours, wrapping at the edges. It unpacks
 * their modulation data into one 8x16 grid with unpackModulations and upscales their A and B
 * colours over a word-sized area with interpolateColours. It then blends each pixel lying between
 * the four word centres, using the weight from getModulationValues. Images that do not exactly
 * match the word grid are decoded into a scratch buffer and cropped into the destination.
 */
#include <gr/TextureDecompress.h>
#include <cstring>
#include <vector>

// PVRTC version 1 decoding. Each 64-bit word covers 4x4 (4 bpp) or 8x4 (2 bpp)
// pixels and holds two low-resolution colours A and B plus per-pixel
// modulation weights. The colour images are upscaled bilinearly, with each
// word's colour at the centre of its block and the image wrapping around,
// and every pixel blends A and B by its weight. Words are stored in Morton
// order, the y coordinate in the lowest bit.

namespace gr
{

namespace
{

// Words are always four pixels high; only their width depends on the bit rate.
const int WORD_HEIGHT = 4;

/** Colour A (bits 0-15 of the colour data, bit 0 being the modulation mode): 5-bit R, G, B and 4-bit alpha. */
Pixel32 getColorA(uint32_t c)
{
	Pixel32 p;
	// When bit 15 is set the colour is opaque: red and green have 5 bits, blue's 4 bits are
	// widened to 5 by repeating the top bit, and alpha is the full 4-bit value.
	if (c & 0x8000)
	{
		p.red = uint8_t((c & 0x7C00) >> 10);
		p.green = uint8_t((c & 0x3E0) >> 5);
		p.blue = uint8_t((c & 0x1E) | ((c & 0x1E) >> 4));
		p.alpha = 0xF;
	}
	else
	{
		// In translucent mode red and green have 4 bits and blue has 3, since bit 0 is the mode
		// flag; each is widened to 5 bits by repeating high bits. The 3-bit alpha becomes a 4-bit
		// value with a zero low bit.
		p.red = uint8_t(((c & 0xF00) >> 7) | ((c & 0xF00) >> 11));
		p.green = uint8_t(((c & 0xF0) >> 3) | ((c & 0xF0) >> 7));
		p.blue = uint8_t(((c & 0xE) << 1) | ((c & 0xE) >> 2));
		p.alpha = uint8_t((c & 0x7000) >> 11);
	}
	return p;
}

/** Colour B (bits 16-31 of the colour data). */
Pixel32 getColorB(uint32_t c)
{
	Pixel32 p;
	// Colour B has no mode bit, so its opaque blue keeps all 5 bits and its translucent blue has
	// 4.
	if (c & 0x80000000u)
	{
		p.red = uint8_t((c & 0x7C000000) >> 26);
		p.green = uint8_t((c & 0x3E00000) >> 21);
		p.blue = uint8_t((c & 0x1F0000) >> 16);
		p.alpha = 0xF;
	}
	else
	{
		p.red = uint8_t(((c & 0xF000000) >> 23) | ((c & 0xF000000) >> 27));
		p.green = uint8_t(((c & 0xF00000) >> 19) | ((c & 0xF00000) >> 23));
		p.blue = uint8_t(((c & 0xF0000) >> 15) | ((c & 0xF0000) >> 19));
		p.alpha = uint8_t((c & 0x70000000) >> 27);
	}
	return p;
}

/** Morton index of word (x, y) in a numX x numY grid of words (powers of two). */
uint32_t twiddle(uint32_t x, uint32_t y, uint32_t numX, uint32_t numY)
{
	// Interleaves the low bits of x and y for as long as both dimensions have them, with y in the
	// even bits, then appends the remaining high bits of the longer dimension. In a 4x2 grid, word
	// (3, 1) gets 1|2 from the interleave plus 1<<2 from x's leftover bit, giving 7.
	const uint32_t minDim = numY < numX ? numY : numX;
	uint32_t maxValue = numY < numX ? x : y;
	uint32_t result = 0;
	int shift = 0;
	for (uint32_t s = 1; s < minDim; s <<= 1, ++shift)
	{
		if (y & s)
			result |= 1u << (2 * shift);
		if (x & s)
			result |= 1u << (2 * shift + 1);
	}
	maxValue >>= shift;
	return result | (maxValue << (2 * shift));
}

inline uint32_t rd32(const uint8_t* p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void unpackModulations(const PVRTCWord& word, int offsetX, int offsetY,
	int32_t modulationValues[8][16], int32_t modulationModes[8][16], int do2bit)
{
	// Bit 0 of the colour data sets the modulation mode for the whole word.
	int32_t mode = int32_t(word.colorData & 1);
	uint32_t bits = word.modulationData;

	if (do2bit)
	{
		if (mode)
		{
			// interpolated: half the pixels (a checkerboard) carry 2-bit values
			if (bits & 1)
			{
				// the first value's low bit selects H-only (2) or V-only (3) by the centre value's low bit
				mode = (bits & (1u << 20)) ? 3 : 2;
				// Once bit 20 has served as the flag, it takes bit 21's value, so the 2-bit value
				// it belongs to becomes 0 or 3.
				if (bits & (1u << 21))
					bits |= 1u << 20;
				else
					bits &= ~(1u << 20);
			}
			// Bit 0 is likewise replaced by bit 1, so the first stored value is always 0 or 3.
			if (bits & 2)
				bits |= 1;
			else
				bits &= ~1u;

			for (int y = 0; y < 4; ++y)
			{
				for (int x = 0; x < 8; ++x)
				{
					modulationModes[y + offsetY][x + offsetX] = mode;
					// Only pixels with (x ^ y) even are stored, 16 of the 32. The rest keep the
					// caller's cleared value and get their weight from getModulationValues.
					if (((x ^ y) & 1) == 0)
					{
						modulationValues[y + offsetY][x + offsetX] = int32_t(bits & 3);
						bits >>= 2;
					}
				}
			}
		}
		else
		{
			// one bit a pixel
			for (int y = 0; y < 4; ++y)
			{
				for (int x = 0; x < 8; ++x)
				{
					modulationModes[y + offsetY][x + offsetX] = mode;
					// Values are stored as 0 or 3 so that getModulationValues' REP table maps them
					// to weights 0 and 8.
					modulationValues[y + offsetY][x + offsetX] = (bits & 1) ? 3 : 0;
					bits >>= 1;
				}
			}
		}
	}
	else
	{
		for (int y = 0; y < 4; ++y)
		{
			for (int x = 0; x < 4; ++x)
			{
				// At 4 bpp the 2-bit value is turned into a weight in eighths straight away.
				int32_t v = int32_t(bits & 3);
				bits >>= 2;
				if (mode)
				{
					// punch-through: 2 means half-way with zero alpha (weight 4, marked by +10)
					static const int32_t PUNCH[4] = {0, 4, 14, 8};
					v = PUNCH[v];
				}
				else
				{
					static const int32_t STANDARD[4] = {0, 3, 5, 8};
					v = STANDARD[v];
				}
				modulationModes[y + offsetY][x + offsetX] = mode;
				modulationValues[y + offsetY][x + offsetX] = v;
			}
		}
	}
}

int32_t getModulationValues(int32_t modulationValues[8][16], int32_t modulationModes[8][16],
	int x, int y, int do2bit)
{
	// At 4 bpp the stored weights are already final.
	if (!do2bit)
		return modulationValues[y][x];

	static const int32_t REP[4] = {0, 3, 5, 8};
	const int32_t mode = modulationModes[y][x];
	// Mode 0 pixels and stored checkerboard pixels map directly. The others average their
	// neighbours: all four in mode 1, left and right in mode 2, up and down in mode 3. In mode 1,
	// neighbours with weights 0, 3, 5 and 8 give (16 + 2)/4 = 4. Neighbours are read at x±1 and
	// y±1, so only interior cells may be passed; decompressPVRTC passes cells offset by half a
	// word.
	if (mode == 0 || ((x ^ y) & 1) == 0)
		return REP[modulationValues[y][x] & 3];
	if (mode == 1)
	{
		return (REP[modulationValues[y - 1][x] & 3] + REP[modulationValues[y + 1][x] & 3] +
				   REP[modulationValues[y][x - 1] & 3] + REP[modulationValues[y][x + 1] & 3] + 2) /
			4;
	}
	if (mode == 2)
		return (REP[modulationValues[y][x - 1] & 3] + REP[modulationValues[y][x + 1] & 3] + 1) / 2;
	return (REP[modulationValues[y - 1][x] & 3] + REP[modulationValues[y + 1][x] & 3] + 1) / 2;
}

// Fills a WORD_HEIGHT x wordWidth block, row-major, weighted by P at the top-left, Q one word to
// the right, R one word down and S diagonally. Values stay in fixed point until the output step.
void interpolateColours(Pixel32 P, Pixel32 Q, Pixel32 R, Pixel32 S, Pixel128S* pixels, int do2bit)
{
	const int wordWidth = do2bit ? 8 : 4;

	// hP and hR run along the top and bottom edges: at column x, hP equals (wordWidth - x)*P +
	// x*Q, and hR is the same with R and S.
	Pixel128S hP = {int32_t(P.red) * wordWidth, int32_t(P.green) * wordWidth, int32_t(P.blue) * wordWidth, int32_t(P.alpha) * wordWidth};
	Pixel128S hR = {int32_t(R.red) * wordWidth, int32_t(R.green) * wordWidth, int32_t(R.blue) * wordWidth, int32_t(R.alpha) * wordWidth};
	const Pixel128S qMinusP = {int32_t(Q.red) - P.red, int32_t(Q.green) - P.green, int32_t(Q.blue) - P.blue, int32_t(Q.alpha) - P.alpha};
	const Pixel128S sMinusR = {int32_t(S.red) - R.red, int32_t(S.green) - R.green, int32_t(S.blue) - R.blue, int32_t(S.alpha) - R.alpha};

	for (int x = 0; x < wordWidth; ++x)
	{
		// result is WORD_HEIGHT * wordWidth times the bilinear value of the 5-bit (4-bit alpha) colours
		Pixel128S result = {WORD_HEIGHT * hP.red, WORD_HEIGHT * hP.green, WORD_HEIGHT * hP.blue, WORD_HEIGHT * hP.alpha};
		// Stepping result by hR - hP on each row gives (4 - y)*hP + y*hR at row y.
		const Pixel128S dY = {hR.red - hP.red, hR.green - hP.green, hR.blue - hP.blue, hR.alpha - hP.alpha};

		for (int y = 0; y < WORD_HEIGHT; ++y)
		{
			Pixel128S& out = pixels[y * wordWidth + x];
			if (do2bit)
			{
				// At 2 bpp the scale is 32, so each shift grows by one to give the same widening.
				out.red = (result.red >> 7) + (result.red >> 2);
				out.green = (result.green >> 7) + (result.green >> 2);
				out.blue = (result.blue >> 7) + (result.blue >> 2);
				out.alpha = (result.alpha >> 5) + (result.alpha >> 1);
			}
			else
			{
				// At 4 bpp, result is 16 times the 5-bit value v, so these terms are v/4 and v*8,
				// which widen v to 8 bits (31 gives 7 + 248 = 255). Alpha has 4 bits, and v + 16v
				// = 17v maps 15 to 255.
				out.red = (result.red >> 6) + (result.red >> 1);
				out.green = (result.green >> 6) + (result.green >> 1);
				out.blue = (result.blue >> 6) + (result.blue >> 1);
				out.alpha = (result.alpha >> 4) + result.alpha;
			}
			result.red += dY.red;
			result.green += dY.green;
			result.blue += dY.blue;
			result.alpha += dY.alpha;
		}

		hP.red += qMinusP.red;
		hP.green += qMinusP.green;
		hP.blue += qMinusP.blue;
		hP.alpha += qMinusP.alpha;
		hR.red += sMinusR.red;
		hR.green += sMinusR.green;
		hR.blue += sMinusR.blue;
		hR.alpha += sMinusR.alpha;
	}
}

int decompressPVRTC(const void* source, int do2bit, int width, int height, unsigned char* destination)
{
	// Empty sizes report 0 bytes consumed.
	if (width < 1 || height < 1)
		return 0;

	const int wordWidth = do2bit ? 8 : 4;
	// Images are padded to at least two words in each direction: 8 (4 bpp) or 16 (2 bpp) pixels
	// wide and 8 pixels high.
	const int minWidth = do2bit ? 16 : 8;
	const int minHeight = 8;
	const int paddedW = width < minWidth ? minWidth : width;
	const int paddedH = height < minHeight ? minHeight : height;
	// For example, a 4x4 image at 4 bpp pads to 8x8, giving a 2x2 word grid, decoding through the
	// scratch buffer and 32 bytes consumed.
	const uint32_t numX = uint32_t((paddedW + wordWidth - 1) / wordWidth);
	const uint32_t numY = uint32_t((paddedH + WORD_HEIGHT - 1) / WORD_HEIGHT);
	const int fullW = int(numX) * wordWidth;
	const int fullH = int(numY) * WORD_HEIGHT;
	const uint32_t wordCount = numX * numY;

	// decode straight into the destination when it has exactly the word grid's size
	std::vector<unsigned char> temp;
	unsigned char* out = destination;
	if (fullW != width || fullH != height)
	{
		temp.assign(size_t(fullW) * size_t(fullH) * 4, 0);
		out = temp.data();
	}

	const uint8_t* src = static_cast<const uint8_t*>(source);
	auto wordAt = [&](uint32_t wx, uint32_t wy) {
		PVRTCWord w = {0, 0};
		const uint32_t index = twiddle(wx, wy, numX, numY);
		// Indices beyond wordCount produce an all-zero word instead of a read from the source.
		if (index < wordCount)
		{
			w.modulationData = rd32(src + size_t(index) * 8);
			w.colorData = rd32(src + size_t(index) * 8 + 4);
		}
		return w;
	};

	int32_t modValues[8][16];
	int32_t modModes[8][16];
	Pixel128S upA[32];
	Pixel128S upB[32];

	for (uint32_t wy = 0; wy < numY; ++wy)
	{
		for (uint32_t wx = 0; wx < numX; ++wx)
		{
			// Neighbours wrap, so the last column and row of words blend with the first.
			const uint32_t wx1 = (wx + 1) % numX;
			const uint32_t wy1 = (wy + 1) % numY;
			const PVRTCWord P = wordAt(wx, wy);
			const PVRTCWord Q = wordAt(wx1, wy);
			const PVRTCWord R = wordAt(wx, wy1);
			const PVRTCWord S = wordAt(wx1, wy1);

			// Clearing leaves at 0 every cell that unpackModulations does not store: the
			// off-checkerboard 2 bpp pixels, and columns 8-15 at 4 bpp.
			std::memset(modValues, 0, sizeof(modValues));
			std::memset(modModes, 0, sizeof(modModes));
			unpackModulations(P, 0, 0, modValues, modModes, do2bit);
			unpackModulations(Q, wordWidth, 0, modValues, modModes, do2bit);
			unpackModulations(R, 0, WORD_HEIGHT, modValues, modModes, do2bit);
			unpackModulations(S, wordWidth, WORD_HEIGHT, modValues, modModes, do2bit);

			interpolateColours(getColorA(P.colorData), getColorA(Q.colorData), getColorA(R.colorData), getColorA(S.colorData), upA, do2bit);
			interpolateColours(getColorB(P.colorData), getColorB(Q.colorData), getColorB(R.colorData), getColorB(S.colorData), upB, do2bit);

			for (int y = 0; y < WORD_HEIGHT; ++y)
			{
				for (int x = 0; x < wordWidth; ++x)
				{
					// This pass covers the area between the four word centres, so each pixel sits
					// half a word into the 2x2 modulation grid.
					int32_t mod = getModulationValues(modValues, modModes, x + wordWidth / 2, y + WORD_HEIGHT / 2, do2bit);
					bool punchThrough = false;
					// Only the punch-through weight 14 is above 10; it blends half-way (4) and
					// forces zero alpha.
					if (mod > 10)
					{
						punchThrough = true;
						mod -= 10;
					}
					const Pixel128S& a = upA[y * wordWidth + x];
					const Pixel128S& b = upB[y * wordWidth + x];
					// Weights are in eighths, so mod 3 gives (5a + 3b)/8.
					const int32_t red = (a.red * (8 - mod) + b.red * mod) / 8;
					const int32_t green = (a.green * (8 - mod) + b.green * mod) / 8;
					const int32_t blue = (a.blue * (8 - mod) + b.blue * mod) / 8;
					const int32_t alpha = punchThrough ? 0 : (a.alpha * (8 - mod) + b.alpha * mod) / 8;

					// The same half-word offset places the pixel in the image. Wrapping makes the
					// last passes write the first half-word of columns and rows.
					const int px = int((wx * uint32_t(wordWidth) + uint32_t(wordWidth / 2) + uint32_t(x)) % uint32_t(fullW));
					const int py = int((wy * uint32_t(WORD_HEIGHT) + uint32_t(WORD_HEIGHT / 2) + uint32_t(y)) % uint32_t(fullH));
					unsigned char* p = out + (size_t(py) * size_t(fullW) + size_t(px)) * 4;
					p[0] = (unsigned char)red;
					p[1] = (unsigned char)green;
					p[2] = (unsigned char)blue;
					p[3] = (unsigned char)alpha;
				}
			}
		}
	}

	// Crops the padded scratch image row by row into the width x height destination.
	if (out != destination)
	{
		for (int y = 0; y < height; ++y)
			std::memcpy(destination + size_t(y) * size_t(width) * 4, out + size_t(y) * size_t(fullW) * 4, size_t(width) * 4);
	}
	// Returns the number of source bytes consumed, 8 per word.
	return int(size_t(wordCount) * 8);
}

} // gr
