#ifndef LANG_THROWABLE_H
#define LANG_THROWABLE_H

#include <lang/Format.h>
#include <exception>
#include <string>

namespace lang
{

/**
 * Base of the engine's exceptions: a lang::Format rendered once into the
 * message when the exception is made. Making one from a Format logs a
 * WARNING event "Created Throwable( "<message>" )" with tag "Throwable";
 * copies are not logged.
 */
class Throwable : public std::exception
{
public:
	/** Empty message; nothing is logged. */
	Throwable();

	/** Renders the message and logs the creation. @exception FormatException for a malformed pattern. */
	Throwable(const Format& format);

	Throwable(const Throwable& other);
	Throwable& operator=(const Throwable& other);

	~Throwable() override;

	/** The rendered message. */
	const char* what() const noexcept override;

	/** The message's pattern and arguments (call format() for the text). */
	const Format& getMessage() const { return m_format; }

	/** Shows the exception to the user; does nothing on this platform. */
	void showExceptionDialog() {}

private:
	Format m_format;
	std::string m_message;
};

/** Throws a copy of e as type T (made with the copy constructor, so it is not logged again). */
template<class T>
[[noreturn]] void throwError(const T& e)
{
	throw T(e);
}

} // lang

#endif // LANG_THROWABLE_H
