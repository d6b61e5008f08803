/*
 * Defines the empty destructors of three exception classes in one source file.
 */
#include <lang/Exception.h>
#include <lang/FormatException.h>
#include <lang/ThreadInterruptedException.h>

namespace lang
{

Exception::~Exception() {}

FormatException::~FormatException() {}

ThreadInterruptedException::~ThreadInterruptedException() {}

} // lang
