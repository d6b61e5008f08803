#ifndef LANG_THREADINTERRUPTEDEXCEPTION_H
#define LANG_THREADINTERRUPTEDEXCEPTION_H

#include <lang/Exception.h>

namespace lang
{

/** Thrown by a thread function to end its thread quietly. */
class ThreadInterruptedException : public Exception
{
public:
	ThreadInterruptedException() {}
	ThreadInterruptedException(const Format& format) :
		Exception(format)
	{}
	~ThreadInterruptedException() override;
};

} // lang

#endif // LANG_THREADINTERRUPTEDEXCEPTION_H
