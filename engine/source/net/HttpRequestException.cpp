/*
 * Out-of-line destructor of HttpRequestException, with no work of its own.
 */
#include <net/HttpRequestException.h>

namespace net
{

HttpRequestException::~HttpRequestException()
{
}

} // net
