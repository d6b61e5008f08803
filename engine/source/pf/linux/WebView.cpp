// The web view on Linux: WPE WebKit with the freedesktop back-end
// (WPEBackend-fdo) exporting its pictures as shared-memory buffers.
//
// Why WPE: it is WebKit made for embedding into a GL program. Its fdo
// back-end needs no display server at all in the shared-memory mode (the
// pictures arrive as wl_shm buffers of a private compositor in our process),
// so it renders under SDL's offscreen driver exactly as on a desktop; input
// is injected as plain WPE events; and all its work is driven by the GLib
// main context, which the game's frame iterates without blocking
// (pumpPlatformWebViews), so there is no second main loop. WebKitGTK would
// need a GTK window, hence an X or Wayland display, to render offscreen.
//
// The engine runs the page in a child web process and the network in
// another; they run as the user, root included, without WebKit's sandbox
// (which WPE leaves off unless asked).
//
// Every engine signal is turned into a queued event of pf::WebView
// (navigations wait for their policy decision until the frame delivers
// them), so the listeners are never called from inside the engine.

#include <pf/WebView.h>
#include <lang/log.h>

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace pf
{

namespace
{

const char* const TAG = "WebView";
/** Most main-context dispatches per frame, so a busy engine cannot hold the frame. */
const int MAX_DISPATCHES_PER_FRAME = 200;
/** Set once a view was made: until then the main context is left alone. */
bool g_engineStarted = false;

/**
 * The engine's view of a gone web view. Its page closes when the engine lets
 * go of the view, and its process ends then by itself, but only when it
 * works: a page busy for good (a script that never returns) would keep its
 * process running. So the page is asked first to answer a script, and gets
 * WebView::CLOSE_TIMEOUT_MS to do so; one that does not has its process
 * ended. (The engine's own request to close a page answers for a busy page
 * too, without it.)
 */
struct ClosingView
{
	WebKitWebView* view;
	/** When its process is ended (monotonic microseconds). */
	gint64 deadline;
	/** The probe completed (a value, or an error when the process is gone): the process is not stuck. */
	bool answered;
	/** The process is gone already. */
	bool ended;
};

/**
 * The engine's views: those of live implementations and those closing. Never
 * freed, so the end of the program can still reach them whatever it
 * destroys first.
 */
std::vector<WebKitWebView*>& liveViews()
{
	static std::vector<WebKitWebView*>* views = new std::vector<WebKitWebView*>();
	return *views;
}

std::vector<ClosingView>& closingViews()
{
	static std::vector<ClosingView>* views = new std::vector<ClosingView>();
	return *views;
}

/** Set when the program ends: the views left then have their processes ended. */
bool g_exiting = false;

ClosingView* findClosing(WebKitWebView* view)
{
	for (ClosingView& closing : closingViews())
	{
		if (closing.view == view)
			return &closing;
	}
	return nullptr;
}

void closingViewProbed(GObject* source, GAsyncResult* result, gpointer)
{
	WebKitWebView* view = WEBKIT_WEB_VIEW(source);
	GError* error = nullptr;
	WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(view, result, &error);
	if (value)
		webkit_javascript_result_unref(value);
	if (error)
		g_error_free(error);
	// A value or an error, either is an answer: a page busy for good gives neither. An error comes at
	// once when the page's process is gone already (the view saw it end before it was closed).
	if (ClosingView* closing = findClosing(view))
		closing->answered = true;
}

void closingViewTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer)
{
	if (ClosingView* closing = findClosing(view))
		closing->ended = true;
}

/** Done: the page's process works (and ends by itself once the page closes), or it is gone. */
bool closedWell(const ClosingView& closing)
{
	return closing.answered || closing.ended;
}

/** Lets go of the engine's view; its process is ended first unless it closed well. */
void releaseClosingView(const ClosingView& closing)
{
	g_signal_handlers_disconnect_by_data(closing.view, &closingViews());
	if (!closedWell(closing))
		webkit_web_view_terminate_web_process(closing.view);
	g_object_unref(closing.view);
}

/** Closes the page of a gone view; its process is ended when the page does not answer in time. */
void startClosing(WebKitWebView* view)
{
	if (g_exiting)
	{
		webkit_web_view_terminate_web_process(view);
		g_object_unref(view);
		return;
	}
	g_signal_connect(view, "web-process-terminated", G_CALLBACK(&closingViewTerminated), &closingViews());
	closingViews().push_back({view, g_get_monotonic_time() + gint64(WebView::CLOSE_TIMEOUT_MS) * 1000, false, false});
	webkit_web_view_run_javascript(view, "0", nullptr, &closingViewProbed, nullptr);
}

/** Lets go of the views whose pages closed, and ends the processes of those out of time. */
void finishClosing()
{
	std::vector<ClosingView>& views = closingViews();
	const gint64 now = g_get_monotonic_time();
	for (size_t i = 0; i < views.size();)
	{
		const ClosingView closing = views[i];
		if (!closedWell(closing) && now < closing.deadline)
		{
			++i;
			continue;
		}
		views.erase(views.begin() + long(i));
		if (!closedWell(closing))
			LANG_LOG_WARNING(TAG, "The page of a closed web view did not answer within %d ms: its process is ended",
				WebView::CLOSE_TIMEOUT_MS);
		releaseClosingView(closing);
	}
}

/** At the program's end: no page process outlives it, whether its view is still there or closing. */
void endAllWebProcesses()
{
	g_exiting = true;
	std::vector<ClosingView> closing;
	closing.swap(closingViews());
	for (ClosingView& view : closing)
	{
		view.answered = false;
		view.ended = false;
		releaseClosingView(view);
	}
	for (WebKitWebView* view : liveViews())
		webkit_web_view_terminate_web_process(view);
}

/** The engine's back-end, loaded once per process; false when it could not be. */
bool backendReady()
{
	static int state = -1;
	if (state < 0)
	{
		state = 0;
		if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1"))
			LANG_LOG_ERROR(TAG, "The WPE back-end library could not be loaded: web views show nothing");
		else if (!wpe_fdo_initialize_shm())
			LANG_LOG_ERROR(TAG, "The WPE back-end could not be initialised: web views show nothing");
		else
			state = 1;
	}
	return state == 1;
}

/** BGRA (wl_shm ARGB8888/XRGB8888 in memory, alpha premultiplied) rows into RGBA, alpha kept premultiplied. */
void convertPixels(const uint8_t* src, int stride, int width, int height, bool opaque, std::vector<uint8_t>* out)
{
	out->resize(size_t(width) * size_t(height) * 4u);
	uint8_t* dst = out->data();
	for (int y = 0; y < height; ++y)
	{
		const uint8_t* s = src + size_t(y) * size_t(stride);
		for (int x = 0; x < width; ++x, s += 4, dst += 4)
		{
			dst[0] = s[2];
			dst[1] = s[1];
			dst[2] = s[0];
			dst[3] = opaque ? 255 : s[3];
		}
	}
}

class LinuxWebViewImpl;

/**
 * What the engine's callbacks reach: outlives the implementation when the
 * engine still holds the view (cleared then), and is freed with the
 * back-end.
 */
struct EngineLink
{
	LinuxWebViewImpl* impl = nullptr;
	wpe_view_backend_exportable_fdo* exportable = nullptr;
};

/** A policy decision held until the frame delivers its navigation; refused when dropped undecided. */
struct HeldDecision
{
	WebKitPolicyDecision* decision;
	bool decided = false;

	explicit HeldDecision(WebKitPolicyDecision* d) :
		decision(WEBKIT_POLICY_DECISION(g_object_ref(d)))
	{}
	~HeldDecision()
	{
		if (!decided)
			webkit_policy_decision_ignore(decision);
		g_object_unref(decision);
	}
	HeldDecision(const HeldDecision&) = delete;
	HeldDecision& operator=(const HeldDecision&) = delete;
};

/** One script evaluation whose answer may come after its waiter gave up. */
struct Evaluation
{
	std::shared_ptr<EngineLink> link;
	bool done = false;
	bool hasResult = false;
	std::string result;
	/** Report the answer as a finished page load with this title: */
	bool reportsPageLoad = false;
};

class LinuxWebViewImpl : public WebView::WebViewImpl
{
public:
	LinuxWebViewImpl(WebView* owner, int w, int h) :
		m_owner(owner),
		m_link(std::make_shared<EngineLink>()),
		m_view(nullptr),
		m_backend(nullptr),
		m_frameCompletePending(false),
		m_loadFailed(false)
	{
		m_link->impl = this;
		static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, &LinuxWebViewImpl::exportShmBuffer,
			nullptr, nullptr};
		// The link's own reference goes with the back-end (freed in destroyBackend).
		auto* backendLink = new std::shared_ptr<EngineLink>(m_link);
		m_link->exportable = wpe_view_backend_exportable_fdo_create(&client, backendLink, uint32_t(w), uint32_t(h));
		if (!m_link->exportable)
		{
			delete backendLink;
			return;
		}
		m_backend = wpe_view_backend_exportable_fdo_get_view_backend(m_link->exportable);
		WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(m_backend, &LinuxWebViewImpl::destroyBackend, backendLink);
		GObject* object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, nullptr));
		if (g_object_is_floating(object))
			g_object_ref_sink(object);
		m_view = WEBKIT_WEB_VIEW(object);
		// Transparent where the page paints nothing, as the game shows through.
		WebKitColor clear = {0.0, 0.0, 0.0, 0.0};
		webkit_web_view_set_background_color(m_view, &clear);
		wpe_view_backend_add_activity_state(m_backend,
			wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window);
		g_signal_connect(m_view, "decide-policy", G_CALLBACK(&LinuxWebViewImpl::decidePolicy), this);
		g_signal_connect(m_view, "load-changed", G_CALLBACK(&LinuxWebViewImpl::loadChanged), this);
		g_signal_connect(m_view, "load-failed", G_CALLBACK(&LinuxWebViewImpl::loadFailed), this);
		g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&LinuxWebViewImpl::processTerminated), this);
		liveViews().push_back(m_view);
	}

	~LinuxWebViewImpl() override
	{
		m_link->impl = nullptr;
		if (m_view)
		{
			g_signal_handlers_disconnect_by_data(m_view, this);
			std::vector<WebKitWebView*>& live = liveViews();
			live.erase(std::remove(live.begin(), live.end(), m_view), live.end());
			// The page would go on running in its process after the view: a page
			// that stopped answering is ended now, any other asked to close.
			if (m_unresponsive)
			{
				LANG_LOG_WARNING(TAG, "Ending the process of a page that does not answer");
				webkit_web_view_terminate_web_process(m_view);
				g_object_unref(m_view);
			}
			else
				startClosing(m_view);
		}
	}

	bool valid() const { return m_view != nullptr; }

	// A new page gets its chance to answer scripts again.
	void loadUrl(const std::string& url) override
	{
		m_unresponsive = false;
		webkit_web_view_load_uri(m_view, url.c_str());
	}

	void loadHtml(const std::string& html, const std::string& baseUrl) override
	{
		m_unresponsive = false;
		webkit_web_view_load_html(m_view, html.c_str(), baseUrl.c_str());
	}

	void reload() override
	{
		m_unresponsive = false;
		webkit_web_view_reload(m_view);
	}

	bool evaluate(const std::string& code, std::string* result) override
	{
		// A page that let a script go unanswered is not waited for again until it answers.
		if (m_unresponsive)
			return false;
		auto* evaluation = new std::shared_ptr<Evaluation>(std::make_shared<Evaluation>());
		std::shared_ptr<Evaluation> mine = *evaluation;
		mine->link = m_link;
		run(code, evaluation);
		// The answer comes through the main context; nothing is delivered to listeners meanwhile.
		bool timedOut = false;
		GSource* timeout = g_timeout_source_new(guint(WebView::scriptTimeout()));
		g_source_set_callback(
			timeout,
			[](gpointer flag) -> gboolean {
				*static_cast<bool*>(flag) = true;
				return G_SOURCE_REMOVE;
			},
			&timedOut, nullptr);
		g_source_attach(timeout, nullptr);
		while (!mine->done && !timedOut)
			g_main_context_iteration(nullptr, TRUE);
		g_source_destroy(timeout);
		g_source_unref(timeout);
		if (!mine->done)
		{
			m_unresponsive = true;
			LANG_LOG_WARNING(TAG, "A script in the page gave no answer in %d ms: scripts get no result until the page answers",
				WebView::scriptTimeout());
			return false;
		}
		if (!mine->hasResult)
			return false;
		*result = mine->result;
		return true;
	}

	void evaluateAsync(const std::string& code) override
	{
		webkit_web_view_run_javascript(m_view, code.c_str(), nullptr, nullptr, nullptr);
	}

	void pointer(WebView::PointerAction action, int x, int y) override
	{
		wpe_input_pointer_event event;
		std::memset(&event, 0, sizeof(event));
		event.time = uint32_t(g_get_monotonic_time() / 1000);
		event.x = x;
		event.y = y;
		event.type = wpe_input_pointer_event_type_motion;
		if (action == WebView::POINTER_MOVE && m_pressed)
			event.modifiers = wpe_input_pointer_modifier_button1;
		wpe_view_backend_dispatch_pointer_event(m_backend, &event);
		if (action == WebView::POINTER_MOVE)
			return;
		m_pressed = action == WebView::POINTER_DOWN;
		event.type = wpe_input_pointer_event_type_button;
		event.button = 1;
		event.state = m_pressed ? 1 : 0;
		event.modifiers = m_pressed ? wpe_input_pointer_modifier_button1 : 0;
		wpe_view_backend_dispatch_pointer_event(m_backend, &event);
	}

	void key(uint32_t keysym, bool pressed, uint32_t modifiers) override
	{
		uint32_t flags = 0;
		if (modifiers & WebView::KEY_MODIFIER_CONTROL)
			flags |= wpe_input_keyboard_modifier_control;
		if (modifiers & WebView::KEY_MODIFIER_SHIFT)
			flags |= wpe_input_keyboard_modifier_shift;
		if (modifiers & WebView::KEY_MODIFIER_ALT)
			flags |= wpe_input_keyboard_modifier_alt;
		if (modifiers & WebView::KEY_MODIFIER_META)
			flags |= wpe_input_keyboard_modifier_meta;
		dispatchKey(keysym, pressed, flags);
	}

	void character(uint32_t codePoint) override
	{
		// The engine reads the typed character back from the keysym.
		const uint32_t keysym = wpe_unicode_to_key_code(codePoint);
		if (keysym == 0)
			return;
		dispatchKey(keysym, true, 0);
		dispatchKey(keysym, false, 0);
	}

	void update() override
	{
		// The engine draws its next picture only after the last one was shown: at most one per frame.
		if (m_frameCompletePending && m_link->exportable)
		{
			m_frameCompletePending = false;
			wpe_view_backend_exportable_fdo_dispatch_frame_complete(m_link->exportable);
		}
	}

	const WebViewFrame& frame() const override { return m_frame; }

private:
	WebView* m_owner;
	std::shared_ptr<EngineLink> m_link;
	WebKitWebView* m_view;
	wpe_view_backend* m_backend;
	WebViewFrame m_frame;
	bool m_frameCompletePending;
	bool m_loadFailed;
	bool m_pressed = false;
	/** A script went unanswered, and nothing of the page has answered since. */
	bool m_unresponsive = false;

	void run(const std::string& code, std::shared_ptr<Evaluation>* evaluation)
	{
		webkit_web_view_run_javascript(m_view, code.c_str(), nullptr, &LinuxWebViewImpl::scriptDone, evaluation);
	}

	/** Evaluates the page's title and then reports a finished load with it. */
	void reportLoadedWithTitle()
	{
		auto* evaluation = new std::shared_ptr<Evaluation>(std::make_shared<Evaluation>());
		(*evaluation)->link = m_link;
		(*evaluation)->reportsPageLoad = true;
		run("document.title", evaluation);
	}

	void dispatchKey(uint32_t keysym, bool pressed, uint32_t modifiers)
	{
		wpe_input_keyboard_event event;
		std::memset(&event, 0, sizeof(event));
		event.time = uint32_t(g_get_monotonic_time() / 1000);
		event.key_code = keysym;
		event.pressed = pressed;
		event.modifiers = modifiers;
		wpe_view_backend_dispatch_keyboard_event(m_backend, &event);
	}

	static void scriptDone(GObject* source, GAsyncResult* asyncResult, gpointer data)
	{
		std::unique_ptr<std::shared_ptr<Evaluation>> holder(static_cast<std::shared_ptr<Evaluation>*>(data));
		Evaluation& evaluation = **holder;
		GError* error = nullptr;
		WebKitJavascriptResult* result = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
		if (result)
		{
			JSCValue* value = webkit_javascript_result_get_js_value(result);
			if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value))
			{
				char* text = jsc_value_to_string(value);
				if (text)
				{
					evaluation.result = text;
					evaluation.hasResult = true;
					g_free(text);
				}
			}
			webkit_javascript_result_unref(result);
		}
		if (error)
			g_error_free(error);
		evaluation.done = true;
		// Any answer, late ones included, shows the page works again.
		if (evaluation.link->impl)
			evaluation.link->impl->m_unresponsive = false;
		if (evaluation.reportsPageLoad && evaluation.link->impl)
			evaluation.link->impl->m_owner->postPageLoaded(true, evaluation.result);
	}

	static void exportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer)
	{
		EngineLink& link = **static_cast<std::shared_ptr<EngineLink>*>(data);
		wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
		LinuxWebViewImpl* impl = link.impl;
		if (impl && shm)
		{
			wl_shm_buffer_begin_access(shm);
			const int width = wl_shm_buffer_get_width(shm);
			const int height = wl_shm_buffer_get_height(shm);
			const int stride = wl_shm_buffer_get_stride(shm);
			const uint32_t format = wl_shm_buffer_get_format(shm);
			const void* pixels = wl_shm_buffer_get_data(shm);
			const bool known = format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888;
			if (known && pixels && width > 0 && height > 0 && width <= WebView::MAX_SIDE && height <= WebView::MAX_SIDE &&
				stride >= width * 4)
			{
				convertPixels(static_cast<const uint8_t*>(pixels), stride, width, height, format == WL_SHM_FORMAT_XRGB8888,
					&impl->m_frame.pixels);
				impl->m_frame.width = width;
				impl->m_frame.height = height;
				++impl->m_frame.serial;
			}
			wl_shm_buffer_end_access(shm);
		}
		wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(link.exportable, buffer);
		if (impl)
			impl->m_frameCompletePending = true;
		else
			wpe_view_backend_exportable_fdo_dispatch_frame_complete(link.exportable);
	}

	static void destroyBackend(gpointer data)
	{
		std::shared_ptr<EngineLink>* link = static_cast<std::shared_ptr<EngineLink>*>(data);
		if ((*link)->exportable)
			wpe_view_backend_exportable_fdo_destroy((*link)->exportable);
		(*link)->exportable = nullptr;
		delete link;
	}

	static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
	{
		LinuxWebViewImpl* self = static_cast<LinuxWebViewImpl*>(data);
		if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
			return FALSE;
		WebKitNavigationAction* action =
			webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
		WebKitURIRequest* request = webkit_navigation_action_get_request(action);
		const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
		if (!uri)
			return FALSE;
		const bool linkClick = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
		const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
		std::shared_ptr<HeldDecision> held = std::make_shared<HeldDecision>(decision);
		std::shared_ptr<EngineLink> link = self->m_link;
		const std::string url = uri;
		self->m_owner->postNavigation(url, linkClick, [held, link, newWindow, url](bool allow) {
			held->decided = true;
			// There is one view: a page asking for a new window gets the address in its own.
			if (allow && !newWindow)
				webkit_policy_decision_use(held->decision);
			else
				webkit_policy_decision_ignore(held->decision);
			if (allow && newWindow && link->impl)
				link->impl->loadUrl(url);
		});
		return TRUE;
	}

	static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
	{
		LinuxWebViewImpl* self = static_cast<LinuxWebViewImpl*>(data);
		if (event == WEBKIT_LOAD_STARTED)
			self->m_loadFailed = false;
		else if (event == WEBKIT_LOAD_FINISHED && !self->m_loadFailed)
		{
			// The bridge goes into every page, before the page's load is reported.
			self->evaluateAsync(WebView::luaBridgeCode());
			self->evaluateAsync(WebView::nativeBridgeCode());
			self->reportLoadedWithTitle();
		}
	}

	static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
	{
		LinuxWebViewImpl* self = static_cast<LinuxWebViewImpl*>(data);
		self->m_loadFailed = true;
		if (error && error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
		{
			// A navigation the listener refused: the page stays and nothing is reported.
			return TRUE;
		}
		if (error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
		{
			// Replaced by a newer load: the page there is reported as loaded.
			self->reportLoadedWithTitle();
			return TRUE;
		}
		self->m_owner->postPageLoaded(false, std::string());
		// No error page: the view keeps what it showed.
		return TRUE;
	}

	static gboolean processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
	{
		LinuxWebViewImpl* self = static_cast<LinuxWebViewImpl*>(data);
		// Ended with the program: nobody is told any more.
		if (g_exiting)
			return FALSE;
		LANG_LOG_ERROR(TAG, "The page's web process ended");
		self->m_owner->postPageLoaded(false, std::string());
		return FALSE;
	}
};

} // namespace

lang::Ptr<WebView::WebViewImpl> createPlatformWebViewImpl(WebView* owner, int w, int h)
{
	if (!backendReady())
		return WebView::createUnavailableImpl(owner);
	g_engineStarted = true;
	lang::Ptr<LinuxWebViewImpl> impl(new LinuxWebViewImpl(owner, w, h));
	// After the engine's first view, so this runs before what the engine leaves to the program's end.
	static const bool endsWithTheProgram = std::atexit(&endAllWebProcesses) == 0;
	(void)endsWithTheProgram;
	if (!impl->valid())
	{
		LANG_LOG_ERROR(TAG, "A web view could not be created");
		return WebView::createUnavailableImpl(owner);
	}
	return lang::Ptr<WebView::WebViewImpl>(impl.get());
}

bool platformWebEngineAvailable()
{
	return backendReady();
}

void pumpPlatformWebViews()
{
	if (!g_engineStarted)
		return;
	for (int i = 0; i < MAX_DISPATCHES_PER_FRAME && g_main_context_iteration(nullptr, FALSE); ++i)
	{
	}
	finishClosing();
}

} // pf
