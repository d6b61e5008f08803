#include <io/OutputStream.h>
#include <io/IOException.h>

namespace io
{

OutputStream::OutputStream() :
	m_embedded(),
	m_target(nullptr)
{
}

OutputStream::OutputStream(OutputStream& target) :
	lang::Object(),
	m_embedded(),
	m_target(&target)
{
}

OutputStream::OutputStream(const lang::Ptr<OutputStream>& stream) :
	m_embedded(stream),
	m_target(stream.get())
{
}

OutputStream::~OutputStream()
{
}

void OutputStream::write(const void* data, int count)
{
	// A stand-alone stream that does not override write() has nowhere to put
	// the bytes: losing them silently would report a failure as success.
	if (!m_target)
		throw IOException(lang::Format("Failed to write {0} bytes to {1}", count, toString()));
	m_target->write(data, count);
}

std::string OutputStream::toString() const
{
	return m_target ? m_target->toString() : std::string("OutputStream");
}

OutputStream* OutputStream::getEmbeddedStream() const
{
	return m_target;
}

} // io
