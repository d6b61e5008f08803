/*
 * HttpRequest forwards to a private Impl. The setters store headers, timeout, redirect rule, body
 * limit and cancel token on it. get and post each fill a fresh HttpResponse through
 * executeRequest, which runs the platform transfer on the calling thread.
 */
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
	// For a GET the body argument is empty and isGet is true.
	m_impl->executeRequest(response, url, std::string(), true);
	return response;
}

HttpResponse HttpRequest::post(const std::string& url, const std::string& body)
{
	HttpResponse response;
	m_impl->executeRequest(response, url, body, false);
	return response;
}

void HttpRequest::setHeader(const std::string& name, const std::string& value)
{
	// Setting a name again replaces its earlier value, and the map keeps the fields ordered by
	// name.
	m_impl->m_headers[name] = value;
}

void HttpRequest::setHttpsRedirectsOnly(bool httpsOnly)
{
	m_impl->m_httpsRedirectsOnly = httpsOnly;
}

void HttpRequest::setMaxBodyBytes(long bytes)
{
	m_impl->m_maxBodyBytes = bytes;
}

void HttpRequest::setTimeout(float milliseconds)
{
	m_impl->m_timeout = milliseconds;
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
