/*
 * Describes each surface pixel format by its bit depth and channel masks, and converts pixels
 * between formats. The single-row copyPixels reads each source pixel into 8-bit or float R, G, B,
 * A channels, looking it up in a palette for P4 and P8 or reading halves or floats for HDR. It
 * then writes the pixel through the destination's masks, as the nearest palette entry, or as HDR
 * components. The 2D copyPixels walks rows by pitch and first decodes DXT, PVRTC and ETC1 sources
 * to 32-bit pixels. The tables here are indexed by the format enum, so their order must follow it.
 */
#include <gr/SurfaceFormat.h>
#include <gr/TextureDecompress.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace gr
{

#define GR_FMT(name, bpp, r, g, b, a) \
	{ \
		SurfaceFormat::SURFACE_##name, bpp, r, g, b, a \
	}

// One row per SurfaceFormatType in enum order, giving bits per pixel and the red, green, blue and
// alpha masks; block-compressed and HDR rows have no masks because they are handled separately.
const FormatDesc FORMATDESC[SurfaceFormat::SURFACE_LAST] =
	{
		GR_FMT(UNKNOWN, 0, 0, 0, 0, 0),
		GR_FMT(R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0),
		GR_FMT(B8G8R8, 24, 0xFF, 0xFF00, 0xFF0000, 0),
		GR_FMT(A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
		GR_FMT(X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0),
		GR_FMT(X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0),
		GR_FMT(A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
		GR_FMT(R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0),
		GR_FMT(R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0),
		GR_FMT(R6G6B6, 32, 0x3F000, 0xFC0, 0x3F, 0),
		GR_FMT(P4, 4, 0, 0, 0, 0),
		GR_FMT(P8, 8, 0, 0, 0, 0),
		GR_FMT(L8, 8, 0xFF, 0xFF, 0xFF, 0),
		GR_FMT(A8L8, 16, 0xFF, 0xFF, 0xFF, 0xFF00),
		GR_FMT(A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000),
		GR_FMT(X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0),
		GR_FMT(A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000),
		GR_FMT(A4B4G4R4, 16, 0xF, 0xF0, 0xF00, 0xF000),
		GR_FMT(R4G4B4A4, 16, 0xF000, 0xF00, 0xF0, 0xF),
		GR_FMT(A1B5G5R5, 16, 0x1F, 0x3E0, 0x7C00, 0x8000),
		GR_FMT(R5G5B5A1, 16, 0xF800, 0x7C0, 0x3E, 0x1),
		GR_FMT(R3G3B2, 8, 0xE0, 0x1C, 0x3, 0),
		GR_FMT(R3G2B3, 8, 0xE0, 0x18, 0x7, 0),
		GR_FMT(A8, 8, 0, 0, 0, 0xFF),
		GR_FMT(A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00),
		GR_FMT(A8R3G2B3, 16, 0xE0, 0x18, 0x7, 0xFF00),
		GR_FMT(DXT1, 0, 0, 0, 0, 0),
		GR_FMT(DXT3, 0, 0, 0, 0, 0),
		GR_FMT(DXT5, 0, 0, 0, 0, 0),
		GR_FMT(RGB_PVRTC_GL_2BPP, 2, 0, 0, 0, 0),
		GR_FMT(RGBA_PVRTC_GL_2BPP, 2, 0, 0, 0, 0),
		GR_FMT(RGB_PVRTC_GL_4BPP, 4, 0, 0, 0, 0),
		GR_FMT(RGBA_PVRTC_GL_4BPP, 4, 0, 0, 0, 0),
		GR_FMT(ETC1_RGB_4BPP, 4, 0, 0, 0, 0),
		GR_FMT(R16F, 16, 0, 0, 0, 0),
		GR_FMT(G16R16F, 32, 0, 0, 0, 0),
		GR_FMT(A16B16G16R16F, 64, 0, 0, 0, 0),
		GR_FMT(R32F, 32, 0, 0, 0, 0),
		GR_FMT(G32R32F, 64, 0, 0, 0, 0),
		GR_FMT(A32B32G32R32F, 128, 0, 0, 0, 0),
		GR_FMT(D32, 32, 0, 0, 0, 0),
		GR_FMT(D24, 24, 0, 0, 0, 0),
		GR_FMT(D16, 16, 0, 0, 0, 0),
		GR_FMT(D24S8, 32, 0, 0, 0, 0),
};

#undef GR_FMT

// Must stay in the same order as FORMATDESC.
const char* const FORMAT_NAMES[SurfaceFormat::SURFACE_LAST] =
	{
		"UNKNOWN",
		"R8G8B8",
		"B8G8R8",
		"A8R8G8B8",
		"X8R8G8B8",
		"X8B8G8R8",
		"A8B8G8R8",
		"R5G6B5",
		"R5G5B5",
		"R6G6B6",
		"P4",
		"P8",
		"L8",
		"A8L8",
		"A1R5G5B5",
		"X4R4G4B4",
		"A4R4G4B4",
		"A4B4G4R4",
		"R4G4B4A4",
		"A1B5G5R5",
		"R5G5B5A1",
		"R3G3B2",
		"R3G2B3",
		"A8",
		"A8R3G3B2",
		"A8R3G2B3",
		"DXT1",
		"DXT3",
		"DXT5",
		"RGB_PVRTC_GL_2BPP",
		"RGBA_PVRTC_GL_2BPP",
		"RGB_PVRTC_GL_4BPP",
		"RGBA_PVRTC_GL_4BPP",
		"ETC1_RGB_4BPP",
		"R16F",
		"G16R16F",
		"A16B16G16R16F",
		"R32F",
		"G32R32F",
		"A32B32G32R32F",
		"D32",
		"D24",
		"D16",
		"D24S8",
};

// Entries follow the enum from SURFACE_R16F onward; each gives bitsPerComponent and, for R, G, B
// and A, which component slot holds that channel, with -1 for none.
const HDRDesc HDR_INFO[6] =
	{
		{SurfaceFormat::SURFACE_R16F, 16, {0, -1, -1, -1}},
		{SurfaceFormat::SURFACE_G16R16F, 16, {0, 1, -1, -1}},
		{SurfaceFormat::SURFACE_A16B16G16R16F, 16, {0, 1, 2, 3}},
		{SurfaceFormat::SURFACE_R32F, 32, {0, -1, -1, -1}},
		{SurfaceFormat::SURFACE_G32R32F, 32, {0, 1, -1, -1}},
		{SurfaceFormat::SURFACE_A32B32G32R32F, 32, {0, 1, 2, 3}},
};

namespace
{

bool validType(int t)
{
	return t >= 0 && t < SurfaceFormat::SURFACE_LAST;
}

const FormatDesc& desc(SurfaceFormat::SurfaceFormatType t)
{
	// Invalid values fall back to the UNKNOWN row, whose size and masks are all zero.
	return FORMATDESC[validType(t) ? t : 0];
}

bool isCompressedType(int t)
{
	// Relies on the compressed formats, DXT1 through ETC1, being contiguous in the enum.
	return t >= SurfaceFormat::SURFACE_DXT1 && t <= SurfaceFormat::SURFACE_ETC1_RGB_4BPP;
}

bool isPaletteType(int t)
{
	return t == SurfaceFormat::SURFACE_P4 || t == SurfaceFormat::SURFACE_P8;
}

bool isHDRType(int t)
{
	return t >= SurfaceFormat::SURFACE_R16F && t <= SurfaceFormat::SURFACE_A32B32G32R32F;
}

// Valid only for HDR types, which callers check with isHDRType first.
const HDRDesc& hdrDesc(int t)
{
	return HDR_INFO[t - SurfaceFormat::SURFACE_R16F];
}

// Each step clears the lowest set bit, so 0xF800 takes five steps.
int countBits(uint32_t mask)
{
	int n = 0;
	for (; mask; mask &= mask - 1)
		++n;
	return n;
}

/** Position of the lowest set bit; 32 for an empty mask. */
int lowestBit(uint32_t mask)
{
	// E.g. 0x7E0 gives 5.
	if (!mask)
		return 32;
	int n = 0;
	while (!(mask & 1u))
	{
		mask >>= 1;
		++n;
	}
	return n;
}

/** Widens a channel of b bits to 8 bits by bit replication (b >= 4) or a plain shift (b < 4). */
inline uint32_t widen(uint32_t v, int bits)
{
	// A 5-bit 31 becomes 248 | 7 = 255 and a 5-bit 16 becomes 132; a 3-bit 7 becomes 224; 16-bit
	// values keep their top 8 bits.
	if (bits <= 0)
		return 0;
	if (bits >= 8)
		return v >> (bits - 8);
	if (2 * bits >= 8)
		return ((v << (8 - bits)) | (v >> (2 * bits - 8))) & 0xFF;
	return (v << (8 - bits)) & 0xFF;
}

// Reads little-endian whatever the host order; byte counts outside 1 to 4 read as 0.
inline uint32_t readLE(const uint8_t* p, int bytes)
{
	switch (bytes)
	{
	case 1: return p[0];
	case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
	case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
	case 4: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	default: return 0;
	}
}

inline void writeLE(uint8_t* p, int bytes, uint32_t v)
{
	for (int i = 0; i < bytes; ++i)
		p[i] = uint8_t(v >> (8 * i));
}

// memcpy reinterprets the bits without breaking aliasing rules.
inline uint32_t floatBits(float f)
{
	uint32_t u;
	std::memcpy(&u, &f, 4);
	return u;
}

inline float bitsFloat(uint32_t u)
{
	float f;
	std::memcpy(&f, &u, 4);
	return f;
}

/** Channel layout of one side of a conversion. */
struct Channels
{
	// Per channel, in R, G, B, A order, the mask, its bit count and the shift of its lowest bit;
	// an empty mask has 0 bits and shift 32.
	uint32_t mask[4];
	int bits[4];
	int shift[4];

	void set(const FormatDesc& d)
	{
		mask[0] = d.redMask;
		mask[1] = d.greenMask;
		mask[2] = d.blueMask;
		mask[3] = d.alphaMask;
		for (int i = 0; i < 4; ++i)
		{
			bits[i] = countBits(mask[i]);
			shift[i] = lowestBit(mask[i]);
		}
	}
};

} // namespace

namespace detail
{

/** binary16 to binary32, exact. */
float halfToFloat(uint16_t h)
{
	uint32_t sign = uint32_t(h & 0x8000) << 16;
	uint32_t exp = (h >> 10) & 0x1F;
	uint32_t mant = h & 0x3FF;
	uint32_t bits;
	// Exponent 31 means infinity or NaN, and the mantissa is carried over.
	if (exp == 31)
	{
		bits = sign | 0x7F800000 | (mant << 13);
	}
	else if (exp != 0)
	{
		// Rebiases from 15 to 127 by adding 112, e.g. 0x3C00 gives 1.0f.
		bits = sign | ((exp + 112) << 23) | (mant << 13);
	}
	else if (mant != 0)
	{
		// subnormal: normalise
		int e = 113;
		// Shifts until the implicit bit appears, lowering the exponent each time; 0x0001 ends at
		// exponent 103, which is 2^-24.
		while (!(mant & 0x400))
		{
			mant <<= 1;
			--e;
		}
		mant &= 0x3FF;
		bits = sign | (uint32_t(e) << 23) | (mant << 13);
	}
	else
	{
		bits = sign;
	}
	return bitsFloat(bits);
}

/**
 * binary32 to binary16, halves rounded away from zero; values below the
 * smallest subnormal give +0.
 */
uint16_t floatToHalf(float f)
{
	uint32_t u = floatBits(f);
	uint32_t sign = (u >> 16) & 0x8000;
	int E = int((u >> 23) & 0xFF);
	uint32_t m = u & 0x7FFFFF;

	// Infinity stays infinity, and NaN keeps a nonzero mantissa so it does not turn into infinity.
	if (E == 255)
	{
		if (m == 0)
			return uint16_t(sign | 0x7C00);
		uint32_t mm = m >> 13;
		if (mm == 0)
			mm = 1;
		return uint16_t(sign | 0x7C00 | mm);
	}
	// e is the half-precision exponent, and e <= 0 is the subnormal range.
	int e = E - 112;
	if (e < -10)
		return 0;
	if (e <= 0)
	{
		// Restores the implicit bit and shifts into subnormal position; bit 12 of k is the highest
		// dropped bit and rounds up.
		uint32_t k = (m | 0x800000) >> (113 - E);
		if (k & 0x1000)
			k += 0x2000;
		return uint16_t(sign | (k >> 13));
	}
	// Normals round the same way, and a carry out of the mantissa moves to the next exponent.
	if (m & 0x1000)
	{
		m += 0x2000;
		if (m & 0x800000)
		{
			m = 0;
			e += 1;
		}
	}
	// Values too large after rounding become infinity, e.g. 70000.0f.
	if (e >= 31)
		return uint16_t(sign | 0x7C00);
	// E.g. 1.0f has E = 127, so e = 15 and mantissa 0, giving 0x3C00.
	return uint16_t(sign | uint32_t(e) << 10 | (m >> 13));
}

} // detail

int SurfaceFormat::bitsPerPixel() const
{
	return desc(m_type).bitsPerPixel;
}

bool SurfaceFormat::hasAlpha() const
{
	// Block formats have no masks, so DXT and the RGBA PVRTC types are listed explicitly.
	return desc(m_type).alphaMask != 0 ||
		m_type == SURFACE_DXT1 || m_type == SURFACE_DXT3 || m_type == SURFACE_DXT5 ||
		m_type == SURFACE_RGBA_PVRTC_GL_2BPP || m_type == SURFACE_RGBA_PVRTC_GL_4BPP;
}

bool SurfaceFormat::compressed() const
{
	return isCompressedType(m_type);
}

bool SurfaceFormat::palettized() const
{
	return isPaletteType(m_type);
}

bool SurfaceFormat::isHDR() const
{
	return isHDRType(m_type);
}

const char* SurfaceFormat::toString() const
{
	return FORMAT_NAMES[validType(m_type) ? m_type : 0];
}

uint64_t SurfaceFormat::getMemoryUsage64(int width, int height) const
{
	if (width < 0 || height < 0)
		return 0;
	const uint64_t w = uint64_t(width);
	const uint64_t h = uint64_t(height);
	switch (m_type)
	{
	case SURFACE_DXT1:
		// Uses 4x4 blocks of 8 bytes and counts partial blocks as whole: 5x5 needs 2x2 blocks, or
		// 32 bytes.
		return ((w + 3) / 4) * ((h + 3) / 4) * 8;
	case SURFACE_DXT3:
	case SURFACE_DXT5:
		return ((w + 3) / 4) * ((h + 3) / 4) * 16;
	case SURFACE_RGB_PVRTC_GL_2BPP:
	case SURFACE_RGBA_PVRTC_GL_2BPP:
		// Sizes are computed on at least 16x8 pixels at 2 bpp or 8x8 at 4 bpp, so 4x4 at 2 bpp
		// counts as 16 * 8 * 2 / 8 = 32 bytes.
		return (w < 16 ? 16 : w) * (h < 8 ? 8 : h) * 2 / 8;
	case SURFACE_RGB_PVRTC_GL_4BPP:
	case SURFACE_RGBA_PVRTC_GL_4BPP:
		return (w < 8 ? 8 : w) * (h < 8 ? 8 : h) * 4 / 8;
	case SURFACE_ETC1_RGB_4BPP:
		return ((w + 3) / 4) * ((h + 3) / 4) * 8;
	default:
	{
		const uint64_t bpp = uint64_t(bitsPerPixel());
		// Each row is rounded up to whole bytes, so P4 at width 3 takes 2 bytes per row.
		return (bpp * w + 7) / 8 * h;
	}
	}
}

int SurfaceFormat::getMemoryUsage(int width, int height) const
{
	const uint64_t n = getMemoryUsage64(width, height);
	// Clamped to INT_MAX instead of wrapping.
	return n > 0x7FFFFFFFu ? 0x7FFFFFFF : int(n);
}

// Converts count pixels of one row from srcFormat into this format. It returns without writing
// when count is below one, when either type is invalid, when only one side is block-compressed, or
// when a palette side lacks a usable palette.
void SurfaceFormat::copyPixels(void* dstPtr, const SurfaceFormat& dstPalFmt, const void* dstPal,
	const SurfaceFormat& srcFormat, const void* srcPtr, const SurfaceFormat& srcPalFmt, const void* srcPal,
	int count) const
{
	if (count < 1 || !validType(m_type) || !validType(srcFormat.m_type))
		return;

	const SurfaceFormatType D = m_type;
	const SurfaceFormatType S = srcFormat.m_type;
	uint8_t* dst = static_cast<uint8_t*>(dstPtr);
	const uint8_t* src = static_cast<const uint8_t*>(srcPtr);

	// 1. same type: plain copy (rows of P4 round up to whole bytes)
	if (D == S)
	{
		const size_t bytes = (size_t(count) * size_t(bitsPerPixel()) + 7) / 8;
		if (bytes)
			std::memmove(dst, src, bytes);
		return;
	}

	// 2. nothing is encoded, and nothing is decoded here
	if (isCompressedType(D) || isCompressedType(S))
		return;

	// 3. source side
	const bool srcPalette = isPaletteType(S);
	const bool srcHDR = isHDRType(S);
	const FormatDesc& srcColorDesc = srcPalette ? desc(srcPalFmt.m_type) : desc(S);
	const int srcBpp = desc(S).bitsPerPixel;
	const int srcIndexMask = (S == SURFACE_P4) ? 15 : 255;
	const int srcEntryBytes = srcColorDesc.bitsPerPixel / 8;
	const uint8_t* srcPalBytes = static_cast<const uint8_t*>(srcPal);
	// Palette entries must be 1 to 4 bytes in a masked, uncompressed, non-HDR format.
	if (srcPalette && (srcEntryBytes < 1 || srcEntryBytes > 4 || !srcPalBytes || isCompressedType(srcPalFmt.m_type) || isHDRType(srcPalFmt.m_type)))
		return;
	Channels sc;
	sc.set(srcColorDesc);
	const int srcPixelBytes = srcColorDesc.bitsPerPixel / 8;

	// 4. destination side
	const bool dstPalette = isPaletteType(D);
	const bool dstHDR = isHDRType(D);
	const FormatDesc& dstColorDesc = dstPalette ? desc(dstPalFmt.m_type) : desc(D);
	const int dstBpp = desc(D).bitsPerPixel;
	const int dstEntries = (D == SURFACE_P4) ? 16 : 256;
	const int dstEntryBytes = dstColorDesc.bitsPerPixel / 8;
	const uint8_t* dstPalBytes = static_cast<const uint8_t*>(dstPal);
	if (dstPalette && (dstEntryBytes < 1 || dstEntryBytes > 4 || !dstPalBytes || isCompressedType(dstPalFmt.m_type) || isHDRType(dstPalFmt.m_type)))
		return;
	Channels dc;
	dc.set(dstColorDesc);
	const int dstPixelBytes = dstBpp / 8;

	size_t srcBit = 0;
	size_t dstBit = 0;
	for (int n = 0; n < count; ++n)
	{
		// sp and dp point at the byte that holds the pixel; for P4, bit 4 of the bit position
		// selects the half.
		const uint8_t* sp = src + srcBit / 8;
		uint8_t* dp = dst + dstBit / 8;

		uint32_t c8[4] = {0, 0, 0, 0}; // 8-bit channels R, G, B, A
		float cf[4] = {0, 0, 0, 0}; // float channels when either side is HDR
		bool present[4] = {true, true, true, true};

		// 5.1 read the source colour
		if (!srcHDR)
		{
			const uint8_t* pixel = sp;
			if (srcPalette)
			{
				int index;
				// P4 keeps the first pixel of each byte in the high nibble.
				if (S == SURFACE_P8)
					index = sp[0];
				else
					index = (srcBit & 4) ? (sp[0] & 0x0F) : (sp[0] >> 4);
				index &= srcIndexMask;
				pixel = srcPalBytes + size_t(index) * srcEntryBytes;
			}
			const uint32_t v = readLE(pixel, srcPixelBytes);
			for (int i = 0; i < 4; ++i)
			{
				if (sc.mask[i] == 0)
				{
					c8[i] = 0;
					// present marks channels the source cannot supply, so the writer can leave
					// them set.
					present[i] = false;
				}
				else
				{
					c8[i] = widen((v & sc.mask[i]) >> sc.shift[i], sc.bits[i]);
				}
				cf[i] = float(c8[i]) * (1.0f / 255.0f);
			}
		}
		else
		{
			const HDRDesc& h = hdrDesc(S);
			for (int i = 0; i < 4; ++i)
			{
				const int idx = h.index[i];
				if (idx < 0)
				{
					// Missing HDR channels read as 0, except alpha, which reads as 1.
					cf[i] = (i == 3) ? 1.0f : 0.0f;
				}
				else if (h.bitsPerComponent == 16)
				{
					cf[i] = detail::halfToFloat(uint16_t(readLE(sp + idx * 2, 2)));
				}
				else
				{
					cf[i] = bitsFloat(readLE(sp + idx * 4, 4));
				}
				if (!dstHDR)
				{
					const float f = cf[i];
					// !(f >= 0) also maps NaN to 0, and values are truncated, so 0.5 gives 127.
					if (!(f >= 0.0f))
						c8[i] = 0;
					else if (f > 1.0f)
						c8[i] = 255;
					else
						c8[i] = uint32_t(f * 255.0f);
				}
			}
		}

		// 5.2 write the destination
		if (dstHDR)
		{
			const HDRDesc& h = hdrDesc(D);
			for (int i = 0; i < 4; ++i)
			{
				const int idx = h.index[i];
				if (idx < 0)
					continue;
				if (h.bitsPerComponent == 16)
					writeLE(dp + idx * 2, 2, detail::floatToHalf(cf[i]));
				else
					writeLE(dp + idx * 4, 4, floatBits(cf[i]));
			}
		}
		else if (dstPalette)
		{
			// Finds the nearest palette entry by squared distance over R, G, B and A. The start
			// value is far above any distance between 8-bit channels. An exact match stops the
			// search, and ties keep the lower index. Palette channels are widened by shifting
			// only, without bit replication.
			uint32_t best = 0x40000000u;
			int bestIndex = 0;
			for (int e = 0; e < dstEntries; ++e)
			{
				const uint32_t v = readLE(dstPalBytes + size_t(e) * dstEntryBytes, dstEntryBytes);
				uint32_t dist = 0;
				for (int i = 0; i < 4; ++i)
				{
					uint32_t ch = 0;
					if (dc.mask[i])
						ch = ((v & dc.mask[i]) >> dc.shift[i]) << (8 - (dc.bits[i] > 8 ? 8 : dc.bits[i]));
					const int d = int(ch) - int(c8[i]);
					dist += uint32_t(d * d);
				}
				if (dist < best)
				{
					best = dist;
					bestIndex = e;
					if (dist == 0)
						break;
				}
			}
			if (D == SURFACE_P8)
			{
				dp[0] = uint8_t(bestIndex);
			}
			else if (dstBit & 4)
			{
				// An odd pixel goes in the low nibble, keeping its neighbour in the high one.
				dp[0] = uint8_t((dp[0] & 0xF0) | (bestIndex & 0x0F));
			}
			else
			{
				dp[0] = uint8_t((dp[0] & 0x0F) | ((bestIndex & 0x0F) << 4));
			}
		}
		else
		{
			// Starting from all ones leaves fully set every channel the source lacks, so R8G8B8
			// converted into A8R8G8B8 comes out opaque; bits outside every mask also stay set.
			uint32_t v = 0xFFFFFFFFu;
			for (int i = 0; i < 4; ++i)
			{
				if (dc.mask[i] == 0)
					continue;
				if (!srcHDR && !present[i])
					continue; // the channel stays all ones
				const int b = dc.bits[i] > 8 ? 8 : dc.bits[i];
				v &= ~dc.mask[i];
				// Keeps the top b bits: red 200 into R5G6B5 becomes 200 >> 3 = 25 at shift 11.
				v |= ((c8[i] >> (8 - b)) << dc.shift[i]) & dc.mask[i];
			}
			if (dstPixelBytes > 0)
				writeLE(dp, dstPixelBytes, v);
		}

		// 5.3 advance
		srcBit += size_t(srcBpp);
		// Bit positions advance by each format's bpp, so P4 moves half a byte per pixel.
		dstBit += size_t(dstBpp);
	}
}

// Converts width x height pixels row by row using the two pitches. Compressed sources are decoded
// to 32-bit pixels first, and a compressed destination receives nothing.
void SurfaceFormat::copyPixels(void* dstPtr, int dstPitch, const SurfaceFormat& dstPalFmt, const void* dstPal,
	const SurfaceFormat& srcFormat, const void* srcPtr, int srcPitch, const SurfaceFormat& srcPalFmt, const void* srcPal,
	int width, int height) const
{
	if (width < 1 || height < 1)
		return;

	uint8_t* dst = static_cast<uint8_t*>(dstPtr);
	const uint8_t* src = static_cast<const uint8_t*>(srcPtr);
	const SurfaceFormatType S = srcFormat.m_type;

	switch (S)
	{
	case SURFACE_ETC1_RGB_4BPP:
	{
		if (compressed())
			return;
		// The whole image is decoded into a tightly packed A8B8G8R8 buffer, which is then
		// converted with pitch width * 4.
		std::vector<uint8_t> tmp(size_t(width) * size_t(height) * 4);
		const unsigned w = unsigned(width), h = unsigned(height);
		const int mode = 0;
		decompressETC(src, w, h, tmp.data(), mode);
		copyPixels(dst, dstPitch, dstPalFmt, dstPal, SurfaceFormat(SURFACE_A8B8G8R8), tmp.data(), width * 4,
			SurfaceFormat(), nullptr, width, height);
		return;
	}

	case SURFACE_RGB_PVRTC_GL_2BPP:
	case SURFACE_RGBA_PVRTC_GL_2BPP:
	case SURFACE_RGB_PVRTC_GL_4BPP:
	case SURFACE_RGBA_PVRTC_GL_4BPP:
	{
		if (compressed())
			return;
		const int do2bit = (S == SURFACE_RGB_PVRTC_GL_2BPP || S == SURFACE_RGBA_PVRTC_GL_2BPP) ? 1 : 0;
		// Fast path: a tightly packed A8B8G8R8 destination receives the decoder output directly.
		if (m_type == SURFACE_A8B8G8R8 && dstPitch == width * 4)
		{
			decompressPVRTC(src, do2bit, width, height, dst);
			return;
		}
		// any other destination: decode into R, G, B, A bytes and convert from there
		std::vector<uint8_t> tmp(size_t(width) * size_t(height) * 4);
		decompressPVRTC(src, do2bit, width, height, tmp.data());
		copyPixels(dst, dstPitch, dstPalFmt, dstPal, SurfaceFormat(SURFACE_A8B8G8R8), tmp.data(), width * 4,
			SurfaceFormat(), nullptr, width, height);
		return;
	}

	case SURFACE_DXT1:
	case SURFACE_DXT3:
	case SURFACE_DXT5:
	{
		if (compressed())
			return;
		// decode one pixel row at a time into A8R8G8B8, then convert the row
		std::vector<uint32_t> row(static_cast<size_t>(width));
		uint8_t rowBytes[4];
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				uint32_t c;
				if (S == SURFACE_DXT1)
					c = getPixelDXT1(x, y, src, srcPitch);
				else if (S == SURFACE_DXT3)
					c = getPixelDXT3(x, y, src, srcPitch);
				else
					c = getPixelDXT5(x, y, src, srcPitch);
				writeLE(rowBytes, 4, c);
				std::memcpy(&row[size_t(x)], rowBytes, 4);
			}
			copyPixels(dst + std::ptrdiff_t(y) * dstPitch, dstPalFmt, dstPal, SurfaceFormat(SURFACE_A8R8G8B8), row.data(),
				SurfaceFormat(), nullptr, width);
		}
		return;
	}

	default:
		for (int y = 0; y < height; ++y)
		{
			// Uncompressed sources: each row is converted by the single-row copyPixels, advancing
			// each side by its own pitch.
			copyPixels(dst + std::ptrdiff_t(y) * dstPitch, dstPalFmt, dstPal, srcFormat, src + std::ptrdiff_t(y) * srcPitch,
				srcPalFmt, srcPal, width);
		}
		return;
	}
}

} // gr
