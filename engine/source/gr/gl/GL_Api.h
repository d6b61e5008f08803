// Private to the back-end: the OpenGL ES headers of the build being compiled
// (GR_GL_ES 1: OpenGL ES 1.1, 2: OpenGL ES 2.0), for the GL names the
// build's sources use. Every call goes through the build's table
// (GL_Functions.h), never to these declarations.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "GL_Api.h belongs to the sources of one OpenGL ES build (GR_GL_ES, GR_GL_NS)"
#endif
#ifndef GR_GL_API_H
#define GR_GL_API_H

#if GR_GL_ES == 1
#include <GLES/gl.h>
#include <GLES/glext.h>
#else
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#endif

#endif // GR_GL_API_H
