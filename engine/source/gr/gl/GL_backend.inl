// The GL back-end's sources, compiled once per OpenGL ES build: gles1.cpp and
// gles2.cpp define GR_GL_ES and GR_GL_NS and include this file after the GL
// headers of their build.

#include <gr/GraphicsException.h>
#include <gr/RenderBatcher.h>
#include <img/ImageReader.h>
#include <img/ImageWriter.h>
#include <io/BundleInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/Math.h>
#include <lang/String.h>
#include <lang/log.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GL_Functions.inl"
#include "GL_State.inl"
#include "GL_Texture.inl"
#include "GL_Image.inl"
#include "GL_Primitive.inl"
#if GR_GL_ES == 1
#include "GL_Shader_gles1.inl"
#else
#include "GL_Shader_gles2.inl"
#include "GL_EffectParser.inl"
#endif
#include "GL_Context.inl"
#include "GL_Context2D.inl"
