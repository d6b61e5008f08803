#include <io/BundleInputStream.h>
#include <io/FileInputStream.h>
#include <io/detail/detail.h>
#include <lang/Object.h>
#include "fileutil.h"

namespace io
{

class BundleInputStream::Impl : public lang::Object
{
public:
	FileInputStream file;

	explicit Impl(const std::string& name) :
		file(constructPath(name))
	{
	}

	static std::string constructPath(const std::string& name)
	{
		return fileutil::resolve(detail::bundlePath(), name);
	}
};

BundleInputStream::BundleInputStream(const std::string& name) :
	m_impl(new Impl(name))
{
}

BundleInputStream::~BundleInputStream()
{
}

int BundleInputStream::read(void* buffer, int count)
{
	return m_impl->file.read(buffer, count);
}

int BundleInputStream::skip(int count)
{
	return m_impl->file.skip(count);
}

bool BundleInputStream::seek(int offset, SeekMode mode)
{
	return m_impl->file.seek(offset, mode);
}

int BundleInputStream::available() const
{
	return m_impl->file.available();
}

std::string BundleInputStream::toString() const
{
	return m_impl->file.toString();
}

} // io
