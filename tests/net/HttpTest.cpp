// net::HttpRequest and net::HttpFileInputStream against a local server
// (tests/net/http_test_server.py on 127.0.0.1).

#include "Waits.h"

#include <net/HttpFileInputStream.h>
#include <net/HttpRequest.h>
#include <net/HttpRequestException.h>
#include <lang/CancelToken.h>
#include <lang/Functor.h>
#include <lang/Job.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

/**
 * The local server, shared by the test processes of one build tree: CTest
 * runs every test case in a process of its own, and starting Python for each
 * costs more than the tests. The first process starts a detached server that
 * ends by itself after SERVER_IDLE_SECONDS without requests and records its
 * port; the others find it there and check it with /ping, which answers a
 * token made from the server script (so a server of an older script is not
 * reused). A lock file keeps two processes from starting servers at once.
 */
class Server
{
public:
	static Server& instance()
	{
		static Server server;
		return server;
	}

	std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

	bool running() const { return m_port > 0; }

private:
	static constexpr int SERVER_IDLE_SECONDS = 20;

	int m_port = 0;

	Server()
	{
		// Nothing between the tests and the local server.
		setenv("no_proxy", "127.0.0.1,localhost", 1);
		setenv("NO_PROXY", "127.0.0.1,localhost", 1);

		const std::string script = std::string(FLINDOR_SOURCE_DIR) + "/tests/net/http_test_server.py";
		const std::string token = tokenOf(script);
		const std::string dir = std::string(FLINDOR_BINARY_DIR) + "/tests";
		mkdir(dir.c_str(), 0755);
		const std::string portFile = dir + "/http-test-server.port";

		int lock = open((dir + "/http-test-server.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
		if (lock < 0 || flock(lock, LOCK_EX) != 0)
		{
			if (lock >= 0)
				close(lock);
			return;
		}
		int port = 0;
		if (FILE* f = std::fopen(portFile.c_str(), "r"))
		{
			if (std::fscanf(f, "%d", &port) != 1)
				port = 0;
			std::fclose(f);
		}
		if (port <= 0 || ping(port) != token)
		{
			port = start(script, token);
			const std::string tmp = portFile + ".tmp";
			if (FILE* f = std::fopen(tmp.c_str(), "w"))
			{
				std::fprintf(f, "%d\n", port);
				std::fclose(f);
				std::rename(tmp.c_str(), portFile.c_str());
			}
		}
		m_port = port;
		flock(lock, LOCK_UN);
		close(lock);
	}

	static std::string tokenOf(const std::string& path)
	{
		std::string text;
		if (FILE* f = std::fopen(path.c_str(), "rb"))
		{
			char buf[4096];
			size_t n;
			while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
				text.append(buf, n);
			std::fclose(f);
		}
		return "flindor-" + std::to_string(std::hash<std::string>()(text));
	}

	/** The body of GET /ping on 127.0.0.1:port, or "" when nothing answers in time. */
	static std::string ping(int port)
	{
		int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (s < 0)
			return std::string();
		timeval tv = {2, 0};
		setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
		sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		a.sin_port = htons(static_cast<uint16_t>(port));
		std::string reply;
		if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0)
		{
			const char request[] = "GET /ping HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
			if (send(s, request, sizeof(request) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(request) - 1))
			{
				char buf[512];
				ssize_t n;
				while (reply.size() < 4096 && (n = recv(s, buf, sizeof(buf), 0)) > 0)
					reply.append(buf, static_cast<size_t>(n));
			}
		}
		close(s);
		const size_t body = reply.find("\r\n\r\n");
		if (reply.rfind("HTTP/1.0 200", 0) != 0 || body == std::string::npos)
			return std::string();
		return reply.substr(body + 4);
	}

	/** Starts a detached server (its own session, no descriptor of ours but the port pipe); its port, or 0. */
	static int start(const std::string& script, const std::string& token)
	{
		int out[2];
		if (pipe2(out, O_CLOEXEC) != 0)
			return 0;
		const std::string idle = std::to_string(SERVER_IDLE_SECONDS);
		pid_t child = fork();
		if (child == 0)
		{
			setsid();
			if (fork() != 0)
				_exit(0);
			// Keep none of the test process's descriptors (CTest waits for its output pipes to close).
			int null = open("/dev/null", O_RDWR);
			dup2(null, 0);
			dup2(out[1], 1);
			dup2(null, 2);
			for (int fd = 3; fd < 1024; ++fd)
				close(fd);
			execlp("python3", "python3", script.c_str(), "--idle", idle.c_str(), token.c_str(), static_cast<char*>(nullptr));
			_exit(127);
		}
		close(out[1]);
		int port = 0;
		if (child > 0)
		{
			waitpid(child, nullptr, 0);
			FILE* f = fdopen(out[0], "r");
			if (f && std::fscanf(f, "PORT %d", &port) != 1)
				port = 0;
			if (f)
				std::fclose(f);
			else
				close(out[0]);
		}
		else
		{
			close(out[0]);
		}
		return port;
	}
};

class Http : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(Server::instance().running()) << "the test server did not start";
	}

	static std::string url(const std::string& path) { return Server::instance().url(path); }
};

std::string failureOf(const std::function<void()>& f)
{
	try
	{
		f();
	}
	catch (const net::HttpRequestException& e)
	{
		return e.what();
	}
	return "(nothing thrown)";
}

bool has(const std::vector<std::string>& v, const std::string& s)
{
	return std::find(v.begin(), v.end(), s) != v.end();
}

/** A port on 127.0.0.1 on which nothing listens. */
int closedPort()
{
	int s = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
	socklen_t len = sizeof(a);
	getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
	close(s);
	return ntohs(a.sin_port);
}

} // namespace

TEST_F(Http, ErrorStatusReturnsItsBody)
{
	net::HttpResponse r = net::HttpRequest().get(url("/status/404"));
	EXPECT_EQ(r.status, 404);
	EXPECT_EQ(r.body, "not here");
	EXPECT_EQ(r.url, url("/status/404"));

	net::HttpFileInputStream in(url("/status/404"));
	char buf[16] = {};
	EXPECT_EQ(in.available(), 8);
	EXPECT_EQ(in.read(buf, sizeof(buf)), 8);
	EXPECT_EQ(std::string(buf), "not here");
}

TEST_F(Http, HeaderFieldsAreNameColonValue)
{
	net::HttpResponse r = net::HttpRequest().get(url("/text"));
	EXPECT_EQ(r.status, 200);
	EXPECT_EQ(r.body, "hello");
	EXPECT_TRUE(has(r.headers, "Content-Type:text/html"));
	EXPECT_TRUE(has(r.headers, "Content-Length:5"));
}

TEST_F(Http, RedirectChainEndsAtTheFinalResponse)
{
	net::HttpResponse r = net::HttpRequest().get(url("/redirect/3"));
	EXPECT_EQ(r.status, 200);
	EXPECT_EQ(r.url, url("/redirect/0"));
	EXPECT_EQ(r.body, "final");
	// Only the final response's fields.
	EXPECT_TRUE(has(r.headers, "X-Hop:0"));
	for (const std::string& h : r.headers)
	{
		EXPECT_NE(h.rfind("Location:", 0), 0u) << h;
		EXPECT_NE(h, "X-Hop:1");
	}
}

TEST_F(Http, EndlessRedirectsThrow)
{
	EXPECT_NE(failureOf([] { net::HttpRequest().get(url("/loop")); }).find("redirect"), std::string::npos);
}

TEST_F(Http, CookiesLiveInOneSharedStore)
{
	net::HttpResponse r = net::HttpRequest().get(url("/setcookie/c1"));
	EXPECT_EQ(r.status, 200);
	EXPECT_TRUE(has(r.cookies, "127.0.0.1\tTRUE\t/\tFALSE\t\tc1_session\tabc"));
	bool keep = false;
	for (const std::string& c : r.cookies)
	{
		EXPECT_EQ(c.find("c1_other"), std::string::npos) << "cookie of another path: " << c;
		if (c.rfind("127.0.0.1\tTRUE\t/\tFALSE\t", 0) == 0 && c.find("\tc1_keep\txyz") != std::string::npos)
		{
			long long expires = std::atoll(c.c_str() + std::string("127.0.0.1\tTRUE\t/\tFALSE\t").size());
			long long now = static_cast<long long>(time(nullptr));
			EXPECT_GT(expires, now + 86000);
			EXPECT_LT(expires, now + 86800);
			keep = true;
		}
	}
	EXPECT_TRUE(keep);

	// Another request object sends them back.
	net::HttpResponse echo = net::HttpRequest().get(url("/echo-cookie"));
	EXPECT_NE(echo.body.find("c1_session=abc"), std::string::npos) << echo.body;
	EXPECT_NE(echo.body.find("c1_keep=xyz"), std::string::npos) << echo.body;
	EXPECT_EQ(echo.body.find("c1_other"), std::string::npos) << echo.body;
}

TEST_F(Http, GzipBodyIsDecoded)
{
	net::HttpResponse r = net::HttpRequest().get(url("/gzip"));
	std::string expected;
	for (int i = 0; i < 200; ++i)
		expected += "compressed text ";
	EXPECT_EQ(r.body, expected);
}

TEST_F(Http, EmptyBody)
{
	net::HttpFileInputStream in(url("/empty"));
	char c;
	EXPECT_EQ(in.available(), 0);
	EXPECT_EQ(in.read(&c, 1), 0);
	EXPECT_EQ(in.toString(), url("/empty"));
}

TEST_F(Http, DeclaredLengthLongerThanTheBodyThrows)
{
	std::string message = failureOf([] { net::HttpRequest().get(url("/lying-length")); });
	EXPECT_NE(message, "(nothing thrown)");
}

TEST_F(Http, ClosedPortThrows)
{
	std::string address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";
	std::string message = failureOf([&] { net::HttpRequest().get(address); });
	EXPECT_NE(message, "(nothing thrown)");
	EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
	EXPECT_NE(failureOf([&] { net::HttpFileInputStream in(address); }), "(nothing thrown)");
}

TEST_F(Http, OnlyHttpAndHttpsAreFetched)
{
	for (const std::string& address : {std::string("file:///etc/passwd"), url("/to-file"), std::string("ftp://127.0.0.1/x")})
	{
		std::string message = failureOf([&] { net::HttpRequest().get(address); });
		EXPECT_NE(message, "(nothing thrown)") << address;
		EXPECT_NE(message.find("not supported"), std::string::npos) << address << ": " << message;
	}
}

TEST_F(Http, StallingServerTimesOut)
{
	net::HttpRequest request;
	request.setTimeout(300);
	auto start = std::chrono::steady_clock::now();
	std::string message = failureOf([&] { request.get(url("/stall")); });
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_NE(message.find("timed out"), std::string::npos) << message;
	EXPECT_LT(seconds, 5.0);
}

namespace
{

/** Fetches an address on a worker thread. */
struct Fetcher
{
	std::string address;
	std::string body;
	std::string error;

	void run()
	{
		try
		{
			net::HttpFileInputStream in(address);
			body.resize(in.available());
			in.read(&body[0], static_cast<int>(body.size()));
		}
		catch (const net::HttpRequestException& e)
		{
			error = e.what();
		}
	}
};

} // namespace

TEST_F(Http, FetchFromWorkerThread)
{
	Fetcher ok{url("/text"), "", ""};
	Fetcher bad{"file:///etc/passwd", "", ""};
	{
		lang::Ptr<lang::Thread> t1 = new lang::Thread(lang::Functor(&Fetcher::run, &ok), true);
		lang::Ptr<lang::Thread> t2 = new lang::Thread(lang::Functor(&Fetcher::run, &bad), true);
	} // joined here
	EXPECT_EQ(ok.body, "hello");
	EXPECT_EQ(ok.error, "");
	EXPECT_NE(bad.error, "");
}

// --- cancellation and jobs ------------------------------------------------------

namespace
{

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point t0)
{
	return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

TEST_F(Http, CancelledTokenAbortsAStalledTransfer)
{
	struct Case
	{
		const char* name;
		int cancelAfterMs; // -1: cancelled before the request starts
	};
	for (const Case& c : {Case{"before", -1}, Case{"while stalled", 300}})
	{
		SCOPED_TRACE(c.name);
		lang::CancelToken token;
		Clock::time_point cancelledAt = Clock::now();
		if (c.cancelAfterMs < 0)
			token.cancel();
		net::HttpRequest request;
		request.setCancelToken(token);
		std::thread canceller([&] {
			if (c.cancelAfterMs >= 0)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
				cancelledAt = Clock::now();
				token.cancel();
			}
		});
		const std::string message = failureOf([&] { request.get(url("/stall")); });
		const Clock::time_point returnedAt = Clock::now();
		canceller.join();
		EXPECT_EQ(message, "The transfer of " + url("/stall") + " was cancelled");
		// Within a fraction of a second of the cancel (the stall lasts an hour, the time-out a minute).
		EXPECT_LT(std::chrono::duration<double>(returnedAt - cancelledAt).count(), 0.5);
	}
}

TEST_F(Http, ResultOfAFetchJobArrivesThroughPoll)
{
	auto fetch = [](const std::string& address) {
		return lang::Job<std::string>::start([address](const lang::CancelToken& cancel) {
			net::HttpFileInputStream in(address, cancel);
			std::string body(static_cast<size_t>(in.available()), '\0');
			if (!body.empty())
				in.read(&body[0], static_cast<int>(body.size()));
			return body;
		});
	};
	lang::Job<std::string> ok = fetch(url("/text"));
	lang::Job<std::string> bad = fetch("http://127.0.0.1:" + std::to_string(closedPort()) + "/x");
	const Clock::time_point start = Clock::now();
	while (!(ok.poll() && bad.poll()) && secondsSince(start) < testwait::LIMIT_SECONDS)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(ok.poll()) << "the fetch of /text did not end";
	ASSERT_TRUE(bad.poll()) << "the fetch from a closed port did not end";
	EXPECT_FALSE(ok.failed()) << ok.error();
	EXPECT_EQ(ok.value(), "hello");
	EXPECT_TRUE(bad.failed());
	EXPECT_NE(bad.error().find("127.0.0.1"), std::string::npos) << bad.error();
	EXPECT_THROW(bad.value(), net::HttpRequestException);
}

namespace
{

/** An object that owns a fetch, as a game object does. */
struct FetchOwner
{
	lang::Job<std::string> fetch;
};

} // namespace

// Quitting with a fetch in flight: destroying the owner cancels the job, the
// transfer is aborted and the job's thread has ended when the owner is gone.
TEST_F(Http, DestroyingTheOwnerOfAStalledFetchTakesUnderASecond)
{
	// What the job tells about its end; the test reads it once the job's thread is joined.
	auto outcome = std::make_shared<std::string>();
	auto requested = std::make_shared<std::atomic<bool>>(false);
	const std::string address = url("/stall");
	std::unique_ptr<FetchOwner> owner(new FetchOwner);
	owner->fetch = lang::Job<std::string>::start([address, outcome, requested](const lang::CancelToken& cancel) {
		try
		{
			*requested = true;
			net::HttpFileInputStream in(address, cancel);
			*outcome = "answered";
		}
		catch (const net::HttpRequestException& e)
		{
			*outcome = e.what();
			throw;
		}
		return std::string();
	});
	while (!*requested)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	std::this_thread::sleep_for(std::chrono::milliseconds(200)); // well into the stall
	EXPECT_FALSE(owner->fetch.poll());

	const Clock::time_point start = Clock::now();
	owner.reset();
	EXPECT_LT(secondsSince(start), 1.0);
	EXPECT_EQ(*outcome, "The transfer of " + address + " was cancelled");
}

TEST_F(Http, PostSendsItsBodyAndHeaderFields)
{
	net::HttpRequest request;
	request.setHeader("Content-Type", "text/plain");
	request.setHeader("Content-Type", "application/octet-stream");
	const std::string body("\x00\x01\xff post", 8);
	net::HttpResponse r = request.post(url("/echo-post"), body);
	EXPECT_EQ(r.status, 200);
	EXPECT_EQ(r.body, "application/octet-stream|" + body);

	// A 303 answer to a POST is fetched with a GET.
	r = net::HttpRequest().post(url("/post-redirect"), "x");
	EXPECT_EQ(r.status, 200);
	EXPECT_EQ(r.body, "hello");
}

TEST_F(Http, HttpsOnlyRedirectsRefuseAnHttpTarget)
{
	net::HttpRequest request;
	request.setHttpsRedirectsOnly(true);
	EXPECT_NE(failureOf([&] { request.get(url("/redirect/1")); }), "(nothing thrown)");
	// A first address of http is still fetched.
	EXPECT_EQ(request.get(url("/text")).body, "hello");
}

TEST_F(Http, BodyLimitFailsALargerResponse)
{
	net::HttpRequest request;
	request.setMaxBodyBytes(5);
	EXPECT_EQ(request.get(url("/text")).body, "hello");
	request.setMaxBodyBytes(4);
	EXPECT_NE(failureOf([&] { request.get(url("/text")); }).find("larger than 4 bytes"), std::string::npos);
}
