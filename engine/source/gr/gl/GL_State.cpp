// The GL state mirror of one OpenGL ES build.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_State.h"

#include "GL_Api.h"
#include "GL_Functions.h"

#include <gr/GraphicsException.h>
#include <lang/Format.h>
#include <cstring>
#include <string>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

// Capability codes that the constructor writes into the capabilities map as false in both builds.
// A code not listed here gets its map entry on its first enable or disable.
const uint32_t CAPS_COMMON[] = {
	0x0B44, 0x8037, 0x809E, 0x80A0, 0x80AB,
	0x0DE1, 0x0DE2, 0x0DE3, 0x0DE4, 0x0DE5, 0x0DE6, 0x0DE7, 0x0DE8,
	0x0C11, 0x0B90, 0x0B71, 0x0BE2, 0x0BD0};

#if GR_GL_ES == 1
// Further codes seeded as false only in the OpenGL ES 1.1 build, together with CAPS_POINT.
const uint32_t CAPS_FIXED[] = {
	0x8074, 0x8075, 0x8076, 0x8078, 0x0BA1, 0x803A,
	0x3000, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005,
	0x0B60, 0x0B50, 0x0B57, 0x4000, 0x0B10, 0x0B20, 0x809D, 0x809F, 0x0BC0, 0x0BF2};
const uint32_t CAPS_POINT[] = {0x8B9C, 0x8861};
#endif

// Gives GL_TEXTURE_2D a separate key for each texture unit, taken from the mirror's active unit,
// so enabling it on one unit does not show as enabled on another. For example, with activeTexture
// GL_TEXTURE0 + 2 the key is GL_TEXTURE_2D + 2. Every other capability is its own key.
uint32_t capabilityKey(uint32_t cap)
{
	if (cap == GL_TEXTURE_2D)
		return GL_TEXTURE_2D + (GL_State::sm_current.activeTexture - GL_TEXTURE0);
	return cap;
}

} // namespace

// The mirror that every static method here reads and writes. It starts from the constructor's
// values, so a setter called with a default value makes no GL call until the mirror has changed.
GL_State GL_State::sm_current;

// Copied into every matrix slot by the constructor. The matrix is symmetric, so reading it
// row-major or column-major gives the same matrix.
const float GL_State::IDENTITY[16] = {
	1, 0, 0, 0,
	0, 1, 0, 0,
	0, 0, 1, 0,
	0, 0, 0, 1};

// Serves both the mirror and desired records such as those parse fills. Viewport and scissor start
// at a rectangle from -10000 to 10000, so the first ordinary setViewport or setScissor differs
// from it and reaches GL.
GL_State::GL_State() :
	cullingEnabled(true),
	cullFace(GL_BACK),
	depthTestEnabled(true),
	depthMask(true),
	depthFunc(GL_LESS),
	blendingEnabled(false),
	blendEquation(0x8006),
	blendSrc(GL_ONE),
	blendDst(GL_ZERO),
	program(0),
	viewport(-10000, -10000, 10000, 10000),
	scissor(-10000, -10000, 10000, 10000),
	clientActiveTexture(GL_TEXTURE0),
	activeTexture(GL_TEXTURE0),
	frontFace(GL_CCW),
#if GR_GL_ES == 1
	matrixMode(GL_MODELVIEW),
	targetMatrixMode(GL_MODELVIEW),
	vertexArray(false),
	normalArray(false),
	colorArray(false),
	pointSizeArray(false),
#endif
	arrayBuffer(0),
	elementArrayBuffer(0),
	lineWidth(1.0f)
{
#if GR_GL_ES == 1
	// Every listed capability gets an explicit false entry, and the texture-coordinate arrays of
	// all TEXTURE_UNITS units start off.
	for (uint32_t cap : CAPS_FIXED)
		capabilities[cap] = false;
	for (uint32_t cap : CAPS_COMMON)
		capabilities[cap] = false;
	for (uint32_t cap : CAPS_POINT)
		capabilities[cap] = false;
	for (bool& flag : texCoordArray)
		flag = false;
#else
	for (uint32_t cap : CAPS_COMMON)
		capabilities[cap] = false;
#endif
	// All MATRIX_COUNT slots start as identity, so loading the identity into a fresh mirror is
	// skipped without a GL call.
	for (auto& m : matrices)
		std::memcpy(m, IDENTITY, sizeof(IDENTITY));
	for (uint32_t& name : boundTexture)
		name = 0;
	for (float& c : clearColor)
		c = 0.0f;
}

// Capabilities go through enable/disable, which compare with the mirror whatever force is. The
// other fields are sent when they differ or when force is set, and the mirror takes this record's
// value before the call. Viewport, textures, buffers and clear colour are left alone.
void GL_State::begin(bool force) const
{
	GL_State& cur = sm_current;

	if (cullingEnabled)
		enable(GL_CULL_FACE);
	else
		disable(GL_CULL_FACE);

	if (cur.cullFace != cullFace || force)
	{
		cur.cullFace = cullFace;
		gl.CullFace(cullFace);
	}

	if (depthTestEnabled)
		enable(GL_DEPTH_TEST);
	else
		disable(GL_DEPTH_TEST);

	if (cur.depthMask != depthMask || force)
	{
		cur.depthMask = depthMask;
		gl.DepthMask(depthMask ? GL_TRUE : GL_FALSE);
	}

	if (cur.depthFunc != depthFunc || force)
	{
		cur.depthFunc = depthFunc;
		gl.DepthFunc(depthFunc);
	}

	if (blendingEnabled)
		enable(GL_BLEND);
	else
		disable(GL_BLEND);

	// Source and destination factors are sent together, so a change in either one resends both.
	if (cur.blendSrc != blendSrc || cur.blendDst != blendDst || force)
	{
		cur.blendSrc = blendSrc;
		cur.blendDst = blendDst;
		gl.BlendFunc(blendSrc, blendDst);
	}

#if GR_GL_ES == 2
	// Only the ES 2.0 build applies program and blend equation. In the ES 1.1 build begin leaves
	// both fields untouched.
	if (cur.program != program || force)
	{
		cur.program = program;
		gl.UseProgram(program);
	}

	if (cur.blendEquation != blendEquation || force)
	{
		cur.blendEquation = blendEquation;
		gl.BlendEquation(blendEquation);
	}
#endif
}

// No GL call is made, so afterwards the mirror matches GL only where GL holds these same values.
// begin(true) resends the fields that begin covers.
void GL_State::reset()
{
	sm_current = GL_State();
}

// Takes a reference through operator[], which inserts a false entry for an unseen key. A new
// capability is therefore enabled once and skipped on later calls.
void GL_State::enable(uint32_t cap)
{
	bool& flag = sm_current.capabilities[capabilityKey(cap)];
	if (!flag)
	{
		gl.Enable(cap);
		flag = true;
	}
}

void GL_State::disable(uint32_t cap)
{
	bool& flag = sm_current.capabilities[capabilityKey(cap)];
	if (flag)
	{
		gl.Disable(cap);
		flag = false;
	}
}

// Uses find rather than operator[], so a query never adds a key. An absent key reads as disabled.
bool GL_State::isEnabled(uint32_t cap)
{
	auto it = sm_current.capabilities.find(capabilityKey(cap));
	return it != sm_current.capabilities.end() && it->second;
}

// Expects the GL enum GL_TEXTURE0 + n, not n itself. bindTexture, capabilityKey and loadMatrixf
// get the unit index by subtracting GL_TEXTURE0.
void GL_State::setActiveTexture(uint32_t unit)
{
	if (sm_current.activeTexture != unit)
	{
		sm_current.activeTexture = unit;
		gl.ActiveTexture(unit);
	}
}

// Units at or beyond TEXTURE_UNITS have no mirror slot, so their bind is sent on every call. For
// example, active GL_TEXTURE0 + 9 gives unit 9, which is at least 8.
void GL_State::bindTexture(uint32_t name)
{
	uint32_t unit = sm_current.activeTexture - GL_TEXTURE0;
	if (unit >= uint32_t(TEXTURE_UNITS))
	{
		gl.BindTexture(GL_TEXTURE_2D, name);
		return;
	}
	if (sm_current.boundTexture[unit] != name)
	{
		sm_current.boundTexture[unit] = name;
		gl.BindTexture(GL_TEXTURE_2D, name);
	}
}

void GL_State::bindBuffer(uint32_t target, uint32_t name)
{
	// Any target other than GL_ELEMENT_ARRAY_BUFFER is mirrored in arrayBuffer.
	uint32_t& bound = target == GL_ELEMENT_ARRAY_BUFFER ? sm_current.elementArrayBuffer : sm_current.arrayBuffer;
	if (bound != name)
	{
		bound = name;
		gl.BindBuffer(target, name);
	}
}

void GL_State::setDepthMask(bool enabled)
{
	if (sm_current.depthMask != enabled)
	{
		sm_current.depthMask = enabled;
		gl.DepthMask(enabled ? GL_TRUE : GL_FALSE);
	}
}

void GL_State::setClearColor(float r, float g, float b, float a)
{
	float* c = sm_current.clearColor;
	// Exact float comparison, so a NaN component never matches and is resent on every call.
	if (c[0] != r || c[1] != g || c[2] != b || c[3] != a)
	{
		c[0] = r;
		c[1] = g;
		c[2] = b;
		c[3] = a;
		gl.ClearColor(r, g, b, a);
	}
}

void GL_State::setFrontFace(uint32_t mode)
{
	if (sm_current.frontFace != mode)
	{
		sm_current.frontFace = mode;
		gl.FrontFace(mode);
	}
}

void GL_State::setLineWidth(float width)
{
	if (sm_current.lineWidth != width)
	{
		sm_current.lineWidth = width;
		gl.LineWidth(width);
	}
}

// The mirror stores the far corner rather than the size. Viewport (10, 10, 640, 480) is stored as
// (10, 10, 650, 490).
void GL_State::setViewport(int x, int y, int width, int height)
{
	Rect r(x, y, x + width, y + height);
	if (sm_current.viewport != r)
	{
		sm_current.viewport = r;
		gl.Viewport(x, y, width, height);
	}
}

void GL_State::setScissor(int x, int y, int width, int height)
{
	Rect r(x, y, x + width, y + height);
	if (sm_current.scissor != r)
	{
		sm_current.scissor = r;
		gl.Scissor(x, y, width, height);
	}
}

// Clears the name from every mirrored unit so that a later bind of the same name is sent to GL
// again. Makes no GL call. Name 0 is skipped because 0 already means unbound.
void GL_State::forgetTexture(uint32_t name)
{
	if (name == 0)
		return;
	for (uint32_t& bound : sm_current.boundTexture)
	{
		if (bound == name)
			bound = 0;
	}
}

// Same rule as forgetTexture for the two buffer slots. No GL call is made.
void GL_State::forgetBuffer(uint32_t name)
{
	if (name == 0)
		return;
	if (sm_current.arrayBuffer == name)
		sm_current.arrayBuffer = 0;
	if (sm_current.elementArrayBuffer == name)
		sm_current.elementArrayBuffer = 0;
}

#if GR_GL_ES == 1

void GL_State::setClientActiveTexture(uint32_t unit)
{
	if (sm_current.clientActiveTexture != unit)
	{
		sm_current.clientActiveTexture = unit;
		gl.ClientActiveTexture(unit);
	}
}

// Texture matrices follow activeTexture, not clientActiveTexture. A unit outside 0 to 7 is dropped
// with no mirror change and no GL call.
void GL_State::loadMatrixf(const float* m)
{
	GL_State& cur = sm_current;
	int slot;
	switch (cur.targetMatrixMode)
	{
	case GL_MODELVIEW:
		slot = MATRIX_MODELVIEW;
		break;
	case GL_PROJECTION:
		slot = MATRIX_PROJECTION;
		break;
	default:
		slot = MATRIX_TEXTURE0 + int(cur.activeTexture - GL_TEXTURE0);
		if (slot < MATRIX_TEXTURE0 || slot >= MATRIX_COUNT)
			return;
		break;
	}

	float* mirror = cur.matrices[slot];
	// Returns before touching glMatrixMode, so an unchanged matrix costs no GL call at all.
	if (std::memcmp(mirror, m, sizeof(float) * 16) == 0)
		return;
	std::memcpy(mirror, m, sizeof(float) * 16);

	if (cur.matrixMode != cur.targetMatrixMode)
	{
		cur.matrixMode = cur.targetMatrixMode;
		gl.MatrixMode(cur.targetMatrixMode);
	}

	// Transposes the row-major input into GL's column-major order: m[r * 4 + c] goes to t[c * 4 +
	// r]. For example, m[3] (row 0, column 3) becomes t[12].
	float t[16];
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			t[c * 4 + r] = m[r * 4 + c];
	gl.LoadMatrixf(t);
}

#else // GR_GL_ES == 2

// Each names list is parallel to its values list and ends with nullptr, which stops parseValue.
// The source and destination factor lists differ, so a factor accepted for one key may be rejected
// for the other.
const uint32_t CullFaceValues[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
const char* const CullFaceNames[] = {"FRONT", "BACK", "FRONT_AND_BACK", nullptr};
const uint32_t DepthFuncValues[] = {GL_NEVER, GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GREATER, GL_GEQUAL, GL_NOTEQUAL};
const char* const DepthFuncNames[] = {"NEVER", "ALWAYS", "LESS", "LEQUAL", "EQUAL", "GREATER", "GEQUAL", "NOTEQUAL", nullptr};
const uint32_t BlendEquationValues[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
const char* const BlendEquationNames[] = {"FUNC_ADD", "FUNC_SUBTRACT", "FUNC_REVERSE_SUBTRACT", nullptr};
const uint32_t BlendFuncSrcValues[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
	GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const char* const BlendFuncSrcNames[] = {"ZERO", "ONE", "DST_COLOR", "ONE_MINUS_DST_COLOR", "SRC_ALPHA_SATURATE",
	"SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA", "ONE_MINUS_DST_ALPHA", nullptr};
const uint32_t BlendFuncDstValues[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
	GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const char* const BlendFuncDstNames[] = {"ZERO", "ONE", "SRC_COLOR", "ONE_MINUS_SRC_COLOR",
	"SRC_ALPHA", "ONE_MINUS_SRC_ALPHA", "DST_ALPHA", "ONE_MINUS_DST_ALPHA", nullptr};

// Linear search with an exact, case-sensitive match. The returned index selects from the parallel
// values array.
int parseValue(const char* const* names, const std::string& value)
{
	for (int i = 0; names[i]; ++i)
	{
		if (value == names[i])
			return i;
	}
	throw GraphicsException(lang::Format("Unsupported value \"{0}\"", value));
}

// Only the uppercase words are accepted; "true" or "1" throws.
bool parseBoolean(const std::string& value)
{
	if (value == "TRUE")
		return true;
	if (value == "FALSE")
		return false;
	throw GraphicsException(lang::Format("Unsupported value \"{0}\"", value));
}

void GL_State::useProgram(uint32_t name)
{
	if (sm_current.program != name)
	{
		sm_current.program = name;
		gl.UseProgram(name);
	}
}

// Unlike forgetTexture, this calls GL to make program 0 current when the deleted program was
// current. Name 0 is ignored.
void GL_State::forgetProgram(uint32_t name)
{
	if (name != 0 && sm_current.program == name)
	{
		sm_current.program = 0;
		gl.UseProgram(0);
	}
}

// Writes only this record's desired fields, never the mirror; begin applies them later. If a key
// throws, fields set by earlier keys stay set.
void GL_State::parse(const std::string& key, const std::string& value)
{
	if (key == "EnableCulling")
		cullingEnabled = parseBoolean(value);
	else if (key == "CullFace")
		cullFace = CullFaceValues[parseValue(CullFaceNames, value)];
	else if (key == "EnableDepthTest")
		depthTestEnabled = parseBoolean(value);
	else if (key == "EnableDepthMask")
		depthMask = parseBoolean(value);
	else if (key == "DepthFunc")
		depthFunc = DepthFuncValues[parseValue(DepthFuncNames, value)];
	else if (key == "EnableBlending")
		blendingEnabled = parseBoolean(value);
	else if (key == "BlendEquation")
		blendEquation = BlendEquationValues[parseValue(BlendEquationNames, value)];
	else if (key == "BlendFuncSrc")
		blendSrc = BlendFuncSrcValues[parseValue(BlendFuncSrcNames, value)];
	else if (key == "BlendFuncDst")
		blendDst = BlendFuncDstValues[parseValue(BlendFuncDstNames, value)];
	else
		throw GraphicsException(lang::Format("Unsupported key \"{0}\"", key));
}

#endif // GR_GL_ES

} // GR_GL_NS
} // gr
