/*
 * Parses a Targa header from m_in into the reader's members and expands run-length encoded
 * scanlines. readHeader_tga checks the header fields, skips the image ID, and loads an optional
 * colour map into m_palette. It then sets size, depth, row order, the RLE flag and the surface
 * format. readScanline_tgaRLE rebuilds one row from packets using m_width and m_bitsPerPixel, so
 * the header must be read before any scanline.
 */
#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <cstring>

namespace img
{

void ImageReader::readHeader_tga()
{
	const std::string name = m_in->toString();

	// Header layout: byte 0 ID length, 1 colour map type, 2 image type, 3-4 first map entry, 5-6
	// map length, 7 map entry bits, 12-13 width, 14-15 height, 16 depth, 17 descriptor; 16-bit
	// fields are little-endian.
	uint8_t h[18];
	readFully(m_in, h, 18);
	const int idLength = h[0];
	const int colorMapType = h[1];
	const int imageType = h[2];
	const int firstEntry = int(getUInt16LE(h, 3));
	const int colorMapLength = int(getUInt16LE(h, 5));
	const int colorMapEntryBits = h[7];
	const int width = int(getUInt16LE(h, 12));
	const int height = int(getUInt16LE(h, 14));
	const int depth = h[16];
	const int descriptor = h[17];

	// pixels are held in at most 4 bytes while converting and run-length decoding
	if (colorMapType > 1 || (depth & 7) != 0 || depth > 32 || (descriptor & 0xC0) != 0)
		throw io::IOException(lang::Format("Invalid bits per pixel in {0}", name));
	if (imageType >= 9 && depth < 8)
		throw io::IOException(lang::Format("RLE Targa ({0}) not supported with 4-bit images", name));

	// Bytes per row, rounded up to whole bytes per pixel; for example depth 24 and width 100 give
	// 3 * 100 = 300.
	m_rowBytes = ((depth + 7) / 8) * width;

	if (idLength > 0)
	{
		// idLength comes from one byte, so it is at most 255 and fits; the ID text is read only to
		// move past it.
		uint8_t id[256];
		readFully(m_in, id, idLength);
	}

	std::memset(m_palette, 0, sizeof(m_palette));
	bool paletteRead = false;
	if (colorMapLength != 0)
	{
		// m_palette holds at most 256 entries, and only maps that start at entry 0 are accepted.
		if (colorMapLength > 256 || firstEntry != 0)
			throw io::IOException(lang::Format("Invalid color map length in {0}", name));
		// For example 24-bit entries give 3 bytes and 32-bit entries give 4; entries under 8 bits
		// give 0 and are rejected.
		const int entryBytes = colorMapEntryBits / 8;
		if (entryBytes < 1 || entryBytes > 4)
			throw io::IOException(lang::Format("Invalid color map entry size ({1} bits) in {0}", name, colorMapEntryBits));
		readColorMap(m_in, entryBytes, colorMapLength, m_palette);
		paletteRead = true;
	}
	else if (colorMapType != 0)
	{
		throw io::IOException(lang::Format("Invalid color map type in {0}", name));
	}

	m_width = width;
	m_height = height;
	m_bitsPerPixel = depth;
	// Descriptor bit 5 clear means the first stored row is the bottom one.
	m_bottomUp = (descriptor & 0x20) == 0;
	// Types 9 and above are the run-length encoded forms of types 1 to 3.
	m_rle = imageType > 8;
	m_mipLevels = 1;
	m_surfaceCount = 1;

	switch (depth)
	{
	case 8:
		m_format = gr::SurfaceFormat::P8;
		m_paletteFormat = gr::SurfaceFormat::X8B8G8R8;
		// With no colour map, 8-bit pixels index a grey ramp where entry i is (i, i, i, 255).
		if (!paletteRead)
		{
			// grey images: a grey ramp
			for (int i = 0; i < 256; ++i)
			{
				m_palette[i * 4 + 0] = uint8_t(i);
				m_palette[i * 4 + 1] = uint8_t(i);
				m_palette[i * 4 + 2] = uint8_t(i);
				m_palette[i * 4 + 3] = 0xFF;
			}
		}
		break;
	case 16:
		m_format = gr::SurfaceFormat::R5G5B5;
		break;
	case 24:
		m_format = gr::SurfaceFormat::R8G8B8;
		break;
	case 32:
		m_format = gr::SurfaceFormat::A8R8G8B8;
		break;
	// Depth 0 passes the checks above and lands here.
	default:
		m_format = gr::SurfaceFormat::UNKNOWN;
		break;
	}
}

// Reads packets until m_width pixels are filled. A header byte of 128 or more starts a run that
// repeats one pixel (low 7 bits + 1) times; for example 0x83 gives 4 copies. A smaller header
// starts a raw packet of that many pixels, each read separately.
void ImageReader::readScanline_tgaRLE(uint8_t* row)
{
	const int pixelBytes = m_bitsPerPixel / 8;
	uint8_t pixel[4] = {0, 0, 0, 0};
	int x = 0;
	while (x < m_width)
	{
		uint8_t header;
		readFully(m_in, &header, 1);
		const int count = (header & 127) + 1;
		if (header >= 128)
		{
			readFully(m_in, pixel, pixelBytes);
			// A run that would pass the row end is clipped, so only the pixels that fit are
			// written.
			const int end = (x + count < m_width) ? x + count : m_width;
			for (; x < end; ++x)
				std::memcpy(row + size_t(x) * pixelBytes, pixel, size_t(pixelBytes));
		}
		else
		{
			for (int i = 0; i < count; ++i)
			{
				readFully(m_in, pixel, pixelBytes);
				// Raw pixels past the row end are still read, which keeps the stream at the next
				// packet, but they are not stored.
				if (x + i < m_width)
					std::memcpy(row + size_t(x + i) * pixelBytes, pixel, size_t(pixelBytes));
			}
			// x may now pass m_width, which ends the loop.
			x += count;
		}
	}
}

} // img
