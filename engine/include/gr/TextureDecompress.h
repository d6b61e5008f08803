#ifndef GR_TEXTUREDECOMPRESS_H
#define GR_TEXTUREDECOMPRESS_H

#include <cstdint>

/*
 * Software decoders of the compressed texture formats: S3TC (DXT1, DXT3,
 * DXT5), PVRTC version 1 (2 and 4 bits per pixel) and ETC1. They trust
 * their arguments; gr::SurfaceFormat::copyPixels is their user.
 */

namespace gr
{

/** S3TC colour block: two R5G6B5 endpoints, then one byte of 2-bit indices per pixel row. */
struct DXTColBlock
{
	uint8_t col0[2];
	uint8_t col1[2];
	uint8_t row[4];
};

/**
 * The four A8R8G8B8 colours of an S3TC colour block. With colour 0 > colour 1
 * all four are opaque; otherwise colour 2 is the average and colour 3
 * transparent black.
 */
void getBlockColorsA8R8G8B8(const DXTColBlock* block, uint32_t colors[4]);

/** A8R8G8B8 colour of pixel (x, y) of a DXT1 image whose block rows are blockRowPitch bytes apart. */
uint32_t getPixelDXT1(int x, int y, const void* image, int blockRowPitch);

/** A8R8G8B8 colour of pixel (x, y) of a DXT3 image. */
uint32_t getPixelDXT3(int x, int y, const void* image, int blockRowPitch);

/** A8R8G8B8 colour of pixel (x, y) of a DXT5 image. */
uint32_t getPixelDXT5(int x, int y, const void* image, int blockRowPitch);

/** One 64-bit PVRTC word: modulation data, then colour data (both little-endian in the file). */
struct PVRTCWord
{
	uint32_t modulationData;
	uint32_t colorData;
};

/** 8-bit colour. */
struct Pixel32
{
	uint8_t red;
	uint8_t green;
	uint8_t blue;
	uint8_t alpha;
};

/** Signed wide colour used while interpolating. */
struct Pixel128S
{
	int32_t red;
	int32_t green;
	int32_t blue;
	int32_t alpha;
};

/**
 * Modulation values of one word written into the 16 x 8 tables of a 2 x 2
 * group of words at (offsetX, offsetY); tables are indexed [y][x].
 */
void unpackModulations(const PVRTCWord& word, int offsetX, int offsetY,
	int32_t modulationValues[8][16], int32_t modulationModes[8][16], int do2bit);

/** Modulation weight (0-8, plus 10 for punch-through alpha) of the pixel at (x, y) of the tables. */
int32_t getModulationValues(int32_t modulationValues[8][16], int32_t modulationModes[8][16],
	int x, int y, int do2bit);

/** Bilinear upscale of the colours of four words (P top-left, Q top-right, R bottom-left, S bottom-right) to one word's pixels, 8 bits a channel. */
void interpolateColours(Pixel32 P, Pixel32 Q, Pixel32 R, Pixel32 S, Pixel128S* pixels, int do2bit);

/**
 * Decodes a whole PVRTC image into width x height pixels of 4 bytes R, G, B, A
 * (tightly packed). do2bit is 1 for the 2-bit formats. Images below the
 * format's minimum size (16 x 8 or 8 x 8) go through a temporary buffer.
 * Returns the number of source bytes consumed.
 */
int decompressPVRTC(const void* source, int do2bit, int width, int height, unsigned char* destination);

/** Decodes one 8-byte ETC1 block into 16 words 0xAARRGGBB (B in the lowest byte), indexed y * 4 + x. */
void ETCTextureDecompress(const uint8_t* block, uint32_t out[16]);

/**
 * Decodes a whole ETC1 image (blocks row by row, (width+3)/4 a row) into
 * width x height pixels of 4 bytes R, G, B, A (alpha 255, tightly packed).
 * mode is accepted for compatibility and not used. Returns the bytes consumed.
 */
int decompressETC(const void* source, const unsigned& width, const unsigned& height, void* destination, const int& mode);

} // gr

#endif // GR_TEXTUREDECOMPRESS_H
