// The OpenGL ES 1.1 (fixed-function) build of the GL back-end: gr::gles1.
#include "gles1.h"
#include <GLES/gl.h>
#include <GLES/glext.h>

#define GR_GL_ES 1
#define GR_GL_NS gles1
#include "GL_backend.inl"
