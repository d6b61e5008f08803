/*
 * Opens an archive through a back-end chosen by format, 7z or zip, and reads its entry names once
 * at construction. Each getEntryStream call decompresses one entry whole into a new in-memory
 * stream. On a back-end error, any exception the source stream raised is rethrown first; otherwise
 * a lang::Exception carrying the error number is thrown.
 */
#include <io/ZipFileInputStream.h>
#include <io/ZipEntryInputStream.h>
#include <io/InputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include "ZipFile.h"
#include <memory>

namespace io
{

ZipFileInputStream::ZipFileInputStream(InputStream& stream, FileFormat format) :
	m_zip(nullptr)
{
	std::unique_ptr<ZipFile> zip(format == FILEFORMAT_7ZIP ? createZipFile7Zip() : createZipFileInfoZip());
	int err = zip->open(stream);
	if (err == 0)
		err = zip->readHeader(m_names);
	if (err != 0)
	{
		// A read failure of the source stream is reported as the stream raised it.
		zip->rethrowStreamError();
		throw lang::Exception(lang::Format("Error opening 7zip file. Error {0}", err));
	}
	m_sourceName = stream.toString();
	// Released only after opening succeeded, so a failed open deletes the back-end through the
	// unique_ptr.
	m_zip = zip.release();
}

ZipFileInputStream::~ZipFileInputStream()
{
	delete m_zip;
}

const std::string& ZipFileInputStream::getEntryName(int index) const
{
	if (index < 0 || index >= static_cast<int>(m_names.size()))
		throw lang::Exception(lang::Format("Entry index out of bounds! (index: {0}, size: {1})", index, static_cast<int>(m_names.size())));
	return m_names[index];
}

int ZipFileInputStream::getEntryCount() const
{
	return static_cast<int>(m_names.size());
}

ZipEntryInputStream* ZipFileInputStream::getEntryStream(int index)
{
	const std::string& name = getEntryName(index);
	std::vector<char> bytes;
	int err = m_zip->extract(index, bytes);
	if (err != 0)
	{
		m_zip->rethrowStreamError();
		throw lang::Exception(lang::Format("Failed to extract {0} from {1}: {2} (error {3})",
			name, m_sourceName, m_zip->describe(err), err));
	}
	return new ZipEntryInputStream(name, bytes);
}

} // io
