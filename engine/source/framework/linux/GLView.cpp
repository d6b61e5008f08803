/*
 * Owns an SDL window with an OpenGL ES context, trying each requested renderer in order until one
 * yields both, and keeps the window fitted to the display's usable area. Fitting runs with no
 * frame in the constructor, again once the window manager has added a frame (fitWhenFramed), and
 * after each size the game asks for (setSurfaceSize). All three fit m_askedWidth and
 * m_askedHeight, and m_fittedWidth and m_fittedHeight remember the last result so a size the
 * player changed is kept. Surface sizes are drawable pixels, which differ from window units by
 * contentScale().
 */
#include <framework/linux/GLView.h>
#include <framework/WindowFit.h>
#include <gr/GraphicsException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <SDL2/SDL.h>

#include <algorithm>

namespace framework
{

namespace
{

const char* const TAG = "GLView";

typedef const unsigned char* (*GetStringFunc)(unsigned int);
const unsigned int GL_VERSION_ENUM = 0x1F02;

} // namespace

// Any depth other than 32 gets 5/6/5; alpha is never requested.
void GLView::colourSizes(int bits, int* red, int* green, int* blue, int* alpha)
{
	if (bits == 32)
	{
		*red = 8;
		*green = 8;
		*blue = 8;
		*alpha = 0;
	}
	else
	{
		*red = 5;
		*green = 6;
		*blue = 5;
		*alpha = 0;
	}
}

GLView::GLView(const ViewParameters& parameters, const std::string& title, bool hidden, bool fitToDisplay, bool explicitSize) :
	m_window(nullptr),
	m_glContext(nullptr),
	m_selectedRenderer(gr::Context::PLATFORM_GLES2),
	m_fitToDisplay(fitToDisplay),
	m_explicitSize(explicitSize),
	m_askedWidth(parameters.width > 0 ? parameters.width : 1),
	m_askedHeight(parameters.height > 0 ? parameters.height : 1),
	m_fittedWidth(0),
	m_fittedHeight(0),
	m_framed(false)
{
	int red, green, blue, alpha;
	colourSizes(parameters.bits, &red, &green, &blue, &alpha);
	int width = m_askedWidth;
	int height = m_askedHeight;
	SDL_Rect usable;
	if (m_fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0)
	{
		// The frame is not known before the window exists: fitted again once it is.
		const WindowFit::Area area =
			WindowFit::place(WindowFit::Area{usable.x, usable.y, usable.w, usable.h}, WindowFit::Borders{0, 0, 0, 0}, width, height, m_explicitSize);
		width = area.width;
		height = area.height;
	}

	// Entries other than GLES1 and GLES2 are skipped; the first that gets both a window and a
	// context wins and sets m_selectedRenderer.
	for (gr::Context::PlatformType renderer : parameters.renderers)
	{
		int major;
		int minor;
		if (renderer == gr::Context::PLATFORM_GLES1)
		{
			major = 1;
			minor = 1;
		}
		else if (renderer == gr::Context::PLATFORM_GLES2)
		{
			major = 2;
			minor = 0;
		}
		else
		{
			continue;
		}

		// Attributes are reset on each pass so one attempt's settings do not carry into the next.
		SDL_GL_ResetAttributes();
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
		SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
		SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
		SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
		SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha);
		SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, parameters.depth ? 16 : 0);
		SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

		const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
		m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
		if (!m_window)
		{
			LANG_LOG_WARNING(TAG, "OpenGL ES %d.%d: no window: %s", major, minor, SDL_GetError());
			continue;
		}
		m_glContext = SDL_GL_CreateContext(m_window);
		if (!m_glContext)
		{
			LANG_LOG_WARNING(TAG, "OpenGL ES %d.%d: no context: %s", major, minor, SDL_GetError());
			// A window whose context failed is destroyed, so after the loop m_window is set only
			// when m_glContext is.
			SDL_DestroyWindow(m_window);
			m_window = nullptr;
			continue;
		}
		m_selectedRenderer = renderer;
		break;
	}

	if (!m_glContext)
		throw gr::GraphicsException(lang::Format("No renderer was chosen"));

	if (SDL_GL_MakeCurrent(m_window, m_glContext) != 0)
	{
		// Read before destroy() so its SDL calls cannot replace the message. destroy() is needed
		// here because the destructor never runs for a constructor that throws.
		const std::string error = SDL_GetError();
		destroy();
		throw gr::GraphicsException(lang::Format("Cannot make the OpenGL ES context current: {0}", error));
	}
	// Frames are paced by the host; a blocking swap would pace them twice.
	SDL_GL_SetSwapInterval(0);
	// Runs with place true so the window is also moved into the usable area.
	fitWindowToDisplay(true);

	// glGetString is looked up through SDL; if it is missing the version logs as "?".
	GetStringFunc getString = reinterpret_cast<GetStringFunc>(SDL_GL_GetProcAddress("glGetString"));
	const unsigned char* version = getString ? getString(GL_VERSION_ENUM) : nullptr;
	LANG_LOG_INFO(TAG, "Renderer %d: %s, surface %dx%d", int(m_selectedRenderer),
		version ? reinterpret_cast<const char*>(version) : "?", surfaceWidth(), surfaceHeight());
}

GLView::~GLView()
{
	destroy();
}

// Unbinds the context if it is current before deleting it, and nulls both pointers so a second
// call does nothing.
void GLView::destroy()
{
	if (m_glContext)
	{
		if (SDL_GL_GetCurrentContext() == m_glContext)
			SDL_GL_MakeCurrent(m_window, nullptr);
		SDL_GL_DeleteContext(m_glContext);
		m_glContext = nullptr;
	}
	if (m_window)
	{
		SDL_DestroyWindow(m_window);
		m_window = nullptr;
	}
}

void GLView::present()
{
	// The optional hook runs before each buffer swap.
	if (m_beforePresent)
		m_beforePresent();
	if (m_window)
		SDL_GL_SwapWindow(m_window);
}

void GLView::makeCurrent()
{
	if (m_window && m_glContext)
		SDL_GL_MakeCurrent(m_window, m_glContext);
}

// Returns true only when some border is positive; with no window or an SDL failure all four are 0.
bool GLView::frameBorders(int* top, int* left, int* bottom, int* right) const
{
	*top = *left = *bottom = *right = 0;
	if (!m_window || SDL_GetWindowBordersSize(m_window, top, left, bottom, right) != 0)
	{
		*top = *left = *bottom = *right = 0;
		return false;
	}
	return *top > 0 || *left > 0 || *bottom > 0 || *right > 0;
}

void GLView::fitWindowToDisplay(bool place)
{
	if (!m_window || !m_fitToDisplay)
		return;
	// A failed display lookup gives a negative index, which falls back to display 0.
	const int display = std::max(SDL_GetWindowDisplayIndex(m_window), 0);
	SDL_Rect usable;
	if (SDL_GetDisplayUsableBounds(display, &usable) != 0)
		return;
	// The window manager's frame (known once it has framed the window) takes its share of the area.
	WindowFit::Borders borders;
	// m_framed never goes back to false once a frame has been seen.
	m_framed = frameBorders(&borders.top, &borders.left, &borders.bottom, &borders.right) || m_framed;
	const WindowFit::Area area =
		WindowFit::place(WindowFit::Area{usable.x, usable.y, usable.w, usable.h}, borders, m_askedWidth, m_askedHeight, m_explicitSize);
	int width = 0;
	int height = 0;
	SDL_GetWindowSize(m_window, &width, &height);
	// The window is resized only when its current size differs from the fit, and moved when
	// resized or when place asks for it.
	const bool resized = width != area.width || height != area.height;
	if (resized)
		SDL_SetWindowSize(m_window, area.width, area.height);
	if (place || resized)
		SDL_SetWindowPosition(m_window, area.x, area.y);
	m_fittedWidth = area.width;
	m_fittedHeight = area.height;
	if (resized)
		LANG_LOG_INFO(TAG, "Window %dx%d fitted to %dx%d in the display's usable %dx%d (frame %d, %d, %d, %d)", m_askedWidth,
			m_askedHeight, area.width, area.height, usable.w, usable.h, borders.top, borders.left, borders.bottom, borders.right);
}

void GLView::fitWhenFramed()
{
	// Acts only until the first frame is seen.
	if (!m_window || !m_fitToDisplay || m_framed)
		return;
	int top, left, bottom, right;
	if (!frameBorders(&top, &left, &bottom, &right))
		return;
	m_framed = true;
	// A window the player has resized meanwhile keeps its size.
	int width = 0;
	int height = 0;
	SDL_GetWindowSize(m_window, &width, &height);
	// Refits only while the size still equals the last fit.
	if (width == m_fittedWidth && height == m_fittedHeight)
		fitWindowToDisplay(true);
}

void GLView::setSurfaceSize(int width, int height)
{
	if (!m_window || width < 1 || height < 1)
		return;
	const float scale = contentScale();
	// A size the game asks for is fitted to the display, whatever the first window's was.
	m_askedWidth = std::max(1, int(float(width) / scale));
	m_askedHeight = std::max(1, int(float(height) / scale));
	// Clearing m_explicitSize lets the fit shrink the window.
	m_explicitSize = false;
	SDL_SetWindowSize(m_window, m_askedWidth, m_askedHeight);
	fitWindowToDisplay(false);
}

int GLView::surfaceWidth() const
{
	int w = 0;
	int h = 0;
	// Drawable size in pixels; 0 with no window.
	if (m_window)
		SDL_GL_GetDrawableSize(m_window, &w, &h);
	return w;
}

int GLView::surfaceHeight() const
{
	int w = 0;
	int h = 0;
	if (m_window)
		SDL_GL_GetDrawableSize(m_window, &w, &h);
	return h;
}

float GLView::contentScale() const
{
	if (!m_window)
		return 1.0f;
	int windowWidth = 0;
	int windowHeight = 0;
	SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
	const int drawableWidth = surfaceWidth();
	if (windowWidth <= 0 || drawableWidth <= 0)
		return 1.0f;
	// Example: a drawable 2560 wide in a window 1280 wide gives 2. With no window or zero sizes
	// the scale is 1.
	return float(drawableWidth) / float(windowWidth);
}

uint32_t GLView::windowID() const
{
	return m_window ? SDL_GetWindowID(m_window) : 0;
}

void GLView::setTitle(const std::string& title)
{
	if (m_window)
		SDL_SetWindowTitle(m_window, title.c_str());
}

} // framework
