#ifndef IO_ZIPFILEINPUTSTREAM_H
#define IO_ZIPFILEINPUTSTREAM_H

#include <lang/Object.h>
#include <string>
#include <vector>

namespace io
{

class InputStream;
class ZipFile;
class ZipEntryInputStream;

/**
 * Reads a packed archive (7z or zip) held in any input stream and hands out
 * its entries, each decompressed whole into memory.
 *
 * The source stream is read on demand while this object lives, so it must
 * stay alive and must not be read by anybody else meanwhile. Despite its name
 * this is not an io::InputStream: entries are read through the streams
 * returned by getEntryStream().
 */
class ZipFileInputStream : public lang::Object
{
public:
	/** Archive format: 0 is 7z; any other value selects zip. */
	enum FileFormat
	{
		FILEFORMAT_7ZIP = 0,
		FILEFORMAT_ZIP = 1,
	};

	/**
	 * Opens the archive held in stream and reads its entry names.
	 * Throws lang::Exception "Error opening 7zip file. Error {0}" when the
	 * archive cannot be opened (the same words for both formats).
	 */
	ZipFileInputStream(InputStream& stream, FileFormat format);

	~ZipFileInputStream() override;

	ZipFileInputStream(const ZipFileInputStream&) = delete;
	ZipFileInputStream& operator=(const ZipFileInputStream&) = delete;

	/**
	 * Name of the entry at index. 7z directories are not listed; zip
	 * directory entries are, with a trailing '/'. Throws lang::Exception
	 * "Entry index out of bounds! (index: {0}, size: {1})" for a bad index.
	 */
	const std::string& getEntryName(int index) const;

	/** Number of entries in the name list. */
	int getEntryCount() const;

	/**
	 * Decompresses the entry at index into a new in-memory stream owned by
	 * the caller (hold it in a lang::Ptr); it stays valid after this archive
	 * is destroyed. Throws lang::Exception for a bad index (as getEntryName),
	 * and for an entry that cannot be decoded (corrupt data, CRC mismatch,
	 * unsupported method, read error).
	 */
	ZipEntryInputStream* getEntryStream(int index);

private:
	ZipFile* m_zip;
	std::vector<std::string> m_names;
	std::string m_sourceName;
};

} // io

#endif
