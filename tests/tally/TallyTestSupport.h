// Shared pieces of the analytics tests: a folder of their own, a clock the
// test sets, a loopback HTTP server that records requests and answers as
// told, and the independent report decoder (decode_report.py).

#ifndef TESTS_TALLY_TALLYTESTSUPPORT_H
#define TESTS_TALLY_TALLYTESTSUPPORT_H

#include <tally/agent/Tally.h>
#include <tally/agent/TallySession.h>
#include <tally/agent/TallyUtil.h>

#include "Waits.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tallytest
{

// --- files ------------------------------------------------------------------------------

inline std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
}

inline bool fileExists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

inline int fileMode(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

inline void removeTree(const std::string& path)
{
	if (!path.empty() && path.find("/tally-test-") != std::string::npos)
		std::system(("rm -rf '" + path + "'").c_str());
}

// --- the clock ------------------------------------------------------------------------------

inline std::atomic<double>& fakeNow()
{
	static std::atomic<double> now{1700000000.0};
	return now;
}

inline tally::agent::Date fakeClock()
{
	return fakeNow().load();
}

// --- the report decoder -------------------------------------------------------------------

struct JsonDeleter
{
	void operator()(cJSON* j) const { cJSON_Delete(j); }
};
typedef std::unique_ptr<cJSON, JsonDeleter> Json;

/** Runs the command and returns its standard output; *status gets its exit status. */
inline std::string run(const std::string& command, int* status)
{
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	if (!p)
	{
		*status = -1;
		return out;
	}
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
		out.append(buffer, n);
	const int rc = pclose(p);
	*status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
	return out;
}

inline std::string decoderCommand()
{
	// The system's interpreter when there is one: wrappers in front of python3 can take seconds to start.
	const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	return std::string(python) + " '" + FLINDOR_SOURCE_DIR + "/tests/tally/decode_report.py'";
}

/** The decoder's reading of each report file, in order; fails the test when it refuses one. */
inline std::vector<Json> decodeReports(const std::vector<std::string>& paths)
{
	std::string command = decoderCommand();
	for (const std::string& path : paths)
		command += " '" + path + "'";
	int status = 0;
	const std::string out = run(command, &status);
	EXPECT_EQ(status, 0) << "the decoder refused a report:\n"
						 << out;
	std::vector<Json> reports;
	std::istringstream lines(out);
	std::string line;
	while (std::getline(lines, line))
		reports.emplace_back(cJSON_Parse(line.c_str()));
	return reports;
}

inline const cJSON* at(const cJSON* j, const char* key)
{
	return j ? cJSON_GetObjectItemCaseSensitive(j, key) : nullptr;
}

inline double num(const cJSON* j, const char* key)
{
	const cJSON* v = at(j, key);
	return v && cJSON_IsNumber(v) ? v->valuedouble : -12345.0;
}

inline std::string str(const cJSON* j, const char* key)
{
	const cJSON* v = at(j, key);
	return v && cJSON_IsString(v) ? v->valuestring : std::string("<absent>");
}

inline int count(const cJSON* j, const char* key)
{
	const cJSON* v = at(j, key);
	return v && cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}

inline const cJSON* item(const cJSON* j, const char* key, int i)
{
	const cJSON* v = at(j, key);
	return v && cJSON_IsArray(v) ? cJSON_GetArrayItem(v, i) : nullptr;
}

// --- the loopback server -------------------------------------------------------------------

/**
 * An HTTP server on 127.0.0.1 in the test process. Each request is recorded
 * and answered with the status set (200 by default) after the delay set.
 */
class LoopbackServer
{
public:
	struct Request
	{
		std::string method;
		std::string path;
		std::string contentType;
		std::string body;
	};

	LoopbackServer()
	{
		m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		int one = 1;
		setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
		if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(m_listen, 16) != 0)
			return;
		socklen_t len = sizeof(a);
		getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
		m_port = ntohs(a.sin_port);
		m_thread = std::thread([this] { serve(); });
	}

	~LoopbackServer()
	{
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_stop = true;
		}
		m_changed.notify_all();
		if (m_thread.joinable())
			m_thread.join();
		for (std::thread& t : m_connections)
			t.join();
		close(m_listen);
	}

	int port() const { return m_port; }

	std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

	void answer(int status, int delayMs = 0)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_status = status;
		m_delayMs = delayMs;
	}

	std::vector<Request> requests()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_requests;
	}

	/** Waits until n requests arrived (at most timeoutMs); true when they did. */
	bool waitForRequests(size_t n, int timeoutMs = testwait::LIMIT_MS)
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
	}

	/** Waits until n answers were sent (at most timeoutMs); true when they were. */
	bool waitForAnswers(size_t n, int timeoutMs = testwait::LIMIT_MS)
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_answers >= n; });
	}

private:
	int m_listen = -1;
	int m_port = 0;
	std::thread m_thread;
	std::vector<std::thread> m_connections;
	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::vector<Request> m_requests;
	bool m_stop = false;
	size_t m_answers = 0;
	int m_status = 200;
	int m_delayMs = 0;

	bool stopping()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_stop;
	}

	void serve()
	{
		while (!stopping())
		{
			pollfd p = {m_listen, POLLIN, 0};
			if (::poll(&p, 1, 50) <= 0)
				continue;
			int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
			if (c < 0)
				continue;
			m_connections.emplace_back([this, c] { handle(c); });
		}
	}

	static std::string lower(std::string s)
	{
		for (char& ch : s)
			ch = char(std::tolower(static_cast<unsigned char>(ch)));
		return s;
	}

	void handle(int c)
	{
		timeval tv = {testwait::LIMIT_MS / 1000, 0};
		setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		std::string data;
		char buffer[65536];
		size_t headerEnd = std::string::npos;
		size_t length = 0;
		Request r;
		for (;;)
		{
			ssize_t n = recv(c, buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				close(c);
				return;
			}
			data.append(buffer, size_t(n));
			if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos)
			{
				std::istringstream head(data.substr(0, headerEnd));
				std::string line;
				std::getline(head, line);
				std::istringstream first(line);
				first >> r.method >> r.path;
				while (std::getline(head, line))
				{
					if (!line.empty() && line.back() == '\r')
						line.pop_back();
					const size_t colon = line.find(':');
					if (colon == std::string::npos)
						continue;
					const std::string name = lower(line.substr(0, colon));
					std::string value = line.substr(colon + 1);
					while (!value.empty() && value[0] == ' ')
						value.erase(0, 1);
					if (name == "content-length")
						length = size_t(std::atol(value.c_str()));
					else if (name == "content-type")
						r.contentType = value;
				}
			}
			if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length)
				break;
		}
		r.body = data.substr(headerEnd + 4, length);
		int status, delay;
		{
			std::unique_lock<std::mutex> lock(m_mutex);
			m_requests.push_back(r);
			status = m_status;
			delay = m_delayMs;
			m_changed.notify_all();
			if (delay > 0)
				m_changed.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_stop; });
		}
		const std::string reply = "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
		send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
		close(c);
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			++m_answers;
		}
		m_changed.notify_all();
	}
};

// --- the fixture -------------------------------------------------------------------------

/**
 * A test of the analytics library: the library's files in a folder of the
 * test's own, the fake clock, and everything the library keeps forgotten
 * afterwards.
 */
class TallyTest : public ::testing::Test
{
public:
	std::string folder;

protected:
	void SetUp() override
	{
		char path[] = "/tmp/tally-test-XXXXXX";
		ASSERT_NE(mkdtemp(path), nullptr);
		folder = path;
		setenv("no_proxy", "127.0.0.1,localhost", 1);
		setenv("NO_PROXY", "127.0.0.1,localhost", 1);
		tally::agent::Tally::shutdown();
		tally::agent::TallyUtil::setDataFolder(folder + "/data");
		tally::agent::TallySession::setPasteboardFolder(folder + "/shared");
		fakeNow() = 1700000000.0;
		tally::agent::TallyUtil::setClock(&fakeClock);
	}

	void TearDown() override
	{
		tally::agent::Tally::shutdown();
		tally::agent::TallySession::setTimeoutsForTesting(0, 0);
		tally::agent::TallyUtil::setClock(nullptr);
		tally::agent::TallyUtil::setDataFolder(std::string());
		tally::agent::TallySession::setPasteboardFolder(std::string());
		removeTree(folder);
	}

	/** Writes bytes to a file of the test's folder and returns its path. */
	std::string save(const std::string& name, const std::string& bytes)
	{
		const std::string path = folder + "/" + name;
		writeFile(path, bytes);
		return path;
	}

	/** Takes the outcomes of the reports until none is in flight (at most timeoutMs); true when none is. */
	static bool settle(int timeoutMs = testwait::LIMIT_MS)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		for (;;)
		{
			tally::agent::Tally::heartBeat();
			if (tally::agent::TallySession::tasksInFlight() == 0)
				return true;
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
};

} // namespace tallytest

#endif // TESTS_TALLY_TALLYTESTSUPPORT_H
