/*
 * Wraps HTTP exchanges for the analytics agent: TallyHttpAsyncTask runs a GET or POST as a
 * background job, and TallyHTTPResponse holds what came back. sendMethod creates a task and
 * rejects anything but http or https addresses. The caller then calls poll until it returns true,
 * or calls cancelTask; either way m_outcome and m_response end up fixed. Responses keep their
 * header names in lower case and join repeated fields with commas. A response can be written to a
 * JSON file with its body in hex and read back through readFromURL.
 */
#include <lang/String.h>
#include <tally/agent/TallyHTTPResponse.h>
#include <tally/agent/TallyHttpAsyncTask.h>
#include <tally/agent/TallySession.h>
#include "TallyFiles.h"
#include <net/HttpRequest.h>
#include <util/Base16.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <memory>

namespace tally
{
namespace agent
{

namespace
{

std::string lower(std::string s)
{
	for (char& c : s)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return s;
}

bool httpAddress(const std::string& url)
{
	const std::string head = lower(url.substr(0, 8));
	return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

} // namespace

// --- responses ----------------------------------------------------------------------------

TallyHTTPResponse::TallyHTTPResponse() :
	m_statusCode(0)
{
}

TallyHTTPResponse::TallyHTTPResponse(const net::HttpResponse* response, const std::string& error) :
	m_statusCode(0),
	m_error(error)
{
	if (!response)
		return;
	m_statusCode = response->status;
	m_body = response->body;
	for (const std::string& field : response->headers)
	{
		// Header lines without a colon are skipped. Names are lowered so lookups ignore case, and
		// the value keeps everything after the colon as it is. A repeated name gets ", " and the
		// new value appended to the first.
		const size_t colon = field.find(':');
		if (colon == std::string::npos)
			continue;
		const std::string name = lower(field.substr(0, colon));
		const std::string value = field.substr(colon + 1);
		auto it = m_headers.find(name);
		if (it == m_headers.end())
			m_headers[name] = value;
		else
			it->second += ", " + value;
	}
}

TallyHTTPResponse::TallyHTTPResponse(const std::string& body, int statusCode, const std::map<std::string, std::string>& headers,
	const std::string& error) :
	m_body(body),
	m_statusCode(statusCode),
	m_error(error)
{
	// Names that differ only by case collapse to one entry, and the later one wins.
	for (const auto& pair : headers)
		m_headers[lower(pair.first)] = pair.second;
}

std::string TallyHTTPResponse::description() const
{
	// An empty error prints as "(null)".
	return "status:" + std::to_string(m_statusCode) + " error:" + (m_error.empty() ? std::string("(null)") : m_error) +
		" body:" + TallyUtil::platformText(m_body);
}

std::string TallyHTTPResponse::filePath(long long seconds)
{
	// The name uses the whole seconds of the save time, so two saves in the same second share one
	// path and the second replaces the first.
	return TallySession::filePathDirectory() + "/tallyResponse" + std::to_string(seconds);
}

std::string TallyHTTPResponse::saveToDisk() const
{
	const std::string path = filePath((long long)TallyUtil::now());
	// cJSON_AddItemToObject hands each child to root, so deleting root frees the whole tree.
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
	cJSON_AddItemToObject(root.get(), "statusCode", cJSON_CreateNumber(m_statusCode));
	// The body is hex-encoded so that arbitrary bytes survive JSON; readFromURL undoes this.
	cJSON_AddItemToObject(root.get(), "body", cJSON_CreateString(util::Base16::encode(m_body).c_str()));
	cJSON* headers = cJSON_CreateObject();
	for (const auto& pair : m_headers)
		cJSON_AddItemToObject(headers, pair.first.c_str(), cJSON_CreateString(TallyUtil::platformText(pair.second).c_str()));
	cJSON_AddItemToObject(root.get(), "headers", headers);
	char* text = cJSON_PrintUnformatted(root.get());
	// Gives "" on a print failure or a failed write, and the written path otherwise.
	if (!text)
		return std::string();
	const bool ok = files::writeAtomically(path, text);
	cJSON_free(text);
	return ok ? path : std::string();
}

std::optional<TallyHTTPResponse> TallyHTTPResponse::readFromURL(const std::string& location)
{
	const std::string path = location.rfind("file://", 0) == 0 ? location.substr(7) : location;
	const std::optional<std::string> text = files::read(path);
	if (!text)
		return std::nullopt;
	std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(text->data(), text->size()), cJSON_Delete);
	const cJSON* status = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "statusCode") : nullptr;
	const cJSON* body = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "body") : nullptr;
	const cJSON* headers = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "headers") : nullptr;
	// Status and body are required, and headers may be missing but must be an object when present.
	// Any fault gives none rather than a partial response.
	if (!cJSON_IsNumber(status) || !cJSON_IsString(body) || !body->valuestring || (headers && !cJSON_IsObject(headers)))
		return std::nullopt;
	const std::string hex = body->valuestring;
	if (hex.size() % 2 != 0)
		return std::nullopt;
	std::string bytes;
	// Decodes two hex digits per byte, so "4a" gives 0x4a. An odd length or a non-hex digit
	// rejects the whole file.
	for (size_t i = 0; i < hex.size(); i += 2)
	{
		const int hi = lang::string::hexValue(hex[i]);
		const int lo = lang::string::hexValue(hex[i + 1]);
		if (hi < 0 || lo < 0)
			return std::nullopt;
		bytes.push_back(char(hi * 16 + lo));
	}
	std::map<std::string, std::string> fields;
	// Non-string header values are skipped; the constructor lowers the names again.
	for (const cJSON* h = headers ? headers->child : nullptr; h; h = h->next)
		if (h->string && cJSON_IsString(h) && h->valuestring)
			fields[h->string] = h->valuestring;
	return TallyHTTPResponse(bytes, status->valueint, fields, std::string());
}

// --- tasks --------------------------------------------------------------------------------

lang::Ptr<TallyHttpAsyncTask> TallyHttpAsyncTask::get(const std::string& url, const std::map<std::string, std::string>& headerFields)
{
	return sendMethod("GET", url, std::string(), headerFields, DEFAULT_TIMEOUT_SECONDS);
}

lang::Ptr<TallyHttpAsyncTask> TallyHttpAsyncTask::post(const std::string& url, const std::string& body,
	const std::map<std::string, std::string>& headerFields)
{
	return sendMethod("POST", url, body, headerFields, DEFAULT_TIMEOUT_SECONDS);
}

lang::Ptr<TallyHttpAsyncTask> TallyHttpAsyncTask::sendMethod(const std::string& method, const std::string& url,
	const std::string& body, const std::map<std::string, std::string>& headerFields, double timeoutSeconds)
{
	// Methods other than GET and POST, and URLs without an http or https scheme, give null instead
	// of a task.
	if (!httpAddress(url) || (method != "GET" && method != "POST"))
		return nullptr;
	lang::Ptr<TallyHttpAsyncTask> task(new TallyHttpAsyncTask());
	const bool post = method == "POST";
	// The request takes milliseconds: 2.5 seconds becomes 2500.
	const float timeoutMs = float(timeoutSeconds * 1000.0);
	try
	{
		// The lambda captures copies of url, body and headers, so the job does not depend on the
		// caller's strings once sendMethod returns.
		task->m_job = lang::Job<net::HttpResponse>::start([post, url, body, headerFields, timeoutMs](const lang::CancelToken& token) {
			net::HttpRequest request;
			request.setCancelToken(token);
			request.setTimeout(timeoutMs);
			request.setHttpsRedirectsOnly(true);
			request.setMaxBodyBytes(MAX_RESPONSE_BYTES);
			for (const auto& field : headerFields)
				request.setHeader(field.first, field.second);
			return post ? request.post(url, body) : request.get(url);
		});
	}
	catch (const std::exception& e)
	{
		// A job that cannot be started is reported through handleException and gives null.
		TallyUtil::handleException(e);
		return nullptr;
	}
	return task;
}

bool TallyHttpAsyncTask::poll()
{
	// Once the task has settled, each further call returns true at once without touching the job.
	if (m_outcome != RUNNING)
		return true;
	// Returns false while the job is still running, so the caller keeps polling.
	if (!m_job.poll())
		return false;
	if (m_job.failed())
	{
		m_outcome = FAILED;
		// A failed job gives a response with status 0 and the job's error text.
		m_response = TallyHTTPResponse(nullptr, m_job.error());
	}
	else
	{
		m_outcome = SUCCEEDED;
		m_response = TallyHTTPResponse(&m_job.value(), std::string());
	}
	m_job.cancel();
	return true;
}

void TallyHttpAsyncTask::cancelTask()
{
	// Cancelling a settled task does nothing, so a finished response is never replaced.
	if (m_outcome != RUNNING)
		return;
	m_job.cancel();
	m_outcome = CANCELLED;
	m_response = TallyHTTPResponse(nullptr, "cancelled");
}

std::string TallyHttpAsyncTask::queryDictionaryToString(const std::map<std::string, std::string>& query)
{
	std::string out;
	for (const auto& pair : query)
	{
		if (!out.empty())
			out += "&";
		// Keys and values go in as given, in key order: {"b":"2","a":"1"} gives "a=1&b=2".
		out += pair.first + "=" + pair.second;
	}
	return out;
}

std::string TallyHttpAsyncTask::urlWithProtocol(const std::string& protocol, const std::string& host, int port,
	const std::string& path, const std::string& query)
{
	std::string url = (protocol.empty() ? std::string("http") : protocol) + "://";
	url += host;
	if (port != 0 && port != 80)
		url += ":" + std::to_string(port);
	if (!path.empty())
		url += "/" + path;
	if (!query.empty())
		url += "?" + query;
	return url;
}

} // agent
} // tally
