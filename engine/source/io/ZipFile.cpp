#include "ZipFile.h"
#include <io/ByteArrayInputStream.h>
#include <io/InputStream.h>
#include <algorithm>
#include <climits>

namespace io
{

ArchiveSource::ArchiveSource(InputStream& source) :
	m_stream(&source),
	m_pos(0),
	m_size(0),
	m_failed(false),
	m_name(source.toString())
{
	int avail = source.available();
	if (avail < 0)
	{
		// Unknown length: the decoders need to seek, so keep a copy in memory.
		m_copy = new ByteArrayInputStream(source);
		m_stream = m_copy.get();
		avail = m_copy->available();
	}
	m_size = avail;
}

ArchiveSource::~ArchiveSource()
{
}

long ArchiveSource::read(void* buffer, size_t size) noexcept
{
	if (m_failed)
		return -1;
	if (size == 0)
		return 0;
	int64_t left = m_size - m_pos;
	if (left <= 0)
		return 0;
	const int count = static_cast<int>(std::min<int64_t>(std::min<int64_t>(static_cast<int64_t>(size), left), INT_MAX));
	// A stream may deliver less than asked; the decoders take a short read
	// for the end of the data, so read on until the count or a 0 read.
	char* out = static_cast<char*>(buffer);
	int total = 0;
	while (total < count)
	{
		int got = -1;
		try
		{
			got = m_stream->read(out + total, count - total);
		}
		catch (...)
		{
			if (!m_error)
				m_error = std::current_exception();
			got = -1;
		}
		if (got < 0 || got > count - total)
		{
			m_failed = true;
			return -1;
		}
		if (got == 0)
			break;
		total += got;
		m_pos += got;
	}
	return total;
}

bool ArchiveSource::seekTo(int64_t pos) noexcept
{
	if (m_failed)
		return false;
	if (pos < 0 || pos > m_size)
		return false; // outside the data: this seek fails, the stream is untouched
	bool ok = false;
	try
	{
		ok = m_stream->seek(static_cast<int>(pos), InputStream::SEEK_FROM_START);
	}
	catch (...)
	{
		if (!m_error)
			m_error = std::current_exception();
		ok = false;
	}
	if (!ok)
	{
		m_failed = true;
		return false;
	}
	m_pos = pos;
	return true;
}

void ArchiveSource::rethrowStreamError()
{
	if (m_error)
	{
		std::exception_ptr e = m_error;
		m_error = nullptr;
		std::rethrow_exception(e);
	}
}

} // io
