// The transfer of net::HttpRequest on Linux: libcurl on the calling thread,
// with one cookie store shared by every request. The transfer is driven
// through a multi handle that wakes at least every CANCEL_POLL_MS, so the
// progress callback sees a cancelled token quickly even while nothing arrives
// (the easy interface calls it about once a second on a stalled connection).

#include "../HttpRequestImpl.h"
#include <net/HttpRequestException.h>
#include <lang/Format.h>
#include <curl/curl.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace net
{

namespace
{

const long MAX_REDIRECTS = 10;

/** Largest body kept in memory unless the request sets a limit. */
const size_t MAX_BODY_BYTES = 64u << 20;

/** Longest wait for socket activity before the progress callback looks at the cancel token again. */
const int CANCEL_POLL_MS = 50;

// --- the process-wide cookie store ---------------------------------------------

std::mutex shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*)
{
	shareLocks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*)
{
	shareLocks[data].unlock();
}

/** Initialises libcurl once and returns the share holding the cookies (never freed). */
CURLSH* cookieShare()
{
	static CURLSH* share = nullptr;
	static std::once_flag once;
	std::call_once(once, [] {
		curl_global_init(CURL_GLOBAL_DEFAULT);
		share = curl_share_init();
		if (share)
		{
			curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
			curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
			curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
		}
	});
	return share;
}

// --- transfer callbacks (never throw) -----------------------------------------

struct Transfer
{
	HttpResponse* response;
	const lang::CancelToken* cancel;
	size_t maxBody;
	bool bodyTooLarge;
	bool outOfMemory;
};

/** Aborts the transfer (CURLE_ABORTED_BY_CALLBACK) once the token is cancelled. */
int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
	return static_cast<Transfer*>(user)->cancel->cancelled() ? 1 : 0;
}

/**
 * Runs the transfer of curl to its end: CURLE_OK or the transfer's failure.
 * A failure of the multi handle itself is CURLE_FAILED_INIT with its words in multiError.
 */
CURLcode perform(CURL* curl, std::string& multiError)
{
	CURLM* multi = curl_multi_init();
	if (!multi)
	{
		multiError = "Unable to create a URL Connection";
		return CURLE_FAILED_INIT;
	}
	CURLMcode added = curl_multi_add_handle(multi, curl);
	if (added != CURLM_OK)
	{
		curl_multi_cleanup(multi);
		multiError = curl_multi_strerror(added);
		return CURLE_FAILED_INIT;
	}
	CURLcode result = CURLE_OK;
	int running = 1;
	for (;;)
	{
		CURLMcode mc = curl_multi_perform(multi, &running);
		if (mc == CURLM_OK && running > 0)
			mc = curl_multi_poll(multi, nullptr, 0, CANCEL_POLL_MS, nullptr);
		if (mc != CURLM_OK)
		{
			multiError = curl_multi_strerror(mc);
			result = CURLE_FAILED_INIT;
			break;
		}
		if (running == 0)
		{
			int queued = 0;
			while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
				if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl)
					result = msg->data.result;
			break;
		}
	}
	curl_multi_remove_handle(multi, curl);
	curl_multi_cleanup(multi);
	return result;
}

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
	Transfer* t = static_cast<Transfer*>(user);
	size_t n = size * count;
	if (t->response->body.size() + n > t->maxBody)
	{
		t->bodyTooLarge = true;
		return 0;
	}
	try
	{
		t->response->body.append(data, n);
	}
	catch (...)
	{
		t->outOfMemory = true;
		return 0;
	}
	return n;
}

std::string trimmed(const std::string& s)
{
	size_t b = s.find_first_not_of(" \t\r\n");
	if (b == std::string::npos)
		return std::string();
	size_t e = s.find_last_not_of(" \t\r\n");
	return s.substr(b, e - b + 1);
}

/** Keeps the header fields of the latest response only, as "Name:value". */
size_t writeHeader(char* data, size_t size, size_t count, void* user)
{
	Transfer* t = static_cast<Transfer*>(user);
	size_t n = size * count;
	try
	{
		std::string line(data, n);
		if (line.compare(0, 5, "HTTP/") == 0)
		{
			// A new response (after a redirect, a 100 Continue or a proxy's answer).
			t->response->headers.clear();
			t->response->body.clear();
			return n;
		}
		if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
		{
			// A folded continuation of the previous field.
			if (!t->response->headers.empty())
				t->response->headers.back() += " " + trimmed(line);
			return n;
		}
		size_t colon = line.find(':');
		if (colon != std::string::npos && colon > 0)
			t->response->headers.push_back(line.substr(0, colon) + ":" + trimmed(line.substr(colon + 1)));
	}
	catch (...)
	{
		t->outOfMemory = true;
		return 0;
	}
	return n;
}

// --- cookies -------------------------------------------------------------------

std::string lower(std::string s)
{
	for (char& c : s)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return s;
}

bool endsWith(const std::string& s, const std::string& tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/** RFC 6265 path match. */
bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
	if (requestPath == cookiePath)
		return true;
	if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
		return false;
	return endsWith(cookiePath, "/") || requestPath[cookiePath.size()] == '/';
}

struct UrlParts
{
	std::string scheme, host, path;
};

bool splitUrl(const std::string& url, UrlParts& out)
{
	CURLU* u = curl_url();
	if (!u)
		return false;
	bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
	const CURLUPart parts[3] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PATH};
	std::string* fields[3] = {&out.scheme, &out.host, &out.path};
	for (int i = 0; ok && i < 3; ++i)
	{
		char* value = nullptr;
		ok = curl_url_get(u, parts[i], &value, 0) == CURLUE_OK;
		if (ok)
			*fields[i] = value;
		curl_free(value);
	}
	curl_url_cleanup(u);
	out.scheme = lower(out.scheme);
	out.host = lower(out.host);
	if (out.path.empty())
		out.path = "/";
	return ok;
}

/**
 * The cookies of the store that apply to url, each as the tab-separated
 * line domain, "TRUE", path, secure, expiry (empty for a session cookie),
 * name, value.
 */
std::vector<std::string> cookiesFor(CURL* curl, const std::string& url)
{
	std::vector<std::string> out;
	UrlParts target;
	if (!splitUrl(url, target))
		return out;
	curl_slist* list = nullptr;
	if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK)
		return out;
	const long long now = static_cast<long long>(std::time(nullptr));
	for (curl_slist* item = list; item; item = item->next)
	{
		// Netscape cookie-file line: domain, tail match, path, secure, expires, name, value.
		std::string line = item->data;
		const std::string httpOnly = "#HttpOnly_";
		if (line.compare(0, httpOnly.size(), httpOnly) == 0)
			line.erase(0, httpOnly.size());
		std::vector<std::string> f;
		size_t start = 0;
		for (;;)
		{
			size_t tab = line.find('\t', start);
			f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
			if (tab == std::string::npos || f.size() == 7)
				break;
			start = tab + 1;
		}
		if (f.size() < 6)
			continue;
		if (f.size() == 6)
			f.push_back(std::string());
		const std::string& domain = f[0];
		bool tailMatch = f[1] == "TRUE";
		const std::string& path = f[2];
		bool secure = f[3] == "TRUE";
		long long expires = std::atoll(f[4].c_str());

		std::string bare = lower(domain[0] == '.' ? domain.substr(1) : domain);
		bool domainOk = target.host == bare || (tailMatch && endsWith(target.host, "." + bare));
		if (!domainOk || !pathMatches(target.path, path) || (secure && target.scheme != "https"))
			continue;
		if (expires != 0 && expires <= now)
			continue;
		out.push_back(domain + "\tTRUE\t" + path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" +
			(expires != 0 ? std::to_string(expires) : std::string()) + "\t" + f[5] + "\t" + f[6]);
	}
	curl_slist_free_all(list);
	return out;
}

} // namespace

void HttpRequest::Impl::executeRequestSynchronously(HttpResponse& response, const std::string& url, const std::string& body, bool isGet)
{
	response = HttpResponse();
	const std::string cancelled = "The transfer of " + url + " was cancelled";
	if (m_cancel.cancelled())
		throw HttpRequestException(lang::Format("{0}", cancelled));

	CURLSH* share = cookieShare();
	CURL* curl = curl_easy_init();
	if (!curl || !share)
	{
		if (curl)
			curl_easy_cleanup(curl);
		throw HttpRequestException(lang::Format("{0}", "Unable to create a URL Connection"));
	}

	const size_t maxBody = m_maxBodyBytes > 0 ? static_cast<size_t>(m_maxBodyBytes) : MAX_BODY_BYTES;
	Transfer transfer = {&response, &m_cancel, maxBody, false, false};
	char errorText[CURL_ERROR_SIZE];
	errorText[0] = 0;
	long timeout = m_timeout > 0.f ? static_cast<long>(m_timeout) : HttpRequest::DEFAULT_TIMEOUT_MS;
	if (timeout < 1)
		timeout = 1;

	curl_slist* headers = nullptr;
	for (const auto& h : m_headers)
		headers = curl_slist_append(headers, (h.first + ": " + h.second).c_str());

	// Addresses come from fetched documents: a transfer that could not be
	// limited to http and https (and to a bounded redirect chain) is not made.
	const bool restricted =
		curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
		curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, m_httpsRedirectsOnly ? "https" : "http,https") == CURLE_OK &&
		curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS) == CURLE_OK;
	if (!restricted)
	{
		curl_easy_cleanup(curl);
		curl_slist_free_all(headers);
		throw HttpRequestException(lang::Format("{0}", "Unable to create a URL Connection"));
	}
	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
	curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
	curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(curl, CURLOPT_SHARE, share);
	curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
	curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
	curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
	curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
	curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
	curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	if (headers)
		curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
	if (!isGet)
	{
		curl_easy_setopt(curl, CURLOPT_POST, 1L);
		curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
		curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
	}

	std::string multiError;
	CURLcode rc = perform(curl, multiError);

	std::string error;
	if (rc == CURLE_OK)
	{
		long status = 0;
		char* effective = nullptr;
		curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
		curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
		response.status = static_cast<int>(status);
		response.url = effective ? effective : url;
		if (response.status != 0)
			response.cookies = cookiesFor(curl, response.url);
		else
			error = "No response from " + url;
	}
	else if (rc == CURLE_ABORTED_BY_CALLBACK && m_cancel.cancelled())
	{
		error = cancelled;
	}
	else if (!multiError.empty())
	{
		error = multiError;
	}
	else if (transfer.bodyTooLarge)
	{
		error = "The response of " + url + " is larger than " + std::to_string(maxBody) + " bytes";
	}
	else if (transfer.outOfMemory)
	{
		error = "Out of memory while receiving " + url;
	}
	else
	{
		error = errorText[0] ? errorText : curl_easy_strerror(rc);
	}

	curl_easy_cleanup(curl);
	curl_slist_free_all(headers);

	if (!error.empty())
	{
		response = HttpResponse();
		throw HttpRequestException(lang::Format("{0}", error));
	}
}

} // net
