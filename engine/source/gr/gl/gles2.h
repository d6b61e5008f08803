#ifndef GR_GL_GLES2_H
#define GR_GL_GLES2_H

/*
 * The OpenGL ES 2.0 (effect files and GLSL) back-end: the classes of
 * namespace gr::gles2. The same headers declare gr::gles1 through
 * gles1.h; both may be included together. Private to the back-end (and its
 * white-box tests, which see engine/source): callers make a context with
 * <gr/gl/GL_createContext.h>.
 */

#pragma push_macro("GR_GL_ES")
#pragma push_macro("GR_GL_NS")
#undef GR_GL_ES
#undef GR_GL_NS
#define GR_GL_ES 2
#define GR_GL_NS gles2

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

#endif // GR_GL_GLES2_H
