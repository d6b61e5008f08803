// The script library "WebView" over views whose engine is a recording fake:
// page messages parsed as calls, link policies, the callbacks' stack
// discipline, handles that die with their view, the bridge texts and the
// bundle pages.

#include "RecordingSpawner.h"
#include "platform/WebViewLuaInterface.h"

#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lang/Mutex.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <pf/Launcher.h>
#include <pf/WebView.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <lua.h>
#include <sys/stat.h>

using pf::WebView;
using platform::JavaScriptCall;
using platform::WebViewLuaInterface;

namespace
{

/** An engine that records what it is asked and answers scripts with a set text. */
class FakeEngine : public WebView::WebViewImpl
{
public:
	// Every URL or base URL the view was asked to load, plus "reload" for each reload, in call
	// order; tests compare it whole, so an empty list means nothing reached the engine.
	std::vector<std::string> loads;
	// Text of the latest loadHtml, which the bundle-page tests compare with the file's contents.
	std::string html;
	std::vector<std::string> scripts;
	// Each pointer event as "action@x,y" with the action's enum value as an integer; a
	// POINTER_DOWN at (5,10) reads "0@5,10".
	std::vector<std::string> pointers;
	// While false, evaluate reports failure and leaves the result alone; while true it writes
	// answer into the result.
	bool answers = false;
	std::string answer;

	void loadUrl(const std::string& url) override { loads.push_back(url); }
	void loadHtml(const std::string& text, const std::string& baseUrl) override
	{
		loads.push_back(baseUrl);
		html = text;
	}
	void reload() override { loads.push_back("reload"); }
	bool evaluate(const std::string& code, std::string* result) override
	{
		scripts.push_back(code);
		if (answers)
			*result = answer;
		return answers;
	}
	// Async scripts share the scripts list but carry an "async " prefix, so a test can tell them
	// from synchronous ones.
	void evaluateAsync(const std::string& code) override { scripts.push_back("async " + code); }
	void pointer(WebView::PointerAction action, int x, int y) override
	{
		pointers.push_back(std::to_string(int(action)) + "@" + std::to_string(x) + "," + std::to_string(y));
	}
	// Keys, characters and updates are ignored: no test here checks them.
	void key(uint32_t, bool, uint32_t) override {}
	void character(uint32_t) override {}
	void update() override {}
	const pf::WebViewFrame& frame() const override { return m_frame; }

private:
	pf::WebViewFrame m_frame;
};

using testspawn::RecordingSpawner;

// Gathers every log event as "tag: message" so tests can search for the library's lines; the lock
// lets take run while events are being added.
class LogLines : public lang::log::Listener
{
public:
	void onLogEvent(const lang::log::Event& event) override
	{
		std::lock_guard<lang::Mutex> lock(m_mutex);
		m_lines.push_back(event.tag + ": " + event.message);
	}
	// Hands back the lines so far and starts an empty list, so each check sees only what was
	// logged since the previous take; tests call it once before acting to drop older lines.
	std::vector<std::string> take()
	{
		std::lock_guard<lang::Mutex> lock(m_mutex);
		std::vector<std::string> lines;
		lines.swap(m_lines);
		return lines;
	}

private:
	lang::Mutex m_mutex;
	std::vector<std::string> m_lines;
};

// A newline after each line lets a find match inside any line and prints the whole log readably
// when an expectation fails.
std::string joined(const std::vector<std::string>& lines)
{
	std::string all;
	for (const std::string& line : lines)
		all += line + "\n";
	return all;
}

// Each test gets a temporary bundle folder, a view factory that hands out FakeEngines, a recording
// launcher, a log listener and a fresh Lua state with the WebView library loaded.
class WebViewLuaTest : public ::testing::Test
{
protected:
	std::string bundle;
	lang::Ptr<lua::LuaState> state;
	std::unique_ptr<platform::WebViewLuaInterface> library;
	// In creation order, so engines.back() belongs to the view made last; these are raw pointers
	// for reading records back.
	std::vector<FakeEngine*> engines;
	RecordingSpawner spawner;
	LogLines log;

	void SetUp() override
	{
		// mkdtemp rewrites the XXXXXX in place, so the buffer must be a writable array; the folder
		// it makes is the bundle that local pages must stay inside.
		char b[] = "/tmp/webview-bundle-XXXXXX";
		bundle = mkdtemp(b);
		io::detail::setBundlePath(bundle);
		// Every WebView made from here on gets a new FakeEngine, remembered so the test can read
		// what its view asked for.
		WebView::setImplFactory([this](WebView*, int, int) {
			FakeEngine* engine = new FakeEngine;
			engines.push_back(engine);
			return lang::Ptr<WebView::WebViewImpl>(engine);
		});
		// Opening a browser goes to the recording spawner instead of starting a process, so tests
		// read spawner.spawned.
		pf::Launcher::setSpawner(&spawner);
		lang::log::addListener(&log);
		state = new lua::LuaState();
		library.reset(new platform::WebViewLuaInterface(nullptr, state.get()));
	}

	// Undoes SetUp in reverse: the library goes before its Lua state, then the global hooks are
	// reset so no later test sees this fixture's listener, spawner or factory.
	void TearDown() override
	{
		library.reset();
		state = nullptr;
		lang::log::removeListener(&log);
		pf::Launcher::setSpawner(nullptr);
		WebView::setImplFactory(WebView::ImplFactory());
		// Removes the bundle with everything tests put in it, links included; a failure only
		// prints a message and does not fail the test.
		const std::string command = "rm -rf '" + bundle + "'";
		if (std::system(command.c_str()) != 0)
			std::perror("rm");
	}

	// Runs text as a chunk named "test"; a Lua error comes out as lua::LuaException, which several
	// tests expect.
	void run(const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		state->compile(in, "test", nullptr);
	}

	// Numbers come back as text too, since lua_isstring is true for them; nil reads "nil",
	// anything else "?". The pop keeps the stack balanced.
	std::string global(const char* name)
	{
		lua_State* L = state->getLuaState();
		lua_getglobal(L, name);
		std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : (lua_isnil(L, -1) ? "nil" : "?");
		lua_pop(L, 1);
		return value;
	}

	int top() { return lua_gettop(state->getLuaState()); }

	/** The view the script made last. */
	WebView* lastView() { return library->views().empty() ? nullptr : library->views().back(); }

	/** Delivers what was posted, checking the stack is left as it was. */
	void deliver()
	{
		const int before = top();
		// A zero time step delivers what was posted to the script's callbacks without advancing
		// any fade.
		WebView::updateAll(0.0f);
		EXPECT_EQ(before, top()) << "the Lua stack top moved";
	}

	/** A navigation from the page, delivered; the engine's decision ("allow", "refuse" or "none"). */
	std::string navigate(const std::string& url, bool linkClick)
	{
		// Stays "none" if the view never answers; the lambda holds decision by reference, so it
		// must run inside deliver, before this function returns.
		std::string decision = "none";
		lastView()->postNavigation(url, linkClick, [&decision](bool allow) { decision = allow ? "allow" : "refuse"; });
		deliver();
		return decision;
	}
};

} // namespace

// Arguments split at every comma, even inside quotes; a quoted argument is a string, anything else
// a number; the message must be a nonempty name, one argument list, and nothing after its closing
// parenthesis.
TEST(WebViewParseCall, MessagesParseByTheAlgorithm)
{
	struct Row
	{
		const char* message;
		bool ok;
		const char* function;
		/** Each argument as text and 'n' (number) or 's' (string), joined with "|". */
		const char* arguments;
	};
	const Row rows[] = {
		{"f()", true, "f", ""},
		{"onBuy('gold', 5)", true, "onBuy", "gold s|5 n"},
		// Commas split inside quotes too: "a" is a string, "b'" a number whose quote goes.
		{"f('a,b')", true, "f", "a s|b n"},
		{"f(x)", true, "f", "x n"},
		{"f(\"q\", 'r')", true, "f", "q s|r s"},
		{"f( )", true, "f", " n"},
		{"f(,)", true, "f", " n| n"},
		{"f(')", true, "f", " s"},
		{"a.b(1.5)", true, "a.b", "1.5 n"},
		{"f(a)(b)", false, "", ""},
		{"(x)", false, "", ""},
		{"f(x", false, "", ""},
		{"f", false, "", ""},
		{"f(x) ", false, "", ""},
		{"", false, "", ""},
	};
	for (const Row& row : rows)
	{
		platform::JavaScriptCall call;
		const bool ok = platform::parseCall(row.message, &call);
		EXPECT_EQ(row.ok, ok) << row.message;
		// Argument checks make sense only for rows both sides accept; a disagreement on ok is
		// already reported.
		if (!ok || !row.ok)
			continue;
		EXPECT_EQ(row.function, call.function) << row.message;
		std::string arguments;
		for (size_t i = 0; i < call.arguments.size(); ++i)
			arguments += (i ? "|" : "") + call.arguments[i] + (call.isNumber[i] ? " n" : " s");
		EXPECT_EQ(row.arguments, arguments) << row.message;
	}
}

// One guard line per dotted prefix of the namespace (three here), a version line, then one line
// per function forwarding its full name to callWebViewFunction; 1.0f prints as "1".
TEST(WebViewBridge, TheInjectedNamespaceCodeIsSixLines)
{
	EXPECT_EQ("if (typeof(Kalmo) == 'undefined') { Kalmo = {}; };\n"
			  "if (typeof(Kalmo.Platform) == 'undefined') { Kalmo.Platform = {}; };\n"
			  "if (typeof(Kalmo.Platform.WebView) == 'undefined') { Kalmo.Platform.WebView = {}; };\n"
			  "Kalmo.Platform.WebView.version = 1;\n"
			  "Kalmo.Platform.WebView.show = function() { callWebViewFunction('Kalmo.Platform.WebView.show');};\n"
			  "Kalmo.Platform.WebView.hide = function() { callWebViewFunction('Kalmo.Platform.WebView.hide');};\n",
		WebView::assembleInjectionCode("Kalmo.Platform.WebView", {"show", "hide"}, 1.0f));
	// For "A" with no functions the single guard line is 43 characters, so substr(43) leaves just
	// the version line, with 2.5f printed as "2.5".
	EXPECT_EQ("A.version = 2.5;\n", WebView::assembleInjectionCode("A", {}, 2.5f).substr(43));
	// Valid %XX escapes become bytes; malformed ones such as "%zz" or a trailing "%4" are kept as
	// they are.
	EXPECT_EQ("a b%zz%4", WebView::percentDecode("a%20b%zz%4"));
	// Hex digits are accepted in either case, and the result is raw bytes, here a two-byte UTF-8
	// sequence.
	EXPECT_EQ("\xC3\xA9", WebView::percentDecode("%C3%a9"));
}

TEST(WebViewBridge, LocalPathsSplitIntoFolderNameAndType)
{
	struct Row
	{
		const char* path;
		bool ok;
		const char* parts;
	};
	// Accepted paths are relative, with no ".." or empty segments, and end in a file name with
	// exactly one dot between a nonempty name and a nonempty type; the folder part may be empty.
	const Row rows[] = {
		{"pages/help/index.html", true, "pages/help|index|html"},
		{"index.html", true, "|index|html"},
		{"../secret.html", false, ""},
		{"pages/../../secret.html", false, ""},
		{"/etc/passwd.txt", false, ""},
		{"pages/index", false, ""},
		{"pages/index.min.html", false, ""},
		{"pages//index.html", false, ""},
		{"pages/.html", false, ""},
		{"pages/index.", false, ""},
		{"pa.ges/index", false, ""},
	};
	for (const Row& row : rows)
	{
		std::string folder, name, type;
		const bool ok = WebView::splitLocalPath(row.path, &folder, &name, &type);
		EXPECT_EQ(row.ok, ok) << row.path;
		if (ok && row.ok)
		{
			EXPECT_EQ(row.parts, folder + "|" + name + "|" + type) << row.path;
		}
	}
}

TEST_F(WebViewLuaTest, LinkClicksFollowTheCallbacksAnswer)
{
	// The callback records the URL and whether its handle equals view, then returns whatever
	// answer() returns, which each row redefines.
	run("view = WebView.new(0, 0, 100, 50)\n"
		"view:setOnLinkClickedCallback(function(h, url) seenUrl = url; sameHandle = tostring(h == view); return answer() end)");
	// At 200 characters the URL is longer than the 150 the callback receives, while the browser
	// gets the whole URL.
	const std::string longUrl = "http://example.test/" + std::string(180, 'a');
	ASSERT_EQ(200u, longUrl.size());
	struct Row
	{
		const char* answer;
		const char* decision;
		bool opensBrowser;
		const char* logged;
	};
	// Numbers act like the string constants, 1.9 like 1; out-of-range numbers and errors are
	// logged and the page loads; a non-numeric string or no return value refuses without a log
	// line.
	const Row rows[] = {
		{"", "refuse", false, nullptr},
		{"return WebView.DONT_LOAD_PAGE", "refuse", false, nullptr},
		{"return WebView.LOAD_PAGE_INTO_WEBVIEW", "allow", false, nullptr},
		{"return WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER", "refuse", true, nullptr},
		{"return 2", "refuse", true, nullptr},
		{"return 1.9", "allow", false, nullptr},
		{"return 'nonsense'", "refuse", false, nullptr},
		{"return 3", "allow", false, "WebView Lua: Unknown return code from onLinkClicked()"},
		{"return -1", "allow", false, "WebView Lua: Unknown return code from onLinkClicked()"},
		{"return 1e30", "allow", false, "WebView Lua: Unknown return code from onLinkClicked()"},
		{"error('boom')", "allow", false, "WebView Lua: Error: boom"},
	};
	for (const Row& row : rows)
	{
		// Redefining answer and clearing seenUrl, the log and the spawner for each row keeps one
		// row's leftovers from passing the next.
		run(std::string("function answer() ") + row.answer + " end\nseenUrl = nil");
		log.take();
		spawner.spawned.clear();
		EXPECT_EQ(row.decision, navigate(longUrl, true)) << row.answer;
		EXPECT_EQ(longUrl.substr(0, 150), global("seenUrl")) << row.answer;
		EXPECT_EQ("true", global("sameHandle")) << row.answer;
		if (row.opensBrowser)
		{
			ASSERT_EQ(1u, spawner.spawned.size()) << row.answer;
			// The spawner gets the full URL, not the 150 characters the script saw.
			EXPECT_EQ((std::vector<std::string>{"xdg-open", longUrl}), spawner.spawned[0]);
		}
		else
			EXPECT_TRUE(spawner.spawned.empty()) << row.answer;
		const std::string lines = joined(log.take());
		if (row.logged)
			EXPECT_NE(std::string::npos, lines.find(row.logged)) << row.answer << "\n"
																 << lines;
		else
			EXPECT_EQ(std::string::npos, lines.find("WebView Lua")) << row.answer << "\n"
																	<< lines;
	}

	// Only web addresses go to the browser.
	run("function answer() return 2 end");
	// Even with the browser answer, non-web schemes and an argument that looks like an option are
	// refused and never spawned.
	for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.test", "-x"})
	{
		EXPECT_EQ("refuse", navigate(url, true)) << url;
		EXPECT_TRUE(spawner.spawned.empty()) << url;
	}

	// Navigations that are no link clicks, and clicks without a callback, go on without asking.
	run("seenUrl = nil");
	// false marks a navigation that is no link click, so the callback never runs and seenUrl stays
	// nil.
	EXPECT_EQ("allow", navigate("http://example.test/frame", false));
	EXPECT_EQ("nil", global("seenUrl"));
	run("view:setOnLinkClickedCallback(nil)");
	EXPECT_EQ("allow", navigate("http://example.test/x", true));
	EXPECT_EQ("nil", global("seenUrl"));
}

TEST_F(WebViewLuaTest, PageCallsReachTheAllowedNamespaceOnly)
{
	// onBuy appends each argument's type and value, then "|", so calls shows exactly what arrived;
	// "x.y" is a single key with a dot in it, and notTable is a number where a table is wanted.
	run("shop = { api = {} }\n"
		"calls = ''\n"
		"function shop.api.onBuy(...) for i = 1, select('#', ...) do local v = select(i, ...); "
		"calls = calls .. type(v) .. ':' .. tostring(v) .. ';' end calls = calls .. '|' end\n"
		"shop.api['x.y'] = function() calls = calls .. 'dotted|' end\n"
		"notTable = 5\n"
		"view = WebView.new(0, 0, 10, 10)");
	struct Row
	{
		const char* ns;
		std::string url;
		const char* calls;
		const char* logged;
	};
	// 64 and 65 comma-separated ones; ones is what 64 number arguments leave in calls.
	std::string args64;
	std::string args65;
	for (int i = 0; i < 65; ++i)
	{
		if (i < 64)
			args64 += i ? ",1" : "1";
		args65 += i ? ",1" : "1";
	}
	std::string ones;
	for (int i = 0; i < 64; ++i)
		ones += "number:1;";
	// A nullptr calls means the 64 ones. An empty namespace lets nothing through, %20 is decoded,
	// an unquoted non-number becomes 0, the function name is one key, stray dots in the namespace
	// are skipped, and a missing or non-table namespace calls nothing silently.
	const Row rows[] = {
		{"", "js-call:onBuy('gold', 5)", "", nullptr},
		{"shop.api", "js-call:onBuy('gold',%205)", "string:gold;number:5;|", nullptr},
		{"shop.api", "js-call:onBuy()", "|", nullptr},
		{"shop.api", "js-call:onBuy(x)", "number:0;|", nullptr},
		{"shop.api", "js-call:onBuy('a,b')", "string:a;number:0;|", nullptr},
		{"shop.api", "js-call:x.y()", "dotted|", nullptr},
		{".shop..api.", "js-call:onBuy(1)", "number:1;|", nullptr},
		{"shop.api", "js-call:onBuy(1", "", nullptr},
		{"shop.api", "js-call:(1)", "", nullptr},
		{"notTable.api", "js-call:onBuy(1)", "", nullptr},
		{"shop.missing", "js-call:onBuy(1)", "", nullptr},
		{"shop.api", "js-call:nothing(1)", "", "WebView Lua: Error: "},
		// 64 arguments are taken, 65 dropped with a log line.
		{"shop.api", "js-call:onBuy(" + args64 + ")", nullptr, nullptr},
		{"shop.api", "js-call:onBuy(" + args65 + ")", "", "arguments"},
	};
	for (const Row& row : rows)
	{
		run(std::string("calls = ''; view:allowCallsFromJavaScript('") + row.ns + "')");
		log.take();
		// A js-call navigation is refused whatever the call did, so the page stays where it is.
		EXPECT_EQ("refuse", navigate(row.url, false)) << row.url;
		EXPECT_EQ(row.calls ? std::string(row.calls) : ones + "|", global("calls")) << row.ns << " " << row.url;
		const std::string lines = joined(log.take());
		if (row.logged)
			EXPECT_NE(std::string::npos, lines.find(row.logged)) << row.url << "\n"
																 << lines;
		else
			EXPECT_EQ(std::string::npos, lines.find("WebView Lua")) << row.url << "\n"
																	<< lines;
	}
}

TEST_F(WebViewLuaTest, PageLoadsAndTheBridgeReachTheScript)
{
	run("view = WebView.new(5, 6, 30, 20)\n"
		"loads = ''\n"
		"view:setOnPageLoadedCallback(function(h, ok, title) loads = loads .. tostring(h == view) .. ',' .. tostring(ok) .. ',' .. title .. ';' end)");
	WebView* view = lastView();
	ASSERT_NE(nullptr, view);
	// Two loads posted before one delivery both arrive, in order.
	view->postPageLoaded(true, "A title");
	view->postPageLoaded(false, "");
	deliver();
	EXPECT_EQ("true,true,A title;true,false,;", global("loads"));

	// The page shows and hides its own view; unknown names change nothing, and nothing navigates.
	EXPECT_EQ(0.0f, view->alpha());
	// show starts a fade: 0.25 time units later alpha is 0.5, and a further 1.0 clamps it at 1;
	// hide drops it to 0 at once.
	EXPECT_EQ("refuse", navigate("wv-call:Kalmo.Platform.WebView.show", false));
	WebView::updateAll(0.25f);
	EXPECT_FLOAT_EQ(0.5f, view->alpha());
	WebView::updateAll(1.0f);
	EXPECT_EQ(1.0f, view->alpha());
	EXPECT_EQ("refuse", navigate("wv-call:Kalmo.Platform.WebView.explode", false));
	EXPECT_EQ(1.0f, view->alpha());
	EXPECT_EQ("refuse", navigate("wv-call:Kalmo.Platform.WebView.hide", false));
	EXPECT_EQ(0.0f, view->alpha());

	// The script's own calls reach the engine.
	FakeEngine* engine = engines.back();
	// With answers on, executeJavaScript returns the engine's text; with them off it returns an
	// empty string rather than nil.
	engine->answers = true;
	engine->answer = "3";
	run("result = view:executeJavaScript('1+2')");
	EXPECT_EQ("3", global("result"));
	engine->answers = false;
	run("result = view:executeJavaScript('undefined')");
	EXPECT_EQ("", global("result"));
	run("view:asyncExecuteJavaScript('go()')");
	// The code is wrapped in an async function that setTimeout runs with zero delay.
	EXPECT_EQ("async function asyncExec() {go()}setTimeout(asyncExec, 0);", engine->scripts.back());
	run("view:loadPage('http://example.test/'); view:reloadPage()");
	EXPECT_EQ((std::vector<std::string>{"http://example.test/", "reload"}), engine->loads);

	// Pointers reach the page in its own coordinates.
	view->pointer(WebView::POINTER_DOWN, 10, 16);
	// The view's origin (5,6) is subtracted, so (10,16) reaches the engine as (5,10).
	EXPECT_EQ("0@5,10", engine->pointers.back());
	// The view covers x 5 to 34 and y 6 to 25: 5+30-1 and 6+20-1 are inside, 35 and 4 are not.
	EXPECT_TRUE(view->contains(5, 6));
	EXPECT_TRUE(view->contains(34, 25));
	EXPECT_FALSE(view->contains(35, 25));
	EXPECT_FALSE(view->contains(4, 6));
}

TEST_F(WebViewLuaTest, BundlePagesStayInsideTheBundle)
{
	// secret.html sits at the bundle root, outside pages, and bad.html holds bytes that are not
	// valid UTF-8.
	mkdir((bundle + "/pages").c_str(), 0755);
	std::ofstream(bundle + "/pages/index.html") << "<title>Help</title>";
	std::ofstream(bundle + "/secret.html") << "<title>Secret</title>";
	std::ofstream(bundle + "/pages/bad.html") << std::string("\xC3\x28 not UTF-8");
	// All four must be refused: a ".." leaving pages, an absolute path, a missing file and invalid
	// UTF-8.
	run("view = WebView.new(0, 0, 10, 10)\n"
		"view:loadLocalPage('pages/../secret.html')\n"
		"view:loadLocalPage('/secret.html')\n"
		"view:loadLocalPage('pages/missing.html')\n"
		"view:loadLocalPage('pages/bad.html')");
	FakeEngine* engine = engines.back();
	EXPECT_TRUE(engine->loads.empty());
	run("view:loadLocalPage('pages/index.html')");
	ASSERT_EQ(1u, engine->loads.size());
	EXPECT_EQ("<title>Help</title>", engine->html);
	EXPECT_EQ(0u, engine->loads[0].find("file:///")) << engine->loads[0];
	EXPECT_NE(std::string::npos, engine->loads[0].find("/pages/index.html")) << engine->loads[0];
}

TEST_F(WebViewLuaTest, SymbolicLinksInTheBundleDoNotLeadOutOfIt)
{
	// A folder outside the bundle is reached three ways: a file link, a folder link, and enough
	// ".." from pages/up to reach the root followed by the outside folder's absolute path.
	char o[] = "/tmp/webview-outside-XXXXXX";
	const std::string outside = mkdtemp(o);
	std::ofstream(outside + "/secret.html") << "<title>Secret</title>";
	mkdir((bundle + "/pages").c_str(), 0755);
	std::ofstream(bundle + "/pages/index.html") << "<title>Help</title>";
	ASSERT_EQ(0, symlink((outside + "/secret.html").c_str(), (bundle + "/pages/link.html").c_str()));
	ASSERT_EQ(0, symlink(outside.c_str(), (bundle + "/elsewhere").c_str()));
	ASSERT_EQ(0, symlink("../../../../../../../../../../..", (bundle + "/pages/up").c_str()));
	// These two links stay inside the bundle: one to a file beside it, one to the pages folder.
	ASSERT_EQ(0, symlink("index.html", (bundle + "/pages/same.html").c_str()));
	ASSERT_EQ(0, symlink("pages", (bundle + "/inside").c_str()));
	const std::string upPath = "pages/up" + outside + "/secret.html";

	log.take();
	run("view = WebView.new(0, 0, 10, 10)\n"
		"view:loadLocalPage('pages/link.html')\n"
		"view:loadLocalPage('elsewhere/secret.html')\n"
		"view:loadLocalPage('" +
		upPath + "')");
	FakeEngine* engine = engines.back();
	EXPECT_TRUE(engine->loads.empty()) << engine->html;
	const std::string logged = joined(log.take());
	// The refusals are logged with "outside the bundle".
	EXPECT_NE(std::string::npos, logged.find("outside the bundle")) << logged;

	// Links that stay inside the bundle are followed.
	run("view:loadLocalPage('pages/same.html')\n"
		"view:loadLocalPage('inside/index.html')");
	ASSERT_EQ(2u, engine->loads.size());
	EXPECT_EQ("<title>Help</title>", engine->html);
	// The base URL names the resolved file, pages/index.html, not same.html.
	EXPECT_NE(std::string::npos, engine->loads[0].find("/pages/index.html")) << engine->loads[0];

	// TearDown removes only the bundle, so the outside folder goes here.
	const std::string command = "rm -rf '" + outside + "'";
	if (std::system(command.c_str()) != 0)
		std::perror("rm");
}

TEST_F(WebViewLuaTest, ADeletedHandleIsAScriptErrorAndAViewGoesAfterItsOwnCallback)
{
	// The script can count the live views.
	lua_State* L = state->getLuaState();
	// Counts WebView::views(), every view in the process rather than only the library's.
	lua_pushcfunction(L, [](lua_State* L) {
		lua_pushnumber(L, lua_Number(WebView::views().size()));
		return 1;
	});
	lua_setglobal(L, "liveViews");
	// a's callback deletes its own view, tries show through the dead handle inside pcall, and
	// records the result and the live count.
	run("a = WebView.new(0, 0, 10, 10)\n"
		"b = WebView.new(0, 0, 10, 10)\n"
		"events = ''\n"
		"a:setOnPageLoadedCallback(function(h, ok, title)\n"
		"  events = events .. 'a:' .. title .. ';'\n"
		"  h:delete()\n"
		"  local ok2, err = pcall(function() h:show() end)\n"
		"  events = events .. 'after delete ' .. tostring(ok2) .. ',' .. liveViews() .. ';'\n"
		"end)\n"
		"b:setOnPageLoadedCallback(function(h, ok, title) events = events .. 'b:' .. title .. ';' end)");
	ASSERT_EQ(2u, library->views().size());
	WebView* a = library->views()[0];
	WebView* b = library->views()[1];
	// Two loads for a and one for b are queued before a single delivery.
	a->postPageLoaded(true, "first");
	a->postPageLoaded(true, "second");
	b->postPageLoaded(true, "other");
	deliver();
	// The second load of a was not delivered: a went when its callback returned.
	// Inside its callback the deleted view still lived; it went when the callback returned.
	EXPECT_EQ("a:first;after delete false,2;b:other;", global("events"));
	ASSERT_EQ(1u, library->views().size());
	EXPECT_EQ(b, library->views()[0]);
	EXPECT_EQ(1u, WebView::views().size());

	// Calls on the deleted a, and b's methods called with a self that is no view handle, must each
	// throw an error naming the deletion or the "kalmo.webview" type.
	for (const char* use : {"a:show()", "a:delete()", "a:executeJavaScript('1')", "getmetatable(b).show({})", "b.show(nil)"})
	{
		try
		{
			run(use);
			ADD_FAILURE() << use << " did not fail";
		}
		catch (const lua::LuaException& e)
		{
			const std::string what = e.what();
			const bool named = what.find("deleted") != std::string::npos || what.find("kalmo.webview") != std::string::npos;
			EXPECT_TRUE(named) << use << ": " << what;
		}
	}

	// Arguments are checked before anything is made.
	for (const char* bad : {"WebView.new(0, 0, -1, 10)", "WebView.new(0, 0, 10, 5000)", "WebView.new('0', 0, 10, 10)",
			 "WebView.new(0, 0, 10)", "b:loadPage(5)", "b:loadLocalPage()"})
	{
		// Negative or oversized sizes, a string coordinate, a missing argument and wrong argument
		// types must each throw, and no view may be left behind.
		EXPECT_THROW(run(bad), lua::LuaException) << bad;
	}
	EXPECT_EQ(1u, library->views().size());

	// The library takes its views with it, and their handles die.
	library.reset();
	// Resetting the library deleted b; the Lua handle is still in the state, but using it throws.
	EXPECT_TRUE(WebView::views().empty());
	EXPECT_THROW(run("b:show()"), lua::LuaException);
}

TEST_F(WebViewLuaTest, TheConstantsAreStrings)
{
	// Concatenation shows the constants are the strings "0", "1" and "2", not numbers.
	run("c = type(WebView.DONT_LOAD_PAGE) .. WebView.DONT_LOAD_PAGE .. WebView.LOAD_PAGE_INTO_WEBVIEW .. "
		"WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER");
	EXPECT_EQ("string012", global("c"));
}
