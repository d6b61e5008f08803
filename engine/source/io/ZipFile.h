#ifndef IO_ZIPFILE_H
#define IO_ZIPFILE_H

// Archive back-ends behind io::ZipFileInputStream. Private to the engine.

#include <lang/Ptr.h>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace io
{

class InputStream;
class ByteArrayInputStream;

/**
 * The source stream as the C decoders see it: absolute positions from the
 * stream's origin, reads and seeks that never throw. An exception raised by
 * the stream inside a callback is kept in error() and rethrown by the C++
 * side once the C library has returned.
 *
 * A stream that cannot tell its length is first copied into memory.
 */
class ArchiveSource
{
public:
	explicit ArchiveSource(InputStream& source);
	~ArchiveSource();

	ArchiveSource(const ArchiveSource&) = delete;
	ArchiveSource& operator=(const ArchiveSource&) = delete;

	/** Reads size bytes at the current position (fewer only at the end of the data): the count read, or -1 on failure. */
	long read(void* buffer, size_t size) noexcept;

	/** Moves to the absolute position pos (0 to size()); false on failure. */
	bool seekTo(int64_t pos) noexcept;

	int64_t position() const { return m_pos; }
	int64_t size() const { return m_size; }

	/** True once a read or seek has failed. */
	bool failed() const { return m_failed; }

	/** Rethrows the first exception the stream raised inside a callback, if any, and forgets it. */
	void rethrowStreamError();

	/** Name of the source stream for messages. */
	const std::string& name() const { return m_name; }

private:
	InputStream* m_stream;
	lang::Ptr<ByteArrayInputStream> m_copy;
	int64_t m_pos;
	int64_t m_size;
	bool m_failed;
	std::exception_ptr m_error;
	std::string m_name;
};

/**
 * Archive back-end: opens an archive over a source stream, lists its entry
 * names and decompresses entries whole. Results are 0 on success, otherwise
 * the back-end's error number; describe() turns one into words.
 */
class ZipFile
{
public:
	/** Largest entry (or 7z solid block) decoded into memory. */
	static constexpr size_t MAX_ENTRY_BYTES = 256u << 20;

	virtual ~ZipFile() {}

	/** Opens the archive; 0 on success. The source must outlive the back-end. */
	virtual int open(InputStream& source) = 0;

	/** Appends the entry names in stored order; 0 on success. */
	virtual int readHeader(std::vector<std::string>& names) = 0;

	/** Replaces out with the whole decompressed entry at the name-list index; 0 on success. */
	virtual int extract(int index, std::vector<char>& out) = 0;

	/** Words for a result of this back-end. */
	virtual std::string describe(int result) const = 0;

	/** Rethrows an exception raised by the source stream during the last call, if any. */
	virtual void rethrowStreamError() = 0;
};

/** The 7z back-end over the LZMA SDK. */
ZipFile* createZipFile7Zip();

/** The zip back-end over minizip. */
ZipFile* createZipFileInfoZip();

} // io

#endif
