#ifndef LANG_UTFCONVERTER_H
#define LANG_UTFCONVERTER_H

#include <lang/Object.h>

namespace lang
{

/**
 * Character-encoding converter: decodes one code point from bytes or encodes
 * one code point into bytes.
 */
class Converter : public Object
{
public:
	~Converter() override;

	/**
	 * Decodes one code point from [begin, end).
	 * @param bytesUsed Receives the number of bytes consumed (also on some failures,
	 *                  so that a caller can skip them).
	 * @param codePoint Receives the decoded code point on success.
	 * @return true when a code point was decoded.
	 */
	virtual bool decode(const void* begin, const void* end, int* bytesUsed, int* codePoint) const = 0;

	/**
	 * Encodes one code point into [begin, end).
	 * @param bytesWritten Receives the number of bytes written (0 on failure, when nothing is written).
	 * @return true when the code point was encoded.
	 */
	virtual bool encode(void* begin, void* end, int* bytesWritten, int codePoint) const = 0;
};

/**
 * Converter between code points and single-byte, UTF-8, UTF-16 or UTF-32 bytes.
 * Decoding is lenient: UTF-8 continuation bytes are not checked, overlong forms
 * and surrogate values pass, and a UTF-16 high surrogate takes the next unit
 * as its partner unchecked. Encoding refuses code points outside 0..0x10FFFF
 * (0..127 for single bytes). Immutable after construction.
 */
class UTFConverter : public Converter
{
public:
	enum EncodingType
	{
		/** Not an encoding: decode and encode always fail. */
		ENCODING_UNKNOWN = 0,
		/** Single byte; code points 0 to 127 only when encoding. */
		ENCODING_ASCII7 = 1,
		ENCODING_UTF8 = 2,
		/** UTF-16 in the machine's byte order (stored as big- or little-endian). */
		ENCODING_UTF16 = 3,
		ENCODING_UTF16BE = 4,
		ENCODING_UTF16LE = 5,
		/** UTF-32 in the machine's byte order (stored as big- or little-endian). */
		ENCODING_UTF32 = 6,
		ENCODING_UTF32BE = 7,
		ENCODING_UTF32LE = 8,
	};

	/** Machine byte order encodings are stored as their explicit big- or little-endian type. */
	explicit UTFConverter(EncodingType encoding);
	~UTFConverter() override;

	bool decode(const void* begin, const void* end, int* bytesUsed, int* codePoint) const override;
	bool encode(void* begin, void* end, int* bytesWritten, int codePoint) const override;

	/** The stored encoding (never ENCODING_UTF16 or ENCODING_UTF32). */
	EncodingType encoding() const { return static_cast<EncodingType>(m_encoding); }

private:
	int m_encoding;
};

} // lang

#endif // LANG_UTFCONVERTER_H
