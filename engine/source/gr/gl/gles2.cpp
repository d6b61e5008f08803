// The OpenGL ES 2.0 (effect files and GLSL) build of the GL back-end: gr::gles2.
#include "gles2.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#define GR_GL_ES 2
#define GR_GL_NS gles2
#include "GL_backend.inl"
