/*
 * Lets several readers share one seekable stream. share checks that the stream can go back to its
 * start and records its length there. Each View made by newView keeps a private position and,
 * under m_mutex, seeks the shared stream to that position before every read. A View holds a
 * reference to its SharedInputStream, which keeps the underlying stream alive for as long as any
 * view exists.
 */
#include "SharedInputStream.h"
#include <algorithm>
#include <exception>

namespace audio
{

class SharedInputStream::View : public io::InputStream
{
public:
	explicit View(const lang::Ptr<SharedInputStream>& source) :
		m_source(source),
		m_pos(0)
	{}

	int read(void* buffer, int count) override
	{
		// Reads are cut at the recorded length; a view at or past the end returns 0 without taking
		// the lock.
		const int n = std::min(count, m_source->m_length - m_pos);
		if (n <= 0)
			return 0;
		std::lock_guard<std::mutex> lock(m_source->m_mutex);
		if (!m_source->m_stream->seek(m_pos, SEEK_FROM_START))
			return 0;
		const int got = m_source->m_stream->read(buffer, n);
		if (got > 0)
			m_pos += got;
		return got;
	}

	int skip(int count) override
	{
		// Skipping only moves the view's position and never touches the stream; e.g. skipping 100
		// from position 90 of 120 moves 30.
		const int n = std::max(0, std::min(count, m_source->m_length - m_pos));
		m_pos += n;
		return n;
	}

	bool seek(int offset, SeekMode mode) override
	{
		int64_t base = 0;
		if (mode == SEEK_FROM_CURRENT)
			base = m_pos;
		else if (mode == SEEK_FROM_END)
			base = m_source->m_length;
		else if (mode != SEEK_FROM_START)
			return false;
		// The target is computed in 64 bits so that base plus offset cannot overflow int; a target
		// outside 0..length fails and leaves m_pos unchanged.
		const int64_t target = base + offset;
		if (target < 0 || target > m_source->m_length)
			return false;
		m_pos = int(target);
		return true;
	}

	int available() const override { return m_source->m_length - m_pos; }

	std::string toString() const override { return m_source->m_stream->toString(); }

private:
	lang::Ptr<SharedInputStream> m_source;
	int m_pos;
};

SharedInputStream::SharedInputStream(const lang::Ptr<io::InputStream>& stream, int length) :
	m_stream(stream),
	m_length(length)
{
}

lang::Ptr<SharedInputStream> SharedInputStream::share(const lang::Ptr<io::InputStream>& stream)
{
	if (!stream)
		return nullptr;
	try
	{
		if (!stream->seek(0, io::InputStream::SEEK_FROM_START))
			return nullptr;
		// The byte count available() reports at the start is taken as the length of the whole
		// stream.
		const int length = stream->available();
		if (length < 0)
			return nullptr;
		return new SharedInputStream(stream, length);
	}
	catch (const std::exception&)
	{
		return nullptr;
	}
}

lang::Ptr<io::InputStream> SharedInputStream::newView()
{
	return new View(this);
}

} // audio
