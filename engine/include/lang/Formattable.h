#ifndef LANG_FORMATTABLE_H
#define LANG_FORMATTABLE_H

#include <string>
#include <type_traits>

namespace lang
{

/**
 * One argument of a lang::Format: nothing, a number or a text.
 * Integers keep their exact value: without a number format they print as
 * integers (a byte count of 69206016 prints as 69206016, never 6.9206e+07).
 * Floating-point values print as "%g" would.
 */
class Formattable
{
public:
	enum Kind
	{
		KIND_NONE = 0,
		KIND_NUMBER = 1,
		KIND_STRING = 2,
	};

	/** No argument; renders as nothing. */
	Formattable() :
		m_value(0),
		m_kind(KIND_NONE)
	{}

	Formattable(double value) :
		m_value(value),
		m_kind(KIND_NUMBER)
	{}

	/** A float as a number. */
	Formattable(float value) :
		m_value(static_cast<double>(value)),
		m_kind(KIND_NUMBER)
	{}

	/** An integer (int, size_t, long, ...) as a number that keeps its exact value. */
	template<class N, class = typename std::enable_if<std::is_integral<N>::value>::type>
	Formattable(N value) :
		m_value(static_cast<double>(value)),
		m_kind(KIND_NUMBER),
		m_integer(std::is_signed<N>::value ? INTEGER_SIGNED : INTEGER_UNSIGNED),
		m_bits(static_cast<unsigned long long>(value))
	{}

	Formattable(const std::string& text) :
		m_value(0),
		m_text(text),
		m_kind(KIND_STRING)
	{}

	/** Text copied; a null pointer gives an empty text. */
	Formattable(const char* text) :
		m_value(0),
		m_text(text ? text : ""),
		m_kind(KIND_STRING)
	{}

	/**
	 * Renders the argument into buffer (at most size bytes).
	 * For a number, the number format is read from pattern starting at specStart
	 * up to the first '}' (or the pattern's end): '0' and '#' before a '.'
	 * make fixed notation ('0' also counts one digit of width), '0' and '#'
	 * after the '.' count decimals, and 'x', 'X', 'd' or 'i' print a 32-bit
	 * integer with that conversion. Without any of these an integer prints
	 * all its digits, any other number as "%g". A text ignores the number format.
	 * @return Full length of the argument's text (without the terminator),
	 * also when it did not fit. The written text is zero-terminated when it
	 * fits, else the last byte of the buffer gets the zero (when size >= 1).
	 */
	int format(char* buffer, int size, const std::string& pattern, int specStart) const;

	Kind kind() const { return static_cast<Kind>(m_kind); }

	double value() const { return m_value; }

	/** True for a number made from an integer. */
	bool isInteger() const { return m_integer != NOT_INTEGER; }

	const std::string& text() const { return m_text; }

	/** Prints the integer's digits into buffer (size bytes, at least 21); returns their count. Integers only. */
	int formatInteger(char* buffer, int size) const;

private:
	enum Integer
	{
		NOT_INTEGER = 0,
		INTEGER_SIGNED = 1,
		INTEGER_UNSIGNED = 2,
	};

	double m_value;
	std::string m_text;
	int m_kind;
	int m_integer = NOT_INTEGER;
	/** The integer's bits (two's complement for a signed one). */
	unsigned long long m_bits = 0;
};

} // lang

#endif // LANG_FORMATTABLE_H
