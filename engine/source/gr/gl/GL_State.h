// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_STATE_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_STATE_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_STATE_H_ES1
#else
#define GR_GL_STATE_H_ES2
#endif

#include <gr/Rect.h>
#include <cstdint>
#include <map>
#include <string>

namespace gr
{
namespace GR_GL_NS
{

/**
 * Render states of OpenGL. As the static sm_current it mirrors what OpenGL
 * holds, so that redundant GL calls are skipped: every state change of the
 * back-end compares with the mirror and calls GL only on a difference. As a
 * value (an effect pass, a named cached state) it is a desired state that
 * begin() applies.
 */
class GL_State
{
public:
	enum
	{
		TEXTURE_UNITS = 8,
		MATRIX_MODELVIEW = 0,
		MATRIX_PROJECTION = 1,
		MATRIX_TEXTURE0 = 2,
		MATRIX_COUNT = 2 + TEXTURE_UNITS
	};

	/** Desired only: face culling. */
	bool cullingEnabled;
	uint32_t cullFace;
	/** Desired only: depth test. */
	bool depthTestEnabled;
	bool depthMask;
	uint32_t depthFunc;
	/** Desired only: blending. */
	bool blendingEnabled;
	/** Applied by the OpenGL ES 2.0 build only. */
	uint32_t blendEquation;
	uint32_t blendSrc;
	uint32_t blendDst;
	/** GL program object; OpenGL ES 2.0 build only. */
	uint32_t program;
	/** Mirrored enabled flag per capability (GL_TEXTURE_2D per texture unit: 0x0DE1 + unit). */
	std::map<uint32_t, bool> capabilities;
	/** Modelview, projection and the texture matrices of units 0-7 (OpenGL ES 1.1 build), row-major. */
	float matrices[MATRIX_COUNT][16];
	/** Last GL viewport as (x, y, x + width, y + height). */
	Rect viewport;
	/** Last GL scissor box, same convention. */
	Rect scissor;
	/** OpenGL ES 1.1 build. */
	uint32_t clientActiveTexture;
	uint32_t activeTexture;
	uint32_t boundTexture[TEXTURE_UNITS];
	uint32_t frontFace;
#if GR_GL_ES == 1
	/** The mode last given to glMatrixMode. */
	uint32_t matrixMode;
	/** The mode the next loadMatrixf addresses. */
	uint32_t targetMatrixMode;
	/** Client arrays: vertex, normal, colour, point size, and texture coordinates per unit. */
	bool vertexArray;
	bool normalArray;
	bool colorArray;
	bool pointSizeArray;
	bool texCoordArray[TEXTURE_UNITS];
#endif
	uint32_t arrayBuffer;
	uint32_t elementArrayBuffer;
	float clearColor[4];
	float lineWidth;

	/** The mirror of OpenGL in this build. */
	static GL_State sm_current;

	/** The identity matrix. */
	static const float IDENTITY[16];

	/** The defaults (which are not all OpenGL's own initial values). */
	GL_State();

	/**
	 * Applies this record against the mirror: culling, cull face, depth
	 * test, depth mask, depth function, blending, blend factors (and in the
	 * OpenGL ES 2.0 build the program and the blend equation). force makes
	 * the mirrored fields be sent even when the mirror agrees; capabilities
	 * always go through enable/disable.
	 */
	void begin(bool force) const;

	/** The mirror takes the defaults; no GL call. */
	static void reset();

	/** Enables a capability when the mirror shows it off. */
	static void enable(uint32_t cap);

	/** Disables a capability when the mirror shows it on. */
	static void disable(uint32_t cap);

	/** The mirror's flag of a capability (GL_TEXTURE_2D: of the active unit). */
	static bool isEnabled(uint32_t cap);

	/** Makes GL_TEXTURE0 + n the active unit. */
	static void setActiveTexture(uint32_t unit);

	/** Binds a texture name to GL_TEXTURE_2D of the active unit. */
	static void bindTexture(uint32_t name);

	/** Binds a buffer to GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER. */
	static void bindBuffer(uint32_t target, uint32_t name);

	static void setDepthMask(bool enabled);
	static void setClearColor(float r, float g, float b, float a);
	static void setFrontFace(uint32_t mode);
	static void setLineWidth(float width);
	static void setViewport(int x, int y, int width, int height);
	static void setScissor(int x, int y, int width, int height);

	/** A deleted texture name leaves the mirror (its units show 0). */
	static void forgetTexture(uint32_t name);

	/** A deleted buffer name leaves the mirror. */
	static void forgetBuffer(uint32_t name);

#if GR_GL_ES == 1
	/** Makes GL_TEXTURE0 + n the client active unit. */
	static void setClientActiveTexture(uint32_t unit);

	/**
	 * Loads a row-major matrix into the matrix of targetMatrixMode (texture
	 * matrices: of the active unit) when it differs from the mirrored one,
	 * switching glMatrixMode only then.
	 */
	static void loadMatrixf(const float* m);
#else
	/** Makes a program current. */
	static void useProgram(uint32_t program);

	/** A deleted program leaves the mirror; when it was current, program 0 is made current. */
	static void forgetProgram(uint32_t program);

	/**
	 * Sets one desired field from an effect pass's render-state key.
	 * @exception GraphicsException "Unsupported key \"{0}\"", "Unsupported value \"{0}\"".
	 */
	void parse(const std::string& key, const std::string& value);
#endif
};

#if GR_GL_ES == 2
/** Index of name in a null-terminated list, or throws "Unsupported value \"{0}\"". */
int parseValue(const char* const* names, const std::string& value);

/** "TRUE" or "FALSE", else throws "Unsupported value \"{0}\"". */
bool parseBoolean(const std::string& value);

extern const uint32_t CullFaceValues[];
extern const char* const CullFaceNames[];
extern const uint32_t DepthFuncValues[];
extern const char* const DepthFuncNames[];
extern const uint32_t BlendEquationValues[];
extern const char* const BlendEquationNames[];
extern const uint32_t BlendFuncSrcValues[];
extern const char* const BlendFuncSrcNames[];
extern const uint32_t BlendFuncDstValues[];
extern const char* const BlendFuncDstNames[];
#endif

} // GR_GL_NS
} // gr

#endif // once per build
