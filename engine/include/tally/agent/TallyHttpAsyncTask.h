#ifndef TALLY_AGENT_TALLYHTTPASYNCTASK_H
#define TALLY_AGENT_TALLYHTTPASYNCTASK_H

#include <tally/agent/TallyHTTPResponse.h>
#include <lang/Job.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <net/HttpResponse.h>
#include <map>
#include <string>
#include <vector>

namespace tally
{
namespace agent
{

/**
 * One HTTP exchange run as a background job (lang::Job over net::HttpRequest):
 * the starting thread goes on at once and takes the outcome later with
 * poll(). Redirects are followed to https addresses only, TLS peers are
 * verified, and a response body larger than MAX_RESPONSE_BYTES fails the
 * exchange. Dropping the task cancels its transfer.
 */
class TallyHttpAsyncTask : public lang::Object
{
public:
	/** Time-out of get() and post() in seconds. */
	static constexpr int DEFAULT_TIMEOUT_SECONDS = 20;

	/** Largest response body accepted. */
	static constexpr long MAX_RESPONSE_BYTES = 64 * 1024;

	/** How an exchange ended. */
	enum Outcome
	{
		RUNNING,
		SUCCEEDED, ///< a response arrived (of any status)
		FAILED, ///< no response: refused, timed out, failed
		CANCELLED,
	};

	static lang::Ptr<TallyHttpAsyncTask> get(const std::string& url, const std::map<std::string, std::string>& headerFields);
	static lang::Ptr<TallyHttpAsyncTask> post(const std::string& url, const std::string& body,
		const std::map<std::string, std::string>& headerFields);

	/**
	 * Starts the exchange ("GET" or "POST") and returns its task; null when
	 * the address is not http or https or the job could not be started.
	 */
	static lang::Ptr<TallyHttpAsyncTask> sendMethod(const std::string& method, const std::string& url, const std::string& body,
		const std::map<std::string, std::string>& headerFields, double timeoutSeconds);

	/** Takes the outcome when the exchange has ended: true once it is no longer RUNNING. */
	bool poll();

	/** Cancels the transfer: the outcome becomes CANCELLED at once. */
	void cancelTask();

	Outcome outcome() const { return m_outcome; }

	/** The response (SUCCEEDED) or the failure (FAILED, CANCELLED). */
	const TallyHTTPResponse& response() const { return m_response; }

	std::string tag;

	/** Whether the report was sent with the short time-out. */
	bool withTimeout = false;

	/** The session records the report carried. */
	std::vector<std::string> sessions;

	/** "k=v" of every pair joined with "&" (no escaping). */
	static std::string queryDictionaryToString(const std::map<std::string, std::string>& query);

	/**
	 * "<protocol>://" ("http" when empty), the host, ":<port>" unless the port
	 * is 0 or 80, "/<path>" when there is a path, "?<query>" when there is one.
	 */
	static std::string urlWithProtocol(const std::string& protocol, const std::string& host, int port,
		const std::string& path, const std::string& query);

private:
	lang::Job<net::HttpResponse> m_job;
	Outcome m_outcome = RUNNING;
	TallyHTTPResponse m_response;
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYHTTPASYNCTASK_H
