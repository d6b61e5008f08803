// The GL function table of one OpenGL ES build.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_Functions.h"

#include <gr/GraphicsException.h>
#include <lang/Format.h>

namespace gr
{
namespace GR_GL_NS
{

GL_Functions gl;

GL_Functions::GL_Functions()
{
#define GR_GL_TABLE_CLEAR(ret, name, params, args) name = nullptr;
	// Each list macro applies the given macro to every entry of the table; here the constructor
	// sets each pointer to null.
	GR_GL_FUNCTIONS_COMMON(GR_GL_TABLE_CLEAR)
#if GR_GL_ES == 1
	GR_GL_FUNCTIONS_ES1(GR_GL_TABLE_CLEAR)
	GR_GL_FUNCTIONS_ES1_OPTIONAL(GR_GL_TABLE_CLEAR)
#else
	GR_GL_FUNCTIONS_ES2(GR_GL_TABLE_CLEAR)
#endif
#undef GR_GL_TABLE_CLEAR
}

void GL_Functions::load(GL_GetProcAddress getProcAddress)
{
	if (!getProcAddress)
		getProcAddress = GL_eglGetProcAddress;

	// Fills a local table and copies it in only after every required entry has resolved, so a
	// throw leaves the current table unchanged. Each entry is looked up as "gl" plus its name, and
	// the optional ES1 entries may stay null.
	GL_Functions table;
#define GR_GL_TABLE_REQUIRED(ret, name, params, args) \
	table.name = reinterpret_cast<ret(*) params>(getProcAddress("gl" #name)); \
	if (!table.name) \
		throw GraphicsException(lang::Format("OpenGL ES function {0} not found", "gl" #name));
#define GR_GL_TABLE_OPTIONAL(ret, name, params, args) \
	table.name = reinterpret_cast<ret(*) params>(getProcAddress("gl" #name));
	GR_GL_FUNCTIONS_COMMON(GR_GL_TABLE_REQUIRED)
#if GR_GL_ES == 1
	GR_GL_FUNCTIONS_ES1(GR_GL_TABLE_REQUIRED)
	GR_GL_FUNCTIONS_ES1_OPTIONAL(GR_GL_TABLE_OPTIONAL)
#else
	GR_GL_FUNCTIONS_ES2(GR_GL_TABLE_REQUIRED)
#endif
#undef GR_GL_TABLE_REQUIRED
#undef GR_GL_TABLE_OPTIONAL
	*this = table;
}

} // GR_GL_NS
} // gr
