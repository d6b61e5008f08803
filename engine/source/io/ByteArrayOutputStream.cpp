/*
 * Collects written bytes in memory, appending each write to a vector that data() returns.
 */
#include <io/ByteArrayOutputStream.h>

namespace io
{

ByteArrayOutputStream::ByteArrayOutputStream(int capacity)
{
	// Only preallocates room; data() stays empty until something is written.
	if (capacity > 0)
		m_bytes.reserve(capacity);
}

ByteArrayOutputStream::~ByteArrayOutputStream()
{
}

void ByteArrayOutputStream::write(const void* data, int count)
{
	// Null data or a count of zero or less is ignored without error.
	if (count <= 0 || !data)
		return;
	const char* bytes = static_cast<const char*>(data);
	m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

std::string ByteArrayOutputStream::toString() const
{
	return "ByteArrayOutputStream";
}

const std::vector<char>& ByteArrayOutputStream::data() const
{
	return m_bytes;
}

} // io
