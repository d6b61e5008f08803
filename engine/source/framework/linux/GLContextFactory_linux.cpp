#include <framework/linux/GLContextFactory.h>

#include "PlaceholderContext_linux.h"

namespace framework
{

gr::Context* createGLContext(gr::Context::PlatformType platform, int width, int height,
	gr::Context::OrientationType orientation, void (*present)())
{
	// Until the OpenGL ES back-end exists: a context that clears and presents.
	// The back-end replaces this with gr::gles1::GL_createContext (platform 0)
	// and gr::gles2::GL_createContext (platform 1).
	return new PlaceholderContext(platform, width, height, orientation, present);
}

} // framework
