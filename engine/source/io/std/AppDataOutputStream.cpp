#include <io/AppDataOutputStream.h>
#include <io/IOException.h>
#include <io/detail/detail.h>
#include <lang/Format.h>
#include <lang/Object.h>
#include <lang/log.h>
#include "fileutil.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace io
{

class AppDataOutputStream::Impl : public lang::Object
{
public:
	std::string path; // the final path
	FILE* file; // the temporary file, path + ".tmp"
	bool failed; // a write went wrong: the save must not be committed
	int uncaughtAtStart; // std::uncaught_exceptions() when the stream was made

	explicit Impl(const std::string& name) :
		path(constructPath(name)),
		file(nullptr),
		failed(false),
		uncaughtAtStart(std::uncaught_exceptions())
	{
		file = fopen(tempPath().c_str(), "wb");
		if (!file)
		{
			const int err = errno;
			throw IOException(lang::Format("Failed to open {0} for writing, with errno {1}", path, err));
		}
	}

	~Impl() override
	{
		finish(false);
	}

	static std::string constructPath(const std::string& name)
	{
		return fileutil::resolve(detail::appdataPath(), name);
	}

	std::string tempPath() const
	{
		return path + ".tmp";
	}

	/**
	 * Closes the temporary file and moves it over the target when everything
	 * written reached the disk; otherwise removes it and keeps the target.
	 */
	void finish(bool discard)
	{
		if (!file)
			return;

		const char* problem = nullptr;
		int err = 0;
		if (failed)
			problem = "a write failed";
		else if (discard)
			problem = "the stream was abandoned by an exception";

		if (!problem && fflush(file) != 0)
		{
			problem = "flush failed";
			err = errno;
		}
		if (!problem && fsync(fileno(file)) != 0)
		{
			problem = "fsync failed";
			err = errno;
		}
		if (fclose(file) != 0 && !problem)
		{
			problem = "close failed";
			err = errno;
		}
		file = nullptr;

		const std::string temp = tempPath();
		if (!problem && rename(temp.c_str(), path.c_str()) != 0)
		{
			problem = "rename failed";
			err = errno;
		}
		if (problem)
		{
			remove(temp.c_str());
			lang::log::log("io", __FILE__, __func__, __LINE__, lang::log::ERROR,
				"Save of %s not committed, previous file kept: %s%s%s", path.c_str(), problem,
				err ? ": " : "", err ? strerror(err) : "");
		}
	}
};

AppDataOutputStream::AppDataOutputStream(const std::string& name) :
	m_impl(new Impl(name))
{
}

AppDataOutputStream::~AppDataOutputStream()
{
	// Destroyed while an exception unwinds through the writer: the data is
	// probably incomplete, so it is discarded rather than committed.
	m_impl->finish(std::uncaught_exceptions() > m_impl->uncaughtAtStart);
}

void AppDataOutputStream::write(const void* data, int count)
{
	if (count <= 0)
		return;
	if (!m_impl->file || m_impl->failed)
		throw IOException(lang::Format("Failed to write {1} bytes to {0}", m_impl->path, count));
	const size_t written = fwrite(data, 1, count, m_impl->file);
	if (written != static_cast<size_t>(count))
	{
		m_impl->failed = true;
		throw IOException(lang::Format("Failed to write {1} bytes to {0}", m_impl->path, count));
	}
}

std::string AppDataOutputStream::toString() const
{
	return m_impl->path;
}

} // io
