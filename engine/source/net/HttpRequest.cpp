#include <net/HttpRequest.h>
#include "HttpRequestImpl.h"

namespace net
{

HttpRequest::HttpRequest() :
	m_impl(new Impl)
{
}

HttpRequest::~HttpRequest()
{
}

HttpResponse HttpRequest::get(const std::string& url)
{
	HttpResponse response;
	m_impl->executeRequest(response, url, std::string(), true);
	return response;
}

void HttpRequest::setTimeout(float milliseconds)
{
	m_impl->m_timeout = milliseconds;
}

void HttpRequest::setMaxBodySize(int64_t bytes)
{
	m_impl->m_maxBody = bytes;
}

void HttpRequest::setCancelToken(const lang::CancelToken& token)
{
	m_impl->m_cancel = token;
}

void HttpRequest::Impl::executeRequest(HttpResponse& response, const std::string& url, const std::string& body, bool isGet)
{
	executeRequestSynchronously(response, url, body, isGet);
}

} // net
