/*
 * Writes an image in the requested file format: JPG at quality 100, PNG, or the raw pixel bytes
 * exactly as given; any other format throws io::IOException.
 */
#include <img/ImageWriter.h>
#include <io/IOException.h>
#include <lang/Format.h>

namespace img
{

void ImageWriter::write(io::OutputStream& out, io::FileFormat fileFormat, const void* pixels, int width, int height,
	gr::SurfaceFormat format, gr::SurfaceFormat)
{
	switch (fileFormat)
	{
	case io::FILEFORMAT_JPG:
		writeJPG(out, pixels, width, height, format, 100);
		break;
	case io::FILEFORMAT_PNG:
		writePNG(out, pixels, width, height, format);
		break;
	case io::FILEFORMAT_RAW:
	{
		const uint64_t bytes = format.getMemoryUsage64(width, height);
		// The byte count must fit the int parameter of OutputStream::write.
		if (bytes > 0x7FFFFFFF)
			throw io::IOException(lang::Format("Image of {0}x{1} too large to write to {2}", width, height, out.toString()));
		// An image that needs zero bytes writes nothing.
		if (bytes > 0)
			out.write(pixels, int(bytes));
		break;
	}
	default:
		throw io::IOException(lang::Format("Unsupported ImageWriter file format {0}", io::toString(fileFormat)));
	}
}

} // img
