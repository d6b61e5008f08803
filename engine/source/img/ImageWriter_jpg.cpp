/*
 * Encodes pixels as JPEG through libjpeg into an io::OutputStream. writeJPG first converts the
 * input into a packed 3-byte-per-pixel buffer, then prepares a JpegWriter with a custom error
 * manager and calls jpegCompress. jpegCompress sets the jump target and installs a
 * StreamDestination whose callbacks pass a 16384-byte libjpeg buffer to the stream each time it
 * fills and once more at the end. When that returns 0, writeJPG destroys the compressor if it was
 * created and throws with the saved message.
 */
#include <img/ImageWriter.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <jpeglib.h>
#include <jerror.h>
#include <vector>

// libjpeg errors longjmp back to the C-style wrapper that made the call
// and become an io::IOException; a failing stream becomes a libjpeg error
// inside the destination callbacks.

namespace img
{

namespace
{

const int OUTPUT_BUFFER_SIZE = 16384;

// pub must stay the first member so that cinfo->err can be cast back to the whole struct in
// errorExit.
struct WriteErrorManager
{
	jpeg_error_mgr pub;
	std::jmp_buf jump;
	// The first message stored is the one reported; the extra room holds exception text copied
	// from the stream.
	char message[JMSG_LENGTH_MAX + 256];
};

// pub is first so cinfo->dest can be cast back to StreamDestination in the callbacks.
struct StreamDestination
{
	jpeg_destination_mgr pub;
	JOCTET* buffer;
	io::OutputStream* stream;
	WriteErrorManager* errors;
};

void errorExit(j_common_ptr cinfo)
{
	WriteErrorManager* err = reinterpret_cast<WriteErrorManager*>(cinfo->err);
	// If writeStream already saved the stream's exception text, it is kept instead of libjpeg's
	// generic write error.
	if (!err->message[0])
		(*cinfo->err->format_message)(cinfo, err->message);
	std::longjmp(err->jump, 1);
}

// Replaces libjpeg's default output_message, which prints warnings to stderr, so warnings print
// nothing.
void outputMessage(j_common_ptr)
{
}

// Runs inside libjpeg's C callbacks, so an exception must not escape; it is turned into the saved
// message and a false result.
bool writeStream(StreamDestination* dest, int count) noexcept
{
	try
	{
		dest->stream->write(dest->buffer, count);
		return true;
	}
	catch (const std::exception& e)
	{
		std::snprintf(dest->errors->message, sizeof(dest->errors->message), "%s", e.what());
	}
	catch (...)
	{
		std::snprintf(dest->errors->message, sizeof(dest->errors->message), "write failed");
	}
	return false;
}

void initDestination(j_compress_ptr cinfo)
{
	StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
	// JPOOL_IMAGE memory is freed by libjpeg when the image finishes or the object is destroyed,
	// so it is never freed here.
	dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
		reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, OUTPUT_BUFFER_SIZE));
	dest->pub.next_output_byte = dest->buffer;
	dest->pub.free_in_buffer = OUTPUT_BUFFER_SIZE;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
	StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
	// libjpeg calls this only when the buffer is full, so the whole buffer is written regardless
	// of free_in_buffer.
	if (!writeStream(dest, OUTPUT_BUFFER_SIZE))
		ERREXIT(cinfo, JERR_FILE_WRITE);
	dest->pub.next_output_byte = dest->buffer;
	dest->pub.free_in_buffer = OUTPUT_BUFFER_SIZE;
	return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
	StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
	// Bytes filled since the last flush; for example free_in_buffer 16000 leaves 384 bytes to
	// write.
	const int pending = OUTPUT_BUFFER_SIZE - int(dest->pub.free_in_buffer);
	if (pending > 0 && !writeStream(dest, pending))
		ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct JpegWriter
{
	jpeg_compress_struct cinfo;
	WriteErrorManager err;
	// Tells writeJPG whether jpeg_create_compress ran, so jpeg_destroy_compress is called only on
	// an initialised object.
	bool created;
};

int jpegCompress(JpegWriter* w, io::OutputStream* out, const uint8_t* rgb, int width, int height, int quality)
{
	// Every libjpeg error longjmps here and returns 0; this function keeps no objects with
	// destructors, since longjmp would skip them.
	if (setjmp(w->err.jump))
		return 0;
	jpeg_create_compress(&w->cinfo);
	w->created = true;

	StreamDestination* dest = static_cast<StreamDestination*>((*w->cinfo.mem->alloc_small)(
		reinterpret_cast<j_common_ptr>(&w->cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
	dest->buffer = nullptr;
	dest->stream = out;
	dest->errors = &w->err;
	dest->pub.init_destination = initDestination;
	dest->pub.empty_output_buffer = emptyOutputBuffer;
	dest->pub.term_destination = termDestination;
	w->cinfo.dest = &dest->pub;

	w->cinfo.image_width = JDIMENSION(width);
	w->cinfo.image_height = JDIMENSION(height);
	w->cinfo.input_components = 3;
	w->cinfo.in_color_space = JCS_RGB;
	jpeg_set_defaults(&w->cinfo);
	jpeg_set_quality(&w->cinfo, quality, TRUE);
	jpeg_start_compress(&w->cinfo, TRUE);

	while (w->cinfo.next_scanline < w->cinfo.image_height)
	{
		JSAMPROW row[1];
		// Row y starts at y * width * 3 bytes; for example width 10 and row 2 give offset 60.
		row[0] = const_cast<JSAMPROW>(rgb + size_t(w->cinfo.next_scanline) * size_t(width) * 3);
		jpeg_write_scanlines(&w->cinfo, row, 1);
	}
	jpeg_finish_compress(&w->cinfo);
	return 1;
}

} // namespace

void ImageWriter::writeJPG(io::OutputStream& out, const void* pixels, int width, int height, gr::SurfaceFormat format, int quality)
{
	const std::string name = out.toString();
	// 65500 is libjpeg's largest allowed dimension.
	if (width < 1 || height < 1 || width > 65500 || height > 65500 || !pixels || format.palettized())
	{
		throw io::IOException(lang::Format("Cannot save \"{0}\" as JPG ({1}x{2}, format {3})",
			name, width, height, format.toString()));
	}

	const gr::SurfaceFormat rgbFormat(gr::SurfaceFormat::B8G8R8);
	const int rgbPitch = rgbFormat.getMemoryUsage(width, 1);
	// Buffer for the whole converted image, filled row by row by copyPixels from the source
	// format.
	std::vector<uint8_t> rgb(size_t(rgbFormat.getMemoryUsage64(width, height)), 0);
	rgbFormat.copyPixels(rgb.data(), rgbPitch, gr::SurfaceFormat(), nullptr,
		format, pixels, format.getMemoryUsage(width, 1), gr::SurfaceFormat(), nullptr, width, height);

	JpegWriter* w = new JpegWriter;
	std::memset(&w->cinfo, 0, sizeof(w->cinfo));
	std::memset(&w->err, 0, sizeof(w->err));
	w->created = false;
	w->cinfo.err = jpeg_std_error(&w->err.pub);
	w->err.pub.error_exit = errorExit;
	w->err.pub.output_message = outputMessage;

	const int ok = jpegCompress(w, &out, rgb.data(), width, height, quality);
	// The message is copied before w, which owns it, is deleted.
	const std::string message = w->err.message;
	if (w->created)
		jpeg_destroy_compress(&w->cinfo);
	delete w;
	if (!ok)
		throw io::IOException(lang::Format("Failed to save \"{0}\" as JPG: {1}", name, message));
}

} // img
