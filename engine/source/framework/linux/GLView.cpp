#include <framework/linux/GLView.h>
#include <framework/Letterbox.h>
#include <gr/GraphicsException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <SDL2/SDL.h>

namespace framework
{

namespace
{

const char* const TAG = "GLView";

typedef const unsigned char* (*GetStringFunc)(unsigned int);
const unsigned int GL_VERSION_ENUM = 0x1F02;

} // namespace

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

void GLView::fitSize(int usableWidth, int usableHeight, int* width, int* height)
{
	if (usableWidth <= 0 || usableHeight <= 0 || (*width <= usableWidth && *height <= usableHeight))
		return;
	const gr::Rect fitted = Letterbox(*width, *height, usableWidth, usableHeight).placement();
	*width = fitted.right - fitted.left;
	*height = fitted.bottom - fitted.top;
}

GLView::GLView(const ViewParameters& parameters, const std::string& title, bool hidden, bool fitToDisplay) :
	m_window(nullptr),
	m_glContext(nullptr),
	m_selectedRenderer(gr::Context::PLATFORM_GLES2),
	m_fitToDisplay(fitToDisplay)
{
	int red, green, blue, alpha;
	colourSizes(parameters.bits, &red, &green, &blue, &alpha);
	int width = parameters.width > 0 ? parameters.width : 1;
	int height = parameters.height > 0 ? parameters.height : 1;
	SDL_Rect usable;
	if (m_fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0)
		fitSize(usable.w, usable.h, &width, &height);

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
		const std::string error = SDL_GetError();
		destroy();
		throw gr::GraphicsException(lang::Format("Cannot make the OpenGL ES context current: {0}", error));
	}
	// Frames are paced by the host; a blocking swap would pace them twice.
	SDL_GL_SetSwapInterval(0);
	fitWindowToDisplay();

	GetStringFunc getString = reinterpret_cast<GetStringFunc>(SDL_GL_GetProcAddress("glGetString"));
	const unsigned char* version = getString ? getString(GL_VERSION_ENUM) : nullptr;
	LANG_LOG_INFO(TAG, "Renderer %d: %s, surface %dx%d", int(m_selectedRenderer),
		version ? reinterpret_cast<const char*>(version) : "?", surfaceWidth(), surfaceHeight());
}

GLView::~GLView()
{
	destroy();
}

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

void GLView::fitWindowToDisplay()
{
	if (!m_window || !m_fitToDisplay)
		return;
	const int display = SDL_GetWindowDisplayIndex(m_window);
	SDL_Rect usable;
	if (SDL_GetDisplayUsableBounds(display >= 0 ? display : 0, &usable) != 0)
		return;
	// The window manager's frame (known once it has framed the window) takes its share of the area.
	int top = 0, left = 0, bottom = 0, right = 0;
	if (SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0)
		top = left = bottom = right = 0;
	int width = 0;
	int height = 0;
	SDL_GetWindowSize(m_window, &width, &height);
	const int askedWidth = width;
	const int askedHeight = height;
	fitSize(usable.w - left - right, usable.h - top - bottom, &width, &height);
	if (width == askedWidth && height == askedHeight)
		return;
	SDL_SetWindowSize(m_window, width, height);
	SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED_DISPLAY(display >= 0 ? display : 0),
		SDL_WINDOWPOS_CENTERED_DISPLAY(display >= 0 ? display : 0));
}

void GLView::setSurfaceSize(int width, int height)
{
	if (!m_window || width < 1 || height < 1)
		return;
	const float scale = contentScale();
	SDL_SetWindowSize(m_window, int(float(width) / scale), int(float(height) / scale));
	fitWindowToDisplay();
}

int GLView::surfaceWidth() const
{
	int w = 0;
	int h = 0;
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
