#ifndef FRAMEWORK_LINUX_GLVIEW_H
#define FRAMEWORK_LINUX_GLVIEW_H

#include <framework/View.h>
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace framework
{

/**
 * The SDL window with its OpenGL ES context. The renderers of the list are
 * tried in order (0 OpenGL ES 1.1, 1 OpenGL ES 2.0, other values make
 * nothing), with a new window for each attempt; the first that yields a
 * context is kept and made current. The back buffer is the window's default
 * framebuffer (0). The window can be resized and maximised; the host shows
 * the game's picture scaled to fit it (framework::Letterbox).
 */
class GLView : public View
{
public:
	/**
	 * With fitToDisplay the window opens where framework::WindowFit places
	 * it in the display's usable area: one larger than the area less the
	 * window manager's frame is made smaller, with the same shape, so that
	 * frame and window fit; so is every later setSurfaceSize. The frame is
	 * known only once the window manager has framed the window, which may
	 * come after the window was made: fitWhenFramed fits it again then. With
	 * explicitSize (the --size option) the first window keeps the size asked.
	 * @exception gr::GraphicsException "No renderer was chosen" when no entry
	 * of the list (or an empty list) makes a context, or when the context
	 * cannot be made current.
	 */
	GLView(const ViewParameters& parameters, const std::string& title, bool hidden, bool fitToDisplay = false,
		bool explicitSize = false);

	/** Clears the current GL context when it is this view's, then deletes the context and the window. */
	~GLView() override;

	gr::Context::PlatformType selectedRenderer() const override { return m_selectedRenderer; }
	void present() override;
	void makeCurrent() override;
	void setSurfaceSize(int width, int height) override;
	int surfaceWidth() const override;
	int surfaceHeight() const override;
	float contentScale() const override;

	/** Called by present() before the swap, while the frame is still in the back buffer; empty for none. */
	void setBeforePresent(std::function<void()> hook) { m_beforePresent = std::move(hook); }

	SDL_Window* window() const { return m_window; }
	uint32_t windowID() const;
	void setTitle(const std::string& title);

	/**
	 * With fitToDisplay, called as events arrive: the first time the window
	 * manager's frame is known, the window is fitted and placed again with
	 * it (unless the player has resized the window meanwhile). Does nothing
	 * afterwards, nor without a frame.
	 */
	void fitWhenFramed();

	/** Channel sizes asked for colour bits: 32 gives 8/8/8/0, any other value 5/6/5/0 (the screen has no alpha channel). */
	static void colourSizes(int bits, int* red, int* green, int* blue, int* alpha);

private:
	SDL_Window* m_window;
	void* m_glContext;
	gr::Context::PlatformType m_selectedRenderer;
	std::function<void()> m_beforePresent;
	bool m_fitToDisplay;
	bool m_explicitSize;
	/** The size asked for the window (the first window's, then the last setSurfaceSize's). */
	int m_askedWidth;
	int m_askedHeight;
	/** The size the last fit gave the window. */
	int m_fittedWidth;
	int m_fittedHeight;
	/** The window manager's frame was known at a fit. */
	bool m_framed;

	void destroy();
	/**
	 * With fitToDisplay: sizes the window by WindowFit in the usable area of
	 * its display, with the frame as now known; it is placed there when place
	 * is true or its size changed.
	 */
	void fitWindowToDisplay(bool place);
	/** The frame's borders; false when the window has none (yet). */
	bool frameBorders(int* top, int* left, int* bottom, int* right) const;

	GLView(const GLView&) = delete;
	GLView& operator=(const GLView&) = delete;
};

} // framework

#endif // FRAMEWORK_LINUX_GLVIEW_H
