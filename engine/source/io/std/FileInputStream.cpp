/*
 * Reads a file as a byte stream through stdio, behind a private Impl that holds the full path and
 * the open FILE handle. The constructor opens the file in binary mode and refuses anything that is
 * not a regular file, so every later call can use the handle without checking for null. read, skip
 * and seek pass straight to fread and fseek, and available measures the bytes left by seeking to
 * the end and back. Failures throw IOException naming the path.
 */
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <lang/Format.h>
#include <lang/Object.h>
#include "fileutil.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

namespace io
{

class FileInputStream::Impl : public lang::Object
{
public:
	std::string path;
	FILE* file;

	explicit Impl(const std::string& name) :
		path(PathName(name).fullPath()),
		file(nullptr)
	{
		file = fopen(path.c_str(), "rb");
		// errno is captured at once, before later calls can overwrite it; it stays 0 when the open
		// worked.
		int err = file ? 0 : errno;
		if (file)
		{
			// Only regular files are streams of bytes with a length; a
			// directory opens with stdio but reads nothing.
			struct stat st;
			if (fstat(fileno(file), &st) != 0)
				err = errno;
			else if (!S_ISREG(st.st_mode))
				err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
			// A failed fstat and a refused file type both close the handle, so the single throw
			// below covers them as well as a failed open.
			if (err != 0)
			{
				fclose(file);
				file = nullptr;
			}
		}
		if (!file)
			throw IOException(lang::Format("Failed to open {0} with errno {1}", fileutil::quotePath(path), err));
	}

	~Impl() override
	{
		if (file)
			fclose(file);
	}
};

FileInputStream::FileInputStream(const std::string& name) :
	m_impl(new Impl(name))
{
}

FileInputStream::~FileInputStream()
{
}

int FileInputStream::read(void* buffer, int count)
{
	// Zero or negative counts read nothing, which also keeps a negative int from becoming a huge
	// size_t.
	if (count <= 0)
		return 0;
	const size_t got = fread(buffer, 1, count, m_impl->file);
	// A short count alone is the end of the file; only the error flag makes it an exception, so
	// reading at the end returns fewer bytes and then 0.
	if (got < static_cast<size_t>(count) && ferror(m_impl->file))
		throw IOException(lang::Format("Failed to read {0} bytes from {1}", count, m_impl->path));
	return static_cast<int>(got);
}

int FileInputStream::skip(int count)
{
	if (fseek(m_impl->file, count, SEEK_CUR) != 0)
		throw IOException(lang::Format("Failed to skip {0} bytes from {1}", count, m_impl->path));
	return count;
}

bool FileInputStream::seek(int offset, SeekMode mode)
{
	int origin;
	switch (mode)
	{
	case SEEK_FROM_START: origin = SEEK_SET; break;
	case SEEK_FROM_CURRENT: origin = SEEK_CUR; break;
	case SEEK_FROM_END: origin = SEEK_END; break;
	// An unknown mode fails without moving the stream.
	default: return false;
	}
	return fseek(m_impl->file, offset, origin) == 0;
}

// Restores the read position after measuring, so calling it leaves the stream where it was.
int FileInputStream::available() const
{
	FILE* f = m_impl->file;
	const long pos = ftell(f);
	long end = -1;
	if (pos >= 0 && fseek(f, 0, SEEK_END) == 0)
		end = ftell(f);
	if (pos < 0 || fseek(f, pos, SEEK_SET) != 0 || end < 0 || ferror(f))
		throw IOException(lang::Format("Failed to seek {0}", m_impl->path));
	// Clamped at 0 when the position lies past the end, which fseek allows; position 100 in a
	// 60-byte file gives 0.
	const long left = end > pos ? end - pos : 0;
	// More than INT_MAX bytes left is reported as INT_MAX.
	return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::string FileInputStream::toString() const
{
	return m_impl->path;
}

} // io
