// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_FUNCTIONS_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_FUNCTIONS_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_FUNCTIONS_H_ES1
#else
#define GR_GL_FUNCTIONS_H_ES2
#endif

#include <gr/gl/GL_FunctionList.h>

namespace gr
{
namespace GR_GL_NS
{

/**
 * The GL entry points of this build, one pointer each, named without the
 * "gl" prefix (gl.Enable, gl.Viewport ...). Filled by load() once a context
 * of the build is current; every GL call of the back-end goes through the
 * table, so a test may replace entries to watch the calls.
 */
struct GL_Functions
{
#define GR_GL_TABLE_MEMBER(ret, name, params, args) ret(*name) params;
	GR_GL_FUNCTIONS_COMMON(GR_GL_TABLE_MEMBER)
#if GR_GL_ES == 1
	GR_GL_FUNCTIONS_ES1(GR_GL_TABLE_MEMBER)
	GR_GL_FUNCTIONS_ES1_OPTIONAL(GR_GL_TABLE_MEMBER)
#else
	GR_GL_FUNCTIONS_ES2(GR_GL_TABLE_MEMBER)
#endif
#undef GR_GL_TABLE_MEMBER

	/** Every entry null. */
	GL_Functions();

	/**
	 * Looks every entry up with getProcAddress (eglGetProcAddress when null).
	 * Optional entries (the OES frame-buffer functions of OpenGL ES 1.1) may
	 * stay null. The table is left untouched when the lookup fails.
	 * @exception GraphicsException "OpenGL ES function {0} not found" for a
	 * missing required entry.
	 */
	void load(GL_GetProcAddress getProcAddress);

	/** True once load() succeeded. */
	bool loaded() const
	{
		return GetString != nullptr;
	}
};

/** The table of this build. */
extern GL_Functions gl;

} // GR_GL_NS
} // gr

#endif // once per build
