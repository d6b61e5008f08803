// The web view with the real browser engine, headless: one view (the
// engine's processes take seconds to start) loads a bundle page, runs
// scripts, sends a bridge call to the script, shows itself, is drawn over a
// GL frame, follows link clicks made through the overlay's touches with
// each link policy and takes keys and text typed into its field. Pages come
// from a scratch bundle and a loopback server. A second view's page stuck in
// a script costs one wait, and its process ends with the view.

#include "RecordingSpawner.h"
#include "GlBuild.h"
#include "WebViewTestSupport.h"

#include "platform/WebViewLuaInterface.h"
#include "platform/WebViewOverlay.h"

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/detail/detail.h>
#include <lua/LuaState.h>
#include <pf/Launcher.h>
#include <pf/WebView.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <lua.h>

using namespace gltest;

namespace
{

/**
 * Answers every request on a loopback port with one small page. Connections
 * are served as their requests come, in any order: the engine may open one
 * ahead of a navigation (to the address a link click may go to) and send
 * nothing on it.
 */
class LoopbackServer
{
public:
	explicit LoopbackServer(const std::string& page) :
		m_page(page),
		m_stop(false)
	{
		m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
			listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
		{
			m_port = 0;
			return;
		}
		m_port = ntohs(address.sin_port);
		m_thread = std::thread([this] { serve(); });
	}

	~LoopbackServer()
	{
		m_stop = true;
		if (m_thread.joinable())
			m_thread.join();
		if (m_socket >= 0)
			close(m_socket);
		for (int client : m_held)
			close(client);
	}

	int port() const { return m_port; }

	/** How many requests for "/slow" arrived. */
	int slowRequests() const { return m_slowRequests; }

private:
	std::string m_page;
	std::atomic<bool> m_stop;
	/** Requests for "/slow" are never answered (until the server goes). */
	std::vector<int> m_held;
	std::atomic<int> m_slowRequests{0};
	int m_socket;
	int m_port;
	std::thread m_thread;

	void serve()
	{
		// The connections whose requests are still coming, with what came so far.
		std::vector<std::pair<int, std::string>> open;
		while (!m_stop)
		{
			std::vector<pollfd> waiting = {{m_socket, POLLIN, 0}};
			for (const auto& connection : open)
				waiting.push_back({connection.first, POLLIN, 0});
			if (poll(waiting.data(), waiting.size(), 50) <= 0)
				continue;
			if (waiting[0].revents & POLLIN)
			{
				const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
				if (client >= 0)
					open.emplace_back(client, std::string());
			}
			for (size_t i = waiting.size() - 1; i >= 1; --i)
			{
				if (!waiting[i].revents)
					continue;
				auto& connection = open[i - 1];
				char buffer[4096];
				const ssize_t n = recv(connection.first, buffer, sizeof(buffer), 0);
				if (n > 0)
					connection.second.append(buffer, size_t(n));
				if (n > 0 && connection.second.find("\r\n\r\n") == std::string::npos)
					continue;
				const int client = connection.first;
				const std::string request = connection.second;
				open.erase(open.begin() + long(i - 1));
				if (n <= 0)
					close(client);
				else
					answer(client, request);
			}
		}
		for (const auto& connection : open)
			close(connection.first);
	}

	void answer(int client, const std::string& request)
	{
		if (request.compare(0, 10, "GET /slow ") == 0)
		{
			m_held.push_back(client);
			++m_slowRequests;
			return;
		}
		const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
			std::to_string(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page;
		if (send(client, response.data(), response.size(), MSG_NOSIGNAL) < 0)
			std::perror("send");
		close(client);
	}
};

using testspawn::RecordingSpawner;

/** Frames of 1/60 s (the engine working between them) until done() or the time is up. */
bool pumpUntil(platform::WebViewOverlay& overlay, const std::function<bool()>& done, double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		overlay.update(1.0f / 60.0f);
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return false;
}

} // namespace

TEST(WebViewEndToEnd, ABundlePageLoadsRunsScriptsCallsTheScriptIsDrawnAndFollowsLinks)
{
	if (!pf::WebView::isEngineAvailable())
		GTEST_SKIP() << "the browser engine (WPE WebKit with its fdo back-end) cannot be loaded here";

	Session session(2);
	ASSERT_TRUE(session.error().empty()) << "no GL context: " << session.error();
	lang::Ptr<gr::Context> context = Build<2>::create(Session::WIDTH, Session::HEIGHT);
	context->setShaderPath(Session::shaderDir());

	LoopbackServer server("<html><head><title>Second</title></head><body>second</body></html>");
	ASSERT_NE(0, server.port());
	const std::string linkUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/second";
	// The upper half red, the lower half a link.
	Session::writeFile("bundle/pages/index.html",
		"<html><head><title>Bundle page</title></head><body style='margin:0'>"
		"<div style='width:48px;height:24px;background:#ff0000'></div>"
		"<a href='" +
			linkUrl + "' style='display:block;width:48px;height:24px;background:#00ff00'>go</a>"
					  "<input style='position:absolute;left:30px;top:0;width:16px;height:20px;border:0;padding:0'>"
					  "</body></html>");
	io::detail::setBundlePath(Session::scratchDir() + "/bundle");

	RecordingSpawner spawner;
	pf::Launcher::setSpawner(&spawner);
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	std::unique_ptr<platform::WebViewLuaInterface> library(new platform::WebViewLuaInterface(nullptr, state.get()));
	platform::WebViewOverlay overlay;
	lua_State* L = state->getLuaState();
	auto run = [&](const std::string& text) {
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state->compile(in, "test", nullptr);
	};
	auto global = [&](const std::string& expression) {
		run("probe = tostring(" + expression + ")");
		lua_getglobal(L, "probe");
		const std::string value = lua_tostring(L, -1);
		lua_pop(L, 1);
		return value;
	};

	run("view = WebView.new(8, 8, 48, 48)\n"
		"loads = {}\n"
		"view:setOnPageLoadedCallback(function(h, ok, title) loads[#loads + 1] = tostring(ok) .. ':' .. title end)\n"
		"links = {}\n"
		"policy = WebView.DONT_LOAD_PAGE\n"
		"view:setOnLinkClickedCallback(function(h, url) links[#links + 1] = url; return policy end)\n"
		"calls = {}\n"
		"bridge = { hello = function(a, b) calls[#calls + 1] = a .. '/' .. tostring(b) end }\n"
		"view:allowCallsFromJavaScript('bridge')\n"
		"view:loadLocalPage('pages/index.html')");
	pf::WebView* view = library->views().at(0);
	const int top = lua_gettop(L);

	// The bundle page's title arrives with its load.
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return global("#loads") == "1"; }, testwait::LIMIT_SECONDS))
		<< "the bundle page did not load";
	EXPECT_EQ("true:Bundle page", global("loads[1]"));
	EXPECT_EQ(top, lua_gettop(L));

	// Scripts run at once and give their result.
	EXPECT_EQ("3", global("view:executeJavaScript('1+2')"));
	EXPECT_EQ("", global("view:executeJavaScript('undefined')"));

	// A bridge call from the page reaches the allowed namespace, decoded.
	run("view:asyncExecuteJavaScript(\"callNativeFunction(\\\"hello('w x', 7)\\\")\")");
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return global("#calls") == "1"; }, testwait::LIMIT_SECONDS))
		<< "the bridge call did not arrive";
	EXPECT_EQ("w x/7", global("calls[1]"));
	EXPECT_EQ(top, lua_gettop(L));

	// The page shows its own view, which fades in and is drawn over the frame at its rectangle.
	EXPECT_EQ(0.0f, view->alpha());
	run("view:executeJavaScript('Kalmo.Platform.WebView.show()')");
	// The engine paints its pictures in its own time (the first may be empty): wait for the whole page.
	auto painted = [&] {
		const pf::WebViewFrame& frame = view->frame();
		if (frame.width != 48 || frame.height != 48)
			return false;
		auto at = [&](int x, int y) {
			const uint8_t* p = frame.pixels.data() + (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
			return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
		};
		return at(24, 10) == 0xFF0000FFu && at(4, 42) == 0x00FF00FFu;
	};
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return view->alpha() == 1.0f && painted(); }, testwait::LIMIT_SECONDS))
		<< "alpha " << view->alpha() << ", frame " << view->frame().serial;
	// The shaders are found from the root.
	Session::useRootAsBundle();
	context->clear(0xFF0000FF, true, true, true);
	overlay.draw(context.get());
	context->flush();
	lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
	context->capture(*out, io::FILEFORMAT_RAW);
	ASSERT_EQ(size_t(Session::WIDTH * Session::HEIGHT * 4), out->data().size());
	const uint8_t* pixels = reinterpret_cast<const uint8_t*>(out->data().data());
	auto rgb = [&](int x, int y) {
		const uint8_t* p = pixels + (size_t(y) * Session::WIDTH + size_t(x)) * 4;
		char text[16];
		std::snprintf(text, sizeof(text), "%02x%02x%02x", p[0], p[1], p[2]);
		return std::string(text);
	};
	// What the engine gave, for the messages.
	auto source = [&](int x, int y) {
		const pf::WebViewFrame& frame = view->frame();
		const uint8_t* p = frame.pixels.data() + (size_t(y - view->y()) * size_t(frame.width) + size_t(x - view->x())) * 4;
		char text[48];
		std::snprintf(text, sizeof(text), "frame %llu has %02x%02x%02x%02x", (unsigned long long)frame.serial, p[0], p[1], p[2], p[3]);
		return std::string(text);
	};
	EXPECT_EQ("0000ff", rgb(2, 2)) << "outside the view";
	EXPECT_EQ("ff0000", rgb(32, 18)) << "the page's red block; " << source(32, 18);
	EXPECT_EQ("00ff00", rgb(12, 50)) << "the page's link; " << source(12, 50);
	EXPECT_EQ("0000ff", rgb(60, 60)) << "outside the view";

	// Link clicks, made by touching the link through the overlay.
	auto click = [&] {
		EXPECT_TRUE(overlay.touchBegan(1, 32, 46));
		EXPECT_TRUE(overlay.touchEnded(1, 32, 46));
	};
	EXPECT_FALSE(overlay.touchBegan(2, 2, 2)) << "a touch outside the view is the game's";

	// 0: the page stays.
	click();
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return global("#links") == "1"; }, testwait::LIMIT_SECONDS))
		<< "the link click was not reported";
	EXPECT_EQ(linkUrl, global("links[1]"));
	pumpUntil(
		overlay, [] { return false; }, 0.3);
	EXPECT_EQ("Bundle page", global("view:executeJavaScript('document.title')"));
	EXPECT_EQ("1", global("#loads"));

	// 2: the browser gets the address, the page stays.
	run("policy = WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER");
	click();
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return global("#links") == "2"; }, testwait::LIMIT_SECONDS))
		<< "the second link click was not reported";
	ASSERT_EQ(1u, spawner.spawned.size());
	EXPECT_EQ((std::vector<std::string>{"xdg-open", linkUrl}), spawner.spawned[0]);
	pumpUntil(
		overlay, [] { return false; }, 0.3);
	EXPECT_EQ("Bundle page", global("view:executeJavaScript('document.title')"));
	EXPECT_EQ("1", global("#loads"));

	// 1: the view loads the link.
	run("policy = WebView.LOAD_PAGE_INTO_WEBVIEW");
	click();
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return global("#loads") == "2"; }, testwait::LIMIT_SECONDS))
		<< "the link did not load; links " << global("table.concat(links, ' | ')") << "; loads " << global("table.concat(loads, ' | ')");
	EXPECT_EQ("true:Second", global("loads[2]"));
	EXPECT_EQ("3", global("#links"));
	EXPECT_EQ(1u, spawner.spawned.size());
	EXPECT_EQ(top, lua_gettop(L));

	// A load replaced by a newer one before it finished counts as loaded, not as failed.
	run("view:loadPage('http://127.0.0.1:" + std::to_string(server.port()) + "/slow')");
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return server.slowRequests() == 1; }, testwait::LIMIT_SECONDS))
		<< "the slow page was not asked for";
	io::detail::setBundlePath(Session::scratchDir() + "/bundle");
	run("view:loadLocalPage('pages/index.html')");
	ASSERT_TRUE(pumpUntil(
		overlay, [&] { return global("loads[#loads]") == "true:Bundle page"; }, testwait::LIMIT_SECONDS))
		<< "the bundle page did not load again";
	EXPECT_EQ("4", global("#loads")) << global("table.concat(loads, ' | ')");
	EXPECT_EQ("true:", global("loads[3]").substr(0, 5)) << "the cancelled load";

	// A click on the page's text field gives the view the keyboard: keys and text typed through the overlay land in the field.
	EXPECT_TRUE(overlay.touchBegan(4, 8 + 38, 8 + 10));
	EXPECT_TRUE(overlay.touchEnded(4, 8 + 38, 8 + 10));
	ASSERT_TRUE(overlay.hasKeyboardFocus());
	pumpUntil(
		overlay, [&] { return global("view:executeJavaScript('document.activeElement.tagName')") == "INPUT"; }, testwait::LIMIT_SECONDS);
	EXPECT_TRUE(overlay.text("ab"));
	EXPECT_TRUE(overlay.text("x"));
	const uint32_t backSpace = 0xff08;
	EXPECT_TRUE(overlay.key(backSpace, true, 0));
	EXPECT_TRUE(overlay.key(backSpace, false, 0));
	EXPECT_TRUE(overlay.text("\xc3\xa9\xe2\x82\xac"));
	const std::string value = "view:executeJavaScript('document.querySelector(\"input\").value')";
	EXPECT_TRUE(pumpUntil(
		overlay, [&] { return global(value) == "ab\xc3\xa9\xe2\x82\xac"; }, testwait::LIMIT_SECONDS))
		<< "the field holds \"" << global(value) << "\"";

	library.reset();
	EXPECT_TRUE(pf::WebView::views().empty());
	pf::Launcher::setSpawner(nullptr);
}

namespace
{

/** The browser engine's page processes that are children of this process, still there, and running (state R) when busy. */
std::set<int> webProcesses(bool busy)
{
	return webviewtest::pageProcesses(int(getpid()), busy);
}

using webviewtest::framesUntil;
using webviewtest::LoadListener;

double secondsOf(const std::function<void()>& f)
{
	const auto start = std::chrono::steady_clock::now();
	f();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(WebViewEndToEnd, APageStuckInAScriptCostsOneTimeOutAndItsProcessEndsWithItsView)
{
	if (!pf::WebView::isEngineAvailable())
		GTEST_SKIP() << "the browser engine (WPE WebKit with its fdo back-end) cannot be loaded here";
	// A short wait keeps the test fast; what is tested is that it is paid once.
	pf::WebView::setScriptTimeout(1000);
	Session::writeFile("bundle/pages/loop.html", "<html><head><title>Loop</title></head><body>loop</body></html>");
	io::detail::setBundlePath(Session::scratchDir() + "/bundle");

	LoadListener listener;
	lang::Ptr<pf::WebView> view = new pf::WebView(0, 0, 32, 32);
	view->setListener(&listener);
	ASSERT_TRUE(view->loadLocalUrl("pages/loop.html"));
	ASSERT_TRUE(framesUntil([&] { return listener.loads == 1; }, testwait::LIMIT_SECONDS)) << "the page did not load";
	auto run = [&](const std::string& code) {
		std::unique_ptr<std::string> result(view->executeJavaScript(code));
		return result ? *result : std::string("(none)");
	};
	EXPECT_EQ("3", run("1+2"));

	// A call that busies the page for three seconds: it gives up after the wait, and the next calls return at once.
	std::string result;
	EXPECT_GT(secondsOf([&] { result = run("var end = Date.now() + 3000; while (Date.now() < end) {} 'late'"); }), 0.9);
	EXPECT_EQ("(none)", result);
	EXPECT_LT(secondsOf([&] { result = run("1+2"); }), 0.2) << "the second call waited again";
	EXPECT_EQ("(none)", result);
	// Once the page answers again, so do the calls.
	EXPECT_TRUE(framesUntil([&] { return run("1+2") == "3"; }, testwait::LIMIT_SECONDS)) << "the page did not come back";

	// A page that never answers: its process goes with its view.
	EXPECT_EQ("(none)", run("while (true) {}"));
	EXPECT_LT(secondsOf([&] { result = run("1+2"); }), 0.2) << "the second call waited again";
	EXPECT_EQ("(none)", result);
	// The page's process is the one that keeps running.
	std::set<int> spinning = webProcesses(true);
	for (int i = 0; i < 5; ++i)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		const std::set<int> now = webProcesses(true);
		for (auto it = spinning.begin(); it != spinning.end();)
			it = now.count(*it) ? std::next(it) : spinning.erase(it);
	}
	ASSERT_EQ(1u, spinning.size()) << "the looping page's process was not found";
	// A reload gives the page its chance again: the next call waits (or answers) instead of giving up at once.
	view->reload();
	const double waited = secondsOf([&] { result = run("1+2"); });
	EXPECT_TRUE(result == "3" || waited > 0.9) << result << " after " << waited << " s";
	view = nullptr;
	EXPECT_TRUE(framesUntil(
		[&] {
			return webProcesses(false).count(*spinning.begin()) == 0;
		},
		testwait::LIMIT_SECONDS))
		<< "the stuck page's process still runs";
	pf::WebView::setScriptTimeout(0);
}
