#ifndef NET_HTTPREQUEST_H
#define NET_HTTPREQUEST_H

#include <lang/CancelToken.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <net/HttpResponse.h>
#include <cstdint>
#include <map>
#include <string>

namespace net
{

/**
 * Blocking HTTP client: get() returns when the whole response is in memory.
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

	/** Time-out of the whole transfer in milliseconds; 0 or less means 60000. */
	void setTimeout(float milliseconds);

	/** Largest body taken; a larger one fails the request. 0 or less means the client's own limit (64 MiB), which is also the most. */
	void setMaxBodySize(int64_t bytes);

	/** The token whose cancellation aborts this request's transfers (by default one nobody cancels). */
	void setCancelToken(const lang::CancelToken& token);

	class Impl;

private:
	lang::Ptr<Impl> m_impl;
};

} // net

#endif
