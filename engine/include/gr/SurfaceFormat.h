#ifndef GR_SURFACEFORMAT_H
#define GR_SURFACEFORMAT_H

#include <cstdint>

namespace gr
{

/**
 * Layout of a pixel surface, one of 44 types, and the converters between
 * any two of them.
 *
 * Pixels of channel-mask formats are little-endian integers of
 * bitsPerPixel()/8 bytes under the format's masks: A8R8G8B8 lies in memory
 * as the bytes B, G, R, A and A8B8G8R8 as R, G, B, A. P4 and P8 pixels are
 * indices into a separate palette; P4 holds two pixels a byte, the first
 * in the high nibble. The compressed formats (DXT, PVRTC, ETC1) can be
 * decoded but are never produced.
 */
class SurfaceFormat
{
public:
	enum SurfaceFormatType : int
	{
		SURFACE_UNKNOWN = 0,
		SURFACE_R8G8B8,
		SURFACE_B8G8R8,
		SURFACE_A8R8G8B8,
		SURFACE_X8R8G8B8,
		SURFACE_X8B8G8R8,
		SURFACE_A8B8G8R8,
		SURFACE_R5G6B5,
		SURFACE_R5G5B5,
		SURFACE_R6G6B6,
		SURFACE_P4,
		SURFACE_P8,
		SURFACE_L8,
		SURFACE_A8L8,
		SURFACE_A1R5G5B5,
		SURFACE_X4R4G4B4,
		SURFACE_A4R4G4B4,
		SURFACE_A4B4G4R4,
		SURFACE_R4G4B4A4,
		SURFACE_A1B5G5R5,
		SURFACE_R5G5B5A1,
		SURFACE_R3G3B2,
		SURFACE_R3G2B3,
		SURFACE_A8,
		SURFACE_A8R3G3B2,
		SURFACE_A8R3G2B3,
		SURFACE_DXT1,
		SURFACE_DXT3,
		SURFACE_DXT5,
		SURFACE_RGB_PVRTC_GL_2BPP,
		SURFACE_RGBA_PVRTC_GL_2BPP,
		SURFACE_RGB_PVRTC_GL_4BPP,
		SURFACE_RGBA_PVRTC_GL_4BPP,
		SURFACE_ETC1_RGB_4BPP,
		SURFACE_R16F,
		SURFACE_G16R16F,
		SURFACE_A16B16G16R16F,
		SURFACE_R32F,
		SURFACE_G32R32F,
		SURFACE_A32B32G32R32F,
		SURFACE_D32,
		SURFACE_D24,
		SURFACE_D16,
		SURFACE_D24S8,
		SURFACE_LAST
	};

	/** Short names of the types, as used in code: gr::SurfaceFormat::A8R8G8B8. */
	static constexpr SurfaceFormatType UNKNOWN = SURFACE_UNKNOWN;
	static constexpr SurfaceFormatType R8G8B8 = SURFACE_R8G8B8;
	static constexpr SurfaceFormatType B8G8R8 = SURFACE_B8G8R8;
	static constexpr SurfaceFormatType A8R8G8B8 = SURFACE_A8R8G8B8;
	static constexpr SurfaceFormatType X8R8G8B8 = SURFACE_X8R8G8B8;
	static constexpr SurfaceFormatType X8B8G8R8 = SURFACE_X8B8G8R8;
	static constexpr SurfaceFormatType A8B8G8R8 = SURFACE_A8B8G8R8;
	static constexpr SurfaceFormatType R5G6B5 = SURFACE_R5G6B5;
	static constexpr SurfaceFormatType R5G5B5 = SURFACE_R5G5B5;
	static constexpr SurfaceFormatType R6G6B6 = SURFACE_R6G6B6;
	static constexpr SurfaceFormatType P4 = SURFACE_P4;
	static constexpr SurfaceFormatType P8 = SURFACE_P8;
	static constexpr SurfaceFormatType L8 = SURFACE_L8;
	static constexpr SurfaceFormatType A8L8 = SURFACE_A8L8;
	static constexpr SurfaceFormatType A1R5G5B5 = SURFACE_A1R5G5B5;
	static constexpr SurfaceFormatType X4R4G4B4 = SURFACE_X4R4G4B4;
	static constexpr SurfaceFormatType A4R4G4B4 = SURFACE_A4R4G4B4;
	static constexpr SurfaceFormatType A4B4G4R4 = SURFACE_A4B4G4R4;
	static constexpr SurfaceFormatType R4G4B4A4 = SURFACE_R4G4B4A4;
	static constexpr SurfaceFormatType A1B5G5R5 = SURFACE_A1B5G5R5;
	static constexpr SurfaceFormatType R5G5B5A1 = SURFACE_R5G5B5A1;
	static constexpr SurfaceFormatType R3G3B2 = SURFACE_R3G3B2;
	static constexpr SurfaceFormatType R3G2B3 = SURFACE_R3G2B3;
	static constexpr SurfaceFormatType A8 = SURFACE_A8;
	static constexpr SurfaceFormatType A8R3G3B2 = SURFACE_A8R3G3B2;
	static constexpr SurfaceFormatType A8R3G2B3 = SURFACE_A8R3G2B3;
	static constexpr SurfaceFormatType DXT1 = SURFACE_DXT1;
	static constexpr SurfaceFormatType DXT3 = SURFACE_DXT3;
	static constexpr SurfaceFormatType DXT5 = SURFACE_DXT5;
	static constexpr SurfaceFormatType RGB_PVRTC_GL_2BPP = SURFACE_RGB_PVRTC_GL_2BPP;
	static constexpr SurfaceFormatType RGBA_PVRTC_GL_2BPP = SURFACE_RGBA_PVRTC_GL_2BPP;
	static constexpr SurfaceFormatType RGB_PVRTC_GL_4BPP = SURFACE_RGB_PVRTC_GL_4BPP;
	static constexpr SurfaceFormatType RGBA_PVRTC_GL_4BPP = SURFACE_RGBA_PVRTC_GL_4BPP;
	static constexpr SurfaceFormatType ETC1_RGB_4BPP = SURFACE_ETC1_RGB_4BPP;
	static constexpr SurfaceFormatType R16F = SURFACE_R16F;
	static constexpr SurfaceFormatType G16R16F = SURFACE_G16R16F;
	static constexpr SurfaceFormatType A16B16G16R16F = SURFACE_A16B16G16R16F;
	static constexpr SurfaceFormatType R32F = SURFACE_R32F;
	static constexpr SurfaceFormatType G32R32F = SURFACE_G32R32F;
	static constexpr SurfaceFormatType A32B32G32R32F = SURFACE_A32B32G32R32F;
	static constexpr SurfaceFormatType D32 = SURFACE_D32;
	static constexpr SurfaceFormatType D24 = SURFACE_D24;
	static constexpr SurfaceFormatType D16 = SURFACE_D16;
	static constexpr SurfaceFormatType D24S8 = SURFACE_D24S8;

	/** UNKNOWN. */
	SurfaceFormat() :
		m_type(SURFACE_UNKNOWN)
	{}

	SurfaceFormat(SurfaceFormatType type) :
		m_type(type)
	{}

	SurfaceFormatType type() const { return m_type; }

	/** Bits of one pixel: 0 for UNKNOWN and DXT, 2 or 4 for PVRTC and ETC1. */
	int bitsPerPixel() const;

	/** True when the format carries alpha (DXT1 and the RGBA PVRTC formats included). */
	bool hasAlpha() const;

	/** DXT1-DXT5, the PVRTC formats and ETC1. */
	bool compressed() const;

	/** P4 and P8. */
	bool palettized() const;

	/** The 16- and 32-bit floating-point formats R16F-A32B32G32R32F. */
	bool isHDR() const;

	/** Name of the type ("A8R8G8B8"); "UNKNOWN" for values out of range. */
	const char* toString() const;

	/**
	 * Bytes of one width x height level. Block formats round up to whole
	 * 4x4 blocks (DXT, ETC1) or to the PVRTC minimum size; P4 rows round up
	 * to whole bytes. With height 1 the result is the byte pitch of a row
	 * (for DXT the pitch of a row of blocks).
	 */
	int getMemoryUsage(int width, int height) const;

	/** getMemoryUsage computed without overflow; 0 for negative sizes. */
	uint64_t getMemoryUsage64(int width, int height) const;

	/**
	 * Converts a run of count pixels from srcFormat into this format.
	 * The palette arguments are read only when their format is P4 or P8.
	 * Conversions into or out of compressed formats write nothing (but a
	 * same-type copy).
	 */
	void copyPixels(void* dst, const SurfaceFormat& dstPalFmt, const void* dstPal,
		const SurfaceFormat& srcFormat, const void* src, const SurfaceFormat& srcPalFmt, const void* srcPal,
		int count) const;

	/**
	 * Converts a width x height rectangle from srcFormat into this format,
	 * rows dstPitch and srcPitch bytes apart. The only way compressed sources
	 * are decoded; for DXT the source pitch is the distance between rows of
	 * 4x4 blocks, PVRTC and ETC1 sources are decoded whole.
	 */
	void copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPalFmt, const void* dstPal,
		const SurfaceFormat& srcFormat, const void* src, int srcPitch, const SurfaceFormat& srcPalFmt, const void* srcPal,
		int width, int height) const;

	bool operator==(const SurfaceFormat& o) const { return m_type == o.m_type; }
	bool operator!=(const SurfaceFormat& o) const { return m_type != o.m_type; }

private:
	SurfaceFormatType m_type;
};

/** One row of the format table: type, bits per pixel and the R, G, B, A masks. */
struct FormatDesc
{
	SurfaceFormat::SurfaceFormatType type;
	int bitsPerPixel;
	uint32_t redMask;
	uint32_t greenMask;
	uint32_t blueMask;
	uint32_t alphaMask;
};

/** Floating-point format description: bits per component, and the component index of R, G, B, A (-1 = not stored). */
struct HDRDesc
{
	SurfaceFormat::SurfaceFormatType type;
	int bitsPerComponent;
	int index[4];
};

/** The format table, indexed by type. */
extern const FormatDesc FORMATDESC[SurfaceFormat::SURFACE_LAST];

/** Names of the types, indexed by type. */
extern const char* const FORMAT_NAMES[SurfaceFormat::SURFACE_LAST];

/** The floating-point formats R16F to A32B32G32R32F, in type order. */
extern const HDRDesc HDR_INFO[6];

} // gr

#endif // GR_SURFACEFORMAT_H
