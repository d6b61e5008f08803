#ifndef PF_WEBVIEW_H
#define PF_WEBVIEW_H

#include <pf/WebViewListener.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pf
{

/** The newest picture of a web view: tightly packed RGBA rows from the top, colours premultiplied by alpha. */
struct WebViewFrame
{
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels;
	/** Grows with every new picture (0: none yet). */
	uint64_t serial = 0;
};

/**
 * A web page shown in a rectangle over the game. The view starts hidden
 * (alpha 0); show() fades it in over half a second, hide() takes it away
 * at once. Pages can send text to the game and show or hide their own view
 * through a small bridge injected after every completed load:
 * callNativeFunction(message) reaches the listener's
 * onWebViewCallFromJavaScript, and Kalmo.Platform.WebView.show() and
 * .hide() work the view. Link clicks are put to the listener, whose answer
 * keeps the page, loads the link or opens it in the system's browser (http
 * and https addresses only).
 *
 * The page itself runs in a browser engine of the platform. Nothing is
 * delivered while the game runs: the frame calls updateAll() once, which
 * lets the engine work, takes the newest pictures, advances the fades and
 * then tells the listeners what happened since the last frame, in order.
 * Listener calls never happen inside another call of a view, so a listener
 * may call any view operation. The drawing reads views(), alpha() and
 * frame(); input over a visible view is handed to pointer().
 *
 * Main thread only. Nothing throws: failures reach the listener as page
 * loads that are not ok, or as empty results.
 */
class WebView : public lang::Object
{
public:
	/** The answers of WebViewListener::onWebViewLinkClicked. */
	enum LinkPolicy
	{
		DONT_LOAD_PAGE = 0,
		LOAD_PAGE_INTO_WEBVIEW = 1,
		LOAD_PAGE_INTO_EXTERNAL_BROWSER = 2,
	};

	enum PointerAction
	{
		POINTER_DOWN,
		POINTER_MOVE,
		POINTER_UP,
	};

	/** Largest width or height of a view in pixels. */
	static constexpr int MAX_SIDE = 4096;
	/** Largest local page file read by loadLocalUrl. */
	static constexpr size_t MAX_LOCAL_PAGE_BYTES = 8u << 20;
	/** Seconds show() takes to fade the view in, from whatever alpha it has. */
	static constexpr float FADE_IN_SECONDS = 0.5f;
	/** Longest wait for executeJavaScript's result. */
	static constexpr int SCRIPT_TIMEOUT_MS = 5000;
	/** How long a destroyed view's page gets to close before its process is ended. */
	static constexpr int CLOSE_TIMEOUT_MS = 2000;

	/** The view at (x, y) of w by h pixels; sides are clamped to [1, MAX_SIDE]. Hidden at first. */
	WebView(int x, int y, int w, int h);
	/**
	 * Forgets what was not yet delivered; the listener is not told. The page
	 * closes, and its process ends: a page that does not answer within
	 * CLOSE_TIMEOUT_MS (a script that never returns, say) has its process
	 * ended by a later frame (updateAll). When the program ends, the
	 * processes of the views left, or still closing, are ended with it.
	 */
	~WebView() override;

	/** A script callback reference kept for the script binding (-1: none). */
	int m_onPageLoadedRef;
	/** Likewise for link clicks. */
	int m_onLinkClickedRef;

	void loadUrl(const std::string& url);

	/**
	 * Loads an HTML file of the bundle given as "folder/name.type" (the
	 * folder may be missing or have several levels). Paths that are
	 * absolute, name a parent folder, have no type or more than one "."
	 * are refused, as is a file whose real path (symbolic links followed)
	 * lies outside the bundle, a missing file, one larger than
	 * MAX_LOCAL_PAGE_BYTES or one that is not UTF-8 text: nothing loads and
	 * nothing is reported. False when refused.
	 */
	bool loadLocalUrl(const std::string& path);

	void reload();
	/** Brings the view to the front and fades it in from its current alpha. */
	void show();
	/** Alpha 0 at once. */
	void hide();

	/** Null is ignored; otherwise the listener's view becomes this one. One listener per view. */
	void setListener(WebViewListener* listener);
	WebViewListener* getListener() const { return m_listener; }

	/**
	 * Runs the code in the page now and returns its result as text (a new
	 * string owned by the caller), or null when there is none: undefined,
	 * null, an exception, no engine, or no answer within the script time-out
	 * (SCRIPT_TIMEOUT_MS). A page that gave no answer in time is taken as
	 * busy: until it answers again or a page is loaded or reloaded, calls
	 * return null at once instead of waiting again; and a view whose page
	 * is busy when the view is destroyed has the page's process ended at
	 * once.
	 */
	std::string* executeJavaScript(std::string code);

	/** Runs the code in the page from a timer after the page's current work; its result is dropped. */
	void asyncExecuteJavaScript(std::string code);

	/** Replaces the longest wait for executeJavaScript's result (tests); 0 or less restores SCRIPT_TIMEOUT_MS. */
	static void setScriptTimeout(int milliseconds);
	/** The longest wait for executeJavaScript's result, in milliseconds. */
	static int scriptTimeout();

	/** True: the view always exists; when the browser engine cannot start, every load reports a failure. */
	static bool isSupported();

	/** False when the browser engine cannot run in this process (its views then fail every load). */
	static bool isEngineAvailable();

	// --- Drawing and input -------------------------------------------------------------------

	/** Unique in the process: a new view never has a gone view's id. */
	uint64_t id() const { return m_id; }
	int x() const { return m_x; }
	int y() const { return m_y; }
	int width() const { return m_width; }
	int height() const { return m_height; }
	/** 0 hidden, 1 fully shown. */
	float alpha() const { return m_alpha; }
	bool isVisible() const { return m_alpha > 0.0f; }
	/** The screen pixel is inside the view's rectangle. */
	bool contains(int x, int y) const;
	/** The newest picture of the page (serial 0 while there is none). */
	const WebViewFrame& frame() const;
	/** A pointer at (x, y) in screen pixels, given to the page in its own coordinates. */
	void pointer(PointerAction action, int x, int y);

	/** The modifier flags of key(). */
	enum KeyModifier
	{
		KEY_MODIFIER_CONTROL = 1 << 0,
		KEY_MODIFIER_SHIFT = 1 << 1,
		KEY_MODIFIER_ALT = 1 << 2,
		KEY_MODIFIER_META = 1 << 3,
	};

	/**
	 * A key pressed (or repeated) or released, named by its X keysym. Keys
	 * that type a character without Control, Alt or Meta are left to text():
	 * the page gets the character from there. Keysym 0 is ignored.
	 */
	void key(uint32_t keysym, bool pressed, uint32_t modifiers);
	/** Typed text (UTF-8) for the page, one character after the other; malformed bytes are skipped. */
	void text(const std::string& utf8);

	/**
	 * Once per frame, dt seconds after the last: lets the engine work, takes
	 * the pictures, advances the fades and delivers every event that arrived
	 * before the call (a listener may create or destroy views meanwhile).
	 */
	static void updateAll(float dt);

	/** The live views from the bottom to the top. */
	static const std::vector<WebView*>& views();

	// --- The bridge --------------------------------------------------------------------------

	/** The page function callNativeFunction(message), sending "js-call:" + message. */
	static std::string luaBridgeCode();
	/** The page function callWebViewFunction(name) and the namespace Kalmo.Platform.WebView with show and hide. */
	static std::string nativeBridgeCode();
	/** The namespace's guards, its version and one forwarding function per name. */
	static std::string assembleInjectionCode(const std::string& ns, const std::vector<std::string>& functions, float version);
	/** Percent escapes decoded (bytes, so UTF-8 comes through); a malformed escape stays as it is. */
	static std::string percentDecode(const std::string& text);
	/**
	 * Splits a bundle page path into folder, name and type ("a/b/page.html"
	 * gives "a/b", "page", "html"); false for a path loadLocalUrl refuses.
	 */
	static bool splitLocalPath(const std::string& path, std::string* folder, std::string* name, std::string* type);

	// --- The platform's side -----------------------------------------------------------------

	/** What renders and runs the page. */
	class WebViewImpl : public lang::Object
	{
	public:
		~WebViewImpl() override;
		virtual void loadUrl(const std::string& url) = 0;
		/** Loads the page text with baseUrl as its address. */
		virtual void loadHtml(const std::string& html, const std::string& baseUrl) = 0;
		virtual void reload() = 0;
		/** Runs the code now: true with its text, false when there is no result. */
		virtual bool evaluate(const std::string& code, std::string* result) = 0;
		/** Runs the code without waiting for it. */
		virtual void evaluateAsync(const std::string& code) = 0;
		/** A pointer in the page's own pixels. */
		virtual void pointer(PointerAction action, int x, int y) = 0;
		/** A key pressed or released, by its X keysym, with KeyModifier flags. */
		virtual void key(uint32_t keysym, bool pressed, uint32_t modifiers) = 0;
		/** One typed character (a Unicode code point). */
		virtual void character(uint32_t codePoint) = 0;
		/** Once per frame: takes the newest picture. */
		virtual void update() = 0;
		virtual const WebViewFrame& frame() const = 0;
	};

	/** Makes the implementation of a new view of w by h pixels. */
	typedef std::function<lang::Ptr<WebViewImpl>(WebView* owner, int w, int h)> ImplFactory;

	/** Replaces how views are realised (tests); an empty factory restores the platform's. */
	static void setImplFactory(const ImplFactory& factory);

	/** An implementation without an engine: loads report a failure, scripts give no result. */
	static lang::Ptr<WebViewImpl> createUnavailableImpl(WebView* owner);

	/**
	 * The page asks to go to url (linkClick: the user followed a link).
	 * Queued; when delivered the bridge and the listener decide, and decide
	 * is called with true to let the navigation go on, false to refuse it.
	 * A view destroyed first refuses it.
	 */
	void postNavigation(const std::string& url, bool linkClick, const std::function<void(bool allow)>& decide);

	/** A load ended; queued, delivered to the listener. */
	void postPageLoaded(bool ok, const std::string& title);

	/** The implementation (tests). */
	WebViewImpl& impl() { return *m_impl; }

	/** One queued occurrence, delivered by updateAll. */
	struct Event;

private:
	uint64_t m_id;
	int m_x;
	int m_y;
	int m_width;
	int m_height;
	float m_alpha;
	bool m_fadingIn;
	/** The fade in: the alpha it started from and the seconds it has run. */
	float m_fadeFrom;
	float m_fadeTime;
	WebViewListener* m_listener;
	lang::Ptr<WebViewImpl> m_impl;

	void deliver(Event& event);
	void dispatchCallFromJavaScript(const std::string& name);
	static WebView* findLive(uint64_t id);

	WebView(const WebView&) = delete;
	WebView& operator=(const WebView&) = delete;
};

} // pf

#endif // PF_WEBVIEW_H
