/*
 * Builds text from a pattern and up to ten Formattable arguments. Placeholders are "{n}" with a
 * single digit index and an optional ",spec" passed to the argument, and a backslash makes the
 * next character literal. format(buffer, size) writes as much as fits and returns the full size
 * needed, terminator included; format() uses that to size its buffer, retrying once if 512 bytes
 * is too little. Malformed patterns and bad indices throw FormatException.
 */
#include <lang/Format.h>
#include <lang/FormatException.h>
#include <vector>

namespace lang
{

Format::Format() :
	m_argc(0)
{}

Format::Format(const std::string& pattern) :
	m_pattern(pattern),
	m_argc(0)
{}

// Each constructor keeps its arguments in order and sets m_argc, which bounds the indices a
// pattern may use.
Format::Format(const std::string& pattern, const Formattable& a0) :
	m_pattern(pattern),
	m_argc(1),
	m_args{a0}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1) :
	m_pattern(pattern),
	m_argc(2),
	m_args{a0, a1}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2) :
	m_pattern(pattern),
	m_argc(3),
	m_args{a0, a1, a2}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3) :
	m_pattern(pattern),
	m_argc(4),
	m_args{a0, a1, a2, a3}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3, const Formattable& a4) :
	m_pattern(pattern),
	m_argc(5),
	m_args{a0, a1, a2, a3, a4}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3, const Formattable& a4, const Formattable& a5) :
	m_pattern(pattern),
	m_argc(6),
	m_args{a0, a1, a2, a3, a4, a5}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6) :
	m_pattern(pattern),
	m_argc(7),
	m_args{a0, a1, a2, a3, a4, a5, a6}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6,
	const Formattable& a7) :
	m_pattern(pattern),
	m_argc(8),
	m_args{a0, a1, a2, a3, a4, a5, a6, a7}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6,
	const Formattable& a7, const Formattable& a8) :
	m_pattern(pattern),
	m_argc(9),
	m_args{a0, a1, a2, a3, a4, a5, a6, a7, a8}
{}

Format::Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
	const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6,
	const Formattable& a7, const Formattable& a8, const Formattable& a9) :
	m_pattern(pattern),
	m_argc(10),
	m_args{a0, a1, a2, a3, a4, a5, a6, a7, a8, a9}
{}

int Format::format(char* buffer, int size) const
{
	// A null buffer or negative size is treated as zero room, so the call only measures.
	if (size < 0 || !buffer)
		size = 0;

	const std::string& pattern = m_pattern;
	const int len = static_cast<int>(pattern.size());
	int out = 0;
	bool escape = false;

	// The whole pattern is scanned even when the buffer is full, so the result
	// is the size the whole text needs and malformed patterns are always reported.
	int i = 0;
	while (i < len)
	{
		const char c = pattern[i];
		// A '{' as the last character, or one after a backslash, is copied as plain text.
		if (c == '{' && !escape && i + 1 < len)
		{
			const std::string::size_type closePos = pattern.find('}', i + 1);
			if (closePos == std::string::npos)
				throw FormatException(Format("Failed to format \"{0}\", '}' not found after {1}", pattern, i + 1));
			const int close = static_cast<int>(closePos);
			if (close == i + 1)
				throw FormatException(Format("Failed to format \"{0}\", argument index not found at {1}", pattern, i + 1));
			const char d = pattern[i + 1];
			if (d < '0' || d > '9')
				throw FormatException(Format("Failed to format \"{0}\", digit expected at {1}", pattern, i + 1));
			// Only the digit right after '{' is the index, so indices run from 0 to 9.
			const int index = d - '0';
			if (index >= m_argc)
				throw FormatException(Format("Failed to format \"{0}\", invalid argument index at {1}", pattern, i + 1));
			// The spec begins after an optional comma: in "{0,0.00}" the argument sees "0.00}".
			int specStart = i + 2;
			if (specStart < len && pattern[specStart] == ',')
				++specStart;

			const int room = size - out;
			// Once the buffer is full the argument gets no buffer and only reports its length.
			// Room 3 on "x{0}y" with "ab" writes "xa" and returns 5.
			out += m_args[index].format(room > 0 ? buffer + out : nullptr, room > 0 ? room : 0, pattern, specStart);
			i = close + 1;
			continue;
		}

		++i;
		// The backslash itself is dropped: "\{0}" prints "{0}", and "\\" prints one backslash.
		if (c == '\\' && !escape)
		{
			escape = true;
		}
		else
		{
			if (out < size)
				buffer[out] = c;
			++out;
			escape = false;
		}
	}

	// The terminator goes after the text, or in the last byte when the text was cut.
	if (size > 0)
		buffer[out < size - 1 ? out : size - 1] = 0;
	// The count includes the terminator, so "ab" returns 3.
	return out + 1;
}

std::string Format::format() const
{
	std::vector<char> buf(512);
	int needed = format(buf.data(), static_cast<int>(buf.size()));
	// The first pass reports the exact size needed, so the second pass always fits.
	if (needed > static_cast<int>(buf.size()))
	{
		buf.resize(needed);
		needed = format(buf.data(), static_cast<int>(buf.size()));
	}
	// needed counts the terminator, which the string does not keep.
	return std::string(buf.data(), needed - 1);
}

} // lang
