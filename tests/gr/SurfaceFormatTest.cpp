/*
 * Tests SurfaceFormat's descriptor table, memory sizes and pixel conversion through copyPixels.
 * Both forms are covered: the run form (destination, its palette format and palette, source type
 * and pixels, its palette format and palette, count) and the rectangle form with byte pitches,
 * width and height. convert1 converts a single pixel given as a little-endian integer, so channel
 * cases can be written as hex literals. The last test round-trips every channel-mask format
 * through A8R8G8B8 and checks which bits survive.
 */
#include <gr/SurfaceFormat.h>
#include <gr/VertexFormat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using gr::SurfaceFormat;

namespace
{

/** Converts one pixel given as a little-endian integer of the source format's size. */
uint32_t convert1(SurfaceFormat dst, SurfaceFormat src, uint32_t pixel)
{
	// The output is zeroed, so formats narrower than 32 bits return 0 in their unused upper bytes.
	// The input is split low byte first: 0x8410 becomes {0x10, 0x84, 0, 0}.
	uint8_t in[4], out[4] = {0, 0, 0, 0};
	for (int i = 0; i < 4; ++i)
		in[i] = uint8_t(pixel >> (8 * i));
	// A default SurfaceFormat with a null palette means no palette on either side.
	dst.copyPixels(out, SurfaceFormat(), nullptr, src, in, SurfaceFormat(), nullptr, 1);
	return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

float readFloat(const uint8_t* p)
{
	float f;
	// memcpy reads a float from a byte buffer without needing it to be aligned.
	std::memcpy(&f, p, 4);
	return f;
}

uint16_t readU16(const uint8_t* p)
{
	// Little-endian: {0x00, 0x3C} reads as 0x3C00.
	return uint16_t(p[0] | p[1] << 8);
}

} // namespace

// Block-compressed DXT formats report 0 bits per pixel, while the PVRTC and ETC formats report
// their nominal rate.
TEST(SurfaceFormat, TableAndNames)
{
	const struct
	{
		SurfaceFormat::SurfaceFormatType t;
		const char* name;
		int bpp;
		bool alpha;
	} cases[] = {
		{SurfaceFormat::UNKNOWN, "UNKNOWN", 0, false},
		{SurfaceFormat::R8G8B8, "R8G8B8", 24, false},
		{SurfaceFormat::A8R8G8B8, "A8R8G8B8", 32, true},
		{SurfaceFormat::A8B8G8R8, "A8B8G8R8", 32, true},
		{SurfaceFormat::R6G6B6, "R6G6B6", 32, false},
		{SurfaceFormat::P4, "P4", 4, false},
		{SurfaceFormat::A8, "A8", 8, true},
		{SurfaceFormat::R5G5B5A1, "R5G5B5A1", 16, true},
		{SurfaceFormat::DXT1, "DXT1", 0, true},
		{SurfaceFormat::DXT5, "DXT5", 0, true},
		{SurfaceFormat::RGB_PVRTC_GL_2BPP, "RGB_PVRTC_GL_2BPP", 2, false},
		{SurfaceFormat::RGBA_PVRTC_GL_4BPP, "RGBA_PVRTC_GL_4BPP", 4, true},
		{SurfaceFormat::ETC1_RGB_4BPP, "ETC1_RGB_4BPP", 4, false},
		{SurfaceFormat::A16B16G16R16F, "A16B16G16R16F", 64, false},
		{SurfaceFormat::A32B32G32R32F, "A32B32G32R32F", 128, false},
		{SurfaceFormat::D24, "D24", 24, false},
		{SurfaceFormat::D24S8, "D24S8", 32, false},
	};
	for (const auto& c : cases)
	{
		const SurfaceFormat f(c.t);
		EXPECT_STREQ(c.name, f.toString());
		EXPECT_EQ(c.bpp, f.bitsPerPixel()) << c.name;
		EXPECT_EQ(c.alpha, f.hasAlpha()) << c.name;
	}
	EXPECT_EQ(6, int(SurfaceFormat::A8B8G8R8));
	EXPECT_EQ(43, int(SurfaceFormat::D24S8));
	// FORMATDESC is indexed by type, so each entry must sit at the index equal to its own type.
	for (int t = 0; t < SurfaceFormat::SURFACE_LAST; ++t)
		EXPECT_EQ(t, int(gr::FORMATDESC[t].type));
	EXPECT_TRUE(SurfaceFormat(SurfaceFormat::P8) == SurfaceFormat(SurfaceFormat::P8));
	EXPECT_TRUE(SurfaceFormat() == SurfaceFormat(SurfaceFormat::UNKNOWN));
}

// Block formats round up to whole blocks. DXT1 5x4 is 2 blocks of 8 bytes = 16, and DXT5 9x1 is 3
// blocks of 16 = 48. PVRTC 1x1 still costs 32 bytes.
TEST(SurfaceFormat, MemoryUsage)
{
	const struct
	{
		SurfaceFormat::SurfaceFormatType t;
		int w, h, bytes;
	} cases[] = {
		{SurfaceFormat::RGB_PVRTC_GL_2BPP, 1, 1, 32},
		{SurfaceFormat::RGBA_PVRTC_GL_2BPP, 32, 16, 128},
		{SurfaceFormat::RGBA_PVRTC_GL_4BPP, 1, 1, 32},
		{SurfaceFormat::RGBA_PVRTC_GL_4BPP, 16, 16, 128},
		{SurfaceFormat::DXT1, 1, 1, 8},
		{SurfaceFormat::DXT1, 5, 4, 16},
		{SurfaceFormat::DXT3, 8, 8, 64},
		{SurfaceFormat::DXT5, 9, 1, 48},
		{SurfaceFormat::ETC1_RGB_4BPP, 2, 2, 8},
		{SurfaceFormat::ETC1_RGB_4BPP, 5, 5, 32}, // whole 4x4 blocks
		{SurfaceFormat::P4, 9, 1, 5}, // rows round up to whole bytes
		{SurfaceFormat::P4, 9, 3, 15},
		{SurfaceFormat::R8G8B8, 3, 2, 18},
		{SurfaceFormat::R5G6B5, 3, 2, 12},
		{SurfaceFormat::A32B32G32R32F, 2, 2, 64},
		{SurfaceFormat::UNKNOWN, 7, 7, 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.bytes, SurfaceFormat(c.t).getMemoryUsage(c.w, c.h)) << SurfaceFormat(c.t).toString() << " " << c.w << "x" << c.h;
	// The 64-bit size is exact: 65536 * 65536 pixels of 16 bytes. The 32-bit call below clamps to
	// 0x7FFFFFFF instead of wrapping.
	EXPECT_EQ(uint64_t(65536) * 65536 * 16, SurfaceFormat(SurfaceFormat::A32B32G32R32F).getMemoryUsage64(65536, 65536));
	EXPECT_EQ(0x7FFFFFFF, SurfaceFormat(SurfaceFormat::A32B32G32R32F).getMemoryUsage(65536, 65536));
}

// Example of widening for R5G6B5 0x8410. Red 16 becomes 16 << 3 | 16 >> 2 = 0x84, green 32 becomes
// 32 << 2 | 32 >> 4 = 0x82, and blue gives 0x84 again. Alpha is absent, so it reads as 0xFF.
TEST(SurfaceFormat, ChannelConversionTable)
{
	using SF = SurfaceFormat;
	const struct
	{
		SF::SurfaceFormatType dst, src;
		uint32_t in, out;
		const char* what;
	} cases[] = {
		{SF::A8R8G8B8, SF::R5G6B5, 0xFFFF, 0xFFFFFFFF, "replicated channels, no alpha is opaque"},
		{SF::A8R8G8B8, SF::R5G6B5, 0x8410, 0xFF848284, "5 and 6 bits widened by replication"},
		{SF::A8R8G8B8, SF::R3G3B2, 0xFF, 0xFFE0E0C0, "fewer than 4 bits are shifted, not replicated"},
		{SF::X8R8G8B8, SF::A8R8G8B8, 0x12345678, 0xFF345678, "bits outside every mask are ones"},
		{SF::R8G8B8, SF::L8, 0x40, 0x404040, "luminance to every colour channel"},
		{SF::A8R8G8B8, SF::A8, 0x80, 0x80FFFFFF, "A8 is white with its alpha"},
		{SF::A8R8G8B8, SF::A1R5G5B5, 0x8000, 0x80000000, "1-bit alpha widens to 0x80"},
		{SF::A8R8G8B8, SF::A1R5G5B5, 0x7FFF, 0x00FFFFFF, ""},
		{SF::R5G5B5, SF::A8R8G8B8, 0x00FFFFFF, 0xFFFF, "top bit of R5G5B5 is one"},
		{SF::R5G5B5, SF::A8R8G8B8, 0x00000000, 0x8000, ""},
		{SF::A8B8G8R8, SF::A8R8G8B8, 0x80112233, 0x80332211, "swap of R and B"},
		{SF::B8G8R8, SF::R8G8B8, 0x112233, 0x332211, ""},
		{SF::R5G6B5, SF::A8R8G8B8, 0xFF0883FF, 0x0C1F, "truncating narrowing"},
		{SF::A4R4G4B4, SF::A8R8G8B8, 0x8F1F2F3F, 0x8123, ""},
		{SF::R4G4B4A4, SF::A4R4G4B4, 0x8123, 0x1238, ""},
		{SF::A8R8G8B8, SF::R4G4B4A4, 0x1238, 0x88112233, "4 bits times 17"},
		{SF::R5G5B5A1, SF::A8R8G8B8, 0x80FFFFFF, 0xFFFF, ""},
		{SF::A8R8G8B8, SF::A8L8, 0x7F10, 0x7F101010, ""},
		{SF::A8R8G8B8, SF::R6G6B6, 0x3F000, 0xFFFF0000, ""},
		{SF::A8R8G8B8, SF::D24, 0x123456, 0xFFFFFFFF, "formats without masks give ones"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.out, convert1(c.dst, c.src, c.in)) << SF(c.src).toString() << " -> " << SF(c.dst).toString() << " " << c.what;
}

TEST(SurfaceFormat, SameTypeCopiesBytes)
{
	// palette indices are copied whatever the two palettes say
	const uint8_t src[3] = {7, 200, 3};
	uint8_t dst[3] = {};
	const uint32_t palA[256] = {0xFF000000};
	const uint32_t palB[256] = {0xFFFFFFFF};
	SurfaceFormat(SurfaceFormat::P8).copyPixels(dst, SurfaceFormat::A8R8G8B8, palA, SurfaceFormat::P8, src, SurfaceFormat::X8R8G8B8, palB, 3);
	EXPECT_EQ(0, std::memcmp(src, dst, 3));

	// an odd run of P4 keeps its last nibble
	const uint8_t p4[2] = {0x12, 0x30};
	uint8_t out4[2] = {0, 0};
	SurfaceFormat(SurfaceFormat::P4).copyPixels(out4, SurfaceFormat(), nullptr, SurfaceFormat::P4, p4, SurfaceFormat(), nullptr, 3);
	EXPECT_EQ(0x12, out4[0]);
	EXPECT_EQ(0x30, out4[1]);
}

// The palette has X8B8G8R8 entries at byte offset 4 * index, so index 1 starts at byte 4. The
// unused byte becomes alpha 0xFF in the output.
TEST(SurfaceFormat, PaletteSourceResolvesEntries)
{
	uint8_t pal[256 * 4] = {};
	// X8B8G8R8 entries: bytes R, G, B, unused
	const uint8_t e1[4] = {0x10, 0x20, 0x30, 0}, e2[4] = {0xAA, 0xBB, 0xCC, 0};
	std::memcpy(pal + 4, e1, 4);
	std::memcpy(pal + 8, e2, 4);

	const uint8_t p8[2] = {1, 2};
	uint32_t out[2];
	SurfaceFormat(SurfaceFormat::A8R8G8B8).copyPixels(out, SurfaceFormat(), nullptr, SurfaceFormat::P8, p8, SurfaceFormat::X8B8G8R8, pal, 2);
	EXPECT_EQ(0xFF102030u, out[0]);
	EXPECT_EQ(0xFFAABBCCu, out[1]);

	// P4: the first pixel is the high nibble
	const uint8_t p4[1] = {0x21};
	// 0x21 decodes index 2 first (entry e2), then index 1 (entry e1).
	SurfaceFormat(SurfaceFormat::A8R8G8B8).copyPixels(out, SurfaceFormat(), nullptr, SurfaceFormat::P4, p4, SurfaceFormat::X8B8G8R8, pal, 2);
	EXPECT_EQ(0xFFAABBCCu, out[0]);
	EXPECT_EQ(0xFF102030u, out[1]);
}

// 0xFF804022 is one step from entry 7 and two from entries 5 and 6, so it picks 7. 0xFF010101 is
// nearest to the black entries and picks the lowest of them, 0.
TEST(SurfaceFormat, PaletteDestinationTakesTheNearestLowestEntry)
{
	// A8R8G8B8 palette: entries 0-3 black, 5 and 6 both exactly the colour, 7 close
	uint32_t pal[256];
	for (int i = 0; i < 256; ++i)
		pal[i] = 0xFF000000;
	pal[5] = 0xFF804020;
	pal[6] = 0xFF804020;
	pal[7] = 0xFF804021;
	const uint32_t src[3] = {0xFF804020, 0xFF804022, 0xFF010101};
	uint8_t idx[3] = {};
	SurfaceFormat(SurfaceFormat::P8).copyPixels(idx, SurfaceFormat::A8R8G8B8, pal, SurfaceFormat::A8R8G8B8, src, SurfaceFormat(), nullptr, 3);
	EXPECT_EQ(5, idx[0]) << "equal best entries: the lowest index";
	EXPECT_EQ(7, idx[1]);
	EXPECT_EQ(0, idx[2]);

	// P4 destination: first pixel into the high nibble, the other nibble kept
	uint8_t p4[2] = {0x00, 0x0F};
	const uint32_t src4[3] = {0xFF804021, 0xFF804020, 0xFF000000};
	SurfaceFormat(SurfaceFormat::P4).copyPixels(p4, SurfaceFormat::A8R8G8B8, pal, SurfaceFormat::A8R8G8B8, src4, SurfaceFormat(), nullptr, 3);
	// Indices 7 and 5 pack as 0x75, the first pixel in the high nibble.
	EXPECT_EQ(0x75, p4[0]);
	EXPECT_EQ(0x0F, p4[1]) << "third pixel index 0 into the high nibble, low nibble kept";
}

// Covers 8-bit to half, half to 8-bit, float clamping, 8-bit to float, and float to half.
TEST(SurfaceFormat, FloatFormats)
{
	using SF = SurfaceFormat;
	// 8-bit source to half floats: absent alpha is 0.0
	const uint8_t rgb[3] = {0xFF, 0x00, 0x00}; // R8G8B8 bytes B, G, R: blue
	uint8_t half[8];
	SF(SF::A16B16G16R16F).copyPixels(half, SF(), nullptr, SF::R8G8B8, rgb, SF(), nullptr, 1);
	EXPECT_EQ(0x0000, readU16(half + 0));
	EXPECT_EQ(0x0000, readU16(half + 2));
	// Blue 0xFF is 1.0 (0x3C00) in the third half, at byte offset 4. The red and green halves and
	// the absent alpha stay 0.
	EXPECT_EQ(0x3C00, readU16(half + 4));
	EXPECT_EQ(0x0000, readU16(half + 6));

	// R16F: green and blue 0, alpha 1 (255)
	const uint8_t r16[2] = {0x00, 0x38}; // 0.5
	// 0.5 * 255 truncates to 0x7F red.
	EXPECT_EQ(0xFF7F0000u, convert1(SF::A8R8G8B8, SF::R16F, uint32_t(r16[0] | r16[1] << 8)));

	// clamping: negative and NaN to 0, above one to 255, otherwise truncated
	float f4[4] = {-1.0f, 2.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
	uint32_t argb = 0;
	SF(SF::A8R8G8B8).copyPixels(&argb, SF(), nullptr, SF::A32B32G32R32F, f4, SF(), nullptr, 1);
	EXPECT_EQ(0x0000FF7Fu, argb) << "R -1 -> 0, G 2 -> 255, B 0.5 -> 127, A NaN -> 0";

	// 8-bit to 32-bit floats: value / 255
	const uint32_t px = 0xFF806633;
	uint8_t f32[16];
	SF(SF::A32B32G32R32F).copyPixels(f32, SF(), nullptr, SF::A8R8G8B8, &px, SF(), nullptr, 1);
	EXPECT_EQ(float(0x80) * (1.0f / 255.0f), readFloat(f32 + 0));
	EXPECT_EQ(float(0x66) * (1.0f / 255.0f), readFloat(f32 + 4));
	EXPECT_EQ(float(0x33) * (1.0f / 255.0f), readFloat(f32 + 8));
	EXPECT_EQ(1.0f, readFloat(f32 + 12));

	// G32R32F: R first, then G; B and A not stored
	uint8_t g32[12];
	std::memset(g32, 0xAB, sizeof(g32));
	// G32R32F writes only 8 bytes, so byte 8 keeps its 0xAB fill.
	SF(SF::G32R32F).copyPixels(g32, SF(), nullptr, SF::A8R8G8B8, &px, SF(), nullptr, 1);
	EXPECT_EQ(float(0x80) * (1.0f / 255.0f), readFloat(g32 + 0));
	EXPECT_EQ(float(0x66) * (1.0f / 255.0f), readFloat(g32 + 4));
	EXPECT_EQ(0xAB, g32[8]);

	// float to float keeps the value (through binary16 rounding)
	const float big[4] = {3.0f, -0.25f, 65520.0f, 1e-9f};
	uint8_t h4[8];
	// 3.0 and -0.25 are exact in binary16, 65520 rounds up to infinity (0x7C00), and 1e-9 is below
	// the smallest subnormal, so it gives 0.
	SF(SF::A16B16G16R16F).copyPixels(h4, SF(), nullptr, SF::A32B32G32R32F, big, SF(), nullptr, 1);
	EXPECT_EQ(0x4200, readU16(h4 + 0));
	EXPECT_EQ(0xB400, readU16(h4 + 2));
	EXPECT_EQ(0x7C00, readU16(h4 + 4));
	EXPECT_EQ(0x0000, readU16(h4 + 6));
}

// The 0x5A fill must survive both directions, proving the run converter wrote nothing.
TEST(SurfaceFormat, CompressedTypesAreNeitherProducedNorDecodedByTheRunConverter)
{
	const uint32_t px[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
	uint8_t out[16];
	std::memset(out, 0x5A, sizeof(out));
	SurfaceFormat(SurfaceFormat::DXT1).copyPixels(out, SurfaceFormat(), nullptr, SurfaceFormat::A8R8G8B8, px, SurfaceFormat(), nullptr, 4);
	SurfaceFormat(SurfaceFormat::A8R8G8B8).copyPixels(out, SurfaceFormat(), nullptr, SurfaceFormat::DXT1, px, SurfaceFormat(), nullptr, 4);
	for (uint8_t b : out)
		EXPECT_EQ(0x5A, b);
}

// Pitches are in bytes. The destination pitch of 12 holds 3 uint32 and the source pitch of 6 holds
// 3 uint16, so the third element of each row is padding: the 0xBEEF source pads are never read,
// and the 0x12345678 destination pads stay untouched.
TEST(SurfaceFormat, RectangleConverterUsesPitches)
{
	// 2x2 R5G6B5 with a padded source pitch into A8B8G8R8 with a padded destination pitch
	const uint16_t src[6] = {0xF800, 0x07E0, 0xBEEF, 0x001F, 0xFFFF, 0xBEEF};
	uint32_t dst[6];
	for (uint32_t& d : dst)
		d = 0x12345678;
	SurfaceFormat(SurfaceFormat::A8B8G8R8).copyPixels(dst, 12, SurfaceFormat(), nullptr, SurfaceFormat::R5G6B5, src, 6, SurfaceFormat(), nullptr, 2, 2);
	EXPECT_EQ(0xFF0000FFu, dst[0]);
	EXPECT_EQ(0xFF00FF00u, dst[1]);
	EXPECT_EQ(0x12345678u, dst[2]);
	EXPECT_EQ(0xFFFF0000u, dst[3]);
	EXPECT_EQ(0xFFFFFFFFu, dst[4]);
	EXPECT_EQ(0x12345678u, dst[5]);
}

// Formats from 1 up to SURFACE_DXT1 are treated as channel-mask formats. The palette and luminance
// types are skipped because a single channel does not map back to R, G and B.
TEST(SurfaceFormat, ChannelFormatsRoundTripTheirBits)
{
	// every channel-mask format keeps the top bits of each channel it has, and fills the others with ones
	for (int t = 1; t < SurfaceFormat::SURFACE_DXT1; ++t)
	{
		const gr::FormatDesc& d = gr::FORMATDESC[t];
		if (t == SurfaceFormat::P4 || t == SurfaceFormat::P8 || t == SurfaceFormat::L8 || t == SurfaceFormat::A8L8)
			continue;
		const uint32_t masks[4] = {d.redMask, d.greenMask, d.blueMask, d.alphaMask};
		const uint32_t in = 0xC3A55A3C; // A, R, G, B bytes
		const uint32_t back = convert1(SurfaceFormat::A8R8G8B8, SurfaceFormat::SurfaceFormatType(t),
			convert1(SurfaceFormat::SurfaceFormatType(t), SurfaceFormat::A8R8G8B8, in));
		const int shifts[4] = {16, 8, 0, 24};
		for (int c = 0; c < 4; ++c)
		{
			const uint32_t v = (in >> shifts[c]) & 0xFF;
			const uint32_t got = (back >> shifts[c]) & 0xFF;
			int bits = 0;
			// Counts the mask's set bits: m &= m - 1 clears the lowest set bit on each pass.
			for (uint32_t m = masks[c]; m; m &= m - 1)
				++bits;
			if (bits == 0)
			{
				EXPECT_EQ(0xFFu, got) << SurfaceFormat(SurfaceFormat::SurfaceFormatType(t)).toString() << " channel " << c;
				continue;
			}
			// Example for a channel with b bits: with red 0xA5 and a 5-bit mask, the top bits are
			// 0xA5 >> 3 = 20, and the result must also give 20 after >> 3.
			const uint32_t top = v >> (8 - bits);
			EXPECT_EQ(top, got >> (8 - bits)) << SurfaceFormat(SurfaceFormat::SurfaceFormatType(t)).toString() << " channel " << c;
		}
	}
}
