#ifndef IMG_IMAGEWRITER_H
#define IMG_IMAGEWRITER_H

#include <gr/SurfaceFormat.h>
#include <io/FileFormat.h>
#include <io/OutputStream.h>

namespace img
{

/**
 * Saves pixels held in memory as PNG, JPEG (quality 100) or a raw dump.
 * Source rows lie top to bottom, each getMemoryUsage(width, 1) bytes long,
 * with no gap. Palette sources (P4, P8) are not accepted. A library error
 * or a failing stream ends in io::IOException; the process goes on.
 */
class ImageWriter
{
public:
	/**
	 * Writes by file format: JPG, PNG or RAW (the bytes as they are).
	 * The last argument is not consulted.
	 * @exception io::IOException "Unsupported ImageWriter file format {0}" for other formats.
	 */
	static void write(io::OutputStream& out, io::FileFormat fileFormat, const void* pixels, int width, int height,
		gr::SurfaceFormat format, gr::SurfaceFormat outputFormat = gr::SurfaceFormat());

	/** 8-bit RGB PNG, or RGB with alpha when the format has alpha. */
	static void writePNG(io::OutputStream& out, const void* pixels, int width, int height, gr::SurfaceFormat format);

	/** Baseline RGB JPEG of the given quality (0-100). */
	static void writeJPG(io::OutputStream& out, const void* pixels, int width, int height, gr::SurfaceFormat format, int quality);
};

} // img

#endif // IMG_IMAGEWRITER_H
