/*
 * Keeps one image per web view id and routes touches, pointer motion, keys and text to views by
 * id. Views are looked up afresh in pf::WebView::views() at each use, so a view gone between calls
 * is skipped rather than reached. update prunes pictures and touches of ids no longer listed and
 * drops keyboard focus once its view is hidden or gone. Drawing walks the list forwards and hit
 * tests walk it backwards, so the view drawn last takes the touch.
 */
#include "WebViewOverlay.h"

#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <gr/SurfaceFormat.h>
#include <pf/WebView.h>

#include <vector>

namespace platform
{

namespace
{

// A linear search; null for an id no longer listed is how callers notice a gone view.
pf::WebView* findView(uint64_t id)
{
	for (pf::WebView* view : pf::WebView::views())
	{
		if (view->id() == id)
			return view;
	}
	return nullptr;
}

/** The topmost visible view holding the pixel. */
pf::WebView* viewAt(int x, int y)
{
	const std::vector<pf::WebView*>& views = pf::WebView::views();
	for (auto it = views.rbegin(); it != views.rend(); ++it)
	{
		if ((*it)->isVisible() && (*it)->contains(x, y))
			return *it;
	}
	return nullptr;
}

} // namespace

WebViewOverlay::WebViewOverlay() :
	m_focus(0)
{
}

WebViewOverlay::~WebViewOverlay()
{
}

void WebViewOverlay::update(float dt)
{
	pf::WebView::updateAll(dt);
	// Pictures and touches of gone views go with them.
	for (auto it = m_pictures.begin(); it != m_pictures.end();)
		it = findView(it->first) ? std::next(it) : m_pictures.erase(it);
	for (auto it = m_touches.begin(); it != m_touches.end();)
		it = findView(it->second) ? std::next(it) : m_touches.erase(it);
	if (!hasKeyboardFocus())
		m_focus = 0;
}

void WebViewOverlay::draw(gr::Context* context)
{
	const std::vector<pf::WebView*>& views = pf::WebView::views();
	bool any = false;
	// Nothing to show means no render state is saved, changed or restored.
	for (pf::WebView* view : views)
		any = any || (view->isVisible() && view->frame().serial != 0);
	if (!any)
		return;
	const gr::RenderState2D saved = context->getRenderState2D();
	for (pf::WebView* view : views)
	{
		const pf::WebViewFrame& frame = view->frame();
		if (!view->isVisible() || frame.serial == 0 || frame.width <= 0 || frame.height <= 0)
			continue;
		Picture& picture = m_pictures[view->id()];
		// A new image, made when there is none or the size changed, gets serial 0 so the frame
		// below is uploaded into it.
		if (!picture.image || picture.image->width() != frame.width || picture.image->height() != frame.height)
		{
			picture.image = context->createImage(frame.width, frame.height, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
			picture.serial = 0;
		}
		if (!picture.image)
			continue;
		// Pixels are uploaded only when the view made a new frame since the last upload.
		if (picture.serial != frame.serial)
		{
			picture.image->blt(0, 0, frame.pixels.data(), frame.width * 4, 0, frame.width, frame.height, gr::SurfaceFormat::A8B8G8R8);
			picture.serial = frame.serial;
		}
		gr::RenderState2D state;
		state.alphaFactor = view->alpha();
		context->setRenderState2D(state);
		picture.image->draw(context, float(view->x()), float(view->y()), 0, 0, frame.width, frame.height, float(view->width()),
			float(view->height()));
	}
	context->setRenderState2D(saved);
}

bool WebViewOverlay::touchBegan(int id, int x, int y)
{
	pf::WebView* view = viewAt(x, y);
	// Every touch begin moves the keyboard: off all visible views it goes back to the game (0).
	m_focus = view ? view->id() : 0;
	if (!view)
		return false;
	m_touches[id] = view->id();
	view->pointer(pf::WebView::POINTER_DOWN, x, y);
	return true;
}

bool WebViewOverlay::touchMoved(int id, int x, int y)
{
	auto it = m_touches.find(id);
	if (it == m_touches.end())
		return false;
	pf::WebView* view = findView(it->second);
	// A touch whose view is gone stays claimed, so the game never sees the rest of it.
	if (view)
		view->pointer(pf::WebView::POINTER_MOVE, x, y);
	return true;
}

bool WebViewOverlay::touchEnded(int id, int x, int y)
{
	auto it = m_touches.find(id);
	if (it == m_touches.end())
		return false;
	pf::WebView* view = findView(it->second);
	m_touches.erase(it);
	if (view)
		view->pointer(pf::WebView::POINTER_UP, x, y);
	return true;
}

void WebViewOverlay::mouseMove(int x, int y)
{
	// While any touch is held, hover motion goes nowhere.
	if (!m_touches.empty())
		return;
	pf::WebView* view = viewAt(x, y);
	if (view)
		view->pointer(pf::WebView::POINTER_MOVE, x, y);
}

bool WebViewOverlay::hasKeyboardFocus() const
{
	const pf::WebView* view = m_focus ? findView(m_focus) : nullptr;
	return view && view->isVisible();
}

bool WebViewOverlay::key(uint32_t keysym, bool pressed, uint32_t modifiers)
{
	if (!hasKeyboardFocus())
	{
		m_focus = 0;
		return false;
	}
	// hasKeyboardFocus just found this view, so the lookup is not null.
	findView(m_focus)->key(keysym, pressed, modifiers);
	return true;
}

bool WebViewOverlay::text(const std::string& utf8)
{
	if (!hasKeyboardFocus())
	{
		m_focus = 0;
		return false;
	}
	findView(m_focus)->text(utf8);
	return true;
}

} // platform
