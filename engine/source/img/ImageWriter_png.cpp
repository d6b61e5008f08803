/*
 * Encodes pixels as an 8-bit RGB or RGBA PNG through libpng into an io::OutputStream. writePNG
 * creates the write and info structs, routes output through writeFunc to the stream, then converts
 * and writes the image one row at a time. Each libpng call that can fail runs in a small wrapper
 * with its own setjmp that returns 0 on error. writePNG then throws with the message saved in
 * PngWriteContext, and the Records guard destroys the libpng structs on every exit after they are
 * created.
 */
#include <img/ImageWriter.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <png.h>
#include <vector>

// As in the reader: libpng errors longjmp back to the wrapper that called
// the library and become an io::IOException on the C++ side; a failing
// stream becomes a libpng error inside the write callback.

namespace img
{

namespace
{

struct PngWriteContext
{
	io::OutputStream* stream;
	char message[512];
};

void pngError(png_structp png, png_const_charp message)
{
	PngWriteContext* ctx = static_cast<PngWriteContext*>(png_get_error_ptr(png));
	// Only the first message is kept, so stream exception text saved by writeStream wins over
	// libpng's later "write failed".
	if (ctx && !ctx->message[0])
		std::snprintf(ctx->message, sizeof(ctx->message), "%s", message ? message : "libpng error");
	png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
}

bool writeStream(PngWriteContext* ctx, png_bytep data, png_size_t count) noexcept
{
	try
	{
		while (count > 0)
		{
			// The stream's write takes an int count, so large blocks are split into 1 GiB pieces;
			// 3 GiB becomes three writes.
			const int n = count > 0x40000000 ? 0x40000000 : int(count);
			ctx->stream->write(data, n);
			data += n;
			count -= png_size_t(n);
		}
		return true;
	}
	catch (const std::exception& e)
	{
		std::snprintf(ctx->message, sizeof(ctx->message), "%s", e.what());
	}
	catch (...)
	{
		std::snprintf(ctx->message, sizeof(ctx->message), "write failed");
	}
	return false;
}

// png_error longjmps to the setjmp of whichever wrapper is running: pngBegin, pngWriteRow or
// pngEnd.
void writeFunc(png_structp png, png_bytep data, png_size_t count)
{
	PngWriteContext* ctx = static_cast<PngWriteContext*>(png_get_io_ptr(png));
	if (!writeStream(ctx, data, count))
		png_error(png, "write failed");
}

void flushFunc(png_structp)
{
}

int pngBegin(png_structp png, png_infop info, int width, int height, int colorType)
{
	// Each wrapper sets its own jump target so a longjmp never crosses writePNG's frame, whose
	// strings and vectors would skip their destructors.
	if (setjmp(png_jmpbuf(png)))
		return 0;
	png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType,
		PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	// libpng takes the colour bytes of each row in blue, green, red order.
	png_set_bgr(png);
	png_write_info(png, info);
	return 1;
}

int pngWriteRow(png_structp png, png_bytep row)
{
	if (setjmp(png_jmpbuf(png)))
		return 0;
	png_write_row(png, row);
	return 1;
}

int pngEnd(png_structp png, png_infop info)
{
	if (setjmp(png_jmpbuf(png)))
		return 0;
	png_write_end(png, info);
	return 1;
}

} // namespace

void ImageWriter::writePNG(io::OutputStream& out, const void* pixels, int width, int height, gr::SurfaceFormat format)
{
	const std::string name = out.toString();
	if (width < 1 || height < 1 || width > 0x7FFFFFF || !pixels || format.palettized() || format.compressed())
	{
		throw io::IOException(lang::Format("Cannot save \"{0}\" as PNG ({1}x{2}, format {3})",
			name, width, height, format.toString()));
	}

	PngWriteContext ctx;
	ctx.stream = &out;
	// An empty message means no error has been recorded yet.
	ctx.message[0] = 0;

	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
	if (!png)
	{
		throw io::IOException(lang::Format("png_create_write_struct failed while saving \"{0}\" ({1}x{2}, srcformat {3})",
			name, width, height, format.toString()));
	}
	png_infop info = png_create_info_struct(png);
	if (!info)
	{
		png_destroy_write_struct(&png, nullptr);
		throw io::IOException(lang::Format("png_create_info_struct failed while saving \"{0}\" ({1}x{2}, format {3})",
			name, width, height, format.toString()));
	}
	// Holds references, so the destructor frees both structs when fail() throws as well as on
	// normal return.
	struct Records
	{
		png_structp& png;
		png_infop& info;
		~Records() { png_destroy_write_struct(&png, &info); }
	} records{png, info};

	png_set_write_fn(png, &ctx, writeFunc, flushFunc);

	const bool alpha = format.hasAlpha();
	// Formats with alpha are written as RGBA rows and all others as RGB.
	const gr::SurfaceFormat rowFormat = alpha ? gr::SurfaceFormat::A8R8G8B8 : gr::SurfaceFormat::R8G8B8;
	const int colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;

	auto fail = [&]() {
		throw io::IOException(lang::Format("Failed to save \"{0}\" as PNG: {1}", name, std::string(ctx.message)));
	};

	if (!pngBegin(png, info, width, height, colorType))
		fail();

	// One row buffer is reused for every line; src moves by the source row size, for example 300
	// bytes for width 100 at 3 bytes per pixel.
	std::vector<png_byte> row(size_t(rowFormat.getMemoryUsage64(width, 1)), 0);
	const size_t srcPitch = size_t(format.getMemoryUsage64(width, 1));
	const uint8_t* src = static_cast<const uint8_t*>(pixels);
	for (int y = 0; y < height; ++y)
	{
		rowFormat.copyPixels(row.data(), gr::SurfaceFormat(), nullptr, format, src, gr::SurfaceFormat(), nullptr, width);
		if (!pngWriteRow(png, row.data()))
			fail();
		src += srcPitch;
	}
	if (!pngEnd(png, info))
		fail();
}

} // img
