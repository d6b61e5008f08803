#include <io/AppDataOutputStream.h>
#include <io/AtomicFile.h>
#include <io/IOException.h>
#include <io/detail/detail.h>
#include <lang/log.h>
#include "fileutil.h"
#include <exception>

namespace io
{

AppDataOutputStream::AppDataOutputStream(const std::string& name) :
	m_file(new AtomicFile(resolve(name))),
	m_uncaughtAtStart(std::uncaught_exceptions())
{
}

AppDataOutputStream::~AppDataOutputStream()
{
	// Destroyed while an exception unwinds through the writer: the data is
	// probably incomplete, so it is discarded (by the writer) rather than committed.
	if (m_file->committed() || std::uncaught_exceptions() > m_uncaughtAtStart)
		return;
	try
	{
		m_file->commit();
	}
	catch (const std::exception& e)
	{
		lang::log::log("io", __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
	}
}

void AppDataOutputStream::write(const void* data, int count)
{
	m_file->write(data, count);
}

void AppDataOutputStream::commit()
{
	m_file->commit();
}

std::string AppDataOutputStream::toString() const
{
	return m_file->toString();
}

std::string AppDataOutputStream::resolve(const std::string& name)
{
	return fileutil::resolve(detail::appdataPath(), name);
}

} // io
