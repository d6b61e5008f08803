#ifndef LANG_FORMATTABLE_H
#define LANG_FORMATTABLE_H

#include <string>
#include <type_traits>

namespace lang
{

/**
 * One argument of a lang::Format: nothing, a number or a text.
 * Integers and other arithmetic values are stored as double.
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

	/** Any other arithmetic value (int, size_t, float, ...) as a number. */
	template<class N, class = typename std::enable_if<std::is_arithmetic<N>::value>::type>
	Formattable(N value) :
		m_value(static_cast<double>(value)),
		m_kind(KIND_NUMBER)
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
	 * integer with that conversion. A text ignores the number format.
	 * @return Full length of the argument's text (without the terminator),
	 * also when it did not fit. The written text is zero-terminated when it
	 * fits, else the last byte of the buffer gets the zero (when size >= 1).
	 */
	int format(char* buffer, int size, const std::string& pattern, int specStart) const;

	Kind kind() const { return static_cast<Kind>(m_kind); }

	double value() const { return m_value; }

	const std::string& text() const { return m_text; }

private:
	double m_value;
	std::string m_text;
	int m_kind;
};

} // lang

#endif // LANG_FORMATTABLE_H
