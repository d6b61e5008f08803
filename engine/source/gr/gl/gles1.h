#ifndef GR_GL_GLES1_H
#define GR_GL_GLES1_H

/*
 * The OpenGL ES 1.1 (fixed-function) back-end: the classes of
 * namespace gr::gles1. The same headers declare gr::gles2 through
 * gles2.h; both may be included together. Private to the back-end (and its
 * white-box tests, which see engine/source): callers make a context with
 * <gr/gl/GL_createContext.h>.
 */

#pragma push_macro("GR_GL_ES")
#pragma push_macro("GR_GL_NS")
#undef GR_GL_ES
#undef GR_GL_NS
#define GR_GL_ES 1
#define GR_GL_NS gles1

#include "GL_Functions.h"
#include "GL_State.h"
#include "GL_Texture.h"
#include "GL_Image.h"
#include "GL_Primitive.h"
#include "GL_Shader.h"
#include "GL_EffectParser.h"
#include "GL_Context.h"

#pragma pop_macro("GR_GL_NS")
#pragma pop_macro("GR_GL_ES")

#endif // GR_GL_GLES1_H
