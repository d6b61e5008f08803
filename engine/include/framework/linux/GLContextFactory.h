#ifndef FRAMEWORK_LINUX_GLCONTEXTFACTORY_H
#define FRAMEWORK_LINUX_GLCONTEXTFACTORY_H

#include <gr/Context.h>
#include <lang/Ptr.h>

namespace framework
{

/**
 * Makes the renderer's gr::Context on the current GL context: width and
 * height are portrait-sense pixels (swapped by the context for the
 * landscapes); the context's present() calls present(presentUser).
 */
typedef lang::Ptr<gr::Context> (*ContextFactory)(gr::Context::PlatformType platform, int width, int height,
	gr::Context::OrientationType orientation, gr::Context::PresentCallback present, void* presentUser);

/** The program's factory: the OpenGL ES back-end of the renderer. */
lang::Ptr<gr::Context> createGLContext(gr::Context::PlatformType platform, int width, int height,
	gr::Context::OrientationType orientation, gr::Context::PresentCallback present, void* presentUser);

} // framework

#endif // FRAMEWORK_LINUX_GLCONTEXTFACTORY_H
