#ifndef GR_GL_FUNCTIONLIST_H
#define GR_GL_FUNCTIONLIST_H

#include <cstddef>

/*
 * The OpenGL ES entry points the back-ends call, as X-macro lists of
 * X(return type, name without the "gl" prefix, (parameters), (arguments)).
 * Each build keeps a table of pointers to them (gr::gles1::gl,
 * gr::gles2::gl), filled after a context is current; every GL call of the
 * back-end goes through its table. The types are spelled without the GL
 * headers: unsigned for GLenum, GLuint and GLbitfield, int for GLint and
 * GLsizei, unsigned char for GLboolean and GLubyte, std::ptrdiff_t for
 * GLsizeiptr.
 */

namespace gr
{

/** Looks up a GL entry point by its full name ("glEnable"); null when absent. */
typedef void* (*GL_GetProcAddress)(const char* name);

/** The default look-up: eglGetProcAddress. */
void* GL_eglGetProcAddress(const char* name);

} // gr

/** Entry points both builds call. */
#define GR_GL_FUNCTIONS_COMMON(X) \
	X(void, ActiveTexture, (unsigned texture), (texture)) \
	X(void, BindBuffer, (unsigned target, unsigned buffer), (target, buffer)) \
	X(void, BindTexture, (unsigned target, unsigned texture), (target, texture)) \
	X(void, BlendFunc, (unsigned sfactor, unsigned dfactor), (sfactor, dfactor)) \
	X(void, BufferData, (unsigned target, std::ptrdiff_t size, const void* data, unsigned usage), (target, size, data, usage)) \
	X(void, Clear, (unsigned mask), (mask)) \
	X(void, ClearColor, (float r, float g, float b, float a), (r, g, b, a)) \
	X(void, CompressedTexImage2D, (unsigned target, int level, unsigned internalformat, int width, int height, int border, int imageSize, const void* data), \
		(target, level, internalformat, width, height, border, imageSize, data)) \
	X(void, CullFace, (unsigned mode), (mode)) \
	X(void, DeleteBuffers, (int n, const unsigned* buffers), (n, buffers)) \
	X(void, DeleteTextures, (int n, const unsigned* textures), (n, textures)) \
	X(void, DepthFunc, (unsigned func), (func)) \
	X(void, DepthMask, (unsigned char flag), (flag)) \
	X(void, Disable, (unsigned cap), (cap)) \
	X(void, DrawArrays, (unsigned mode, int first, int count), (mode, first, count)) \
	X(void, DrawElements, (unsigned mode, int count, unsigned type, const void* indices), (mode, count, type, indices)) \
	X(void, Enable, (unsigned cap), (cap)) \
	X(void, Finish, (), ()) \
	X(void, Flush, (), ()) \
	X(void, FrontFace, (unsigned mode), (mode)) \
	X(void, GenBuffers, (int n, unsigned* buffers), (n, buffers)) \
	X(void, GenTextures, (int n, unsigned* textures), (n, textures)) \
	X(void, GetBooleanv, (unsigned pname, unsigned char* data), (pname, data)) \
	X(unsigned, GetError, (), ()) \
	X(void, GetFloatv, (unsigned pname, float* data), (pname, data)) \
	X(void, GetIntegerv, (unsigned pname, int* data), (pname, data)) \
	X(const unsigned char*, GetString, (unsigned name), (name)) \
	X(void, GetTexParameteriv, (unsigned target, unsigned pname, int* params), (target, pname, params)) \
	X(unsigned char, IsEnabled, (unsigned cap), (cap)) \
	X(void, LineWidth, (float width), (width)) \
	X(void, PixelStorei, (unsigned pname, int param), (pname, param)) \
	X(void, ReadPixels, (int x, int y, int width, int height, unsigned format, unsigned type, void* pixels), \
		(x, y, width, height, format, type, pixels)) \
	X(void, Scissor, (int x, int y, int width, int height), (x, y, width, height)) \
	X(void, TexImage2D, (unsigned target, int level, int internalformat, int width, int height, int border, unsigned format, unsigned type, const void* pixels), \
		(target, level, internalformat, width, height, border, format, type, pixels)) \
	X(void, TexParameteri, (unsigned target, unsigned pname, int param), (target, pname, param)) \
	X(void, TexSubImage2D, (unsigned target, int level, int xoffset, int yoffset, int width, int height, unsigned format, unsigned type, const void* pixels), \
		(target, level, xoffset, yoffset, width, height, format, type, pixels)) \
	X(void, Viewport, (int x, int y, int width, int height), (x, y, width, height))

/** Fixed-function entry points of OpenGL ES 1.1. */
#define GR_GL_FUNCTIONS_ES1(X) \
	X(void, ClientActiveTexture, (unsigned texture), (texture)) \
	X(void, Color4f, (float r, float g, float b, float a), (r, g, b, a)) \
	X(void, ColorPointer, (int size, unsigned type, int stride, const void* pointer), (size, type, stride, pointer)) \
	X(void, DisableClientState, (unsigned array), (array)) \
	X(void, EnableClientState, (unsigned array), (array)) \
	X(void, GetTexEnviv, (unsigned target, unsigned pname, int* params), (target, pname, params)) \
	X(void, Lightfv, (unsigned light, unsigned pname, const float* params), (light, pname, params)) \
	X(void, LoadMatrixf, (const float* m), (m)) \
	X(void, Materialfv, (unsigned face, unsigned pname, const float* params), (face, pname, params)) \
	X(void, MatrixMode, (unsigned mode), (mode)) \
	X(void, NormalPointer, (unsigned type, int stride, const void* pointer), (type, stride, pointer)) \
	X(void, TexCoordPointer, (int size, unsigned type, int stride, const void* pointer), (size, type, stride, pointer)) \
	X(void, TexEnvi, (unsigned target, unsigned pname, int param), (target, pname, param)) \
	X(void, VertexPointer, (int size, unsigned type, int stride, const void* pointer), (size, type, stride, pointer))

/** The GL_OES_framebuffer_object entry points of OpenGL ES 1.1; null when the driver lacks them. */
#define GR_GL_FUNCTIONS_ES1_OPTIONAL(X) \
	X(void, BindFramebufferOES, (unsigned target, unsigned framebuffer), (target, framebuffer)) \
	X(void, BindRenderbufferOES, (unsigned target, unsigned renderbuffer), (target, renderbuffer)) \
	X(unsigned, CheckFramebufferStatusOES, (unsigned target), (target)) \
	X(void, DeleteFramebuffersOES, (int n, const unsigned* framebuffers), (n, framebuffers)) \
	X(void, DeleteRenderbuffersOES, (int n, const unsigned* renderbuffers), (n, renderbuffers)) \
	X(void, FramebufferRenderbufferOES, (unsigned target, unsigned attachment, unsigned renderbuffertarget, unsigned renderbuffer), \
		(target, attachment, renderbuffertarget, renderbuffer)) \
	X(void, FramebufferTexture2DOES, (unsigned target, unsigned attachment, unsigned textarget, unsigned texture, int level), \
		(target, attachment, textarget, texture, level)) \
	X(void, GenFramebuffersOES, (int n, unsigned* framebuffers), (n, framebuffers)) \
	X(void, GenRenderbuffersOES, (int n, unsigned* renderbuffers), (n, renderbuffers)) \
	X(void, RenderbufferStorageOES, (unsigned target, unsigned internalformat, int width, int height), (target, internalformat, width, height))

/** Programmable-pipeline and frame-buffer entry points of OpenGL ES 2.0. */
#define GR_GL_FUNCTIONS_ES2(X) \
	X(void, AttachShader, (unsigned program, unsigned shader), (program, shader)) \
	X(void, BindFramebuffer, (unsigned target, unsigned framebuffer), (target, framebuffer)) \
	X(void, BindRenderbuffer, (unsigned target, unsigned renderbuffer), (target, renderbuffer)) \
	X(void, BlendEquation, (unsigned mode), (mode)) \
	X(unsigned, CheckFramebufferStatus, (unsigned target), (target)) \
	X(void, CompileShader, (unsigned shader), (shader)) \
	X(unsigned, CreateProgram, (), ()) \
	X(unsigned, CreateShader, (unsigned type), (type)) \
	X(void, DeleteFramebuffers, (int n, const unsigned* framebuffers), (n, framebuffers)) \
	X(void, DeleteProgram, (unsigned program), (program)) \
	X(void, DeleteRenderbuffers, (int n, const unsigned* renderbuffers), (n, renderbuffers)) \
	X(void, DeleteShader, (unsigned shader), (shader)) \
	X(void, DetachShader, (unsigned program, unsigned shader), (program, shader)) \
	X(void, DisableVertexAttribArray, (unsigned index), (index)) \
	X(void, EnableVertexAttribArray, (unsigned index), (index)) \
	X(void, FramebufferRenderbuffer, (unsigned target, unsigned attachment, unsigned renderbuffertarget, unsigned renderbuffer), \
		(target, attachment, renderbuffertarget, renderbuffer)) \
	X(void, FramebufferTexture2D, (unsigned target, unsigned attachment, unsigned textarget, unsigned texture, int level), \
		(target, attachment, textarget, texture, level)) \
	X(void, GenFramebuffers, (int n, unsigned* framebuffers), (n, framebuffers)) \
	X(void, GenRenderbuffers, (int n, unsigned* renderbuffers), (n, renderbuffers)) \
	X(void, GetActiveUniform, (unsigned program, unsigned index, int bufSize, int* length, int* size, unsigned* type, char* name), \
		(program, index, bufSize, length, size, type, name)) \
	X(int, GetAttribLocation, (unsigned program, const char* name), (program, name)) \
	X(void, GetProgramInfoLog, (unsigned program, int bufSize, int* length, char* infoLog), (program, bufSize, length, infoLog)) \
	X(void, GetProgramiv, (unsigned program, unsigned pname, int* params), (program, pname, params)) \
	X(void, GetShaderInfoLog, (unsigned shader, int bufSize, int* length, char* infoLog), (shader, bufSize, length, infoLog)) \
	X(void, GetShaderiv, (unsigned shader, unsigned pname, int* params), (shader, pname, params)) \
	X(void, GetUniformfv, (unsigned program, int location, float* params), (program, location, params)) \
	X(void, GetUniformiv, (unsigned program, int location, int* params), (program, location, params)) \
	X(int, GetUniformLocation, (unsigned program, const char* name), (program, name)) \
	X(void, GetVertexAttribiv, (unsigned index, unsigned pname, int* params), (index, pname, params)) \
	X(void, LinkProgram, (unsigned program), (program)) \
	X(void, RenderbufferStorage, (unsigned target, unsigned internalformat, int width, int height), (target, internalformat, width, height)) \
	X(void, ShaderSource, (unsigned shader, int count, const char* const* string, const int* length), (shader, count, string, length)) \
	X(void, Uniform1f, (int location, float v0), (location, v0)) \
	X(void, Uniform1i, (int location, int v0), (location, v0)) \
	X(void, Uniform4f, (int location, float v0, float v1, float v2, float v3), (location, v0, v1, v2, v3)) \
	X(void, UniformMatrix4fv, (int location, int count, unsigned char transpose, const float* value), (location, count, transpose, value)) \
	X(void, UseProgram, (unsigned program), (program)) \
	X(void, VertexAttribPointer, (unsigned index, int size, unsigned type, unsigned char normalized, int stride, const void* pointer), \
		(index, size, type, normalized, stride, pointer))

#endif // GR_GL_FUNCTIONLIST_H
