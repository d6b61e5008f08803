/*
 * Converts single code points to and from bytes in ASCII7, UTF-8, UTF-16 and UTF-32, the last two
 * in either byte order. The constructor maps the order-free UTF-16 and UTF-32 choices to the host
 * byte order, fixed at compile time. decode and encode handle one code point per call, look at no
 * more than four bytes of the range given, and report the bytes used or written, so callers step
 * through a buffer by that count.
 */
#include <lang/UTFConverter.h>
#include <cstddef>
#include <cstdint>

namespace lang
{

namespace
{

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const int NATIVE_UTF16 = UTFConverter::ENCODING_UTF16BE;
const int NATIVE_UTF32 = UTFConverter::ENCODING_UTF32BE;
#else
const int NATIVE_UTF16 = UTFConverter::ENCODING_UTF16LE;
const int NATIVE_UTF32 = UTFConverter::ENCODING_UTF32LE;
#endif

// Largest code point that any of the Unicode encodings can represent.
const int MAX_CODE_POINT = 0x10FFFF;

// Bytes between the pointers, clamped to 0 to 4: a 10-byte span gives 4, a reversed range 0.
inline int room(const void* begin, const void* end)
{
	const ptrdiff_t n = static_cast<const uint8_t*>(end) - static_cast<const uint8_t*>(begin);
	// anything above 4 bytes is as good as 4
	return n < 0 ? 0 : (n > 4 ? 4 : static_cast<int>(n));
}

inline uint32_t read16(const uint8_t* p, bool bigEndian)
{
	// Bytes 0x12 0x34 read as 0x1234 big-endian and as 0x3412 little-endian.
	return bigEndian ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
}

inline void write16(uint8_t* p, uint32_t v, bool bigEndian)
{
	if (bigEndian)
	{
		p[0] = uint8_t(v >> 8);
		p[1] = uint8_t(v);
	}
	else
	{
		p[0] = uint8_t(v);
		p[1] = uint8_t(v >> 8);
	}
}

inline uint32_t read32(const uint8_t* p, bool bigEndian)
{
	if (bigEndian)
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

inline void write32(uint8_t* p, uint32_t v, bool bigEndian)
{
	for (int i = 0; i < 4; ++i)
	{
		// Big-endian stores the highest byte first; little-endian the lowest.
		const int shift = bigEndian ? 24 - 8 * i : 8 * i;
		p[i] = uint8_t(v >> shift);
	}
}

} // namespace

Converter::~Converter()
{
}

UTFConverter::UTFConverter(EncodingType encoding) :
	m_encoding(encoding)
{
	if (m_encoding == ENCODING_UTF16)
		m_encoding = NATIVE_UTF16;
	else if (m_encoding == ENCODING_UTF32)
		m_encoding = NATIVE_UTF32;
}

UTFConverter::~UTFConverter()
{
}

bool UTFConverter::decode(const void* begin, const void* end, int* bytesUsed, int* codePoint) const
{
	const uint8_t* p = static_cast<const uint8_t*>(begin);
	const int n = room(begin, end);

	// On failure bytesUsed is 0 when the input is too short to start, or the bytes to skip past a
	// bad start; unknown encodings set nothing.
	switch (m_encoding)
	{
	case ENCODING_ASCII7:
		if (n < 1)
		{
			*bytesUsed = 0;
			return false;
		}
		*codePoint = p[0];
		*bytesUsed = 1;
		return true;

	case ENCODING_UTF8:
	{
		if (n < 1)
		{
			*bytesUsed = 0;
			return false;
		}
		const uint32_t b0 = p[0];
		if (b0 < 0x80)
		{
			*codePoint = static_cast<int>(b0);
			*bytesUsed = 1;
			return true;
		}
		int len;
		// The lead byte gives the sequence length from its count of leading one bits.
		if (b0 < 0xC0) // continuation byte without a lead byte
			len = 0;
		else if (b0 < 0xE0)
			len = 2;
		else if (b0 < 0xF0)
			len = 3;
		else if (b0 < 0xF8)
			len = 4;
		else // five or more leading ones
			len = 0;
		// An invalid lead or a sequence cut off by the end consumes one byte, so the caller can
		// move on.
		if (len == 0 || len > n)
		{
			*bytesUsed = 1;
			return false;
		}
		// The mask keeps the lead byte's payload bits, 0x1F for two bytes; 0xC3 0xA9 gives (0x03
		// << 6) | 0x29 = 0xE9.
		uint32_t cp = b0 & (0x7Fu >> len);
		for (int i = 1; i < len; ++i)
			cp = (cp << 6) | (p[i] & 0x3Fu);
		*codePoint = static_cast<int>(cp);
		*bytesUsed = len;
		return true;
	}

	case ENCODING_UTF16BE:
	case ENCODING_UTF16LE:
	{
		const bool be = m_encoding == ENCODING_UTF16BE;
		if (n < 2)
		{
			*bytesUsed = 0;
			return false;
		}
		const uint32_t unit = read16(p, be);
		// Any unit outside the high surrogate range is returned as the code point itself.
		if (unit < 0xD800 || unit > 0xDBFF)
		{
			*codePoint = static_cast<int>(unit);
			*bytesUsed = 2;
			return true;
		}
		// A high surrogate needs two more bytes; without them its two bytes are reported as used.
		if (n < 4)
		{
			*bytesUsed = 2;
			return false;
		}
		// Combines the pair in one step: 0xD83D then 0xDE00 gives 0x1F600.
		const uint32_t low = read16(p + 2, be);
		*codePoint = static_cast<int>((unit << 10) + low - 0x35FDC00u);
		*bytesUsed = 4;
		return true;
	}

	case ENCODING_UTF32BE:
	case ENCODING_UTF32LE:
		if (n < 4)
		{
			*bytesUsed = 0;
			return false;
		}
		*codePoint = static_cast<int>(read32(p, m_encoding == ENCODING_UTF32BE));
		*bytesUsed = 4;
		return true;

	default:
		return false;
	}
}

bool UTFConverter::encode(void* begin, void* end, int* bytesWritten, int codePoint) const
{
	uint8_t* p = static_cast<uint8_t*>(begin);
	const int n = room(begin, end);
	int len = 0;

	switch (m_encoding)
	{
	case ENCODING_ASCII7:
		if (codePoint >= 0 && codePoint <= 127 && n >= 1)
		{
			p[0] = uint8_t(codePoint);
			len = 1;
		}
		break;

	case ENCODING_UTF8:
	{
		if (codePoint < 0 || codePoint > MAX_CODE_POINT)
			break;
		const uint32_t cp = static_cast<uint32_t>(codePoint);
		// The length follows from the code point: below 0x80 one byte, below 0x800 two, below
		// 0x10000 three, else four.
		const int need = cp < 0x80 ? 1 : cp < 0x800 ? 2
			: cp < 0x10000                          ? 3
													: 4;
		if (need > n)
			break;
		if (need == 1)
		{
			p[0] = uint8_t(cp);
		}
		else
		{
			// Lead marks are indexed by sequence length; encoding 0xE9 gives 0xC0 | 3 = 0xC3, then
			// 0x80 | 0x29 = 0xA9.
			static const uint8_t lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
			p[0] = uint8_t(lead[need] | (cp >> (6 * (need - 1))));
			for (int i = 1; i < need; ++i)
				p[i] = uint8_t(0x80 | ((cp >> (6 * (need - 1 - i))) & 0x3F));
		}
		len = need;
		break;
	}

	case ENCODING_UTF16BE:
	case ENCODING_UTF16LE:
	{
		if (codePoint < 0 || codePoint > MAX_CODE_POINT)
			break;
		const bool be = m_encoding == ENCODING_UTF16BE;
		const uint32_t cp = static_cast<uint32_t>(codePoint);
		if (cp < 0x10000)
		{
			if (n < 2)
				break;
			write16(p, cp, be);
			len = 2;
		}
		else
		{
			if (n < 4)
				break;
			// 0x1F600 less 0x10000 is 0xF600, whose top ten bits give 0xD83D and low ten bits
			// 0xDE00.
			write16(p, 0xD800 + ((cp - 0x10000) >> 10), be);
			write16(p + 2, 0xDC00 | ((cp - 0x10000) & 0x3FF), be);
			len = 4;
		}
		break;
	}

	case ENCODING_UTF32BE:
	case ENCODING_UTF32LE:
		if (codePoint < 0 || codePoint > MAX_CODE_POINT || n < 4)
			break;
		write32(p, static_cast<uint32_t>(codePoint), m_encoding == ENCODING_UTF32BE);
		len = 4;
		break;

	default:
		return false;
	}

	*bytesWritten = len;
	// A code point out of range or too little room leaves bytesWritten at 0 and returns false.
	return len > 0;
}

} // lang
