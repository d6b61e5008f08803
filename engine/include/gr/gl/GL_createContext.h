#ifndef GR_GL_CREATECONTEXT_H
#define GR_GL_CREATECONTEXT_H

#include <gr/Context.h>
#include <gr/gl/GL_FunctionList.h>

namespace gr
{

/**
 * Makes the OpenGL ES back-end chosen at run time for the GL context that
 * is current: PLATFORM_GLES1 (an OpenGL ES 1.1 context) or PLATFORM_GLES2
 * (an OpenGL ES 2.0 context). Landscape orientations (1, 3) swap width and
 * height. getProcAddress (SDL_GL_GetProcAddress, eglGetProcAddress when
 * null) fills the back-end's function table first. Context::present()
 * calls present(presentUser) to show the back buffer (nothing when present
 * is null).
 * @exception GraphicsException "No renderer was chosen" for another platform,
 * and the failures of loading the function table.
 */
lang::Ptr<Context> GL_createContext(Context::PlatformType platform, int width, int height, Context::OrientationType orientation,
	Context::PresentCallback present, void* presentUser, GL_GetProcAddress getProcAddress = nullptr);

} // gr

#endif // GR_GL_CREATECONTEXT_H
