#ifndef PLATFORM_WEBVIEWOVERLAY_H
#define PLATFORM_WEBVIEWOVERLAY_H

#include <gr/Image.h>
#include <lang/Ptr.h>

#include <cstdint>
#include <map>
#include <string>

namespace gr
{
class Context;
}

namespace platform
{

/**
 * The web views over the game: their frame work, their drawing and their
 * input. Each visible view's newest picture is drawn at its rectangle with
 * its alpha, over the game, from the bottom view to the top one. A touch
 * that begins on a visible view belongs to the topmost such view until it
 * ends: the page gets it, the game does not. The view a touch last began
 * on has the keyboard while it stays visible and alive; a touch beside
 * every visible view gives the keyboard back to the game. Main thread only.
 */
class WebViewOverlay
{
public:
	WebViewOverlay();
	~WebViewOverlay();

	/** Per frame, dt seconds after the last: the views' work, fades and events (pf::WebView::updateAll). */
	void update(float dt);

	/** Draws the visible views. */
	void draw(gr::Context* context);

	/** True when the touch went to a view (the game must not see it). */
	bool touchBegan(int id, int x, int y);
	bool touchMoved(int id, int x, int y);
	bool touchEnded(int id, int x, int y);
	/** The pointer moved without a touch: the view under it sees the motion. */
	void mouseMove(int x, int y);

	/** True while a visible view has the keyboard. */
	bool hasKeyboardFocus() const;
	/** A key for the view with the keyboard (WebView::key); true when a view took it. */
	bool key(uint32_t keysym, bool pressed, uint32_t modifiers);
	/** Typed text for the view with the keyboard; true when a view took it. */
	bool text(const std::string& utf8);

private:
	struct Picture
	{
		lang::Ptr<gr::Image> image;
		uint64_t serial = 0;
	};

	/** Per view id. */
	std::map<uint64_t, Picture> m_pictures;
	/** Touch id to the id of the view that has it. */
	std::map<int, uint64_t> m_touches;
	/** The id of the view with the keyboard (0: the game has it). */
	uint64_t m_focus;

	WebViewOverlay(const WebViewOverlay&) = delete;
	WebViewOverlay& operator=(const WebViewOverlay&) = delete;
};

} // platform

#endif // PLATFORM_WEBVIEWOVERLAY_H
