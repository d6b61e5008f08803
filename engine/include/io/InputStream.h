#ifndef IO_INPUTSTREAM_H
#define IO_INPUTSTREAM_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Abstract byte input stream. Also the base of decorators: a stream may wrap
 * another stream, either owning it (lang::Ptr) or borrowing it (reference),
 * and every operation it does not override is forwarded to the wrapped stream.
 *
 * available() below 0 means the stream cannot tell its length.
 */
class InputStream : public lang::Object
{
public:
	/** Origin of seek(): the stdio SEEK_SET/SEEK_CUR/SEEK_END numbering. */
	enum SeekMode : int
	{
		SEEK_FROM_START = 0,
		SEEK_FROM_CURRENT = 1,
		SEEK_FROM_END = 2,
	};

	/** Stand-alone stream: the subclass overrides every operation. */
	InputStream();

	/**
	 * Borrows source (not owned; it must outlive this stream).
	 * Its signature makes it a copy constructor to C++, so `using
	 * InputStream::InputStream` does not inherit it: decorators declare
	 * their own constructor taking InputStream&.
	 */
	explicit InputStream(InputStream& source);

	/** Owns stream (reference count +1). A null pointer makes a stand-alone stream. */
	explicit InputStream(const lang::Ptr<InputStream>& stream);

	InputStream(const InputStream&) = delete;
	InputStream& operator=(const InputStream&) = delete;

	~InputStream() override;

	/** Reads up to count bytes; returns the number read, 0 at the end. */
	virtual int read(void* buffer, int count);

	/** Skips up to count bytes; returns the number skipped. */
	virtual int skip(int count);

	/** Moves the read position; returns false when the stream could not seek. */
	virtual bool seek(int offset, SeekMode mode);

	/** Bytes left to read; negative when the length is not known. */
	virtual int available() const;

	/** Name of the stream for messages (a path, a URL, a class name). */
	virtual std::string toString() const;

	/** The wrapped stream: the borrowed one if any, else the owned one, else null. */
	InputStream* getEmbeddedStream() const;

private:
	lang::Ptr<InputStream> m_embedded;
	InputStream* m_target;
};

} // io

#endif
