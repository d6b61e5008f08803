#include <io/ByteArrayInputStream.h>
#include <algorithm>
#include <cstring>

namespace io
{

ByteArrayInputStream::ByteArrayInputStream() :
	m_pos(0)
{
}

ByteArrayInputStream::ByteArrayInputStream(const void* data, int size) :
	m_pos(0)
{
	reset(data, size);
}

ByteArrayInputStream::ByteArrayInputStream(InputStream& source) :
	m_name(source.toString()),
	m_pos(0)
{
	const int n = source.available();
	if (n < 0)
	{
		// Length unknown: read in blocks of 1024 until the source reports its
		// end with a 0 read (a short read alone may just be a partial delivery).
		const int block = 1024;
		for (;;)
		{
			const size_t used = m_bytes.size();
			m_bytes.resize(used + block);
			int got = source.read(m_bytes.data() + used, block);
			got = std::max(0, std::min(got, block));
			m_bytes.resize(used + got);
			if (got == 0)
				break;
		}
	}
	else if (n > 0)
	{
		// Keep only what the source really delivers, even if it delivers it
		// in several pieces or fewer bytes than announced. The announced
		// length is only a claim: room grows with the data actually read
		// (at most doubling), so a source that announces gigabytes and
		// delivers a few bytes costs a few bytes.
		const int firstStep = 1 << 20;
		int total = 0;
		while (total < n)
		{
			const int step = std::min(n - total, std::max(firstStep, total));
			m_bytes.resize(static_cast<size_t>(total) + step);
			int got = source.read(m_bytes.data() + total, step);
			if (got <= 0)
				break;
			total += std::min(got, step);
		}
		m_bytes.resize(total);
	}
}

ByteArrayInputStream::~ByteArrayInputStream()
{
}

void ByteArrayInputStream::reset(const void* data, int size)
{
	if (size < 0)
		size = 0;
	m_bytes.assign(size, 0);
	if (data && size > 0)
		memcpy(m_bytes.data(), data, size);
	m_pos = 0;
}

int ByteArrayInputStream::read(void* buffer, int count)
{
	const int n = std::max(0, std::min(count, available()));
	if (n > 0)
		memcpy(buffer, m_bytes.data() + m_pos, n);
	m_pos += n;
	return n;
}

int ByteArrayInputStream::skip(int count)
{
	const int n = std::max(0, std::min(count, available()));
	m_pos += n;
	return n;
}

bool ByteArrayInputStream::seek(int offset, SeekMode mode)
{
	const long long size = static_cast<long long>(m_bytes.size());
	long long pos = m_pos;
	switch (mode)
	{
	case SEEK_FROM_START: pos = offset; break;
	case SEEK_FROM_CURRENT: pos = pos + offset; break;
	case SEEK_FROM_END: pos = size + offset; break;
	default: break;
	}
	m_pos = static_cast<int>(std::max(0LL, std::min(pos, size)));
	return true;
}

int ByteArrayInputStream::available() const
{
	return static_cast<int>(m_bytes.size()) - m_pos;
}

std::string ByteArrayInputStream::toString() const
{
	return m_name.empty() ? std::string("ByteArrayInputStream") : m_name;
}

char* ByteArrayInputStream::data()
{
	return m_bytes.empty() ? nullptr : m_bytes.data();
}

const char* ByteArrayInputStream::data() const
{
	return m_bytes.empty() ? nullptr : m_bytes.data();
}

} // io
