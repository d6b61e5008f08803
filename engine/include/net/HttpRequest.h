#ifndef NET_HTTPREQUEST_H
#define NET_HTTPREQUEST_H

#include <lang/CancelToken.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <net/HttpResponse.h>
#include <map>
#include <string>

namespace net
{

/**
 * Blocking HTTP client: get() and post() return when the whole response is
 * in memory.
 * Meant for worker threads; several threads may each run their own request
 * at once. Only http and https addresses are fetched (redirects included).
 * Cookies live in one store shared by every request of the process.
 *
 * A request given a cancel token (a lang::Job's, typically) gives up within
 * a fraction of a second once the token is cancelled.
 */
class HttpRequest : public lang::Object
{
public:
	/** Default time-out of a request in milliseconds. */
	static constexpr int DEFAULT_TIMEOUT_MS = 60000;

	HttpRequest();
	~HttpRequest() override;

	/**
	 * GETs url, following redirects. Any status code (4xx and 5xx included)
	 * is a normal return. Throws net::HttpRequestException when no response
	 * arrived, with the transport's description of the failure, or
	 * "The transfer of <url> was cancelled" when the cancel token was.
	 */
	HttpResponse get(const std::string& url);

	/**
	 * POSTs body to url, with the header fields set by setHeader; otherwise
	 * as get() (a redirect is followed the way HTTP says, a 303 as a GET).
	 */
	HttpResponse post(const std::string& url, const std::string& body);

	/** A request header field sent with every later transfer (a second call for a name replaces its value). */
	void setHeader(const std::string& name, const std::string& value);

	/** Redirects are followed to https addresses only (a redirect to http fails the transfer); off by default. */
	void setHttpsRedirectsOnly(bool httpsOnly);

	/** Largest response body accepted (a larger one fails the transfer); 0 or less means 64 MiB. */
	void setMaxBodyBytes(long bytes);

	/** Time-out of the whole transfer in milliseconds; 0 or less means 60000. */
	void setTimeout(float milliseconds);

	/** The token whose cancellation aborts this request's transfers (by default one nobody cancels). */
	void setCancelToken(const lang::CancelToken& token);

	class Impl;

private:
	lang::Ptr<Impl> m_impl;
};

} // net

#endif
