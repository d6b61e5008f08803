/*
 * Decodes JPG files through libjpeg, which reads its input from an io::InputStream in chunks of
 * JPEG_BUFFER_SIZE. readHeader_jpg creates a JpegState owned by m_jpeg, reads the header and
 * starts decompression. readScanlines then pulls one row per call through readScanline_jpg.
 * readSurface_jpg finishes decoding and frees the state, so an image can be read only once. The
 * shared ErrorManager keeps the first error message for the exception thrown after a wrapper
 * reports failure.
 */
#include <img/ImageReader.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors through error_exit, which must not return. Ours
// longjmps back to the setjmp of the small C-style wrapper that made the
// library call; the wrapper returns a failure and the C++ side throws.
// Nothing is thrown through libjpeg, and the wrappers hold no objects with
// destructors.

namespace img
{

namespace
{

const int JPEG_BUFFER_SIZE = 4096;

struct ErrorManager
{
	jpeg_error_mgr pub;
	std::jmp_buf jump;
	// Holds the first error text. Text that readStream writes here from a stream exception takes
	// precedence over libjpeg's own message.
	char message[JMSG_LENGTH_MAX + 256];
};

struct StreamSource
{
	jpeg_source_mgr pub;
	io::InputStream* stream;
	JOCTET* buffer;
	bool startOfFile;
	bool endOfFile;
	ErrorManager* errors;
};

void errorExit(j_common_ptr cinfo)
{
	ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
	// libjpeg's message is formatted only when none is kept yet. A stream failure therefore
	// reports the exception's text, not the generic read error raised afterward.
	if (!err->message[0])
		(*cinfo->err->format_message)(cinfo, err->message);
	std::longjmp(err->jump, 1);
}

void outputMessage(j_common_ptr)
{
	// warnings are silent
}

void initSource(j_decompress_ptr cinfo)
{
	StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
	src->startOfFile = true;
	src->endOfFile = false;
}

/** One read from the stream; -1 when it failed (its message kept for the exception). */
int readStream(StreamSource* src) noexcept
{
	try
	{
		return src->stream->read(src->buffer, JPEG_BUFFER_SIZE);
	}
	catch (const std::exception& e)
	{
		std::snprintf(src->errors->message, sizeof(src->errors->message), "%s", e.what());
	}
	catch (...)
	{
		std::snprintf(src->errors->message, sizeof(src->errors->message), "read failed");
	}
	return -1;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
	StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
	int n = src->endOfFile ? 0 : readStream(src);
	// A negative count is a stream failure. A count above the buffer size could not have fit, so
	// it is treated the same way.
	if (n < 0 || n > JPEG_BUFFER_SIZE)
		ERREXIT(cinfo, JERR_FILE_READ);
	if (n == 0)
	{
		// Getting no bytes on the very first fill means the input is empty, which is an error
		// rather than a truncated file.
		if (src->startOfFile)
			ERREXIT(cinfo, JERR_INPUT_EMPTY);
		// This warning goes to outputMessage, which drops it.
		WARNMS(cinfo, JWRN_JPEG_EOF);
		// a fake end-of-image marker lets the decoder finish what it has
		src->buffer[0] = JOCTET(0xFF);
		src->buffer[1] = JOCTET(JPEG_EOI);
		n = 2;
		src->endOfFile = true;
	}
	src->pub.next_input_byte = src->buffer;
	src->pub.bytes_in_buffer = size_t(n);
	src->startOfFile = false;
	return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
	StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
	if (count <= 0)
		return;
	// Consumes whole buffers, refilling each time, until the remaining count lies inside the
	// current buffer. For example, with 10 bytes buffered, a skip of 5000 discards those 10 and
	// one full refill of 4096, then advances 894 bytes into the next buffer.
	while (count > long(src->pub.bytes_in_buffer))
	{
		count -= long(src->pub.bytes_in_buffer);
		(void)fillInputBuffer(cinfo);
		if (src->endOfFile)
			return; // leave the fake end marker to be read
	}
	src->pub.next_input_byte += size_t(count);
	src->pub.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr)
{
}

} // namespace

struct ImageReader::JpegState
{
	jpeg_decompress_struct cinfo;
	ErrorManager err;
	bool created;
	bool finished;
};

namespace
{

int jpegCreate(ImageReader::JpegState* s, io::InputStream* stream)
{
	// Returns 0 when errorExit longjmps back here. Each wrapper has its own setjmp because a jump
	// buffer is valid only while the function that set it is still running.
	if (setjmp(s->err.jump))
		return 0;
	jpeg_create_decompress(&s->cinfo);
	// Set immediately so that destroyJpegState calls jpeg_destroy_decompress only on a struct that
	// was actually created.
	s->created = true;

	// Both blocks come from libjpeg's permanent pool, so jpeg_destroy_decompress frees them with
	// the rest of the decompressor.
	StreamSource* src = static_cast<StreamSource*>((*s->cinfo.mem->alloc_small)(
		reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
	src->buffer = static_cast<JOCTET*>((*s->cinfo.mem->alloc_small)(
		reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_PERMANENT, JPEG_BUFFER_SIZE));
	src->stream = stream;
	src->startOfFile = true;
	src->endOfFile = false;
	src->errors = &s->err;
	src->pub.init_source = initSource;
	src->pub.fill_input_buffer = fillInputBuffer;
	src->pub.skip_input_data = skipInputData;
	src->pub.resync_to_restart = jpeg_resync_to_restart;
	src->pub.term_source = termSource;
	src->pub.bytes_in_buffer = 0;
	src->pub.next_input_byte = nullptr;
	s->cinfo.src = &src->pub;
	return 1;
}

int jpegReadHeader(ImageReader::JpegState* s)
{
	if (setjmp(s->err.jump))
		return 0;
	jpeg_read_header(&s->cinfo, TRUE);
	return 1;
}

int jpegStart(ImageReader::JpegState* s)
{
	if (setjmp(s->err.jump))
		return 0;
	jpeg_start_decompress(&s->cinfo);
	return 1;
}

int jpegReadLine(ImageReader::JpegState* s, JSAMPROW row)
{
	if (setjmp(s->err.jump))
		return 0;
	JSAMPROW rows[1] = {row};
	// Returns -1 when libjpeg delivers no row, which keeps it distinct from the error result 0.
	return jpeg_read_scanlines(&s->cinfo, rows, 1) == 1 ? 1 : -1;
}

int jpegFinish(ImageReader::JpegState* s)
{
	if (setjmp(s->err.jump))
		return 0;
	jpeg_finish_decompress(&s->cinfo);
	return 1;
}

[[noreturn]] void throwJpegError(ImageReader::JpegState* s, const std::string& name)
{
	throw io::IOException(lang::Format("Failed to decode JPG {0}: {1}", name, std::string(s->err.message)));
}

} // namespace

void ImageReader::destroyJpegState(JpegState* state)
{
	if (!state)
		return;
	if (state->created)
		jpeg_destroy_decompress(&state->cinfo);
	delete state;
}

void ImageReader::readHeader_jpg()
{
	const std::string name = m_in->toString();

	m_jpeg.reset(new JpegState);
	JpegState* s = m_jpeg.get();
	// Clearing the message here lets errorExit record the first error.
	std::memset(&s->cinfo, 0, sizeof(s->cinfo));
	std::memset(&s->err, 0, sizeof(s->err));
	s->created = false;
	s->finished = false;
	s->cinfo.err = jpeg_std_error(&s->err.pub);
	s->err.pub.error_exit = errorExit;
	s->err.pub.output_message = outputMessage;

	if (!jpegCreate(s, m_in.get()))
		throwJpegError(s, name);
	// keep a malformed file from asking for unbounded memory
	s->cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
	if (!jpegReadHeader(s))
		throwJpegError(s, name);
	// Oversized images are rejected before decompression starts.
	if (s->cinfo.image_width > MAX_DIMENSION || s->cinfo.image_height > MAX_DIMENSION)
	{
		throw io::IOException(lang::Format("JPG {0} is too large ({1}x{2})", name,
			double(s->cinfo.image_width), double(s->cinfo.image_height)));
	}
	if (!jpegStart(s))
		throwJpegError(s, name);

	const int components = s->cinfo.output_components;
	m_width = int(s->cinfo.output_width);
	m_height = int(s->cinfo.output_height);
	m_bitsPerPixel = 8 * components;
	// Output rows are tightly packed; once components is 3, that is three bytes per pixel.
	m_rowBytes = components * m_width;
	m_format = gr::SurfaceFormat::B8G8R8;
	m_paletteFormat = gr::SurfaceFormat::UNKNOWN;
	m_bottomUp = false;
	m_mipLevels = 1;
	m_surfaceCount = 1;

	// This check comes after the fields are set. The throw leaves m_jpeg to be freed through
	// destroyJpegState.
	if (components != 3)
		throw io::IOException(lang::Format("Grayscale JPG ({0}) is not supported", name));
}

void ImageReader::readScanline_jpg(uint8_t* row)
{
	JpegState* s = m_jpeg.get();
	if (!s || s->finished)
		throw io::IOException(lang::Format("JPG {0} has been read already", m_in->toString()));
	const int r = jpegReadLine(s, row);
	if (r == 0)
		throwJpegError(s, m_in->toString());
	if (r < 0)
		throw io::IOException(lang::Format("Failed to decode JPG {0}: no more scanlines", m_in->toString()));
}

void ImageReader::readSurface_jpg(void* dst, int dstPitch, int width, int height, gr::SurfaceFormat dstFormat,
	const void* dstPalette, gr::SurfaceFormat dstPaletteFormat)
{
	readScanlines(dst, dstPitch, width, height, dstFormat, dstPalette, dstPaletteFormat);
	JpegState* s = m_jpeg.get();
	// Called only after every row has been read through readScanlines.
	const bool ok = jpegFinish(s) != 0;
	s->finished = true;
	// Copied before m_jpeg.reset() frees the state that holds the message.
	const std::string message = s->err.message;
	m_jpeg.reset();
	if (!ok)
		throw io::IOException(lang::Format("Failed to decode JPG {0}: {1}", m_in->toString(), message));
}

} // img
