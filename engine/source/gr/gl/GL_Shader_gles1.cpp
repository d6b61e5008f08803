// The fixed-function shaders of the OpenGL ES 1.1 build.
// Compiled for that build only, with GR_GL_ES and GR_GL_NS set by it.
#if GR_GL_ES != 1
#error "GL_Shader_gles1.cpp belongs to the OpenGL ES 1.1 build"
#endif

#include "GL_Shader.h"

#include "GL_Api.h"
#include "GL_Context.h"
#include "GL_Functions.h"
#include "GL_State.h"
#include "GL_Texture.h"

#include <gr/RenderBatcher.h>
#include <cstring>
#include <string>

namespace gr
{
namespace GR_GL_NS
{

GL_Shader::GL_Shader(GL_Context* context) :
	Shader(context)
{
}

GL_Shader::~GL_Shader()
{
}

// Forwards to the name overload, using the name Shader::toString gives for param; setVector and
// setFloat take the same route.
void GL_Shader::setTexture(ParamType param, BaseTexture* texture)
{
	setTexture(Shader::toString(param), texture);
}

// Each name setter at this level drops its arguments, and the getters below return null or zero.
// Parameters take effect only where GL_Shader_Default handles them.
void GL_Shader::setTexture(const char*, BaseTexture*)
{
}

// Matrix parameters are ignored at this level; GL_Shader_Default sends them to the context
// instead.
void GL_Shader::setMatrix(ParamType, const math::float4x4&)
{
}

void GL_Shader::setMatrix(const char*, const math::float4x4&)
{
}

void GL_Shader::setMatrixArray(ParamType, math::float4x4**, int)
{
}

void GL_Shader::setVector(ParamType param, const math::float4& value)
{
	setVector(Shader::toString(param), value);
}

void GL_Shader::setVector(const char*, const math::float4&)
{
}

void GL_Shader::setFloat(ParamType param, float value)
{
	setFloat(Shader::toString(param), value);
}

void GL_Shader::setFloat(const char*, float)
{
}

BaseTexture* GL_Shader::getTexture(const char*)
{
	return nullptr;
}

math::float4x4 GL_Shader::getMatrix(const char*)
{
	return math::float4x4(0.0f);
}

math::float4 GL_Shader::getVector(const char*)
{
	return math::float4(0.0f, 0.0f, 0.0f, 0.0f);
}

float GL_Shader::getFloat(const char*)
{
	return 0.0f;
}

// Blend, sort, priority and the flag word live in Shared, so a shader and the copies made from it
// see one set of values. The defaults GL_ONE and GL_ZERO mean no blending, which is the case
// beginPass tests for.
GL_Shader_Default::Shared::Shared(int flagWord) :
	flags(flagWord),
	priority(0),
	blendSrc(GL_ONE),
	blendDst(GL_ZERO),
	sort(SORT_NONE)
{
}

GL_Shader_Default::Shared::~Shared()
{
}

// The light position (0,0,1,0) has w of zero, which fixed-function GL treats as a directional
// light along +z. Both textures start null, so beginPass disables both units until setTexture
// supplies them.
GL_Shader_Default::GL_Shader_Default(GL_Context* context, const std::string& name, int flags) :
	GL_Shader(context),
	m_shared(new Shared(flags)),
	m_baseTexture(nullptr),
	m_secondTexture(nullptr),
	m_lightPosition(0.0f, 0.0f, 1.0f, 0.0f),
	m_lightColor(1.0f, 1.0f, 1.0f, 1.0f),
	m_ambient(0.0f, 0.0f, 0.0f, 1.0f),
	m_diffuse(1.0f, 1.0f, 1.0f, 1.0f),
	m_specular(0.0f, 0.0f, 0.0f, 1.0f),
	m_scaleBias(1.0f, 0.0f, 0.0f, 0.0f),
	m_lineWidth(1.0f),
	m_alphaFactor(1.0f),
	m_name(name)
{
}

// Copies the per-instance values but shares m_shared. A setBlend or setSort on the copy therefore
// changes the original and every other copy too.
GL_Shader_Default::GL_Shader_Default(const GL_Shader_Default& other) :
	GL_Shader(other.context()),
	m_shared(other.m_shared),
	m_baseTexture(other.m_baseTexture),
	m_secondTexture(other.m_secondTexture),
	m_lightPosition(other.m_lightPosition),
	m_lightColor(other.m_lightColor),
	m_ambient(other.m_ambient),
	m_diffuse(other.m_diffuse),
	m_specular(other.m_specular),
	m_scaleBias(other.m_scaleBias),
	m_lineWidth(other.m_lineWidth),
	m_alphaFactor(other.m_alphaFactor),
	m_name(other.m_name)
{
}

GL_Shader_Default::~GL_Shader_Default()
{
}

GL_Context* GL_Shader_Default::context() const
{
	return static_cast<GL_Context*>(liveContext());
}

lang::Ptr<Shader> GL_Shader_Default::clone() const
{
	return new GL_Shader_Default(*this);
}

// The GL enums are stored as given; beginPass compares them with GL_ONE and GL_ZERO to decide
// blending and premultiplication.
void GL_Shader_Default::setBlend(int src, int dst)
{
	m_shared->blendSrc = uint32_t(src);
	m_shared->blendDst = uint32_t(dst);
}

void GL_Shader_Default::setSort(SortType sort)
{
	m_shared->sort = sort;
}

Shader::SortType GL_Shader_Default::sort() const
{
	return m_shared->sort;
}

int GL_Shader_Default::priority() const
{
	return m_shared->priority;
}

// Only BASEMAP (unit 0) and BASEMAP1 (unit 1) are recognized; other names and a null name change
// nothing. The pointer is kept as given and cast to GL_Texture in beginPass.
void GL_Shader_Default::setTexture(const char* name, BaseTexture* texture)
{
	if (!name)
		return;
	if (std::strcmp(name, "BASEMAP") == 0)
		m_baseTexture = texture;
	else if (std::strcmp(name, "BASEMAP1") == 0)
		m_secondTexture = texture;
}

// Sets colours and the scale-bias vector by name, ignoring unknown names. AMBIENTC is fed to the
// light's GL_AMBIENT, not to the material.
void GL_Shader_Default::setVector(const char* name, const math::float4& value)
{
	if (!name)
		return;
	if (std::strcmp(name, "AMBIENTC") == 0)
		m_ambient = value;
	else if (std::strcmp(name, "DIFFUSEC") == 0)
		m_diffuse = value;
	else if (std::strcmp(name, "SPECULARC") == 0)
		m_specular = value;
	else if (std::strcmp(name, "SCALEBIAS") == 0)
		m_scaleBias = value;
}

// LINE_WIDTH goes to GL_State::setLineWidth and ALPHA_FACTOR scales the vertex colour in
// beginPass; other names are ignored.
void GL_Shader_Default::setFloat(const char* name, float value)
{
	if (!name)
		return;
	if (std::strcmp(name, "LINE_WIDTH") == 0)
		m_lineWidth = value;
	else if (std::strcmp(name, "ALPHA_FACTOR") == 0)
		m_alphaFactor = value;
}

// Only GL_LIGHT0 is used, so all eight light slots overwrite the same position or colour and the
// last call wins. The camera position reaches the context only for sorting shaders.
void GL_Shader_Default::setVector(ParamType param, const math::float4& value)
{
	if (param >= PARAM_LIGHTP0 && param <= PARAM_LIGHTP7)
		m_lightPosition = value;
	else if (param >= PARAM_LIGHTC0 && param <= PARAM_LIGHTC7)
		m_lightColor = value;
	else if (param == PARAM_CAMERAP && m_shared->sort != SORT_NONE)
		context()->setCameraPosition(value);
}

void GL_Shader_Default::setMatrix(ParamType param, const math::float4x4& value)
{
	GL_Context* context = this->context();
	switch (param)
	{
	case PARAM_PROJTM:
		// The 2-D batcher hands over the context's projection times its own
		// transform: loaded into GL, it must not become the context's
		// projection, or the next batch would apply the transform twice.
		context->loadProjectionMatrix(value);
		break;
	case PARAM_VIEWTM:
		context->setViewMatrix(value);
		break;
	case PARAM_WORLDTM:
		context->setWorldMatrix(value);
		// Only sorting shaders hand the world matrix to the context for ordering.
		if (m_shared->sort != SORT_NONE)
			context->setSortTransform(value);
		break;
	default:
		break;
	}
}

// Flushing first draws any geometry the batcher has queued while the previous GL state is still
// set. The fixed-function path always reports a single pass.
int GL_Shader_Default::begin()
{
	context()->renderBatcher()->flush();
	return 1;
}

void GL_Shader_Default::beginPass(int)
{
	GL_Context* context = this->context();
	const int flagWord = m_shared->flags;
	const uint32_t src = m_shared->blendSrc;
	const uint32_t dst = m_shared->blendDst;
	// Source GL_ONE with a non-zero destination is treated as premultiplied alpha, so the alpha
	// factor must scale the colour as well. With alpha factor 0.5 and no FLAG_COLOR, sprite-alpha
	// (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) gives colour (0.5,0.5,0.5,0.5), while sprite-straightalpha
	// (GL_SRC_ALPHA, ...) gives (1,1,1,0.5).
	const bool premultiplied = dst != GL_ZERO && src == GL_ONE;

	// 1. Colour.
	if (flagWord & FLAG_COLOR)
	{
		GL_State::enable(GL_COLOR_MATERIAL);
		const float k = premultiplied ? m_alphaFactor : 1.0f;
		// The diffuse alpha is always multiplied by the alpha factor; the RGB is multiplied only
		// when premultiplied.
		gl.Color4f(m_diffuse.x * k, m_diffuse.y * k, m_diffuse.z * k, m_diffuse.w * m_alphaFactor);
	}
	else
	{
		const float c = premultiplied ? m_alphaFactor : 1.0f;
		gl.Color4f(c, c, c, m_alphaFactor);
		GL_State::disable(GL_COLOR_MATERIAL);
	}

	// 2. Texture unit 0.
	GL_State::setActiveTexture(GL_TEXTURE0);
	// GL_State::bindTexture acts on the unit last chosen with setActiveTexture, so the selection
	// must come before each bind. Without FLAG_TEXTURE, a base texture that is set is still left
	// unbound.
	if (m_baseTexture && (flagWord & FLAG_TEXTURE))
	{
		GL_State::enable(GL_TEXTURE_2D);
		GL_State::bindTexture(static_cast<GL_Texture*>(m_baseTexture)->textureName());
	}
	else
	{
		GL_State::bindTexture(0);
		GL_State::disable(GL_TEXTURE_2D);
	}

	// 3. Texture unit 1: colour from unit 0, alpha times the second texture's.
	GL_State::setActiveTexture(GL_TEXTURE1);
	if (m_secondTexture && (flagWord & FLAG_TEXTURE))
	{
		GL_State::enable(GL_TEXTURE_2D);
		GL_State::bindTexture(static_cast<GL_Texture*>(m_secondTexture)->textureName());
		// GL_COMBINE with GL_REPLACE from GL_PREVIOUS carries unit 0's result through as this
		// unit's RGB.
		gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
		gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
		gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
		gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
	}
	else
	{
		GL_State::bindTexture(0);
		GL_State::disable(GL_TEXTURE_2D);
	}

	// 4.
	GL_State::enable(GL_NORMALIZE);
	// With GL_NORMALIZE enabled just above, normals are rescaled after the model-view transform,
	// which keeps lighting right when the world matrix scales. Dithering is switched off.
	GL_State::disable(GL_DITHER);

	// 5.
	GL_State::setLineWidth(m_lineWidth);

	// 6. Culling.
	if (flagWord & FLAG_NOCULL)
		GL_State::disable(GL_CULL_FACE);
	else
		GL_State::enable(GL_CULL_FACE);

	// 7. Blending.
	if (src == GL_ONE && dst == GL_ZERO)
	{
		GL_State::disable(GL_BLEND);
	}
	else
	{
		GL_State::enable(GL_BLEND);
		GL_State& cur = GL_State::sm_current;
		// GL_State::sm_current records the last blend function, so BlendFunc is called only when
		// src or dst differs from it.
		if (cur.blendSrc != src || cur.blendDst != dst)
		{
			cur.blendSrc = src;
			cur.blendDst = dst;
			gl.BlendFunc(src, dst);
		}
	}

	// 8. Depth.
	if (flagWord & FLAG_NODEPTH)
	{
		GL_State::disable(GL_DEPTH_TEST);
		GL_State::setDepthMask(false);
	}
	else
	{
		GL_State::enable(GL_DEPTH_TEST);
		GL_State& cur = GL_State::sm_current;
		// The depth function uses the same caching; the test is always GL_LESS, and depth writes
		// follow the FLAG_NODEPTH choice.
		if (cur.depthFunc != GL_LESS)
		{
			cur.depthFunc = GL_LESS;
			gl.DepthFunc(GL_LESS);
		}
		GL_State::setDepthMask(true);
	}

	// 9. Lighting (light position in world space).
	if (flagWord & FLAG_LIGHTING)
	{
		GL_State::enable(GL_LIGHTING);
		GL_State::enable(GL_LIGHT0);
		// GL transforms GL_POSITION by the model-view matrix current at the Lightfv call. Loading
		// only the view matrix first therefore fixes the light in world space, and step 10 then
		// loads the full model-view for drawing.
		context->applyViewMatrix();
		const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		gl.Lightfv(GL_LIGHT0, GL_POSITION, &m_lightPosition.x);
		gl.Lightfv(GL_LIGHT0, GL_AMBIENT, &m_ambient.x);
		gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, &m_lightColor.x);
		gl.Lightfv(GL_LIGHT0, GL_SPECULAR, zero);
		gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m_specular.x);
	}
	else
	{
		GL_State::disable(GL_LIGHTING);
	}

	// 10. Model-view.
	context->applyModelViewMatrix(m_scaleBias);
}

// Registers one GL_Shader_Default per table entry with the context, each with its flag word and
// blend pair. The four entries with 0x1C000 differ only in blending, and beginPass treats only
// sprite-alpha among them as premultiplied.
void createShadersTemplates(GL_Context* context)
{
	struct Template
	{
		const char* name;
		int flags;
		uint32_t src;
		uint32_t dst;
	};
	static const Template TEMPLATES[] = {
		{"unlit-plain", 0x1000, GL_ONE, GL_ZERO},
		{"unlit-tex", 0x4000, GL_ONE, GL_ZERO},
		{"unlit-tex-alpha", 0xC000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{"diff-plain", 0x3000, GL_ONE, GL_ZERO},
		{"diff-tex", 0x6000, GL_ONE, GL_ZERO},
		{"diff-tex-alpha", 0xB000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{"sprite", 0x1C000, GL_ONE, GL_ZERO},
		{"sprite-alpha", 0x1C000, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
		{"sprite-straightalpha", 0x1C000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{"sprite-plain", 0x19000, GL_ONE, GL_ZERO},
		{"sprite-alphaplain", 0x19000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{"sprite-alpha-reversed", 0x1C000, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
		{"lines-debug", 0x9000, GL_ONE, GL_ZERO},
		// The vertex-colour shaders of the 2-D drawing (getPlainShader, getPlainAlphaShader).
		{"2d-vertexcolor", 0x18000, GL_ONE, GL_ZERO},
		{"2d-vertexcolor-alpha", 0x18000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
	};
	for (const Template& t : TEMPLATES)
	{
		lang::Ptr<GL_Shader_Default> shader = new GL_Shader_Default(context, t.name, t.flags);
		shader->setBlend(int(t.src), int(t.dst));
		context->addShaderTemplate(shader.get());
	}
}

} // GR_GL_NS
} // gr
