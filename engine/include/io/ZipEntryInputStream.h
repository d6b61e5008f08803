#ifndef IO_ZIPENTRYINPUTSTREAM_H
#define IO_ZIPENTRYINPUTSTREAM_H

#include <io/ByteArrayInputStream.h>
#include <string>
#include <vector>

namespace io
{

/**
 * One decompressed archive entry as an in-memory stream (returned by
 * io::ZipFileInputStream::getEntryStream). Holds its own copy of the bytes,
 * so it may outlive the archive it came from. toString() answers
 * "ByteArrayInputStream"; the entry name is kept in name().
 */
class ZipEntryInputStream : public ByteArrayInputStream
{
public:
	/** A stream positioned at 0 over a copy of bytes. */
	ZipEntryInputStream(const std::string& name, const std::vector<char>& bytes);

	~ZipEntryInputStream() override;

	/** Name of the entry inside its archive. */
	const std::string& name() const { return m_name; }

private:
	std::string m_name;
};

} // io

#endif
