// net::HttpRequest and net::HttpFileInputStream against a local server
// (tests/net/http_test_server.py on 127.0.0.1).

#include <net/HttpFileInputStream.h>
#include <net/HttpRequest.h>
#include <net/HttpRequestException.h>
#include <lang/Functor.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

/** The local server, started once per test program. */
class Server
{
public:
	// Function-local static: the server is started by the first call (from the first test's SetUp)
	// and stopped by its destructor at program exit, so every test shares one server process and
	// port.
	static Server& instance()
	{
		static Server server;
		return server;
	}

	std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

	// m_port stays 0 when a pipe fails, when the child never prints, or when its first output does
	// not match "PORT %d".
	bool running() const { return m_port > 0; }

private:
	pid_t m_pid = -1;
	// Write end of the child's stdin pipe, held open for as long as the server should run.
	int m_stdin = -1;
	int m_port = 0;

	Server()
	{
		// Nothing between the tests and the local server.
		setenv("no_proxy", "127.0.0.1,localhost", 1);
		setenv("NO_PROXY", "127.0.0.1,localhost", 1);
		int in[2], out[2];
		if (pipe(in) != 0 || pipe(out) != 0)
			return;
		m_pid = fork();
		if (m_pid == 0)
		{
			// The child makes the read end of `in` its stdin and the write end of `out` its
			// stdout, then closes the ends only the parent uses.
			dup2(in[0], 0);
			dup2(out[1], 1);
			close(in[1]);
			close(out[0]);
			std::string script = std::string(FLINDOR_SOURCE_DIR) + "/tests/net/http_test_server.py";
			execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
			// _exit rather than exit, so a child that could not start python3 runs none of the
			// parent's atexit handlers or static destructors; 127 is the usual "command not found"
			// status.
			_exit(127);
		}
		// The parent drops the child's ends; without closing out[1], fscanf would block forever
		// instead of seeing end-of-file if the child died before printing.
		close(in[0]);
		close(out[1]);
		m_stdin = in[1];
		FILE* f = fdopen(out[0], "r");
		// Reading blocks until the server writes its "PORT n" line, so no test runs before the
		// server has reported its port.
		if (f && std::fscanf(f, "PORT %d", &m_port) != 1)
			m_port = 0;
		if (f)
			std::fclose(f);
	}

	~Server()
	{
		if (m_stdin >= 0)
			close(m_stdin); // the server exits when its input closes
		if (m_pid > 0)
		{
			// waitpid reaps the child, so no zombie remains after the test program ends.
			kill(m_pid, SIGTERM);
			waitpid(m_pid, nullptr, 0);
		}
	}
};

class Http : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// An ASSERT in SetUp fails the test and skips its body, so every test reports the same
		// clear cause when the server is missing.
		ASSERT_TRUE(Server::instance().running()) << "the test server did not start";
	}

	static std::string url(const std::string& path) { return Server::instance().url(path); }
};

// Runs f and returns the exception message, or the marker "(nothing thrown)"; exceptions of other
// types escape to gtest and fail the test there.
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
	// Binding to port 0 lets the kernel choose a free port, and getsockname reads it back; the
	// socket never listens and is closed, so connections to that port are refused.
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
	// A 404 comes back as a response, not an exception; the stream reads the same body, "not here"
	// with 8 bytes, so available() is 8 and a read into 16 bytes returns 8, with the zeroed buffer
	// ending the string.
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
	// Fields are stored as name, colon and value with no space after the colon.
	EXPECT_TRUE(has(r.headers, "Content-Type:text/html"));
	EXPECT_TRUE(has(r.headers, "Content-Length:5"));
}

TEST_F(Http, RedirectChainEndsAtTheFinalResponse)
{
	net::HttpResponse r = net::HttpRequest().get(url("/redirect/3"));
	EXPECT_EQ(r.status, 200);
	// r.url is where the chain ended, not the address asked for.
	EXPECT_EQ(r.url, url("/redirect/0"));
	EXPECT_EQ(r.body, "final");
	// Only the final response's fields.
	EXPECT_TRUE(has(r.headers, "X-Hop:0"));
	for (const std::string& h : r.headers)
	{
		// rfind with position 0 tests for a prefix; no Location field from an earlier hop may
		// remain.
		EXPECT_NE(h.rfind("Location:", 0), 0u) << h;
		EXPECT_NE(h, "X-Hop:1");
	}
}

TEST_F(Http, EndlessRedirectsThrow)
{
	// The message must mention "redirect", so a redirect limit, not some other failure, is what
	// stops the loop.
	EXPECT_NE(failureOf([] { net::HttpRequest().get(url("/loop")); }).find("redirect"), std::string::npos);
}

TEST_F(Http, CookiesLiveInOneSharedStore)
{
	net::HttpResponse r = net::HttpRequest().get(url("/setcookie/c1"));
	EXPECT_EQ(r.status, 200);
	// Each cookie is a tab-separated line: domain, subdomain flag, path, secure flag, expiry,
	// name, value; an empty expiry field marks a session cookie.
	EXPECT_TRUE(has(r.cookies, "127.0.0.1\tTRUE\t/\tFALSE\t\tc1_session\tabc"));
	bool keep = false;
	for (const std::string& c : r.cookies)
	{
		EXPECT_EQ(c.find("c1_other"), std::string::npos) << "cookie of another path: " << c;
		if (c.rfind("127.0.0.1\tTRUE\t/\tFALSE\t", 0) == 0 && c.find("\tc1_keep\txyz") != std::string::npos)
		{
			// atoll reads the expiry field that follows the fixed prefix and stops at the next
			// tab; the window now+86000 to now+86800 accepts a lifetime of one day (86400 s) give
			// or take 400 s.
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
	// A second HttpRequest object sends both cookies back, so the store is shared between request
	// objects; the cookie set for another path is neither stored nor sent.
	EXPECT_NE(echo.body.find("c1_session=abc"), std::string::npos) << echo.body;
	EXPECT_NE(echo.body.find("c1_keep=xyz"), std::string::npos) << echo.body;
	EXPECT_EQ(echo.body.find("c1_other"), std::string::npos) << echo.body;
}

TEST_F(Http, GzipBodyIsDecoded)
{
	net::HttpResponse r = net::HttpRequest().get(url("/gzip"));
	std::string expected;
	// 200 copies of a 16-byte phrase: 3200 bytes expected after decoding.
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
	// toString gives the address the stream was opened with.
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
	// Constructing the stream is enough to connect, so the constructor itself must throw.
	EXPECT_NE(failureOf([&] { net::HttpFileInputStream in(address); }), "(nothing thrown)");
}

TEST_F(Http, OnlyHttpAndHttpsAreFetched)
{
	// The same "not supported" refusal is expected for the two other schemes and for an address on
	// the local test server.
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
	// A bound of 5 s shows the request gave up on the stalled server instead of waiting for it.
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

	// Only HttpRequestException is caught and kept in error, so a failed fetch never escapes the
	// worker thread; available() sizes body for one read.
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
		// Both fetches run at once; ok and bad outlive this block, so the references the threads
		// hold stay valid until the join.
		lang::Ptr<lang::Thread> t1 = new lang::Thread(lang::Functor(&Fetcher::run, &ok), true);
		lang::Ptr<lang::Thread> t2 = new lang::Thread(lang::Functor(&Fetcher::run, &bad), true);
	} // joined here
	EXPECT_EQ(ok.body, "hello");
	EXPECT_EQ(ok.error, "");
	// A refused scheme on a worker thread comes back as an error string.
	EXPECT_NE(bad.error, "");
}
