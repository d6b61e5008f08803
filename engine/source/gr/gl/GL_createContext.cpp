/*
 * Creates a rendering context by handing the size, orientation, present callback and proc-address
 * loader to the OpenGL ES 1 or ES 2 back-end, chosen by the platform type.
 */
#include <gr/gl/GL_createContext.h>
#include <gr/GraphicsException.h>
#include "gles1.h"
#include "gles2.h"
#include <lang/Format.h>

#define EGL_NO_X11
#include <EGL/egl.h>

namespace gr
{

void* GL_eglGetProcAddress(const char* name)
{
	return reinterpret_cast<void*>(eglGetProcAddress(name));
}

lang::Ptr<Context> GL_createContext(Context::PlatformType platform, int width, int height, Context::OrientationType orientation,
	Context::PresentCallback present, void* presentUser, GL_GetProcAddress getProcAddress)
{
	switch (platform)
	{
	case Context::PLATFORM_GLES1:
		return gles1::GL_createContext(width, height, orientation, present, presentUser, getProcAddress);
	case Context::PLATFORM_GLES2:
		return gles2::GL_createContext(width, height, orientation, present, presentUser, getProcAddress);
	}
	// Any platform value other than the two ES types reaches this throw.
	throw GraphicsException(lang::Format("No renderer was chosen"));
}

} // gr
