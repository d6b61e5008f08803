#include <framework/linux/GLContextFactory.h>
#include <gr/gl/GL_createContext.h>

#include <SDL2/SDL.h>

namespace framework
{

lang::Ptr<gr::Context> createGLContext(gr::Context::PlatformType platform, int width, int height,
	gr::Context::OrientationType orientation, gr::Context::PresentCallback present, void* presentUser)
{
	// The back-end's GL entry points come through SDL, which made the GL context.
	return gr::GL_createContext(platform, width, height, orientation, present, presentUser, &SDL_GL_GetProcAddress);
}

} // framework
