/*
 * Reads a PVR texture with either the version 3 header or the 52-byte legacy header, and loads
 * every MIP level into m_surfaces so readSurface can hand the levels out in order. Each header is
 * mapped to a surface format. The size, level, face, surface and depth counts are checked against
 * fixed limits before any pixel data is allocated. Version 3 files keep one entry per face and
 * level, grouped by face. Legacy files keep one entry per surface and level in file order.
 */
#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace img
{

namespace
{

const uint32_t PVR3_VERSION = 0x03525650;
const uint32_t LEGACY_HEADER_SIZE = 52;
// Upper bound on MIP levels. The legacy count is clamped to one above it, so an out-of-range value
// still fails the check below.
const uint32_t MAX_MIP_LEVELS = 32;
const uint32_t MAX_FACES = 6;

bool isPowerOfTwo(uint32_t v)
{
	return v != 0 && (v & (v - 1)) == 0;
}

bool isPVRTC(gr::SurfaceFormat f)
{
	// Treats every type from RGB_PVRTC_GL_2BPP through RGBA_PVRTC_GL_4BPP, in SurfaceFormat's
	// ordering, as PVRTC.
	return f.type() >= gr::SurfaceFormat::RGB_PVRTC_GL_2BPP && f.type() <= gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP;
}

/** Version 3 pixel format by its two words; UNKNOWN when not accepted. */
gr::SurfaceFormat mapVersion3Format(uint32_t low, uint32_t high)
{
	// A zero high word selects a compressed format by the low word alone. Otherwise the pair must
	// match one of the uncompressed layouts below.
	if (high == 0)
	{
		switch (low)
		{
		case 0: return gr::SurfaceFormat::RGB_PVRTC_GL_2BPP;
		case 1: return gr::SurfaceFormat::RGBA_PVRTC_GL_2BPP;
		case 2: return gr::SurfaceFormat::RGB_PVRTC_GL_4BPP;
		case 3: return gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP;
		case 6: return gr::SurfaceFormat::ETC1_RGB_4BPP;
		case 7: return gr::SurfaceFormat::DXT1;
		case 9: return gr::SurfaceFormat::DXT3;
		case 11: return gr::SurfaceFormat::DXT5;
		default: return gr::SurfaceFormat::UNKNOWN;
		}
	}

	const uint32_t BGRA = 0x61726762, RGBA = 0x61626772, RGB = 0x00626772, A = 0x61, L = 0x6C, LA = 0x616C;
	switch (high)
	{
	case 0x08080808:
		if (low == BGRA)
			return gr::SurfaceFormat::A8R8G8B8;
		if (low == RGBA)
			return gr::SurfaceFormat::A8B8G8R8;
		break;
	case 0x04040404:
		if (low == RGBA)
			return gr::SurfaceFormat::R4G4B4A4;
		break;
	case 0x01050505:
		if (low == RGBA)
			return gr::SurfaceFormat::R5G5B5A1;
		break;
	case 0x00080808:
		if (low == RGB)
			return gr::SurfaceFormat::B8G8R8;
		break;
	case 0x00050605:
		if (low == RGB)
			return gr::SurfaceFormat::R5G6B5;
		break;
	case 0x00000008:
		if (low == A)
			return gr::SurfaceFormat::A8;
		if (low == L)
			return gr::SurfaceFormat::L8;
		break;
	case 0x00000808:
		if (low == LA)
			return gr::SurfaceFormat::A8L8;
		break;
	default:
		break;
	}
	return gr::SurfaceFormat::UNKNOWN;
}

gr::SurfaceFormat mapLegacyFormat(uint32_t type, bool alpha)
{
	switch (type)
	{
	case 0x10: return gr::SurfaceFormat::R4G4B4A4;
	case 0x11: return gr::SurfaceFormat::R5G5B5A1;
	case 0x12: return gr::SurfaceFormat::A8B8G8R8;
	case 0x13: return gr::SurfaceFormat::R5G6B5;
	case 0x15: return gr::SurfaceFormat::B8G8R8;
	case 0x16: return gr::SurfaceFormat::L8;
	case 0x17: return gr::SurfaceFormat::A8L8;
	case 0x18: return alpha ? gr::SurfaceFormat::RGBA_PVRTC_GL_2BPP : gr::SurfaceFormat::RGB_PVRTC_GL_2BPP;
	case 0x19: return alpha ? gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP : gr::SurfaceFormat::RGB_PVRTC_GL_4BPP;
	case 0x1A: return gr::SurfaceFormat::A8R8G8B8;
	case 0x20: return gr::SurfaceFormat::DXT1;
	case 0x22: return gr::SurfaceFormat::DXT3;
	case 0x24: return gr::SurfaceFormat::DXT5;
	case 0x36: return gr::SurfaceFormat::ETC1_RGB_4BPP;
	default: return gr::SurfaceFormat::UNKNOWN;
	}
}

} // namespace

void ImageReader::readHeader_pvr()
{
	const std::string name = m_in->toString();

	uint8_t word[4];
	readFully(m_in, word, 4);
	const uint32_t first = getUInt32LE(word, 0);

	// Each of these is set on both paths before use. The legacy branch fixes faces and depth at 1.
	uint32_t width, height, mips, faces, surfaces, depth;
	gr::SurfaceFormat format;
	bool version3 = first == PVR3_VERSION;

	if (version3)
	{
		uint8_t h[48];
		readFully(m_in, h, 48);
		const uint32_t formatLow = getUInt32LE(h, 4);
		const uint32_t formatHigh = getUInt32LE(h, 8);
		height = getUInt32LE(h, 20);
		width = getUInt32LE(h, 24);
		depth = getUInt32LE(h, 28);
		surfaces = getUInt32LE(h, 32);
		faces = getUInt32LE(h, 36);
		mips = getUInt32LE(h, 40);
		const uint32_t metadataSize = getUInt32LE(h, 44);

		format = mapVersion3Format(formatLow, formatHigh);
		if (format == gr::SurfaceFormat::UNKNOWN)
		{
			// Compressed format codes are reported as a decimal number, and other formats as both
			// words in hex.
			if (formatHigh == 0)
				throw lang::Exception(lang::Format("Unsupported surface format {0} while reading PVR texture: {1}", std::to_string(formatLow), name));
			char words[40];
			std::snprintf(words, sizeof(words), "0x%08x 0x%08x", unsigned(formatHigh), unsigned(formatLow));
			throw lang::Exception(lang::Format("Unsupported surface format {0} while reading PVR texture: {1}", std::string(words), name));
		}

		if (metadataSize > 0)
		{
			// Metadata is skipped without being read, in chunks of at most 2^30 bytes so each step
			// fits an int. checkRemaining first rejects a size longer than the stream.
			checkRemaining(metadataSize);
			uint32_t left = metadataSize;
			while (left > 0)
			{
				const int step = left > 0x40000000u ? 0x40000000 : int(left);
				const int skipped = m_in->skip(step);
				if (skipped <= 0)
					throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", std::to_string(left), name));
				left -= uint32_t(skipped);
			}
		}
		m_bitsPerPixel = format.bitsPerPixel();
	}
	else
	{
		if (first != LEGACY_HEADER_SIZE)
			throw io::IOException(lang::Format("Invalid PVR header size ({0}) in {1}", std::to_string(first), name));
		uint8_t h[LEGACY_HEADER_SIZE];
		std::memcpy(h, word, 4);
		readFully(m_in, h + 4, int(LEGACY_HEADER_SIZE) - 4);
		height = getUInt32LE(h, 4);
		width = getUInt32LE(h, 8);
		const uint32_t mipCount = getUInt32LE(h, 12);
		const uint32_t flags = getUInt32LE(h, 16);
		// Only the low 16 bits of this word are used as the bits per pixel.
		m_bitsPerPixel = int(getUInt32LE(h, 24) & 0xFFFF);
		surfaces = getUInt32LE(h, 48);
		faces = 1;
		depth = 1;
		// The header counts levels beyond the first: 0 means 1 level and 31 means 32. A count of
		// 32 or more clamps to 33, which fails the range check and avoids the wrap of 0xFFFFFFFF +
		// 1 to 0.
		mips = mipCount < MAX_MIP_LEVELS ? mipCount + 1 : MAX_MIP_LEVELS + 1;

		const uint32_t pixelType = flags & 0xFF;
		// The low byte picks the pixel type, and bit 0x8000 picks the alpha variant of PVRTC.
		format = mapLegacyFormat(pixelType, (flags & 0x8000) != 0);
		if (format == gr::SurfaceFormat::UNKNOWN)
			throw lang::Exception(lang::Format("Unsupported surface format {0} while reading PVR texture: {1}", double(pixelType), name));
	}

	if (width < 1 || height < 1 || width > MAX_DIMENSION || height > MAX_DIMENSION)
		throw io::IOException(lang::Format("Invalid PVR texture size ({0}x{1}) in {2}", std::to_string(width), std::to_string(height), name));
	if (mips < 1 || mips > MAX_MIP_LEVELS)
		throw io::IOException(lang::Format("Invalid PVR MIP level count ({0}) in {1}", std::to_string(mips), name));
	if (faces < 1 || faces > MAX_FACES)
		throw io::IOException(lang::Format("Invalid PVR face count ({0}) in {1}", std::to_string(faces), name));
	if (surfaces < 1)
		throw io::IOException(lang::Format("Invalid PVR surface count ({0}) in {1}", std::to_string(surfaces), name));
	if (depth < 1)
		throw io::IOException(lang::Format("Invalid PVR depth ({0}) in {1}", std::to_string(depth), name));
	// PVRTC is accepted only at power-of-two sizes: 256x128 passes, 100x100 fails.
	if (isPVRTC(format) && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
	{
		throw io::IOException(lang::Format("PVRTC texture {0} has sizes that are not powers of two ({1}x{2})",
			name, double(width), double(height)));
	}

	m_width = int(width);
	m_height = int(height);
	m_mipLevels = int(mips);
	m_format = format;
	m_paletteFormat = gr::SurfaceFormat::UNKNOWN;

	// Level sizes halve and stop at 1: width 100 gives 50, 25, 12, and from level 7 on, 1.
	auto levelWidth = [&](uint32_t m) {uint32_t w = width >> m; return int(w < 1 ? 1 : w); };
	auto levelHeight = [&](uint32_t m) {uint32_t h = height >> m; return int(h < 1 ? 1 : h); };
	auto readLevel = [&](Surface& entry, uint32_t m) {
		entry.width = levelWidth(m);
		entry.height = levelHeight(m);
		const uint64_t bytes = format.getMemoryUsage64(entry.width, entry.height);
		// Runs before assign, so a level larger than the rest of the stream fails without being
		// allocated.
		checkRemaining(bytes);
		entry.data.assign(size_t(bytes), 0);
		readFully(m_in, entry.data.data(), int(bytes));
	};

	if (version3)
	{
		// At most 32 levels times 6 faces, that is 192 entries.
		m_surfaceCount = int(mips * faces);
		// Entry f * mips + m keeps each face's levels together: with 3 levels, face 2 level 1 is
		// entry 7.
		m_surfaces.resize(size_t(m_surfaceCount));
		// file order: level by level, each holding every surface, face and slice;
		// later surfaces and slices of a face land in the same entry
		for (uint32_t m = 0; m < mips; ++m)
			for (uint32_t s = 0; s < surfaces; ++s)
				for (uint32_t f = 0; f < faces; ++f)
					for (uint32_t z = 0; z < depth; ++z)
						readLevel(m_surfaces[size_t(f * mips + m)], m);
	}
	else
	{
		// entries are added as their data arrive, so a huge surface count in a short file costs nothing
		const uint64_t count = uint64_t(mips) * surfaces;
		// Keeps the total within an int for m_surfaceCount.
		if (count > 0x7FFFFFFF)
			throw io::IOException(lang::Format("Invalid PVR surface count ({0}) in {1}", std::to_string(surfaces), name));
		// Surface-major order: every level of surface 0 comes before level 0 of surface 1.
		for (uint32_t s = 0; s < surfaces; ++s)
		{
			for (uint32_t m = 0; m < mips; ++m)
			{
				Surface entry;
				readLevel(entry, m);
				m_surfaces.push_back(std::move(entry));
			}
		}
		m_surfaceCount = int(count);
	}
}

} // img
