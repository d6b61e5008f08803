#include <lang/Formattable.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lang
{

namespace
{

/** Longest number text: what fits a 32-byte stack buffer. */
const int NUMBER_BUFFER = 32;

int32_t toInt32(double v)
{
	if (std::isnan(v))
		return 0;
	if (v >= 2147483647.0)
		return INT32_MAX;
	if (v <= -2147483648.0)
		return INT32_MIN;
	return static_cast<int32_t>(v);
}

uint32_t toUInt32(double v)
{
	if (std::isnan(v) || v <= 0.0)
		return 0;
	if (v >= 4294967295.0)
		return UINT32_MAX;
	return static_cast<uint32_t>(v);
}

/**
 * Renders a number by its number format into buf (NUMBER_BUFFER bytes);
 * returns the text length (at most NUMBER_BUFFER - 1). An integer (integer
 * set) prints exactly when the format asks for no notation of its own.
 */
int formatNumber(char* buf, double value, const Formattable* integer, const std::string& pattern, int specStart)
{
	int width = 0;
	int decimals = 0;
	bool fixed = false;
	bool afterPoint = false;
	int n = -1;

	const int len = static_cast<int>(pattern.size());
	for (int i = specStart < 0 ? 0 : specStart; i < len && pattern[i] != '}'; ++i)
	{
		const char c = pattern[i];
		if (c == '.')
		{
			afterPoint = true;
		}
		else if (c == '0')
		{
			if (afterPoint)
				++decimals;
			else
				++width, fixed = true;
		}
		else if (c == '#')
		{
			if (afterPoint)
				++decimals;
			else
				fixed = true;
		}
		else if (c == 'x' || c == 'X')
		{
			const char conv[] = {'%', c, 0};
			n = std::snprintf(buf, NUMBER_BUFFER, conv, static_cast<unsigned>(toUInt32(value)));
			break;
		}
		else if (c == 'd' || c == 'i')
		{
			const char conv[] = {'%', c, 0};
			n = std::snprintf(buf, NUMBER_BUFFER, conv, static_cast<int>(toInt32(value)));
			break;
		}
	}

	if (n < 0)
	{
		char conv[32];
		if (!fixed && decimals == 0 && integer)
			return integer->formatInteger(buf, NUMBER_BUFFER);
		if (!fixed && decimals == 0)
			std::snprintf(conv, sizeof(conv), "%%g");
		else if (width == 0)
			std::snprintf(conv, sizeof(conv), "%%.%if", decimals);
		else
			std::snprintf(conv, sizeof(conv), "%%0%i.%if", width, decimals);
		n = std::snprintf(buf, NUMBER_BUFFER, conv, value);
	}

	if (n < 0)
	{
		buf[0] = 0;
		n = 0;
	}
	else if (n >= NUMBER_BUFFER)
	{
		// Too long for the buffer. Cutting decimals only loses precision, but a
		// cut inside the integer digits would print a wrong number: such values
		// fall back to six significant digits, which always fit.
		if (std::memchr(buf, '.', NUMBER_BUFFER - 1))
			n = NUMBER_BUFFER - 1;
		else
			n = std::snprintf(buf, NUMBER_BUFFER, "%g", value);
	}
	return n;
}

int copyOut(char* buffer, int size, const char* text, int len)
{
	if (size > 0)
	{
		if (len < size)
		{
			std::memcpy(buffer, text, len);
			buffer[len] = 0;
		}
		else
		{
			std::memcpy(buffer, text, size);
			buffer[size - 1] = 0;
		}
	}
	return len;
}

} // namespace

int Formattable::formatInteger(char* buffer, int size) const
{
	if (m_integer == INTEGER_SIGNED)
		return std::snprintf(buffer, static_cast<size_t>(size), "%lld", static_cast<long long>(m_bits));
	return std::snprintf(buffer, static_cast<size_t>(size), "%llu", m_bits);
}

int Formattable::format(char* buffer, int size, const std::string& pattern, int specStart) const
{
	switch (m_kind)
	{
	case KIND_NUMBER:
	{
		char buf[NUMBER_BUFFER];
		const int n = formatNumber(buf, m_value, isInteger() ? this : nullptr, pattern, specStart);
		return copyOut(buffer, size, buf, n);
	}
	case KIND_STRING:
		return copyOut(buffer, size, m_text.data(), static_cast<int>(m_text.size()));
	default:
		return 0;
	}
}

} // lang
