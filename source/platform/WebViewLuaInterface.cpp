/*
 * Exposes native web views to Lua as the WebView library. WebView.new builds a view and its
 * listener through WebViewLuaInterface and returns a userdata handle whose metatable carries the
 * view methods. The interface owns every view and listener pair in m_entries. The handle holds a
 * bare listener pointer that delete and destroy clear, while registry references keep the handle
 * and the script's callbacks alive. Page events come back through the listener, which brackets
 * each call into Lua with enter and leave, so a view deleted from its own callback is destroyed
 * only after that callback returns. Calls the page sends as text are parsed by parseCall and run
 * only under the namespace the script allowed.
 */
#include "WebViewLuaInterface.h"

#include <lang/String.h>
#include <lang/log.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

#include <lauxlib.h>
#include <lua.h>

namespace platform
{

const char* const WebViewLuaInterface::LIBRARY_NAME = "WebView";
const char* const WebViewLuaInterface::METATABLE_NAME = "kalmo.webview";

namespace
{

const char* const TAG = "WebView Lua";

/** A script's handle: cleared when the view is deleted. */
struct Handle
{
	// Null once the view is deleted or destroyed; checkView then raises a script error.
	WebViewLuaListener* listener;
};

/** A page's call on its way into the protected call. */
struct PageCall
{
	// This lives on the native stack and reaches callFromPage as light userdata, so it is valid
	// only during that protected call.
	std::vector<std::string> namespaceParts;
	JavaScriptCall call;
};

bool isQuote(char c)
{
	return c == '"' || c == '\'';
}

/**
 * Runs body, turning a native exception into a script error (the
 * interpreter's own errors pass through untouched).
 */
template<class Body>
int guarded(lua_State* L, Body body)
{
	// The message is copied out, and luaL_error is raised after the catch block has ended, so the
	// Lua error does not unwind through an active C++ handler.
	std::string failure;
	try
	{
		return body();
	}
	catch (const std::exception& e)
	{
		failure = e.what();
	}
	return luaL_error(L, "%s", failure.c_str());
}

WebViewLuaListener* checkView(lua_State* L)
{
	// This raises a script error unless argument 1 is a userdata with this library's metatable.
	Handle* handle = static_cast<Handle*>(luaL_checkudata(L, 1, WebViewLuaInterface::METATABLE_NAME));
	if (!handle->listener)
		luaL_error(L, "The web view has been deleted");
	return handle->listener;
}

/** A string argument, read strictly (a number is no string here). */
std::string checkString(lua_State* L, int index)
{
	// The type is tested first, because lua_tolstring would accept a number and convert it to a
	// string in place.
	if (lua_type(L, index) != LUA_TSTRING)
		luaL_typerror(L, index, "string");
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return std::string(text, length);
}

/** An integral number argument (truncated toward zero) within [low, high]. */
int checkInteger(lua_State* L, int index, int low, int high)
{
	if (lua_type(L, index) != LUA_TNUMBER)
		luaL_typerror(L, index, "number");
	const double value = double(lua_tonumber(L, index));
	// The range check uses the truncated value: 2.9 becomes 2 and -2.9 becomes -2. NaN and
	// infinities are refused.
	if (!std::isfinite(value) || std::trunc(value) < double(low) || std::trunc(value) > double(high))
		luaL_argerror(L, index, lua_pushfstring(L, "must lie between %d and %d", low, high));
	return int(std::trunc(value));
}

void setCallbackRef(lua_State* L, int* ref)
{
	// The old function is released even when no new one is given, so passing nil clears the
	// callback.
	if (*ref != -1)
		luaL_unref(L, LUA_REGISTRYINDEX, *ref);
	*ref = -1;
	if (lua_type(L, 2) == LUA_TFUNCTION)
	{
		lua_pushvalue(L, 2);
		*ref = luaL_ref(L, LUA_REGISTRYINDEX);
	}
}

} // namespace

// --- parseCall ---------------------------------------------------------------------------------

bool parseCall(const std::string& message, JavaScriptCall* call)
{
	// The outputs are cleared first, so a false result leaves an empty call.
	call->function.clear();
	call->arguments.clear();
	call->isNumber.clear();
	const size_t open = message.find('(');
	// A name is needed before '('.
	if (open == std::string::npos || open == 0)
		return false;
	const size_t close = message.find(')', open);
	// The first ')' after '(' must be the last character. "f(1,2)" parses, while "f(1)x" and
	// "f(a)(b)" do not.
	if (close == std::string::npos || close != message.size() - 1)
		return false;
	call->function = message.substr(0, open);
	const std::string inside = message.substr(open + 1, close - open - 1);
	const std::vector<std::string> pieces = lang::string::split(inside, ",");
	// "f()" yields no arguments rather than one empty one.
	if (pieces.size() == 1 && pieces[0].empty())
		return true;
	for (const std::string& raw : pieces)
	{
		std::string piece = lang::string::trim(raw);
		bool isNumber = true;
		// Only a leading quote makes an argument a string; a quote at either end is stripped. '
		// "abc" ' gives the string abc, and 42 stays the number text "42".
		if (!piece.empty() && isQuote(piece[0]))
		{
			piece.erase(0, 1);
			isNumber = false;
		}
		if (!piece.empty() && isQuote(piece[piece.size() - 1]))
			piece.erase(piece.size() - 1);
		call->arguments.push_back(piece);
		call->isNumber.push_back(isNumber);
	}
	return true;
}

// --- WebViewLuaListener ----------------------------------------------------------------------------

WebViewLuaListener::WebViewLuaListener(pf::WebView* view, lua_State* L, WebViewLuaInterface* library) :
	m_view(view),
	m_L(L),
	m_library(library),
	m_handleRef(-1),
	m_depth(0),
	m_deletePending(false)
{
}

WebViewLuaListener::~WebViewLuaListener()
{
}

lua::LuaState* WebViewLuaListener::enter()
{
	// The depth is counted before the null check, so every enter pairs with its leave even when no
	// interpreter is reachable.
	++m_depth;
	if (!m_library)
		return nullptr;
	return m_library->m_state ? m_library->luaState() : nullptr;
}

void WebViewLuaListener::leave()
{
	--m_depth;
	// destroy deletes this listener, so leave must be its last use in each callback.
	if (m_depth == 0 && m_deletePending && m_library)
		m_library->destroy(this);
}

void WebViewLuaListener::pushHandle(lua_State* L)
{
	// The handle userdata goes to the callback as its first argument, the same object the script
	// holds.
	lua_rawgeti(L, LUA_REGISTRYINDEX, m_handleRef);
}

bool WebViewLuaListener::protectedCall(lua::LuaState* state, int nargs, int nresults)
{
	try
	{
		// Failures of the call are logged, not rethrown; false tells callers to ignore any
		// results.
		state->call(nargs, nresults);
		return true;
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(TAG, "Error: %s", e.what());
	}
	return false;
}

void WebViewLuaListener::onWebViewPageLoaded(bool ok, const std::string& title, pf::WebView&)
{
	// With no callback set, Lua is never entered.
	if (m_view->m_onPageLoadedRef == -1)
		return;
	lua::LuaState* state = enter();
	if (state)
	{
		lua_State* L = state->getLuaState();
		lua::LuaStackRestore restore(L);
		// This makes room for the function, the handle and the arguments; the stack guard restores
		// the top on every exit.
		if (lua_checkstack(L, 6))
		{
			lua_rawgeti(L, LUA_REGISTRYINDEX, m_view->m_onPageLoadedRef);
			pushHandle(L);
			lua_pushboolean(L, ok ? 1 : 0);
			lua_pushlstring(L, title.data(), title.size());
			protectedCall(state, 3, 0);
		}
	}
	leave();
}

int WebViewLuaListener::onWebViewLinkClicked(const std::string& url, pf::WebView&)
{
	if (m_view->m_onLinkClickedRef == -1)
		return pf::WebView::LOAD_PAGE_INTO_WEBVIEW;
	int policy = pf::WebView::LOAD_PAGE_INTO_WEBVIEW;
	lua::LuaState* state = enter();
	if (state)
	{
		lua_State* L = state->getLuaState();
		lua::LuaStackRestore restore(L);
		if (lua_checkstack(L, 6))
		{
			lua_rawgeti(L, LUA_REGISTRYINDEX, m_view->m_onLinkClickedRef);
			pushHandle(L);
			// Long URLs are cut to MAX_LINK_BYTES before they reach the script.
			const size_t length = std::min(url.size(), MAX_LINK_BYTES);
			lua_pushlstring(L, url.data(), length);
			if (protectedCall(state, 2, 1))
			{
				// Numbers and numeric strings count; nil and anything else is 0.
				const double value = double(lua_tonumber(L, -1));
				// The value must be 0, 1 or 2 after truncation: 2.5 gives 2, and -0.5 gives 0. The
				// library's constants are the strings "0" to "2", which lua_tonumber converts.
				const bool known = value > -1.0 && value < 3.0;
				if (known)
					policy = int(value);
				else
					LANG_LOG_ERROR(TAG, "Unknown return code from onLinkClicked()");
			}
		}
	}
	leave();
	return policy;
}

namespace
{

/** Inside the protected call: finds the page's function in the allowed namespace and calls it. */
int callFromPage(lua_State* L)
{
	const PageCall& page = *static_cast<const PageCall*>(lua_touserdata(L, lua_upvalueindex(1)));
	// The lookup starts at the globals table.
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	for (const std::string& part : page.namespaceParts)
	{
		// Empty parts are skipped, so "game..ui" walks game, then ui.
		if (part.empty())
			continue;
		lua_getfield(L, -1, part.c_str());
		// A missing or non-table step drops the call without a script error.
		if (!lua_istable(L, -1))
			return 0;
		// Only the innermost table stays on the stack.
		lua_remove(L, -2);
	}
	// If the field is not a function, lua_call raises an error, which protectedCall logs.
	lua_getfield(L, -1, page.call.function.c_str());
	const size_t count = page.call.arguments.size();
	if (!lua_checkstack(L, int(count) + 2))
	{
		LANG_LOG_ERROR(TAG, "No room for the %u arguments of a call from the page", unsigned(count));
		return 0;
	}
	for (size_t i = 0; i < count; ++i)
	{
		const std::string& argument = page.call.arguments[i];
		// Text that is not numeric becomes 0.
		if (page.call.isNumber[i])
			lua_pushnumber(L, lua_Number(std::atof(argument.c_str())));
		else
			lua_pushlstring(L, argument.data(), argument.size());
	}
	lua_call(L, int(count), 0);
	return 0;
}

} // namespace

void WebViewLuaListener::onWebViewCallFromJavaScript(const std::string& message, pf::WebView&)
{
	// Until the script allows a namespace, page calls are ignored.
	if (m_allowedNamespace.empty())
		return;
	PageCall page;
	page.namespaceParts = lang::string::split(m_allowedNamespace, ".");
	if (!parseCall(message, &page.call))
		return;
	// Oversized calls are dropped before Lua is entered.
	if (page.call.arguments.size() > MAX_CALL_ARGUMENTS)
	{
		LANG_LOG_ERROR(TAG, "Dropped a call from the page with %u arguments (at most %u)",
			unsigned(page.call.arguments.size()), unsigned(MAX_CALL_ARGUMENTS));
		return;
	}
	lua::LuaState* state = enter();
	if (state)
	{
		lua_State* L = state->getLuaState();
		lua::LuaStackRestore restore(L);
		if (lua_checkstack(L, 4))
		{
			// Passing page by address is valid because protectedCall returns before page leaves
			// scope.
			lua_pushlightuserdata(L, &page);
			lua_pushcclosure(L, &callFromPage, 1);
			protectedCall(state, 0, 0);
		}
	}
	leave();
}

// --- The script functions ------------------------------------------------------------------------

namespace
{

int viewNew(lua_State* L)
{
	auto* box = static_cast<WebViewLuaInterface::LibraryBox*>(lua_touserdata(L, lua_upvalueindex(1)));
	// 1 << 20 = 1048576 pixels either side of the origin.
	const int limit = 1 << 20;
	const int x = checkInteger(L, 1, -limit, limit);
	const int y = checkInteger(L, 2, -limit, limit);
	const int w = checkInteger(L, 3, 0, pf::WebView::MAX_SIDE);
	const int h = checkInteger(L, 4, 0, pf::WebView::MAX_SIDE);
	// All arguments are checked before the closed-library test.
	if (!box || !box->library)
		return luaL_error(L, "The WebView library has been closed");
	// The handle exists, with a null listener, before create runs, so a failure inside create
	// leaves a handle that checkView refuses.
	Handle* handle = static_cast<Handle*>(lua_newuserdata(L, sizeof(Handle)));
	handle->listener = nullptr;
	luaL_getmetatable(L, WebViewLuaInterface::METATABLE_NAME);
	lua_setmetatable(L, -2);
	WebViewLuaInterface* library = box->library;
	return guarded(L, [&] {
		WebViewLuaListener* listener = library->create(x, y, w, h);
		handle->listener = listener;
		// The registry keeps a copy of the handle for pushHandle and destroy. The original stays
		// on top as the single result.
		lua_pushvalue(L, -1);
		library->setHandleRef(listener, luaL_ref(L, LUA_REGISTRYINDEX));
		return 1;
	});
}

int viewDelete(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	// The handle is cleared first, so a second delete from the script fails in checkView even when
	// removal is deferred.
	static_cast<Handle*>(lua_touserdata(L, 1))->listener = nullptr;
	return guarded(L, [&] {
		listener->library()->remove(listener);
		return 0;
	});
}

int viewShow(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	listener->view()->show();
	return 0;
}

int viewHide(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	listener->view()->hide();
	return 0;
}

int viewLoadPage(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	const std::string url = checkString(L, 2);
	return guarded(L, [&] {
		listener->view()->loadUrl(url);
		return 0;
	});
}

int viewLoadLocalPage(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	const std::string path = checkString(L, 2);
	return guarded(L, [&] {
		listener->view()->loadLocalUrl(path);
		return 0;
	});
}

int viewReloadPage(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	listener->view()->reload();
	return 0;
}

int viewSetOnLinkClickedCallback(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	setCallbackRef(L, &listener->view()->m_onLinkClickedRef);
	return 0;
}

int viewSetOnPageLoadedCallback(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	setCallbackRef(L, &listener->view()->m_onPageLoadedRef);
	return 0;
}

int viewAllowCallsFromJavaScript(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	const std::string ns = checkString(L, 2);
	return guarded(L, [&] {
		// The namespace is set on the view's current listener, and only when that listener is a
		// WebViewLuaListener.
		WebViewLuaListener* current = dynamic_cast<WebViewLuaListener*>(listener->view()->getListener());
		if (current)
			current->setAllowedNamespace(ns);
		return 0;
	});
}

int viewExecuteJavaScript(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	const std::string code = checkString(L, 2);
	std::string text;
	const int pushed = guarded(L, [&] {
		std::unique_ptr<std::string> result(listener->view()->executeJavaScript(code));
		// A null result is returned to the script as the empty string.
		if (result)
			text = *result;
		return 1;
	});
	lua_pushlstring(L, text.data(), text.size());
	return pushed;
}

int viewAsyncExecuteJavaScript(lua_State* L)
{
	WebViewLuaListener* listener = checkView(L);
	const std::string code = checkString(L, 2);
	return guarded(L, [&] {
		listener->view()->asyncExecuteJavaScript(code);
		return 0;
	});
}

// Ends with a null entry, which the loop in registerLibrary stops on.
const luaL_Reg VIEW_METHODS[] = {
	{"delete", &viewDelete},
	{"show", &viewShow},
	{"hide", &viewHide},
	{"loadPage", &viewLoadPage},
	{"loadLocalPage", &viewLoadLocalPage},
	{"reloadPage", &viewReloadPage},
	{"setOnLinkClickedCallback", &viewSetOnLinkClickedCallback},
	{"setOnPageLoadedCallback", &viewSetOnPageLoadedCallback},
	{"allowCallsFromJavaScript", &viewAllowCallsFromJavaScript},
	{"executeJavaScript", &viewExecuteJavaScript},
	{"asyncExecuteJavaScript", &viewAsyncExecuteJavaScript},
	{nullptr, nullptr},
};

} // namespace

// --- WebViewLuaInterface -----------------------------------------------------------------------------

WebViewLuaInterface::WebViewLuaInterface(framework::App*, lua::LuaState* state) :
	lua::LuaObject(state),
	m_state(state),
	m_box(nullptr),
	m_boxRef(-1)
{
	// On platforms without web views, no library is registered and m_box stays null.
	if (pf::WebView::isSupported())
		registerLibrary();
}

WebViewLuaInterface::~WebViewLuaInterface()
{
	// A null state means the interpreter is already gone.
	const bool stateAlive = luaState() != nullptr;
	if (!stateAlive)
	{
		// The interpreter went first: nothing of it may be touched.
		for (auto& entry : m_entries)
			entry->listener->m_library = nullptr;
		m_entries.clear();
		return;
	}
	while (!m_entries.empty())
		destroy(m_entries.back()->listener.get());
	if (m_box)
		m_box->library = nullptr;
	if (m_boxRef != -1)
		luaL_unref(m_state->getLuaState(), LUA_REGISTRYINDEX, m_boxRef);
}

void WebViewLuaInterface::registerLibrary()
{
	lua_State* L = m_state->getLuaState();
	lua::LuaStackRestore restore(L);
	// This raises a script error if the stack cannot grow.
	luaL_checkstack(L, 8, "registering WebView");

	// The handles' metatable: its methods, found through __index.
	luaL_newmetatable(L, METATABLE_NAME);
	// The metatable is its own __index, so handle:show() finds the methods here.
	lua_pushvalue(L, -1);
	lua_setfield(L, -2, "__index");
	for (const luaL_Reg* method = VIEW_METHODS; method->name; ++method)
	{
		lua_pushcfunction(L, method->func);
		lua_setfield(L, -2, method->name);
	}
	lua_pop(L, 1);

	// The library table: "new" and the link-click answers (strings, as scripts compare them).
	lua_getglobal(L, LIBRARY_NAME);
	// An existing WebView table is reused; otherwise a new one becomes the global.
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, LIBRARY_NAME);
	}
	// The box is owned by Lua and kept alive by its registry reference even if the script replaces
	// "new". It is what links the closure to this object.
	m_box = static_cast<LibraryBox*>(lua_newuserdata(L, sizeof(LibraryBox)));
	m_box->library = this;
	lua_pushvalue(L, -1);
	m_boxRef = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_pushcclosure(L, &viewNew, 1);
	lua_setfield(L, -2, "new");
	lua_pushstring(L, "0");
	lua_setfield(L, -2, "DONT_LOAD_PAGE");
	lua_pushstring(L, "1");
	lua_setfield(L, -2, "LOAD_PAGE_INTO_WEBVIEW");
	lua_pushstring(L, "2");
	lua_setfield(L, -2, "LOAD_PAGE_INTO_EXTERNAL_BROWSER");
}

// The pointers stay owned by the entries and are valid only until those entries are destroyed.
std::vector<pf::WebView*> WebViewLuaInterface::views() const
{
	std::vector<pf::WebView*> views;
	for (const auto& entry : m_entries)
		views.push_back(entry->view.get());
	return views;
}

WebViewLuaListener* WebViewLuaInterface::create(int x, int y, int w, int h)
{
	std::unique_ptr<Entry> entry(new Entry);
	entry->view = new pf::WebView(x, y, w, h);
	entry->listener.reset(new WebViewLuaListener(entry->view.get(), m_state->getLuaState(), this));
	// The view reports to its listener from here on. Both the view and the listener are owned by
	// the entry.
	entry->view->setListener(entry->listener.get());
	WebViewLuaListener* listener = entry->listener.get();
	m_entries.push_back(std::move(entry));
	return listener;
}

void WebViewLuaInterface::setHandleRef(WebViewLuaListener* listener, int ref)
{
	listener->m_handleRef = ref;
}

void WebViewLuaInterface::remove(WebViewLuaListener* listener)
{
	lua_State* L = m_state->getLuaState();
	pf::WebView* view = listener->view();
	// Callbacks and the namespace are dropped at once, so no script code runs for this view even
	// while its destruction waits.
	for (int* ref : {&view->m_onPageLoadedRef, &view->m_onLinkClickedRef})
	{
		if (*ref != -1)
			luaL_unref(L, LUA_REGISTRYINDEX, *ref);
		*ref = -1;
	}
	listener->m_allowedNamespace.clear();
	// Here a callback of this view is still on the stack: the view is hidden now and destroyed by
	// leave.
	if (listener->m_depth > 0)
	{
		// Inside the view's own callback: it goes when the callback returns.
		listener->m_deletePending = true;
		view->hide();
		return;
	}
	destroy(listener);
}

void WebViewLuaInterface::destroy(WebViewLuaListener* listener)
{
	lua_State* L = m_state->getLuaState();
	// The handle's pointer is cleared, so every copy of it the script holds now fails in
	// checkView.
	if (listener->m_handleRef != -1)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, listener->m_handleRef);
		Handle* handle = static_cast<Handle*>(lua_touserdata(L, -1));
		if (handle)
			handle->listener = nullptr;
		lua_pop(L, 1);
		// Releasing the reference lets Lua collect the handle.
		luaL_unref(L, LUA_REGISTRYINDEX, listener->m_handleRef);
		listener->m_handleRef = -1;
	}
	pf::WebView* view = listener->view();
	// The callbacks are released here too, for paths such as the destructor that do not pass
	// through remove.
	for (int* ref : {&view->m_onPageLoadedRef, &view->m_onLinkClickedRef})
	{
		if (*ref != -1)
			luaL_unref(L, LUA_REGISTRYINDEX, *ref);
		*ref = -1;
	}
	for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
	{
		if ((*it)->listener.get() == listener)
		{
			// The view goes first: it must not outlive its listener's pointer.
			std::unique_ptr<Entry> entry = std::move(*it);
			m_entries.erase(it);
			entry->view = nullptr;
			entry->listener.reset();
			return;
		}
	}
}

} // platform
