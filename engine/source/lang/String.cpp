/*
 * Offers byte-level string helpers and Unicode conversions. The conversions step through their
 * input one code point at a time with UTFConverter, skipping a unit it cannot decode and dropping
 * a code point it cannot encode, so malformed input shrinks the result instead of throwing.
 */
#include <lang/String.h>
#include <lang/UTFConverter.h>
#include <cctype>

namespace lang
{

namespace string
{

std::string tolower(const std::string& s)
{
	std::string res(s);
	// The unsigned char cast keeps bytes above 127 from reaching std::tolower as negative values;
	// such bytes map by the current C locale.
	for (char& c : res)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return res;
}

std::string toupper(const std::string& s)
{
	std::string res(s);
	for (char& c : res)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return res;
}

int hexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	// Any other character gives -1.
	return -1;
}

std::string trim(const std::string& s)
{
	static const char WHITESPACE[] = " \n\t\r";
	const std::string::size_type first = s.find_first_not_of(WHITESPACE);
	// An empty or all-whitespace string trims to empty.
	if (first == std::string::npos)
		return std::string();
	const std::string::size_type last = s.find_last_not_of(WHITESPACE);
	return s.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& s, const std::string& delimiter)
{
	std::vector<std::string> pieces;
	// An empty delimiter returns the whole string as one piece.
	if (delimiter.empty())
	{
		pieces.push_back(s);
		return pieces;
	}
	// Empty pieces are kept: "a,,b" gives "a", "", "b", "a," gives "a", "", and "" gives one empty
	// piece.
	std::string::size_type start = 0;
	for (;;)
	{
		const std::string::size_type pos = s.find(delimiter, start);
		if (pos == std::string::npos)
			break;
		pieces.push_back(s.substr(start, pos - start));
		start = pos + delimiter.size();
	}
	pieces.push_back(s.substr(start));
	return pieces;
}

std::string toUTF8string(const std::u16string& s)
{
	// ENCODING_UTF16 means the host byte order, matching the char16_t units in memory.
	const UTFConverter decoder(UTFConverter::ENCODING_UTF16);
	const UTFConverter encoder(UTFConverter::ENCODING_UTF8);
	std::string res;
	res.reserve(s.size());

	const char16_t* p = s.data();
	const char16_t* const end = p + s.size();
	while (p < end)
	{
		int used = 0;
		int cp = 0;
		if (decoder.decode(p, end, &used, &cp))
		{
			// used counts bytes, and each char16_t unit is two of them.
			p += used / 2;
			// Four bytes hold the longest UTF-8 sequence encode writes.
			char buf[4];
			int written = 0;
			if (encoder.encode(buf, buf + sizeof(buf), &written, cp))
				res.append(buf, written);
		}
		else
		{
			// An undecodable unit, such as a high surrogate at the end, is skipped alone.
			++p;
		}
	}
	return res;
}

std::string toUTF8string(const std::u32string& s)
{
	const UTFConverter encoder(UTFConverter::ENCODING_UTF8);
	std::string res;
	res.reserve(s.size());
	for (char32_t c : s)
	{
		char buf[4];
		int written = 0;
		// values above INT_MAX become negative and are refused like any other invalid code point
		if (encoder.encode(buf, buf + sizeof(buf), &written, static_cast<int>(c)))
			res.append(buf, written);
	}
	return res;
}

std::u32string toUTF32string(const std::string& s)
{
	const UTFConverter decoder(UTFConverter::ENCODING_UTF8);
	std::u32string res;
	// Each code point takes at least one byte, so the byte count bounds the result size.
	res.reserve(s.size());

	const char* p = s.data();
	const char* const end = p + s.size();
	while (p < end)
	{
		int used = 0;
		int cp = 0;
		if (decoder.decode(p, end, &used, &cp))
		{
			res.push_back(static_cast<char32_t>(cp));
			p += used;
		}
		else
		{
			// An invalid byte is skipped alone and decoding resumes at the next one.
			++p;
		}
	}
	return res;
}

} // string

} // lang
