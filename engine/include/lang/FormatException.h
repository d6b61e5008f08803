/*
 * Declares what lang::Format::format() throws: a lang::Exception subclass that passes its message
 * Format up to lang::Exception.
 */
#ifndef LANG_FORMATEXCEPTION_H
#define LANG_FORMATEXCEPTION_H

#include <lang/Exception.h>

namespace lang
{

/** A malformed lang::Format pattern. */
class FormatException : public Exception
{
public:
	FormatException() {}
	FormatException(const Format& format) :
		Exception(format)
	{}
	~FormatException() override;
};

} // lang

#endif // LANG_FORMATEXCEPTION_H
