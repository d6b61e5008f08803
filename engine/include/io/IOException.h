#ifndef IO_IOEXCEPTION_H
#define IO_IOEXCEPTION_H

#include <lang/Exception.h>
#include <lang/Format.h>

namespace io
{

/**
 * Input/output failure: stream, file and path errors.
 */
class IOException : public lang::Exception
{
public:
	IOException() {}
	explicit IOException(const lang::Format& message) :
		lang::Exception(message)
	{}
	~IOException() override {}
};

} // io

#endif
