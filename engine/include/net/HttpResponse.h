#ifndef NET_HTTPRESPONSE_H
#define NET_HTTPRESPONSE_H

#include <string>
#include <vector>

namespace net
{

/** What an HTTP request brought back. */
struct HttpResponse
{
	/** Status code of the final response; 0 when the transfer failed. */
	int status = 0;

	/** The body of the final response (content encodings such as gzip decoded). */
	std::string body;

	/** Absolute URL of the final response, after redirects. */
	std::string url;

	/** Header fields of the final response, each "Name:value" (no blank after the colon). */
	std::vector<std::string> headers;

	/**
	 * Cookies the shared cookie store holds for the final URL, one line each:
	 * domain, "TRUE", path, "TRUE"/"FALSE" (secure), expiry in seconds since
	 * 1970 (empty for a session cookie), name, value, separated by tabs.
	 */
	std::vector<std::string> cookies;
};

} // net

#endif
