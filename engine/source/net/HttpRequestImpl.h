#ifndef NET_HTTPREQUESTIMPL_H
#define NET_HTTPREQUESTIMPL_H

// The platform side of net::HttpRequest. Private to the engine.

#include <net/HttpRequest.h>
#include <lang/CancelToken.h>
#include <map>
#include <string>

namespace net
{

class HttpRequest::Impl : public lang::Object
{
public:
	Impl() :
		m_timeout(0.f),
		m_httpsRedirectsOnly(false),
		m_maxBodyBytes(0)
	{}

	/** Fills response: a GET when isGet, else a POST of body. Throws net::HttpRequestException on a transport failure. */
	void executeRequest(HttpResponse& response, const std::string& url, const std::string& body, bool isGet);

	/** Runs the whole transfer on the calling thread (platform code). */
	void executeRequestSynchronously(HttpResponse& response, const std::string& url, const std::string& body, bool isGet);

	/** Milliseconds; 0 or less means HttpRequest::DEFAULT_TIMEOUT_MS. */
	float m_timeout;

	/** Aborts the transfer once cancelled. */
	lang::CancelToken m_cancel;

	/** Request header fields, name to value. */
	std::map<std::string, std::string> m_headers;

	/** Redirects only to https addresses. */
	bool m_httpsRedirectsOnly;

	/** Largest body accepted; 0 or less means the default. */
	long m_maxBodyBytes;
};

} // net

#endif
