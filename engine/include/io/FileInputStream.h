#ifndef IO_FILEINPUTSTREAM_H
#define IO_FILEINPUTSTREAM_H

#include <io/InputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Reads a regular file named by a path (normalised by io::PathName).
 * Failures are io::IOException; opening a missing file or a directory
 * throws "Failed to open {0} with errno {1}".
 */
class FileInputStream : public InputStream
{
public:
	explicit FileInputStream(const std::string& name);
	~FileInputStream() override;

	/** Up to count bytes; fewer (or 0) at the end of the file. */
	int read(void* buffer, int count) override;

	/** Moves count bytes forward; returns count. */
	int skip(int count) override;

	/** Returns false when the seek failed; never throws. */
	bool seek(int offset, SeekMode mode) override;

	/** Bytes from the current position to the end of the file. */
	int available() const override;

	/** The normalised path that was opened. */
	std::string toString() const override;

	class Impl;

private:
	lang::Ptr<Impl> m_impl;
};

} // io

#endif
