#include <pf/WebView.h>
#include <pf/Launcher.h>
#include <pf/detail/DataFiles.h>
#include <lang/Exception.h>
#include <lang/String.h>
#include <lang/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace pf
{

/** The platform's engine; defined with the platform code. */
lang::Ptr<WebView::WebViewImpl> createPlatformWebViewImpl(WebView* owner, int w, int h);
/** Lets the platform's engine work without blocking; defined with the platform code. */
void pumpPlatformWebViews();
/** The platform's engine can run; defined with the platform code. */
bool platformWebEngineAvailable();

struct WebView::Event
{
	enum Kind
	{
		NAVIGATION,
		PAGE_LOADED,
	};

	// Matched against live views at delivery time rather than held as a pointer, so an event that
	// outlives its view finds nothing.
	uint64_t viewId;
	Kind kind;
	// The URL for a navigation; the page title for a loaded page.
	std::string text;
	// For a navigation, whether a link click caused it; for a loaded page, whether loading
	// succeeded.
	bool flag;
	// Holds the allow-or-refuse answer for a navigation and is empty for a loaded page. Every path
	// that takes a navigation out of the queue calls it once.
	std::function<void(bool)> decide;
};

namespace
{

const char* const BRIDGE_NAMESPACE = "Kalmo.Platform.WebView";
const char* const JS_CALL_PREFIX = "js-call:";
const char* const WV_CALL_PREFIX = "wv-call:";
// The length shared by "js-call:" and "wv-call:", so one substr cuts off either prefix.
const size_t PREFIX_LENGTH = 8;

struct Registry
{
	// The live views in construction order; show moves a view to the end.
	std::vector<WebView*> views;
	// Raw pointers owned by the queue; whoever takes an event out of it deletes the event.
	std::deque<WebView::Event*> queue;
	WebView::ImplFactory factory;
	uint64_t nextId = 1;
};

Registry& registry()
{
	static Registry r;
	return r;
}

bool startsWith(const std::string& s, const char* prefix)
{
	return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

int clampSide(int side)
{
	// A side of 0 or less becomes 1, and one above MAX_SIDE becomes MAX_SIDE.
	return std::max(1, std::min(side, WebView::MAX_SIDE));
}

/** "%g" of the number. */
std::string formatNumber(float value)
{
	char buffer[32];
	std::snprintf(buffer, sizeof(buffer), "%g", double(value));
	return buffer;
}

/** "file://" and the absolute path with the bytes a URL path may not hold escaped. */
std::string fileUrl(const std::string& path)
{
	static const char* const HEX = "0123456789ABCDEF";
	std::string url = "file://";
	for (unsigned char c : path)
	{
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' ||
			c == '.' || c == '~')
			url += char(c);
		else
		{
			url += '%';
			url += HEX[c >> 4];
			url += HEX[c & 15];
		}
	}
	return url;
}

/** The absolute path with every symbolic link resolved, or "" when it names nothing (a missing file). */
std::string realPath(const std::string& path)
{
	char* resolved = realpath(path.c_str(), nullptr);
	if (!resolved)
	{
		// A missing file or folder is an ordinary refusal and is not logged; other failures, such
		// as a denied permission, are logged.
		if (errno != ENOENT && errno != ENOTDIR)
			LANG_LOG_WARNING("WebView", "Cannot resolve %s: %s", path.c_str(), std::strerror(errno));
		return std::string();
	}
	std::string out = resolved;
	// With a null buffer, realpath allocates the result itself, and it must be released with free.
	free(resolved);
	return out;
}

/** The wait for executeJavaScript's result. */
int g_scriptTimeout = WebView::SCRIPT_TIMEOUT_MS;

/** True for text that is well-formed UTF-8 without zero bytes. */
bool isUtf8Text(const std::string& text)
{
	size_t i = 0;
	const size_t n = text.size();
	while (i < n)
	{
		const unsigned char c = static_cast<unsigned char>(text[i]);
		if (c == 0)
			return false;
		size_t extra;
		uint32_t cp;
		if (c < 0x80)
		{
			++i;
			continue;
		}
		else if ((c & 0xE0) == 0xC0)
		{
			extra = 1;
			cp = c & 0x1F;
		}
		else if ((c & 0xF0) == 0xE0)
		{
			extra = 2;
			cp = c & 0x0F;
		}
		else if ((c & 0xF8) == 0xF0)
		{
			extra = 3;
			cp = c & 0x07;
		}
		else
			return false;
		// The lead byte and its extra continuation bytes must all fit, so the last one, at index i
		// + extra, must lie below n.
		if (i + extra >= n)
			return false;
		for (size_t k = 1; k <= extra; ++k)
		{
			const unsigned char d = static_cast<unsigned char>(text[i + k]);
			if ((d & 0xC0) != 0x80)
				return false;
			cp = (cp << 6) | (d & 0x3F);
		}
		static const uint32_t MIN[4] = {0, 0x80, 0x800, 0x10000};
		// Overlong forms fail the minimum: C0 80 decodes to 0 but a two-byte form needs at least
		// 0x80. Surrogates and values past 0x10FFFF fail as well.
		if (cp < MIN[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			return false;
		i += extra + 1;
	}
	return true;
}

} // namespace

// --- WebViewListener ---------------------------------------------------------------------------

WebViewListener::WebViewListener() :
	m_webView(nullptr)
{
}

WebViewListener::~WebViewListener()
{
}

void WebViewListener::onWebViewPageLoaded(bool, const std::string&, WebView&)
{
}

int WebViewListener::onWebViewLinkClicked(const std::string&, WebView&)
{
	// By default every clicked link loads inside the view.
	return WebView::LOAD_PAGE_INTO_WEBVIEW;
}

void WebViewListener::onWebViewCallFromJavaScript(const std::string&, WebView&)
{
}

// --- WebView -------------------------------------------------------------------------------------

WebView::WebViewImpl::~WebViewImpl()
{
}

// The id comes from a counter that only grows, so ids of destroyed views are never reused. It is
// taken before the engine is created, so events posted during creation already carry it.
WebView::WebView(int x, int y, int w, int h) :
	m_onPageLoadedRef(-1),
	m_onLinkClickedRef(-1),
	m_id(registry().nextId++),
	m_x(x),
	m_y(y),
	m_width(clampSide(w)),
	m_height(clampSide(h)),
	m_alpha(0.0f),
	m_fadingIn(false),
	m_fadeFrom(0.0f),
	m_fadeTime(0.0f),
	m_listener(nullptr)
{
	Registry& r = registry();
	m_impl = r.factory ? r.factory(this, m_width, m_height) : createPlatformWebViewImpl(this, m_width, m_height);
	if (!m_impl)
		m_impl = createUnavailableImpl(this);
	r.views.push_back(this);
}

WebView::~WebView()
{
	Registry& r = registry();
	r.views.erase(std::remove(r.views.begin(), r.views.end(), this), r.views.end());
	// Navigations waiting for an answer are refused; the rest is forgotten.
	for (auto it = r.queue.begin(); it != r.queue.end();)
	{
		if ((*it)->viewId != m_id)
		{
			++it;
			continue;
		}
		Event* event = *it;
		it = r.queue.erase(it);
		// Each navigation still waiting gets a refusal, so its decide callback is answered once
		// even though the view goes away.
		if (event->decide)
			event->decide(false);
		delete event;
	}
	// The back pointer is cleared only if the listener still points here, since setListener may
	// have attached it to another view.
	if (m_listener && m_listener->m_webView == this)
		m_listener->m_webView = nullptr;
	m_impl = nullptr;
}

void WebView::loadUrl(const std::string& url)
{
	m_impl->loadUrl(url);
}

bool WebView::loadLocalUrl(const std::string& path)
{
	std::string folder;
	std::string name;
	std::string type;
	if (!splitLocalPath(path, &folder, &name, &type))
	{
		LANG_LOG_WARNING("WebView", "Refused local page path %s", path.c_str());
		return false;
	}
	// For "pages/help.html" this rebuilds "pages/help.html" from the checked parts.
	const std::string relative = (folder.empty() ? std::string() : folder + "/") + name + "." + type;
	// The path text stays below the root; symbolic links in the bundle must not lead out of it either.
	const std::string root = realPath(detail::bundleFilePath(std::string()));
	// Both sides are resolved, so a symbolic link is compared by where it really leads.
	const std::string file = realPath(detail::bundleFilePath(relative));
	if (root.empty() || file.empty())
		return false;
	// The trailing slash stops "/bundle-other" from passing as inside "/bundle"; a root of "/"
	// already ends in one.
	const std::string inside = root == "/" ? root : root + "/";
	if (file.compare(0, inside.size(), inside) != 0)
	{
		LANG_LOG_WARNING("WebView", "Refused local page %s: it lies outside the bundle", relative.c_str());
		return false;
	}
	std::string text;
	try
	{
		// readDataFile is given MAX_LOCAL_PAGE_BYTES as its limit. Its false result and a thrown
		// lang::Exception both refuse the page.
		if (!detail::readDataFile(file, MAX_LOCAL_PAGE_BYTES, &text))
			return false;
	}
	catch (const lang::Exception& e)
	{
		LANG_LOG_WARNING("WebView", "%s", e.what());
		return false;
	}
	if (!isUtf8Text(text))
	{
		LANG_LOG_WARNING("WebView", "Local page %s is not UTF-8 text", relative.c_str());
		return false;
	}
	// The page's file URL is built from the resolved path, not the requested one.
	m_impl->loadHtml(text, fileUrl(file));
	return true;
}

void WebView::reload()
{
	m_impl->reload();
}

void WebView::show()
{
	Registry& r = registry();
	// Moving the view to the end puts it last in views and last in updateAll's order.
	r.views.erase(std::remove(r.views.begin(), r.views.end(), this), r.views.end());
	r.views.push_back(this);
	m_fadingIn = true;
	// The fade starts from the current alpha, so showing a half-faded view does not drop back to
	// 0.
	m_fadeFrom = m_alpha;
	m_fadeTime = 0.0f;
}

void WebView::hide()
{
	m_fadingIn = false;
	// Hiding takes effect at once, with no fade-out.
	m_alpha = 0.0f;
}

void WebView::setListener(WebViewListener* listener)
{
	// A null listener is ignored, so this call cannot remove a listener.
	if (!listener)
		return;
	listener->m_webView = this;
	m_listener = listener;
}

std::string* WebView::executeJavaScript(std::string code)
{
	std::string result;
	if (!m_impl->evaluate(code, &result))
		return nullptr;
	// The caller owns the returned string and must delete it; null means the engine could not
	// evaluate the code.
	return new std::string(result);
}

void WebView::asyncExecuteJavaScript(std::string code)
{
	// The code is wrapped in a function and scheduled with setTimeout(…, 0), so it runs after the
	// current script work and its return value is lost.
	m_impl->evaluateAsync("function asyncExec() {" + code + "}" + "setTimeout(asyncExec, 0);");
}

void WebView::setScriptTimeout(int milliseconds)
{
	// Zero or a negative value restores SCRIPT_TIMEOUT_MS. The setting is shared by every view.
	g_scriptTimeout = milliseconds > 0 ? milliseconds : SCRIPT_TIMEOUT_MS;
}

int WebView::scriptTimeout()
{
	return g_scriptTimeout;
}

bool WebView::isSupported()
{
	return true;
}

bool WebView::isEngineAvailable()
{
	return platformWebEngineAvailable();
}

bool WebView::contains(int x, int y) const
{
	// The rectangle is half-open: with m_x 10 and width 100, x 10 hits and x 110 misses.
	return x >= m_x && y >= m_y && x - m_x < m_width && y - m_y < m_height;
}

const WebViewFrame& WebView::frame() const
{
	return m_impl->frame();
}

void WebView::pointer(PointerAction action, int x, int y)
{
	// Screen coordinates become view-relative before they reach the engine.
	m_impl->pointer(action, x - m_x, y - m_y);
}

void WebView::key(uint32_t keysym, bool pressed, uint32_t modifiers)
{
	if (keysym == 0)
		return;
	// Printable ASCII, printable Latin-1 and keysyms in the 0x01000100 Unicode range count as
	// typing characters.
	const bool typesCharacter = (keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff) ||
		(keysym >= 0x01000100 && keysym <= 0x0110ffff);
	// Without Control, Alt or Meta such keys are dropped here, because their characters reach the
	// engine through text.
	if (typesCharacter && !(modifiers & (KEY_MODIFIER_CONTROL | KEY_MODIFIER_ALT | KEY_MODIFIER_META)))
		return;
	m_impl->key(keysym, pressed, modifiers);
}

void WebView::text(const std::string& utf8)
{
	for (char32_t code : lang::string::toUTF32string(utf8))
	{
		// Control characters come as keys, never as text.
		if (code >= 0x20 && code != 0x7f)
			m_impl->character(uint32_t(code));
	}
}

const std::vector<WebView*>& WebView::views()
{
	// show changes the order of this list.
	return registry().views;
}

WebView* WebView::findLive(uint64_t id)
{
	for (WebView* view : registry().views)
	{
		if (view->m_id == id)
			return view;
	}
	return nullptr;
}

void WebView::updateAll(float dt)
{
	// The engines are pumped before the queue is taken, so events they post now are delivered in
	// this call.
	pumpPlatformWebViews();
	Registry& r = registry();
	for (WebView* view : r.views)
	{
		view->m_impl->update();
		if (view->m_fadingIn)
		{
			// A dt of zero or less does not move the fade, so it never runs backwards.
			if (dt > 0.0f)
				view->m_fadeTime += dt;
			const float t = std::min(1.0f, view->m_fadeTime / FADE_IN_SECONDS);
			// Starting from m_fadeFrom 0.5, halfway through FADE_IN_SECONDS alpha is 0.75; at the
			// end it is exactly 1 and the fade stops.
			view->m_alpha = t >= 1.0f ? 1.0f : view->m_fadeFrom + (1.0f - view->m_fadeFrom) * t;
			if (t >= 1.0f)
				view->m_fadingIn = false;
		}
	}
	// Only what arrived before this call: a listener's own doings wait for the next frame.
	std::deque<Event*> batch;
	batch.swap(r.queue);
	while (!batch.empty())
	{
		Event* event = batch.front();
		batch.pop_front();
		// Looked up by id, because a listener called earlier in this batch may have destroyed the
		// view.
		WebView* view = findLive(event->viewId);
		if (view)
			view->deliver(*event);
		else if (event->decide)
			event->decide(false);
		delete event;
	}
}

void WebView::deliver(Event& event)
{
	// A listener may destroy this view: after a listener call only locals are used.
	if (event.kind == Event::PAGE_LOADED)
	{
		if (m_listener)
			m_listener->onWebViewPageLoaded(event.flag, event.text, *this);
		return;
	}

	const std::string& url = event.text;
	std::function<void(bool)> decide;
	// Taken out of the event so the answer is given exactly once here, and the event holds no
	// callback when it is deleted.
	decide.swap(event.decide);
	if (startsWith(url, JS_CALL_PREFIX))
	{
		// A bridge call is refused as a navigation before the listener runs, so the page stays
		// where it is.
		decide(false);
		// The message after "js-call:" is percent-decoded, so "js-call:a%20b" gives "a b".
		if (m_listener)
			m_listener->onWebViewCallFromJavaScript(percentDecode(url.substr(PREFIX_LENGTH)), *this);
		return;
	}
	if (startsWith(url, WV_CALL_PREFIX))
	{
		decide(false);
		// wv-call: addresses are handled by the view itself and never reach the listener.
		dispatchCallFromJavaScript(url.substr(PREFIX_LENGTH));
		return;
	}
	// Navigations not started by a link click, and any navigation when there is no listener, are
	// allowed without asking.
	if (!event.flag || !m_listener)
	{
		decide(true);
		return;
	}
	// Any policy other than DONT_LOAD_PAGE or LOAD_PAGE_INTO_EXTERNAL_BROWSER loads the page in
	// the view.
	const int policy = m_listener->onWebViewLinkClicked(url, *this);
	if (policy == DONT_LOAD_PAGE)
		decide(false);
	else if (policy == LOAD_PAGE_INTO_EXTERNAL_BROWSER)
	{
		// Only web addresses leave for the browser; anything else is just refused.
		const std::string scheme = Launcher::schemeOf(url);
		if (scheme == "http" || scheme == "https")
		{
			Launcher launcher;
			if (!launcher.openURL(url))
				LANG_LOG_WARNING("WebView", "The browser could not be started for a link");
		}
		else
			LANG_LOG_WARNING("WebView", "Only http and https links open in the browser");
		// A link sent to the browser is never followed in the view, whether or not the browser
		// started.
		decide(false);
	}
	else
		decide(true);
}

void WebView::dispatchCallFromJavaScript(const std::string& name)
{
	const std::string ns = BRIDGE_NAMESPACE;
	// Only the bridge namespace followed exactly by ".show" or ".hide" acts; any other name is
	// ignored.
	if (name == ns + ".show")
		show();
	else if (name == ns + ".hide")
		hide();
}

void WebView::postNavigation(const std::string& url, bool linkClick, const std::function<void(bool allow)>& decide)
{
	Event* event = new Event;
	event->viewId = m_id;
	event->kind = Event::NAVIGATION;
	event->text = url;
	event->flag = linkClick;
	// An empty callback becomes a no-op, so deliver and the cleanup paths can call decide without
	// checking it.
	event->decide = decide ? decide : [](bool) {};
	// Only queued here; the listener hears of it in a later updateAll.
	registry().queue.push_back(event);
}

void WebView::postPageLoaded(bool ok, const std::string& title)
{
	Event* event = new Event;
	event->viewId = m_id;
	event->kind = Event::PAGE_LOADED;
	event->text = title;
	event->flag = ok;
	registry().queue.push_back(event);
}

void WebView::setImplFactory(const ImplFactory& factory)
{
	// Affects only views constructed afterwards; an empty factory brings back the platform engine.
	registry().factory = factory;
}

// --- The bridge ------------------------------------------------------------------------------------

std::string WebView::luaBridgeCode()
{
	// A page calls callNativeFunction(message). The short-lived iframe's js-call: address arrives
	// as a navigation and reaches onWebViewCallFromJavaScript.
	return "function callNativeFunction(message) {  var iframe = document.createElement('IFRAME');  "
		   "iframe.setAttribute('src', 'js-call:' + message);  document.documentElement.appendChild(iframe);  "
		   "iframe.parentNode.removeChild(iframe);  iframe = null;};";
}

std::string WebView::nativeBridgeCode()
{
	std::vector<std::string> functions;
	functions.push_back("show");
	functions.push_back("hide");
	// Adds callWebViewFunction, plus show and hide stubs under the bridge namespace that call it
	// with their full names.
	return "function callWebViewFunction(functionName) {  var iframe = document.createElement('IFRAME');  "
		   "iframe.setAttribute('src', 'wv-call:' + functionName);  document.documentElement.appendChild(iframe);  "
		   "iframe.parentNode.removeChild(iframe);  iframe = null;};" +
		assembleInjectionCode(BRIDGE_NAMESPACE, functions, 1.0f);
}

std::string WebView::assembleInjectionCode(const std::string& ns, const std::vector<std::string>& functions, float version)
{
	std::string code;
	std::string prefix;
	size_t start = 0;
	while (true)
	{
		const size_t dot = ns.find('.', start);
		prefix = ns.substr(0, dot);
		// Each level is created only if it is missing: for "A.B" the code defines A and then A.B,
		// keeping any members a page already gave them.
		code += "if (typeof(" + prefix + ") == 'undefined') { " + prefix + " = {}; };\n";
		if (dot == std::string::npos)
			break;
		start = dot + 1;
	}
	// "%g" writes 1.0 as "1".
	code += ns + ".version = " + formatNumber(version) + ";\n";
	for (const std::string& name : functions)
		code += ns + "." + name + " = function() { callWebViewFunction('" + ns + "." + name + "');};\n";
	return code;
}

std::string WebView::percentDecode(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); ++i)
	{
		// The check i + 2 < size demands two more characters, so a trailing "%4" or a pair that is
		// not hex stays as plain text.
		if (text[i] == '%' && i + 2 < text.size())
		{
			const int high = lang::string::hexValue(text[i + 1]);
			const int low = lang::string::hexValue(text[i + 2]);
			if (high >= 0 && low >= 0)
			{
				out += char(high * 16 + low);
				i += 2;
				continue;
			}
		}
		out += text[i];
	}
	return out;
}

bool WebView::splitLocalPath(const std::string& path, std::string* folder, std::string* name, std::string* type)
{
	// Refuses absolute paths, zero bytes and backslashes. ".." is refused later, since a path may
	// hold only one dot.
	if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
		return false;
	const size_t dot = path.find('.');
	// Exactly one dot is allowed: "pages/help.html" splits into folder "pages", name "help" and
	// type "html", while "a.b.html" is refused.
	if (dot == std::string::npos || path.find('.', dot + 1) != std::string::npos)
		return false;
	const std::string stem = path.substr(0, dot);
	*type = path.substr(dot + 1);
	const size_t slash = stem.rfind('/');
	*folder = slash == std::string::npos ? std::string() : stem.substr(0, slash);
	*name = slash == std::string::npos ? stem : stem.substr(slash + 1);
	// A dot inside a folder name puts a slash into the type, as in "a.b/c", and is refused here.
	if (name->empty() || type->empty() || type->find('/') != std::string::npos)
		return false;
	// No empty folder names ("a//b", "a/"): every level names a real folder below the root.
	if (!folder->empty())
	{
		for (const std::string& part : lang::string::split(*folder, "/"))
		{
			if (part.empty())
				return false;
		}
	}
	return true;
}

// --- A view without an engine ------------------------------------------------------------------------

namespace
{

class UnavailableWebViewImpl : public WebView::WebViewImpl
{
public:
	explicit UnavailableWebViewImpl(WebView* owner) :
		m_owner(owner)
	{}

	// Each load reports failure through the queue, so listeners hear of it in updateAll just as
	// they would with a real engine.
	void loadUrl(const std::string&) override { m_owner->postPageLoaded(false, std::string()); }
	void loadHtml(const std::string&, const std::string&) override { m_owner->postPageLoaded(false, std::string()); }
	void reload() override { m_owner->postPageLoaded(false, std::string()); }
	// Evaluation always fails, so executeJavaScript returns null.
	bool evaluate(const std::string&, std::string*) override { return false; }
	void evaluateAsync(const std::string&) override {}
	void pointer(WebView::PointerAction, int, int) override {}
	void key(uint32_t, bool, uint32_t) override {}
	void character(uint32_t) override {}
	void update() override {}
	const WebViewFrame& frame() const override { return m_frame; }

private:
	WebView* m_owner;
	// A default frame, handed out unchanged for every draw.
	WebViewFrame m_frame;
};

} // namespace

lang::Ptr<WebView::WebViewImpl> WebView::createUnavailableImpl(WebView* owner)
{
	return lang::Ptr<WebViewImpl>(new UnavailableWebViewImpl(owner));
}

} // pf
