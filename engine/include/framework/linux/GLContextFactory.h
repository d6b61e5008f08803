#ifndef FRAMEWORK_LINUX_GLCONTEXTFACTORY_H
#define FRAMEWORK_LINUX_GLCONTEXTFACTORY_H

#include <gr/Context.h>

namespace framework
{

/**
 * Makes the renderer's gr::Context on the current GL context: width and
 * height are portrait-sense pixels (swapped by the context for the
 * landscapes), present the host's present callback.
 */
typedef lang::Ptr<gr::Context> (*ContextFactory)(gr::Context::PlatformType platform, int width, int height,
	gr::Context::OrientationType orientation, void (*present)());

/** The program's factory: the OpenGL ES back-end of the renderer. */
lang::Ptr<gr::Context> createGLContext(gr::Context::PlatformType platform, int width, int height,
	gr::Context::OrientationType orientation, void (*present)());

} // framework

#endif // FRAMEWORK_LINUX_GLCONTEXTFACTORY_H
