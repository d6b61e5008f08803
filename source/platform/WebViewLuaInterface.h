#ifndef PLATFORM_WEBVIEWLUAINTERFACE_H
#define PLATFORM_WEBVIEWLUAINTERFACE_H

#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <pf/WebView.h>
#include <pf/WebViewListener.h>

#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace framework
{
class App;
}

namespace platform
{

class WebViewLuaInterface;

/** A message of a page parsed as a call: name(arg, ...). */
struct JavaScriptCall
{
	std::string function;
	std::vector<std::string> arguments;
	/** Per argument: a number (true) or a string (false). */
	std::vector<bool> isNumber;
};

/**
 * Parses a page's message as a call. The name is the text before the first
 * "(", which must not be empty; the first ")" after it must end the text.
 * The text between is cut at every "," (quotes do not protect commas); one
 * empty piece means no arguments. Each piece is trimmed; one starting with
 * a quote loses it and is a string, any other is a number; a closing quote
 * is dropped from any piece. So "f('a,b')" gives the string "a" and the
 * number "b". False when the text is no call.
 */
bool parseCall(const std::string& message, JavaScriptCall* call);

/**
 * Turns the events of one web view into calls of the script's functions:
 * the page-loaded and link-clicked callbacks kept in the view, and the
 * functions of the namespace the script allowed the page to call. Script
 * errors are logged (channel "WebView Lua", "Error: %s") and never leave
 * the listener; every callback leaves the Lua stack as it found it.
 */
class WebViewLuaListener : public pf::WebViewListener
{
public:
	/** The link address a script sees is cut to this many bytes. */
	static constexpr size_t MAX_LINK_BYTES = 150;
	/** A page's call with more arguments is dropped. */
	static constexpr size_t MAX_CALL_ARGUMENTS = 64;

	WebViewLuaListener(pf::WebView* view, lua_State* L, WebViewLuaInterface* library);
	~WebViewLuaListener() override;

	void onWebViewPageLoaded(bool ok, const std::string& title, pf::WebView& view) override;
	int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override;
	void onWebViewCallFromJavaScript(const std::string& message, pf::WebView& view) override;

	pf::WebView* view() const { return m_view; }
	WebViewLuaInterface* library() const { return m_library; }
	const std::string& allowedNamespace() const { return m_allowedNamespace; }
	void setAllowedNamespace(const std::string& ns) { m_allowedNamespace = ns; }

private:
	friend class WebViewLuaInterface;

	pf::WebView* m_view;
	lua_State* m_L;
	/** The dotted name of the table whose functions the page may call; "" none. */
	std::string m_allowedNamespace;
	WebViewLuaInterface* m_library;
	/** Registry reference of the script's handle. */
	int m_handleRef;
	/** Callbacks of this view running now. */
	int m_depth;
	/** The script deleted the view inside one of its callbacks: it goes when the callback returns. */
	bool m_deletePending;

	/** Enters a callback: the state to call into (null when it is gone). */
	lua::LuaState* enter();
	/** Leaves it; the last one out destroys a view deleted meanwhile (this object with it). */
	void leave();
	/** Pushes the script's handle of the view. */
	void pushHandle(lua_State* L);
	/** Calls the function below nargs arguments protected; false (logged) on a script error. */
	bool protectedCall(lua::LuaState* state, int nargs, int nresults);
};

/**
 * The script library "WebView": the global table WebView with "new" and the
 * link-click constants, and the metatable "kalmo.webview" of the handles
 * with the view methods. A handle is a full userdata that "delete" clears,
 * so a deleted view's handle raises a script error instead of reaching
 * freed memory; a view deleted inside its own callback goes when that
 * callback returns. Destroying the library destroys every view it made.
 *
 * Registered on its state by each library object made on it (the latest
 * one serves "new"). Main thread only.
 */
class WebViewLuaInterface : public lua::LuaObject
{
public:
	static const char* const LIBRARY_NAME;
	static const char* const METATABLE_NAME;

	WebViewLuaInterface(framework::App* app, lua::LuaState* state);
	~WebViewLuaInterface() override;

	/** The views made by scripts, oldest first. */
	std::vector<pf::WebView*> views() const;

	/** Makes a view and its listener; returns the listener. */
	WebViewLuaListener* create(int x, int y, int w, int h);
	/** The script deleted the view: now, or when its running callback returns. */
	void remove(WebViewLuaListener* listener);

	/** Called by "new" with the registry reference of the view's handle. */
	void setHandleRef(WebViewLuaListener* listener, int ref);

	/** What "new" reaches the library through; cleared when the library goes. */
	struct LibraryBox
	{
		WebViewLuaInterface* library;
	};

private:
	friend class WebViewLuaListener;

	struct Entry
	{
		lang::Ptr<pf::WebView> view;
		std::unique_ptr<WebViewLuaListener> listener;
	};

	lua::LuaState* m_state;
	LibraryBox* m_box;
	int m_boxRef;
	std::vector<std::unique_ptr<Entry>> m_entries;

	/** Drops the view and its listener at once. */
	void destroy(WebViewLuaListener* listener);
	void registerLibrary();
};

} // platform

#endif // PLATFORM_WEBVIEWLUAINTERFACE_H
