/*
 * Declares the general failure type, whose constructor hands its message Format straight to
 * lang::Throwable.
 */
#ifndef LANG_EXCEPTION_H
#define LANG_EXCEPTION_H

#include <lang/Throwable.h>

namespace lang
{

/** General failure. */
class Exception : public Throwable
{
public:
	Exception() {}
	Exception(const Format& format) :
		Throwable(format)
	{}
	~Exception() override;
};

} // lang

#endif // LANG_EXCEPTION_H
