#ifndef GR_GL_GLES1_H
#define GR_GL_GLES1_H

/*
 * The OpenGL ES 1.1 (fixed-function) back-end: the classes of
 * namespace gr::gles1. The same headers declare gr::gles2 through
 * <gr/gl/gles2.h>; both may be included together.
 */

#pragma push_macro("GR_GL_ES")
#pragma push_macro("GR_GL_NS")
#undef GR_GL_ES
#undef GR_GL_NS
#define GR_GL_ES 1
#define GR_GL_NS gles1

#include <gr/gl/GL_Functions.h>
#include <gr/gl/GL_State.h>
#include <gr/gl/GL_Texture.h>
#include <gr/gl/GL_Image.h>
#include <gr/gl/GL_Primitive.h>
#include <gr/gl/GL_Shader.h>
#include <gr/gl/GL_EffectParser.h>
#include <gr/gl/GL_Context.h>

#pragma pop_macro("GR_GL_NS")
#pragma pop_macro("GR_GL_ES")

#endif // GR_GL_GLES1_H
