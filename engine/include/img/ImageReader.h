#ifndef IMG_IMAGEREADER_H
#define IMG_IMAGEREADER_H

#include <gr/SurfaceFormat.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace img
{

/**
 * Decodes one image file (BMP, TGA, JPEG, PNG or PVR, named by the caller's
 * io::FileFormat) into surfaces that readSurface converts into any
 * gr::SurfaceFormat.
 *
 * The header is read, and PNG and PVR files are decoded whole, when the
 * reader is made. Then ask surfaceWidth, surfaceHeight, format and
 * mipLevels, and call readSurface once per MIP level (once for BMP, TGA and
 * JPEG). Every failure is an exception naming the stream (io::IOException;
 * lang::Exception for an unsupported PVR pixel format); a malformed file
 * never overruns memory and never ends the process.
 */
class ImageReader : public lang::Object
{
public:
	/** One decoded level of one face. */
	struct Surface
	{
		std::vector<uint8_t> data;
		int width;
		int height;

		Surface() :
			width(0),
			height(0)
		{}
	};

	/**
	 * Keeps the stream and reads the header.
	 * @exception io::IOException "Unsupported image file format while reading {0}" for other formats, and the readers' failures.
	 */
	ImageReader(lang::Ptr<io::InputStream> in, io::FileFormat format);
	~ImageReader() override;

	int surfaceWidth() const { return m_width; }
	int surfaceHeight() const { return m_height; }
	gr::SurfaceFormat format() const { return m_format; }
	int mipLevels() const { return m_mipLevels; }

	/** Palette format of the decoded pixels (UNKNOWN when there is none). */
	gr::SurfaceFormat paletteFormat() const { return m_paletteFormat; }

	/** The reader's 256-entry palette (4 bytes an entry, in paletteFormat()). */
	const uint8_t* palette() const { return m_palette; }

	/** Entries of the PNG and PVR surface list. */
	int surfaceCount() const { return m_surfaceCount; }

	/**
	 * Writes the current surface into dst, rows dstPitch bytes apart,
	 * converted to dstFormat (palette arguments used only for P4 and P8),
	 * then moves on to the next surface. width and height must be the
	 * current surface's size.
	 */
	void readSurface(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
		const void* dstPalette, gr::SurfaceFormat dstPaletteFormat);

	/** One read of count bytes. @exception io::IOException "Failed to read {0} bytes from {1}" on a short read. */
	static void readFully(lang::Ptr<io::InputStream> in, void* buffer, int count);

	/** Reads entries colour-map entries of entryBytes (1-4) bytes; file bytes B, G, R(, A) become R, G, B, A. */
	static void readColorMap(lang::Ptr<io::InputStream> in, int entryBytes, int entries, uint8_t* palette);

	static uint32_t getUInt16LE(const void* data, int offset);
	static uint32_t getUInt32LE(const void* data, int offset);

	/** Largest width or height accepted from PNG and PVR headers. */
	enum
	{
		MAX_DIMENSION = 16384
	};

	struct JpegState;

private:
	lang::Ptr<io::InputStream> m_in;
	int m_width;
	int m_height;
	int m_bitsPerPixel;
	int m_rowBytes;
	int m_mipLevels;
	int m_surfaceCount;
	int m_currentSurface;
	uint8_t m_palette[256 * 4];
	gr::SurfaceFormat m_format;
	gr::SurfaceFormat m_paletteFormat;
	io::FileFormat m_fileFormat;
	bool m_bottomUp;
	bool m_rle;
	std::unique_ptr<JpegState, void (*)(JpegState*)> m_jpeg;
	std::vector<Surface> m_surfaces;
	std::vector<uint8_t> m_scanline;

	void readHeader_bmp();
	void readHeader_tga();
	void readHeader_jpg();
	void readHeader_png();
	void readHeader_pvr();
	void readScanline_tgaRLE(uint8_t* row);
	void readScanline_jpg(uint8_t* row);
	void readScanlines(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
		const void* dstPalette, gr::SurfaceFormat dstPaletteFormat);
	void readSurface_jpg(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
		const void* dstPalette, gr::SurfaceFormat dstPaletteFormat);
	void readSurfaceFromSurfaceBuffer(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
		const void* dstPalette, gr::SurfaceFormat dstPaletteFormat);
	static void destroyJpegState(JpegState* state);
	void checkRemaining(uint64_t bytes) const;

	ImageReader(const ImageReader&) = delete;
	ImageReader& operator=(const ImageReader&) = delete;
};

} // img

#endif // IMG_IMAGEREADER_H
