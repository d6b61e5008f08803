#ifndef TESTS_COMMON_QX4FBYTES_H
#define TESTS_COMMON_QX4FBYTES_H

// A big-endian byte builder for the QX4F data files the tests make by hand.

#include <cstdint>
#include <string>

namespace testsupport
{

class Bytes
{
public:
	Bytes& raw(const std::string& s)
	{
		m_s += s;
		return *this;
	}
	Bytes& i8(int v)
	{
		m_s += char(uint8_t(v));
		return *this;
	}
	Bytes& i16(int v)
	{
		i8(v >> 8);
		return i8(v);
	}
	Bytes& i32(int32_t v)
	{
		i16(int(uint32_t(v) >> 16));
		return i16(v & 0xFFFF);
	}
	/** A length-prefixed string: its size in 16 bits, then its bytes. */
	Bytes& utf(const std::string& s)
	{
		i16(int(s.size()));
		return raw(s);
	}
	Bytes& tag(const char* t) { return raw(std::string(t, 4)); }
	/** A chunk: tag, size of payload, payload. */
	Bytes& chunk(const char* t, const Bytes& payload)
	{
		tag(t);
		i32(int32_t(payload.size()));
		return raw(payload.str());
	}
	const std::string& str() const { return m_s; }
	size_t size() const { return m_s.size(); }

	/** "QX4F", the length (the rest's size plus lengthDelta), the chunks. */
	static std::string container(const Bytes& chunks, int lengthDelta = 0)
	{
		return Bytes().tag("QX4F").i32(int32_t(chunks.size()) + lengthDelta).raw(chunks.str()).str();
	}

	/** A file of one chunk: "QX4F", the length of the rest, the chunk (tag, size, payload). */
	static std::string file(const char* tag, const Bytes& payload) { return container(Bytes().chunk(tag, payload)); }

private:
	std::string m_s;
};

} // testsupport

#endif // TESTS_COMMON_QX4FBYTES_H
