#ifndef NET_HTTPREQUESTEXCEPTION_H
#define NET_HTTPREQUESTEXCEPTION_H

#include <lang/Exception.h>
#include <lang/Format.h>

namespace net
{

/** An HTTP transfer that brought no response (no connection, time-out, refused address). */
class HttpRequestException : public lang::Exception
{
public:
	HttpRequestException() {}
	explicit HttpRequestException(const lang::Format& message) :
		lang::Exception(message)
	{}
	~HttpRequestException() override;
};

} // net

#endif
