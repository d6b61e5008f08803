#include <io/AppDataInputStream.h>
#include <io/FileInputStream.h>
#include <io/detail/detail.h>
#include <lang/Object.h>
#include "fileutil.h"

namespace io
{

class AppDataInputStream::Impl : public lang::Object
{
public:
	FileInputStream file;

	explicit Impl(const std::string& name) :
		file(constructPath(name))
	{
	}

	static std::string constructPath(const std::string& name)
	{
		return fileutil::resolve(detail::appdataPath(), name);
	}
};

AppDataInputStream::AppDataInputStream(const std::string& name) :
	m_impl(new Impl(name))
{
}

AppDataInputStream::~AppDataInputStream()
{
}

int AppDataInputStream::read(void* buffer, int count)
{
	return m_impl->file.read(buffer, count);
}

int AppDataInputStream::skip(int count)
{
	return m_impl->file.skip(count);
}

bool AppDataInputStream::seek(int offset, SeekMode mode)
{
	return m_impl->file.seek(offset, mode);
}

int AppDataInputStream::available() const
{
	return m_impl->file.available();
}

std::string AppDataInputStream::toString() const
{
	return m_impl->file.toString();
}

} // io
