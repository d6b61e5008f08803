#ifndef BENCH_HEADLESSGL_H
#define BENCH_HEADLESSGL_H

// A hidden SDL window with an OpenGL ES 1.1 or 2.0 context on SDL's offscreen
// driver and Mesa's software renderer, and the engine's context over it, for
// the benchmarks that draw. Needs FLINDOR_SOURCE_DIR (the source tree, where
// data/shaders lies; __FILE__ is relative under ccache's base folder).

#include <gr/gl/GL_createContext.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

namespace benchgl
{

class HeadlessGl
{
public:
	/** es: 1 or 2. When the window or context cannot be made, ok() is false and error() tells why. */
	HeadlessGl(int es, int width, int height) :
		m_es(es),
		m_width(width),
		m_height(height)
	{
		setenv("SDL_VIDEODRIVER", "offscreen", 0);
		setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
		setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
		{
			m_error = SDL_GetError();
			return;
		}
		m_sdl = true;
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, es);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es == 1 ? 1 : 0);
		m_window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
		m_glContext = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
		if (!m_glContext)
			m_error = SDL_GetError();
	}

	~HeadlessGl()
	{
		if (m_glContext)
			SDL_GL_DeleteContext(m_glContext);
		if (m_window)
			SDL_DestroyWindow(m_window);
		if (m_sdl)
			SDL_Quit();
	}

	bool ok() const { return m_glContext != nullptr; }
	const std::string& error() const { return m_error; }

	/** The engine's context over the GL context, its shaders from the source tree's data/shaders. */
	lang::Ptr<gr::Context> createContext() const
	{
		io::detail::setBundlePath("/");
		lang::Ptr<gr::Context> context = gr::GL_createContext(m_es == 1 ? gr::Context::PLATFORM_GLES1 : gr::Context::PLATFORM_GLES2,
			m_width, m_height, gr::Context::ORIENTATION_PORTRAIT, nullptr, nullptr, &SDL_GL_GetProcAddress);
		context->setShaderPath(std::string(FLINDOR_SOURCE_DIR) + "/data/shaders");
		return context;
	}

private:
	int m_es;
	int m_width;
	int m_height;
	bool m_sdl = false;
	SDL_Window* m_window = nullptr;
	SDL_GLContext m_glContext = nullptr;
	std::string m_error;

	HeadlessGl(const HeadlessGl&) = delete;
	HeadlessGl& operator=(const HeadlessGl&) = delete;
};

} // namespace benchgl

#endif // BENCH_HEADLESSGL_H
