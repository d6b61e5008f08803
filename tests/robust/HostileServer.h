// A hostile HTTP server on 127.0.0.1: each path is one way of answering
// badly (garbage, silence, endless or huge bodies and headers, redirect
// loops, broken compression, lying lengths, resets). A thread per
// connection; the server ends every connection when it is destroyed.

#ifndef TESTS_ROBUST_HOSTILESERVER_H
#define TESTS_ROBUST_HOSTILESERVER_H

#include "Waits.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace robusttest
{

// Answers each loopback connection on its own thread with the misbehaviour its request path names.
// acceptLoop polls the listener and hands every accepted socket to a thread that runs serve and
// then closes it. serve reads one request head, takes the path between its first two spaces and
// branches on it; the streaming branches loop until send fails. m_stop is the shared shutdown flag
// that send, stall, peerThere and readRequest check, which lets the destructor end every stalled
// or endless answer. m_requests counts the request heads whose path parsed.
class HostileServer
{
public:
	/** The paths, each a way of answering badly. */
	static const std::vector<std::string>& paths()
	{
		// "/redirect-chain/0" is only the start of a chain serve answers for any number, and
		// "/promo/" prefixes that serve answers are not in this list.
		static const std::vector<std::string> all = {"/garbage-status", "/binary", "/no-answer", "/reset",
			"/reset-mid-body", "/stall", "/stall-headers", "/stall-body", "/trickle", "/endless", "/endless-chunked",
			"/huge", "/huge-headers", "/long-header-line", "/redirect-loop", "/redirect-chain/0", "/redirect-file",
			"/redirect-gopher", "/bad-gzip", "/gzip-bomb", "/bad-deflate", "/unknown-encoding", "/length-short",
			"/length-long", "/length-negative", "/length-twice", "/bad-chunk", "/continue-flood", "/status-999",
			"/http09", "/empty-status"};
		return all;
	}

	HostileServer()
	{
		m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		const int one = 1;
		setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// Port 0 makes the kernel choose a free port, which getsockname reads back into m_port
		// below.
		address.sin_port = 0;
		// When bind or listen fails, m_port stays 0 and no acceptor starts, yet the destructor
		// still closes the socket.
		if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 64) != 0)
			return;
		socklen_t length = sizeof(address);
		getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
		m_port = ntohs(address.sin_port);
		m_acceptor = std::thread([this] { acceptLoop(); });
	}

	~HostileServer()
	{
		// The flag is set before the join so acceptLoop's 20 ms poll notices it and returns. The
		// acceptor is joined before m_threads is swapped, so no connection thread can be appended
		// after the swap.
		m_stop = true;
		if (m_acceptor.joinable())
			m_acceptor.join();
		close(m_listener);
		std::vector<std::thread> threads;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			// Swapping under the lock and joining outside it keeps the mutex free while connection
			// threads wind down.
			threads.swap(m_threads);
		}
		for (std::thread& t : threads)
			t.join();
	}

	int port() const { return m_port; }
	std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
	std::string url(const std::string& path) const { return base() + path; }
	/** Requests seen so far. */
	int requests() const { return m_requests; }

private:
	int m_listener = -1;
	int m_port = 0;
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_requests{0};
	std::thread m_acceptor;
	std::mutex m_mutex;
	std::vector<std::thread> m_threads;

	void acceptLoop()
	{
		while (!m_stop)
		{
			struct pollfd p = {m_listener, POLLIN, 0};
			// The 20 ms timeout bounds how long a stop request waits; a timeout or poll error
			// simply loops back to check m_stop.
			if (poll(&p, 1, 20) <= 0)
				continue;
			const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
			if (fd < 0)
				continue;
			// Guards m_threads against the destructor's swap while a new connection thread is
			// added.
			std::lock_guard<std::mutex> lock(m_mutex);
			m_threads.emplace_back([this, fd] {
				serve(fd);
				close(fd);
			});
		}
	}

	/** True while the server runs and the peer has not closed its side. */
	bool peerThere(int fd)
	{
		if (m_stop)
			return false;
		struct pollfd p = {fd, POLLIN, 0};
		// With a zero timeout this only looks. A readable socket is peeked for one byte: 0 means
		// the peer shut its side, below 0 an error, and any data stays unread thanks to MSG_PEEK.
		if (poll(&p, 1, 0) > 0)
		{
			char c;
			if (recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
				return false;
		}
		// When poll found nothing, revents stays 0 and the peer counts as present.
		return !(p.revents & (POLLHUP | POLLERR));
	}

	/** Sends all of it; false when the peer went or the server stops. */
	bool send(int fd, const std::string& bytes)
	{
		size_t done = 0;
		while (done < bytes.size())
		{
			if (m_stop)
				return false;
			struct pollfd p = {fd, POLLOUT, 0};
			if (poll(&p, 1, 20) <= 0)
				continue;
			// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
			// MSG_DONTWAIT keeps a full buffer from blocking past the m_stop check.
			const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
			// EAGAIN and EINTR retry; any other error, or 0 bytes sent, ends the answer.
			if (n < 0 && (errno == EAGAIN || errno == EINTR))
				continue;
			if (n <= 0)
				return false;
			done += size_t(n);
		}
		return true;
	}

	/** Waits, silent, until the peer leaves or the server stops. */
	void stall(int fd)
	{
		while (peerThere(fd))
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}

	/** The request's path (the head read up to its blank line); "" when none came. */
	std::string readRequest(int fd)
	{
		std::string head;
		const auto end = testwait::deadline();
		// Reading stops at the blank line, at 64 KiB, on stop, or at the testwait deadline; the
		// path is then parsed from whatever arrived.
		while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !m_stop && testwait::before(end))
		{
			struct pollfd p = {fd, POLLIN, 0};
			if (poll(&p, 1, 20) <= 0)
				continue;
			char buffer[4096];
			const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
			if (n <= 0)
				return std::string();
			head.append(buffer, size_t(n));
		}
		const size_t space = head.find(' ');
		// For "GET /stall HTTP/1.1", space is 3 and second is 10, so the substring from 4 of
		// length 6 is "/stall".
		const size_t second = head.find(' ', space + 1);
		if (space == std::string::npos || second == std::string::npos)
			return std::string();
		// A POST's body is not read: the answer does not depend on it.
		++m_requests;
		return head.substr(space + 1, second - space - 1);
	}

	static std::string gzipOf(const std::string& plain, size_t repeat, int windowBits)
	{
		z_stream z = {};
		// Level 1 with memLevel 9; windowBits of 15 + 16 makes zlib write a gzip wrapper rather
		// than a zlib one.
		deflateInit2(&z, 1, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
		std::string out;
		std::vector<unsigned char> buffer(1 << 16);
		// The input is fed repeat times with Z_NO_FLUSH, then once more with no input and
		// Z_FINISH; the inner loop drains output until a pass leaves room in the 64 KiB buffer.
		for (size_t i = 0; i <= repeat; ++i)
		{
			const bool last = i == repeat;
			z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
			z.avail_in = last ? 0 : uInt(plain.size());
			do
			{
				z.next_out = buffer.data();
				z.avail_out = uInt(buffer.size());
				deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
				out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
			} while (z.avail_out == 0);
		}
		deflateEnd(&z);
		return out;
	}

	/** 128 MiB of zeros as gzip (about 600 KiB), made once. */
	static const std::string& gzipBomb()
	{
		// 1 MiB of zeros fed 128 times gives 128 MiB; the static is built on first use and reused
		// afterwards.
		static const std::string bomb = gzipOf(std::string(1 << 20, '\0'), 128, 15 + 16);
		return bomb;
	}

	void serve(int fd)
	{
		const std::string path = readRequest(fd);
		if (path.empty())
			return;
		const std::string ok = "HTTP/1.1 200 OK\r\n";
		if (path == "/garbage-status")
			send(fd, "HELLO THERE GENERAL\r\nnot: a header\r\n\r\nand a body");
		else if (path == "/binary")
		{
			std::string noise(8192, '\0');
			unsigned x = 12345;
			for (char& c : noise)
				c = char((x = x * 1103515245u + 12345u) >> 16);
			send(fd, noise);
		}
		else if (path == "/no-answer")
			return;
		else if (path == "/reset" || path == "/reset-mid-body")
		{
			if (path == "/reset-mid-body")
				send(fd, ok + "Content-Length: 100000\r\n\r\n" + std::string(5000, 'r'));
			// Linger on with a zero timeout makes the close after serve returns send a reset
			// instead of an orderly close.
			struct linger l = {1, 0};
			setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
		}
		else if (path == "/stall")
			stall(fd);
		else if (path == "/stall-headers")
		{
			send(fd, ok + "Content-Type: text/plain\r\n");
			stall(fd);
		}
		else if (path == "/stall-body")
		{
			send(fd, ok + "Content-Length: 1000\r\n\r\n0123456789");
			stall(fd);
		}
		else if (path == "/trickle")
		{
			// One byte every 50 ms: never quiet for long, never done.
			send(fd, ok + "Content-Length: 100000\r\n\r\n");
			// Ends when send fails, that is when the peer leaves or the server stops.
			while (send(fd, "t"))
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		else if (path == "/endless")
		{
			send(fd, ok + "Connection: close\r\n\r\n");
			const std::string chunk(1 << 16, 'e');
			while (send(fd, chunk))
			{
			}
		}
		else if (path == "/endless-chunked")
		{
			send(fd, ok + "Transfer-Encoding: chunked\r\n\r\n");
			// The hex chunk size 10000 is 0x10000 = 65536, exactly the data that follows it.
			const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
			while (send(fd, chunk))
			{
			}
		}
		else if (path == "/huge")
		{
			send(fd, ok + "Content-Length: 3000000000\r\n\r\n");
			const std::string chunk(1 << 16, 'h');
			while (send(fd, chunk))
			{
			}
		}
		else if (path == "/huge-headers")
		{
			send(fd, ok);
			const std::string filler(1000, 'f');
			// No blank line ever comes, so the header section grows by about 1 KiB per line
			// without end.
			for (long i = 0; send(fd, "X-Filler-" + std::to_string(i) + ": " + filler + "\r\n"); ++i)
			{
			}
		}
		else if (path == "/long-header-line")
		{
			send(fd, ok + "X-Long: ");
			const std::string chunk(1 << 16, 'l');
			while (send(fd, chunk))
			{
			}
		}
		else if (path == "/redirect-loop")
			send(fd, "HTTP/1.1 302 Found\r\nLocation: /redirect-loop\r\nContent-Length: 0\r\n\r\n");
		else if (path.compare(0, 16, "/redirect-chain/") == 0)
		{
			// "/redirect-chain/7" gives 7 and redirects to "/redirect-chain/8"; a non-numeric tail
			// reads as 0 and redirects to 1.
			const long n = std::atol(path.c_str() + 16);
			send(fd, "HTTP/1.1 301 Moved\r\nLocation: /redirect-chain/" + std::to_string(n + 1) + "\r\nContent-Length: 0\r\n\r\n");
		}
		else if (path == "/redirect-file")
			send(fd, "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
		else if (path == "/redirect-gopher")
			send(fd, "HTTP/1.1 302 Found\r\nLocation: gopher://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n");
		else if (path == "/bad-gzip")
			send(fd, ok + "Content-Encoding: gzip\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'z'));
		else if (path == "/gzip-bomb")
		{
			const std::string& bomb = gzipBomb();
			send(fd, ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
		}
		else if (path == "/bad-deflate")
		{
			// A gzip stream cut in the middle.
			const std::string cut = gzipOf(std::string(100000, 'd'), 4, 15 + 16).substr(0, 200);
			// The header claims deflate while the bytes are a gzip stream cut to its first 200
			// bytes.
			send(fd, ok + "Content-Encoding: deflate\r\nContent-Length: " + std::to_string(cut.size()) + "\r\n\r\n" + cut);
		}
		else if (path == "/unknown-encoding")
			send(fd, ok + "Content-Encoding: x-nonsense, gzip, br\r\nContent-Length: 3\r\n\r\nabc");
		else if (path == "/length-short")
			send(fd, ok + "Content-Length: 10\r\n\r\n" + std::string(1000, 's'));
		else if (path == "/length-long")
			send(fd, ok + "Content-Length: 1000000000000\r\n\r\nabc");
		else if (path == "/length-negative")
			send(fd, ok + "Content-Length: -5\r\n\r\nabc");
		else if (path == "/length-twice")
			send(fd, ok + "Content-Length: 3\r\nContent-Length: 3000\r\n\r\nabc");
		else if (path == "/bad-chunk")
			send(fd, ok + "Transfer-Encoding: chunked\r\n\r\nzzzz\r\nabc\r\n0\r\n\r\n");
		else if (path == "/continue-flood")
		{
			while (send(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
			{
			}
		}
		else if (path == "/status-999")
			send(fd, "HTTP/1.1 999 What\r\nContent-Length: 2\r\n\r\nok");
		else if (path == "/http09")
			send(fd, "just some text without a status line");
		else if (path == "/empty-status")
			send(fd, "\r\n\r\n");
		else if (path.compare(0, 7, "/promo/") == 0)
		{
			// A promotion whose image is at the hostile path after "/promo".
			const std::string json = "{\"timestamp\": \"t\", \"media\": {\"itemCount\": 1, \"item0\": {\"image\": \"" +
				url(path.substr(6)) + "\", \"link\": \"https://games.example/next\"}}}";
			// For "/promo/stall", substr(6) is "/stall", so the JSON's image URL points at this
			// server's stalling path.
			send(fd, ok + "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json);
		}
		else
			send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
	}
};

} // namespace robusttest

#endif // TESTS_ROBUST_HOSTILESERVER_H
