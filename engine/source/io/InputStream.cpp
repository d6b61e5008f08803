/*
 * Reads from a target stream when one is given, forwarding every call to it; with no target it
 * behaves as an empty stream. The Ptr constructor also keeps the pointer in m_embedded, and the
 * reference constructor only points at the target.
 */
#include <io/InputStream.h>

namespace io
{

InputStream::InputStream() :
	m_embedded(),
	m_target(nullptr)
{
}

InputStream::InputStream(InputStream& source) :
	lang::Object(),
	m_embedded(),
	m_target(&source)
{
}

InputStream::InputStream(const lang::Ptr<InputStream>& stream) :
	m_embedded(stream),
	m_target(stream.get())
{
}

InputStream::~InputStream()
{
}

int InputStream::read(void* buffer, int count)
{
	return m_target ? m_target->read(buffer, count) : 0;
}

int InputStream::skip(int count)
{
	return m_target ? m_target->skip(count) : 0;
}

bool InputStream::seek(int offset, SeekMode mode)
{
	return m_target ? m_target->seek(offset, mode) : false;
}

int InputStream::available() const
{
	// With no target, -1 reports an unknown length, unlike the 0 that read and skip return.
	return m_target ? m_target->available() : -1;
}

std::string InputStream::toString() const
{
	return m_target ? m_target->toString() : std::string("InputStream");
}

InputStream* InputStream::getEmbeddedStream() const
{
	return m_target;
}

} // io
