#ifndef LANG_FORMAT_H
#define LANG_FORMAT_H

#include <lang/Formattable.h>
#include <string>

namespace lang
{

/**
 * A message pattern with up to ten arguments, rendered on demand.
 *
 * Placeholders are one digit in braces, "{0}" to "{9}", optionally followed
 * by a number format after a comma ("{0,x}", "{1,0.00}"). A backslash makes
 * the next character literal. Text from outside the program is best passed
 * as an argument (Format("{0}", text)) so its braces and backslashes stay literal.
 * A malformed pattern makes format() throw lang::FormatException.
 */
class Format
{
public:
	enum
	{
		MAX_ARGS = 10
	};

	Format();
	Format(const std::string& pattern);
	Format(const std::string& pattern, const Formattable& a0);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3, const Formattable& a4);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3, const Formattable& a4, const Formattable& a5);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6,
		const Formattable& a7);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6,
		const Formattable& a7, const Formattable& a8);
	Format(const std::string& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
		const Formattable& a3, const Formattable& a4, const Formattable& a5, const Formattable& a6,
		const Formattable& a7, const Formattable& a8, const Formattable& a9);

	/** The rendered text. @exception FormatException for a malformed pattern. */
	std::string format() const;

	/**
	 * Renders into buffer of size bytes (size may be 0).
	 * @return Bytes the whole text needs including its zero terminator; a
	 * result larger than size means the text was cut (the buffer still ends
	 * with a zero byte when size >= 1).
	 * @exception FormatException for a malformed pattern.
	 */
	int format(char* buffer, int size) const;

	const std::string& pattern() const { return m_pattern; }

	int arguments() const { return m_argc; }

	/** Argument slot i (0..9); slots beyond arguments() are empty. */
	const Formattable& getArgument(int i) const { return m_args[i]; }

private:
	std::string m_pattern;
	int m_argc;
	Formattable m_args[MAX_ARGS];
};

} // lang

#endif // LANG_FORMAT_H
