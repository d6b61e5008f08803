/*
 * Reads the header of an image stream when the reader is constructed, then hands out its surfaces
 * one call at a time, converting pixels to the format the caller asks for. The constructor
 * dispatches to a header reader for the format, which sets the size, pixel format, palette and
 * surface count. BMP, TGA and JPG rows are decoded on demand through readScanlines. PNG and PVR
 * pixels are decoded into m_surfaces up front, and readSurfaceFromSurfaceBuffer copies one entry
 * per call. m_currentSurface counts the surfaces handed out, and each readSurface call must
 * request the current m_width by m_height.
 */
#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <cstring>
#include <string>

namespace img
{

ImageReader::ImageReader(lang::Ptr<io::InputStream> in, io::FileFormat format) :
	m_in(in),
	m_width(0),
	m_height(0),
	m_bitsPerPixel(0),
	m_rowBytes(0),
	m_mipLevels(1),
	m_surfaceCount(0),
	m_currentSurface(0),
	m_format(gr::SurfaceFormat::UNKNOWN),
	m_paletteFormat(gr::SurfaceFormat::UNKNOWN),
	m_fileFormat(format),
	m_bottomUp(false),
	m_rle(false),
	m_jpeg(nullptr, &ImageReader::destroyJpegState)
{
	// Zeroed so that formats without a palette still pass defined bytes to copyPixels.
	std::memset(m_palette, 0, sizeof(m_palette));
	// Checked first because every error message below calls m_in->toString().
	if (!m_in)
		throw io::IOException(lang::Format("Unsupported image file format while reading {0}", "(null stream)"));

	// Each header reader sets the size, format and surface count. PNG and PVR also decode their
	// pixel data into m_surfaces here.
	switch (format)
	{
	case io::FILEFORMAT_BMP:
		readHeader_bmp();
		break;
	case io::FILEFORMAT_TGA:
		readHeader_tga();
		break;
	case io::FILEFORMAT_JPG:
		readHeader_jpg();
		break;
	case io::FILEFORMAT_PNG:
		readHeader_png();
		break;
	case io::FILEFORMAT_PVR:
		readHeader_pvr();
		break;
	default:
		throw io::IOException(lang::Format("Unsupported image file format while reading {0}", m_in->toString()));
	}
}

ImageReader::~ImageReader()
{
}

void ImageReader::readSurface(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
	const void* dstPalette, gr::SurfaceFormat dstPaletteFormat)
{
	// A reader that leaves m_surfaceCount at 0 still allows one surface to be read.
	const int available = m_surfaceCount > 0 ? m_surfaceCount : 1;
	if (m_currentSurface >= available)
		throw io::IOException(lang::Format("No more surfaces to read from {0}", m_in->toString()));
	// The requested size must match exactly. For PVR the expected size moves down one MIP level
	// after each read.
	if (width != m_width || height != m_height)
	{
		throw io::IOException(lang::Format("Surface of {0}x{1} requested from {2}, which holds {3}x{4}",
			width, height, m_in->toString(), m_width, m_height));
	}
	if (!dst)
		throw io::IOException(lang::Format("No destination for the surface of {0}", m_in->toString()));

	switch (m_fileFormat)
	{
	case io::FILEFORMAT_JPG:
		++m_currentSurface;
		readSurface_jpg(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
		break;
	case io::FILEFORMAT_BMP:
	case io::FILEFORMAT_TGA:
		++m_currentSurface;
		readScanlines(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
		break;
	default:
		readSurfaceFromSurfaceBuffer(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
		break;
	}
}

void ImageReader::readScanlines(void* dst, int dstPitch, int /*width*/, int /*height*/, gr::SurfaceFormat dstFormat,
	const void* dstPalette, gr::SurfaceFormat dstPaletteFormat)
{
	m_scanline.assign(size_t(m_rowBytes) * 2 + 4, 0);
	uint8_t* row = m_scanline.data();
	// This is the number of bytes of real pixel data per row, rounded up; any row padding is not
	// copied. For example, width 3 at 4 bits gives (12 + 7) / 8 = 2.
	const size_t copyBytes = (size_t(m_width) * size_t(m_bitsPerPixel) + 7) / 8;

	for (int y = 0; y < m_height; ++y)
	{
		if (m_fileFormat == io::FILEFORMAT_JPG)
			readScanline_jpg(row);
		else if (m_fileFormat == io::FILEFORMAT_TGA && m_rle)
			readScanline_tgaRLE(row);
		else if (m_fileFormat == io::FILEFORMAT_BMP || m_fileFormat == io::FILEFORMAT_TGA)
			readFully(m_in, row, m_rowBytes);
		else
			throw io::IOException(lang::Format("Unsupported image file format while reading {0}", m_in->toString()));

		// Bottom-up files store the last image row first: with height 4, file row 0 lands in
		// destination row 3.
		const int target = m_bottomUp ? m_height - 1 - y : y;
		uint8_t* out = static_cast<uint8_t*>(dst) + std::ptrdiff_t(target) * dstPitch;
		if (dstFormat == m_format)
		{
			if (copyBytes)
				std::memcpy(out, row, copyBytes);
		}
		else
		{
			dstFormat.copyPixels(out, dstPaletteFormat, dstPalette, m_format, row, m_paletteFormat, m_palette, m_width);
		}
	}
}

void ImageReader::readSurfaceFromSurfaceBuffer(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
	const void* dstPalette, gr::SurfaceFormat dstPaletteFormat)
{
	const Surface& s = m_surfaces[size_t(m_currentSurface)];
	// Compressed data that needs no conversion is copied as one block of s.data.size() bytes, and
	// dstPitch is not used.
	if (m_format.compressed() && dstFormat == m_format)
	{
		if (!s.data.empty())
			std::memcpy(dst, s.data.data(), s.data.size());
	}
	else
	{
		// the source pitch comes from the format (for DXT the pitch of a row of blocks)
		const int srcPitch = m_format.getMemoryUsage(s.width, 1);
		dstFormat.copyPixels(dst, dstPitch, dstPaletteFormat, dstPalette, m_format, s.data.data(), srcPitch,
			m_paletteFormat, m_palette, width, height);
	}

	// Advancing also loads the size of the next entry. A 256x256 PVR with three levels must
	// therefore be read next as 128x128, then 64x64.
	++m_currentSurface;
	if (m_currentSurface < int(m_surfaces.size()))
	{
		m_width = m_surfaces[size_t(m_currentSurface)].width;
		m_height = m_surfaces[size_t(m_currentSurface)].height;
	}
}

// Treats a short read as an error, so the header parsers can read fixed-size blocks without
// checking counts.
void ImageReader::readFully(lang::Ptr<io::InputStream> in, void* buffer, int count)
{
	const int n = in->read(buffer, count);
	if (n != count)
		throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", count, in->toString()));
}

// Each entry is widened to four bytes with its first and third bytes swapped. A 3-byte entry gets
// 0 as its fourth byte. The limits keep the writes within 256 entries of 4 bytes.
void ImageReader::readColorMap(lang::Ptr<io::InputStream> in, int entryBytes, int entries, uint8_t* palette)
{
	if (entryBytes < 1 || entryBytes > 4 || entries < 0 || entries > 256)
		throw io::IOException(lang::Format("Invalid color map in {0}", in->toString()));
	for (int i = 0; i < entries; ++i)
	{
		uint8_t b[4] = {0, 0, 0, 0};
		readFully(in, b, entryBytes);
		uint8_t* p = palette + i * 4;
		p[0] = b[2];
		p[1] = b[1];
		p[2] = b[0];
		p[3] = b[3];
	}
}

uint32_t ImageReader::getUInt16LE(const void* data, int offset)
{
	const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
	// Assembles the bytes little-endian: bytes 0x34, 0x12 give 0x1234.
	return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t ImageReader::getUInt32LE(const void* data, int offset)
{
	const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ImageReader::checkRemaining(uint64_t bytes) const
{
	// A negative available() means the length is unknown, and the check is skipped. Otherwise a
	// size larger than the stream holds is rejected before any memory is allocated for it.
	const int available = m_in->available();
	if (available >= 0 && bytes > uint64_t(available))
	{
		throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", std::to_string(bytes), m_in->toString()));
	}
}

} // img
