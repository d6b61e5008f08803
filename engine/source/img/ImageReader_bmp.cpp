/*
 * Parses the BMP file header and info header, reads the colour table into m_palette, skips to the
 * pixel data, and sets the fields that readScanlines uses to read rows straight from the stream. A
 * 12-byte header carries 16-bit sizes and 3-byte palette entries. A 40- or 64-byte header carries
 * signed 32-bit sizes and 4-byte entries. Only uncompressed data with one plane is accepted.
 */
#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <cstring>
#include <string>

namespace img
{

void ImageReader::readHeader_bmp()
{
	const std::string name = m_in->toString();

	uint8_t fileHeader[14];
	readFully(m_in, fileHeader, 14);
	if (getUInt16LE(fileHeader, 0) != 0x4D42)
		throw io::IOException(lang::Format("BMP {0} header corrupted, id invalid", name));
	// This is the offset of the pixel data from the start of the file. The gap computed from it is
	// skipped after the palette.
	const uint32_t dataOffset = getUInt32LE(fileHeader, 10);

	// Sized for the largest accepted header, 64 bytes, and zeroed so that fields beyond a shorter
	// header read as 0.
	uint8_t info[64];
	std::memset(info, 0, sizeof(info));
	readFully(m_in, info, 4);
	const uint32_t headerSize = getUInt32LE(info, 0);
	if (headerSize != 12 && headerSize != 40 && headerSize != 64)
		throw io::IOException(lang::Format("BMP {0} header corrupted, header wrong size", name));
	readFully(m_in, info + 4, int(headerSize) - 4);

	int width = 0;
	int height = 0;
	int bitsPerPixel = 0;
	int entryBytes = 0;
	uint32_t colorsUsed = 0;
	int64_t gap = 0;
	bool bottomUp = true;

	if (headerSize == 12)
	{
		width = int(getUInt16LE(info, 4));
		height = int(getUInt16LE(info, 6));
		bitsPerPixel = int(getUInt16LE(info, 10));
		if (bitsPerPixel == 8)
			entryBytes = 3;
		else if (bitsPerPixel != 24)
			throw io::IOException(lang::Format("BMP {0} header corrupted, invalid bits per pixel ({1})", name, bitsPerPixel));
		// 26 is the 14-byte file header plus the 12-byte header. For example, an 8-bit file with
		// 256 three-byte entries and data at 794 leaves a gap of 794 - 26 - 768 = 0.
		gap = int64_t(dataOffset) - 26;
	}
	else
	{
		const int32_t w32 = int32_t(getUInt32LE(info, 4));
		const int32_t h32 = int32_t(getUInt32LE(info, 8));
		const int planes = int(getUInt16LE(info, 12));
		bitsPerPixel = int(getUInt16LE(info, 14));
		const uint32_t compression = getUInt32LE(info, 16);
		colorsUsed = getUInt32LE(info, 32);

		if (bitsPerPixel == 4 || bitsPerPixel == 8)
			entryBytes = 4;
		else if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
			throw io::IOException(lang::Format("BMP {0} header corrupted, invalid bits per pixel ({1})", name, bitsPerPixel));
		if (planes != 1)
			throw io::IOException(lang::Format("BMP {0} header corrupted, invalid planes ({1})", name, planes));
		if (compression != 0)
			throw io::IOException(lang::Format("BMP {0} header corrupted, invalid compression ({1})", name, double(compression)));

		// a negative height marks rows stored top-down
		if (w32 < 0 || w32 > 0xFFFF || h32 < -0xFFFF || h32 > 0xFFFF)
			throw io::IOException(lang::Format("BMP {0} header corrupted, invalid size ({1}x{2})", name, w32, h32));
		width = w32;
		height = h32 < 0 ? -h32 : h32;
		bottomUp = h32 >= 0;
		// For example, a 40-byte header, 256 four-byte entries and data at 1078 leave 1078 - 14 -
		// 40 - 1024 = 0 bytes to skip.
		gap = int64_t(dataOffset) - 14 - int64_t(headerSize);
	}

	if (entryBytes)
	{
		// A colorsUsed of 0 means the full table: 16 entries at 4 bits, 256 at 8.
		const uint32_t entries = colorsUsed >= 1 ? colorsUsed : (1u << bitsPerPixel);
		if (entries > 256)
			throw io::IOException(lang::Format("BMP {0} header corrupted, invalid no of used colors ({1})", name, double(entries)));
		std::memset(m_palette, 0, sizeof(m_palette));
		readColorMap(m_in, entryBytes, int(entries), m_palette);
		gap -= int64_t(entries) * entryBytes;
	}

	// A negative gap means the data offset points inside the headers or the palette.
	if (gap < 0)
		throw io::IOException(lang::Format("BMP {0} header corrupted, invalid data offset ({1})", name, double(dataOffset)));
	if (gap > 0)
	{
		checkRemaining(uint64_t(gap));
		int64_t left = gap;
		while (left > 0)
		{
			// Skips in chunks of at most 2^30 bytes so each step fits the int that skip takes. A
			// skip that makes no progress ends the loop with an error.
			const int step = left > 0x40000000 ? 0x40000000 : int(left);
			const int skipped = m_in->skip(step);
			if (skipped <= 0)
				throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", std::to_string(left), name));
			left -= skipped;
		}
	}

	m_width = width;
	m_height = height;
	m_bitsPerPixel = bitsPerPixel;
	// Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives 9 bytes, rounded up to
	// 12.
	m_rowBytes = int(((int64_t(width) * bitsPerPixel + 7) / 8 + 3) & ~int64_t(3));
	m_bottomUp = bottomUp;
	m_mipLevels = 1;
	m_surfaceCount = 1;

	switch (bitsPerPixel)
	{
	case 4:
		m_format = gr::SurfaceFormat::P4;
		m_paletteFormat = gr::SurfaceFormat::X8B8G8R8;
		break;
	case 8:
		m_format = gr::SurfaceFormat::P8;
		m_paletteFormat = gr::SurfaceFormat::X8B8G8R8;
		break;
	case 16:
		m_format = gr::SurfaceFormat::R5G5B5;
		break;
	case 24:
		m_format = gr::SurfaceFormat::R8G8B8;
		break;
	default:
		m_format = gr::SurfaceFormat::X8R8G8B8;
		break;
	}
}

} // img
