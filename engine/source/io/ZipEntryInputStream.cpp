/*
 * Serves a decompressed archive entry from memory under its name; an empty entry passes a null
 * pointer with length 0.
 */
#include <io/ZipEntryInputStream.h>

namespace io
{

ZipEntryInputStream::ZipEntryInputStream(const std::string& name, const std::vector<char>& bytes) :
	ByteArrayInputStream(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size())),
	m_name(name)
{
}

ZipEntryInputStream::~ZipEntryInputStream()
{
}

} // io
