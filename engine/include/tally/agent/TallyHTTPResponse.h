#ifndef TALLY_AGENT_TALLYHTTPRESPONSE_H
#define TALLY_AGENT_TALLYHTTPRESPONSE_H

#include <map>
#include <optional>
#include <string>

namespace net
{
struct HttpResponse;
}

namespace tally
{
namespace agent
{

/** What a report brought back: the status, the header fields (names lower-cased), the body, or the failure. */
class TallyHTTPResponse
{
public:
	TallyHTTPResponse();

	/** From a response that arrived ("Name:value" fields) and the failure text ("" for none). */
	TallyHTTPResponse(const net::HttpResponse* response, const std::string& error);

	TallyHTTPResponse(const std::string& body, int statusCode, const std::map<std::string, std::string>& headers,
		const std::string& error);

	/** Status 200 to 399. */
	bool isSuccess() const { return m_statusCode >= 200 && m_statusCode <= 399; }
	bool isError() const { return !isSuccess(); }

	/** "status:%d error:%s body:%s". */
	std::string description() const;

	/** Writes the response to the file filePath names for the current second; the path, or "" when writing failed. */
	std::string saveToDisk() const;

	/** The response saved at path (no failure), or none when the file is missing or not a saved response. */
	static std::optional<TallyHTTPResponse> readFromURL(const std::string& path);

	/** The session-file folder plus "/tallyResponse" and the whole seconds since 1970. */
	static std::string filePath(long long seconds);

	const std::string& body() const { return m_body; }
	int statusCode() const { return m_statusCode; }
	const std::map<std::string, std::string>& headers() const { return m_headers; }
	const std::string& error() const { return m_error; }

private:
	std::string m_body;
	int m_statusCode;
	std::map<std::string, std::string> m_headers;
	std::string m_error;
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYHTTPRESPONSE_H
