/*
 * Decodes an entire PNG into m_surfaces[0] while reading the header, so readSurface later copies
 * from memory. readHeader_png checks the signature itself, then sets up libpng with a read
 * callback over the stream. pngReadInfo configures transforms toward 8-bit samples, and the
 * resulting colour type picks the surface format. The size is checked against the row width and
 * the stream length before the buffer is allocated. The palette and its transparency are stored in
 * m_palette as four bytes per entry.
 */
#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <png.h>

// libpng reports errors through the error handler, which must not return:
// ours keeps the message and longjmps to the setjmp of the C-style wrapper
// that called the library; the wrapper returns a failure and the C++ side
// throws. The read callback never lets a C++ exception into libpng: a
// failed or short read becomes a libpng error.

namespace img
{

namespace
{

struct PngContext
{
	io::InputStream* stream;
	// Keeps the first error message: pngError writes only when it is empty. A stream exception's
	// text stored by readStream therefore survives the later "unexpected end of file".
	char message[512];
};

void pngError(png_structp png, png_const_charp message)
{
	PngContext* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
	if (ctx && !ctx->message[0])
		std::snprintf(ctx->message, sizeof(ctx->message), "%s", message ? message : "libpng error");
	png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
	// warnings are ignored
}

/** One read of count bytes; the number read, or -1 when the stream failed (message kept). */
long readStream(PngContext* ctx, png_bytep data, png_size_t count) noexcept
{
	// Counts that do not fit in an int are refused, since the stream's read takes an int.
	if (count > 0x7FFFFFFF)
		return -1;
	try
	{
		return ctx->stream->read(data, int(count));
	}
	catch (const std::exception& e)
	{
		std::snprintf(ctx->message, sizeof(ctx->message), "%s", e.what());
	}
	catch (...)
	{
		std::snprintf(ctx->message, sizeof(ctx->message), "read failed");
	}
	return -1;
}

void readFunc(png_structp png, png_bytep data, png_size_t count)
{
	PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
	const long n = readStream(ctx, data, count);
	// A short read is also an error, because libpng expects exactly count bytes.
	if (n < 0 || png_size_t(n) != count)
		png_error(png, "unexpected end of file");
}

struct PngInfo
{
	png_uint_32 width;
	png_uint_32 height;
	int bitDepth;
	int colorType;
	size_t rowBytes;
	int paletteEntries;
	png_color palette[256];
	int transEntries;
	png_byte trans[256];
};

/** Reads the header and sets up the transforms: 8-bit samples, low-bit images expanded, tRNS as alpha (palettes aside), interlace handled. */
int pngReadInfo(png_structp png, png_infop info, PngInfo* out)
{
	if (setjmp(png_jmpbuf(png)))
		return 0;

	// The first 8 bytes were already read and checked by readHeader_png, so libpng is told not to
	// expect them.
	png_set_sig_bytes(png, 8);
	// Lets libpng reject images wider or taller than MAX_DIMENSION while it reads the header.
	png_set_user_limits(png, ImageReader::MAX_DIMENSION, ImageReader::MAX_DIMENSION);
	png_read_info(png, info);

	png_uint_32 width = 0, height = 0;
	int bitDepth = 0, colorType = 0, interlace = 0;
	png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

	// Bit depths below 8 are expanded. For palette images, png_set_expand also turns the indices
	// into RGB, so only 8-bit palette images stay on the P8 path.
	if (bitDepth < 8)
		png_set_expand(png);
	// 16-bit samples are scaled down to 8 bits.
	if (bitDepth == 16)
		png_set_scale_16(png);
	if (colorType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS))
		png_set_tRNS_to_alpha(png);
	png_set_interlace_handling(png);
	// Reading IHDR again after the update gives the depth, colour type and row size that the
	// transforms produce.
	png_read_update_info(png, info);

	png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
	out->width = width;
	out->height = height;
	out->bitDepth = bitDepth;
	out->colorType = colorType;
	out->rowBytes = png_get_rowbytes(png, info);

	out->paletteEntries = 0;
	out->transEntries = 0;
	if (colorType == PNG_COLOR_TYPE_PALETTE)
	{
		png_colorp palette = nullptr;
		int entries = 0;
		if (png_get_PLTE(png, info, &palette, &entries) && palette)
		{
			// Capped so the copy fits the 256-entry arrays in PngInfo.
			if (entries > 256)
				entries = 256;
			std::memcpy(out->palette, palette, sizeof(png_color) * size_t(entries));
			out->paletteEntries = entries;
		}
		png_bytep trans = nullptr;
		int transEntries = 0;
		if (png_get_tRNS(png, info, &trans, &transEntries, nullptr) && trans)
		{
			if (transEntries > 256)
				transEntries = 256;
			std::memcpy(out->trans, trans, size_t(transEntries));
			out->transEntries = transEntries;
		}
	}
	return 1;
}

int pngReadImage(png_structp png, png_bytepp rows)
{
	if (setjmp(png_jmpbuf(png)))
		return 0;
	png_read_image(png, rows);
	return 1;
}

} // namespace

void ImageReader::readHeader_png()
{
	const std::string name = m_in->toString();

	uint8_t signature[8];
	std::memset(signature, 0, sizeof(signature));
	const int n = m_in->read(signature, 8);
	if (n != 8 || png_sig_cmp(signature, 0, 8) != 0)
		throw io::IOException(lang::Format("png_check_sig failed while loading \"{0}\". File is not png?", name));

	// Declared before records, so it outlives the libpng structs that point to it.
	PngContext ctx;
	ctx.stream = m_in.get();
	ctx.message[0] = 0;

	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, pngError, pngWarning);
	if (!png)
		throw io::IOException(lang::Format("png_create_read_struct failed while loading \"{0}\"", name));
	png_infop info = png_create_info_struct(png);
	if (!info)
	{
		png_destroy_read_struct(&png, nullptr, nullptr);
		throw io::IOException(lang::Format("png_create_info_struct failed while loading \"{0}\"", name));
	}
	png_set_read_fn(png, &ctx, readFunc);

	// the records are destroyed on every way out
	struct Records
	{
		png_structp& png;
		png_infop& info;
		~Records() { png_destroy_read_struct(&png, &info, nullptr); }
	} records{png, info};

	PngInfo header;
	if (!pngReadInfo(png, info, &header))
		throw io::IOException(lang::Format("Failed to read PNG \"{0}\": {1}", name, std::string(ctx.message)));

	gr::SurfaceFormat format;
	gr::SurfaceFormat paletteFormat;
	// After the transforms, any depth other than 8 leaves no case chosen, and the file is rejected
	// below.
	if (header.bitDepth == 8)
	{
		switch (header.colorType)
		{
		case PNG_COLOR_TYPE_GRAY:
			format = gr::SurfaceFormat::L8;
			break;
		case PNG_COLOR_TYPE_RGB:
			format = gr::SurfaceFormat::B8G8R8;
			break;
		case PNG_COLOR_TYPE_PALETTE:
			format = gr::SurfaceFormat::P8;
			paletteFormat = gr::SurfaceFormat::A8R8G8B8;
			break;
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			format = gr::SurfaceFormat::A8L8;
			break;
		case PNG_COLOR_TYPE_RGB_ALPHA:
			format = gr::SurfaceFormat::A8B8G8R8;
			break;
		default:
			break;
		}
	}
	if (format == gr::SurfaceFormat::UNKNOWN)
	{
		throw io::IOException(lang::Format("Unsupported PNG \"{0}\" (colour type {1}, bit depth {2})",
			name, header.colorType, header.bitDepth));
	}

	const size_t rowBytes = size_t(format.getMemoryUsage64(int(header.width), 1));
	// The row libpng writes must fit in the row this format gives, because each row pointer below
	// is spaced rowBytes apart.
	if (header.rowBytes > rowBytes)
	{
		throw io::IOException(lang::Format("Unsupported PNG \"{0}\" ({1} bytes a row)",
			name, double(header.rowBytes)));
	}

	// deflate expands at most about 1032 times, and expanding 1-bit pixels to 32 bits 32 times more:
	// a file cannot hold more pixels than that
	const int available = m_in->available();
	// For example, 10000 available bytes allow at most (10000 + 1024) * 1100 * 32 = 388,044,800
	// bytes of rows.
	if (available >= 0 && double(rowBytes) * double(header.height) > (double(available) + 1024.0) * 1100.0 * 32.0)
	{
		throw io::IOException(lang::Format("Failed to read PNG \"{0}\": {1}x{2} pixels cannot come from {3} bytes",
			name, double(header.width), double(header.height), available));
	}

	if (format == gr::SurfaceFormat::P8)
	{
		// Filled with 0xFF first, so entries absent from tRNS are fully opaque and entries past
		// the palette are opaque white.
		std::memset(m_palette, 0xFF, sizeof(m_palette));
		for (int i = 0; i < header.paletteEntries; ++i)
		{
			// Each entry is stored byte by byte as blue, green, red, then alpha.
			m_palette[i * 4 + 0] = header.palette[i].blue;
			m_palette[i * 4 + 1] = header.palette[i].green;
			m_palette[i * 4 + 2] = header.palette[i].red;
		}
		for (int i = 0; i < header.transEntries; ++i)
			m_palette[i * 4 + 3] = header.trans[i];
	}

	m_width = int(header.width);
	m_height = int(header.height);
	m_format = format;
	m_paletteFormat = paletteFormat;
	m_bitsPerPixel = format.bitsPerPixel();
	m_rowBytes = int(rowBytes);
	m_mipLevels = 1;
	m_surfaceCount = 1;

	m_surfaces.resize(1);
	Surface& s = m_surfaces[0];
	s.width = m_width;
	s.height = m_height;
	s.data.assign(rowBytes * size_t(m_height), 0);

	// Holds one pointer per row into s.data. A zero height leaves this empty, and decoding is
	// skipped.
	std::vector<png_bytep> rows(static_cast<size_t>(m_height));
	for (size_t y = 0; y < rows.size(); ++y)
		rows[y] = s.data.data() + y * rowBytes;
	if (!rows.empty() && !pngReadImage(png, rows.data()))
		throw io::IOException(lang::Format("Failed to read PNG \"{0}\": {1}", name, std::string(ctx.message)));
}

} // img
