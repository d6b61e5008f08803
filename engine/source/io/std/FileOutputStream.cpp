/*
 * Writes bytes to a file through stdio, behind a private Impl holding the full path and a FILE
 * opened in binary write mode, which creates or truncates the file. Open and short-write failures
 * throw IOException; a failure to close can only be logged, since it happens in a destructor.
 */
#include <io/FileOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <lang/Format.h>
#include <lang/Object.h>
#include <lang/log.h>
#include "fileutil.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace io
{

class FileOutputStream::Impl : public lang::Object
{
public:
	std::string path;
	FILE* file;

	explicit Impl(const std::string& name) :
		path(PathName(name).fullPath()),
		file(fopen(path.c_str(), "wb"))
	{
		if (!file)
		{
			// errno is copied before the message is built, since building it may change errno.
			const int err = errno;
			throw IOException(lang::Format("Failed to open {0} for writing with errno {1}", fileutil::quotePath(path), err));
		}
	}

	~Impl() override
	{
		// fclose flushes buffered data, so a late write error first shows up here and is logged
		// with the path.
		if (file && fclose(file) != 0)
			lang::log::log("io", __FILE__, __func__, __LINE__, lang::log::ERROR,
				"Failed to close %s: %s", path.c_str(), strerror(errno));
	}
};

FileOutputStream::FileOutputStream(const std::string& name) :
	m_impl(new Impl(name))
{
}

FileOutputStream::~FileOutputStream()
{
}

void FileOutputStream::write(const void* data, int count)
{
	// Counts of zero or less write nothing.
	if (count <= 0)
		return;
	// A short write always means lost data, whether or not stdio flagged it.
	const size_t written = fwrite(data, 1, count, m_impl->file);
	if (written != static_cast<size_t>(count))
		throw IOException(lang::Format("Failed to write {0} bytes to {1}", count, m_impl->path));
}

std::string FileOutputStream::toString() const
{
	return m_impl->path;
}

} // io
