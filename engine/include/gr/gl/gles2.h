#ifndef GR_GL_GLES2_H
#define GR_GL_GLES2_H

/*
 * The OpenGL ES 2.0 (effect files and GLSL) back-end: the classes of
 * namespace gr::gles2. The same headers declare gr::gles1 through
 * <gr/gl/gles1.h>; both may be included together.
 */

#pragma push_macro("GR_GL_ES")
#pragma push_macro("GR_GL_NS")
#undef GR_GL_ES
#undef GR_GL_NS
#define GR_GL_ES 2
#define GR_GL_NS gles2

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

#endif // GR_GL_GLES2_H
