// GLSL shaders, passes and parameters of the OpenGL ES 2.0 build.
// Compiled for that build only, with GR_GL_ES and GR_GL_NS set by it.
#if GR_GL_ES != 2
#error "GL_Shader_gles2.cpp belongs to the OpenGL ES 2.0 build"
#endif

#include "GL_Shader.h"

#include "GL_Api.h"
#include "GL_Context.h"
#include "GL_EffectParser.h"
#include "GL_Functions.h"
#include "GL_State.h"
#include "GL_Texture.h"

#include <gr/GraphicsException.h>
#include <gr/RenderBatcher.h>
#include <lang/Format.h>
#include <lang/String.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

// Linear search that returns a pointer to the value of the first entry whose key equals name, or
// null. name must not be null, since the std::string comparison reads it. The pointer stays valid
// only until the list grows.
template<class T>
T* findParam(std::vector<std::pair<std::string, T>>& list, const char* name)
{
	for (auto& entry : list)
	{
		if (entry.first == name)
			return &entry.second;
	}
	return nullptr;
}

// Overwrites an existing entry or appends a new one, so entries keep the order in which their
// names were first stored; beginPass relies on that order for texture units. A null name is
// ignored.
template<class T>
void storeParam(std::vector<std::pair<std::string, T>>& list, const char* name, const T& value)
{
	if (!name)
		return;
	if (T* slot = findParam(list, name))
		*slot = value;
	else
		list.emplace_back(name, value);
}

// GL's reported length counts the terminator. The buffer gets one extra zeroed byte, and the
// written count is clamped to [0, length] so the string never reads past it. Returns empty when
// the object has no log.
std::string infoLog(bool program, uint32_t object)
{
	int length = 0;
	if (program)
		gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
	else
		gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
	if (length <= 0)
		return std::string();
	std::vector<char> log(size_t(length) + 1, '\0');
	int written = 0;
	if (program)
		gl.GetProgramInfoLog(object, length, &written, log.data());
	else
		gl.GetShaderInfoLog(object, length, &written, log.data());
	written = std::max(0, std::min(written, length));
	return std::string(log.data(), size_t(written));
}

} // namespace

// --- GL_Shader_Platform ---------------------------------------------------

GL_Shader_Platform* GL_Shader_Platform::sm_currentPlatformShader = nullptr;

// -1 marks an attribute the program lacks, the same value GetAttribLocation returns for absent
// names.
GL_Shader_Platform::GL_Shader_Platform() :
	m_vertexShader(0),
	m_pixelShader(0),
	m_program(0)
{
	for (int& location : m_attributes)
		location = -1;
}

// Clears the static current pointer if it refers to this object, then detaches the shaders before
// deleting them and the program.
GL_Shader_Platform::~GL_Shader_Platform()
{
	if (sm_currentPlatformShader == this)
		sm_currentPlatformShader = nullptr;
	if (m_program)
	{
		if (m_vertexShader)
			gl.DetachShader(m_program, m_vertexShader);
		if (m_pixelShader)
			gl.DetachShader(m_program, m_pixelShader);
	}
	if (m_vertexShader)
		gl.DeleteShader(m_vertexShader);
	if (m_pixelShader)
		gl.DeleteShader(m_pixelShader);
	if (m_program)
	{
		// GL_State is told to forget the program name before deletion, as createShaderProgram also
		// does when it replaces a program.
		GL_State::forgetProgram(m_program);
		gl.DeleteProgram(m_program);
	}
}

uint32_t GL_Shader_Platform::compile(uint32_t type, const std::vector<char>& text, const std::string& path, const char* message)
{
	const uint32_t shader = gl.CreateShader(type);
	const char* source = text.data();
	// The text is expected to end in a terminating byte, which the length excludes: a 10-element
	// vector passes 9 characters and an empty one passes 0. On failure the shader is deleted and
	// message is formatted with path as {0} and the log as {1}.
	const int length = text.empty() ? 0 : int(text.size() - 1);
	gl.ShaderSource(shader, 1, &source, &length);
	gl.CompileShader(shader);
	int status = 0;
	gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
	if (!status)
	{
		const std::string log = infoLog(false, shader);
		gl.DeleteShader(shader);
		throw GraphicsException(lang::Format(message, path, log));
	}
	return shader;
}

uint32_t GL_Shader_Platform::compileVertexShader(const std::vector<char>& text, const std::string& path)
{
	return compile(GL_VERTEX_SHADER, text, path, "Failed to compile vertex shader: {0}\n\n{1}");
}

uint32_t GL_Shader_Platform::compilePixelShader(const std::vector<char>& text, const std::string& path)
{
	return compile(GL_FRAGMENT_SHADER, text, path, "Failed to compile fragment shader: {0}\n\n{1}");
}

void GL_Shader_Platform::setVertexShader(uint32_t shader)
{
	// Takes ownership of shader. A different previous shader is detached from the current program
	// and deleted, while passing the same handle again keeps it.
	if (m_vertexShader && m_vertexShader != shader)
	{
		if (m_program)
			gl.DetachShader(m_program, m_vertexShader);
		gl.DeleteShader(m_vertexShader);
	}
	m_vertexShader = shader;
}

void GL_Shader_Platform::setPixelShader(uint32_t shader)
{
	if (m_pixelShader && m_pixelShader != shader)
	{
		if (m_program)
			gl.DetachShader(m_program, m_pixelShader);
		gl.DeleteShader(m_pixelShader);
	}
	m_pixelShader = shader;
}

// The new program replaces m_program only after it links. A link failure therefore throws with the
// old program, shaders and caches untouched, and only the failed program is deleted.
void GL_Shader_Platform::createShaderProgram(uint32_t vertexShader, uint32_t pixelShader)
{
	const uint32_t program = gl.CreateProgram();
	gl.AttachShader(program, vertexShader);
	gl.AttachShader(program, pixelShader);
	gl.LinkProgram(program);
	int status = 0;
	gl.GetProgramiv(program, GL_LINK_STATUS, &status);
	if (!status)
	{
		const std::string log = infoLog(true, program);
		gl.DetachShader(program, vertexShader);
		gl.DetachShader(program, pixelShader);
		gl.DeleteProgram(program);
		throw GraphicsException(lang::Format("Failed to link shader!\n\n{0}", log));
	}

	// Attribute locations are looked up by the name VertexFormat::toString gives each data type;
	// types the program lacks get -1.
	for (int dt = 0; dt < VertexFormat::DT_SIZE; ++dt)
		m_attributes[dt] = gl.GetAttribLocation(program, VertexFormat::toString(VertexFormat::DataType(dt)));

	m_uniforms.clear();
	int count = 0;
	gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
	for (int i = 0; i < count; ++i)
	{
		char name[32] = {0};
		int length = 0;
		int size = 0;
		unsigned type = 0;
		gl.GetActiveUniform(program, uint32_t(i), int(sizeof(name)), &length, &size, &type, name);
		name[sizeof(name) - 1] = '\0';
		// Array uniforms are reported with an index suffix; cutting the name at '[' lets lookups
		// use the plain name.
		if (char* bracket = std::strchr(name, '['))
			*bracket = '\0';
		Uniform u;
		u.location = gl.GetUniformLocation(program, name);
		u.name = name;
		m_uniforms.push_back(u);
	}

	if (m_program)
	{
		GL_State::forgetProgram(m_program);
		gl.DeleteProgram(m_program);
	}
	m_program = program;
	// The value caches belonged to the old program's locations. Emptying them is consistent
	// because GL resets uniforms to zero on link, the same value a new cache entry starts with.
	m_floats.clear();
	m_vectors.clear();
	m_matrices.clear();
	m_samplers.clear();
}

void GL_Shader_Platform::begin()
{
	sm_currentPlatformShader = this;
}

void GL_Shader_Platform::end()
{
	sm_currentPlatformShader = nullptr;
}

int GL_Shader_Platform::getUniformLocation(const char* name) const
{
	if (!name)
		return -1;
	for (const Uniform& u : m_uniforms)
	{
		if (u.name == name)
			return u.location;
	}
	return -1;
}

// A first write of 0 makes no GL call, matching the zero a freshly linked uniform holds; after
// that, values are uploaded only when they change. A location of -1 is skipped.
void GL_Shader_Platform::setFloat(int location, float value)
{
	if (location == -1)
		return;
	auto it = m_floats.find(location);
	if (it == m_floats.end())
		it = m_floats.emplace(location, 0.0f).first;
	if (it->second == value)
		return;
	it->second = value;
	gl.Uniform1f(location, value);
}

void GL_Shader_Platform::setVector(int location, const math::float4& value)
{
	if (location == -1)
		return;
	auto it = m_vectors.find(location);
	if (it == m_vectors.end())
		it = m_vectors.emplace(location, math::float4(0.0f, 0.0f, 0.0f, 0.0f)).first;
	if (it->second == value)
		return;
	it->second = value;
	gl.Uniform4f(location, value.x, value.y, value.z, value.w);
}

void GL_Shader_Platform::setMatrix(int location, const math::float4x4& value)
{
	if (location == -1)
		return;
	auto it = m_matrices.find(location);
	if (it == m_matrices.end())
		it = m_matrices.emplace(location, math::float4x4(0.0f)).first;
	if (it->second == value)
		return;
	it->second = value;
	// OpenGL ES 2.0 requires the transpose argument to be GL_FALSE, so the matrix is transposed on
	// the CPU before upload.
	const math::float4x4 t = value.transpose();
	gl.UniformMatrix4fv(location, 1, GL_FALSE, t.data());
}

void GL_Shader_Platform::setTexture(int location, GL_Texture* texture, int unit)
{
	if (location == -1)
		return;
	// The texture is bound on every call, even when the sampler already points at unit, because
	// the texture on that unit may have changed. Only the sampler's unit number is cached, and a
	// null texture binds 0.
	GL_State::setActiveTexture(GL_TEXTURE0 + uint32_t(unit));
	GL_State::bindTexture(texture ? texture->textureName() : 0);
	auto it = m_samplers.find(location);
	if (it == m_samplers.end())
		it = m_samplers.emplace(location, 0).first;
	if (it->second != unit)
	{
		it->second = unit;
		gl.Uniform1i(location, unit);
	}
}

// The name forms resolve the location from the uniform list built at link time; unknown or null
// names give -1 and do nothing.
void GL_Shader_Platform::setFloat(const char* name, float value)
{
	setFloat(getUniformLocation(name), value);
}

void GL_Shader_Platform::setVector(const char* name, const math::float4& value)
{
	setVector(getUniformLocation(name), value);
}

void GL_Shader_Platform::setMatrix(const char* name, const math::float4x4& value)
{
	setMatrix(getUniformLocation(name), value);
}

void GL_Shader_Platform::setTexture(const char* name, GL_Texture* texture, int unit)
{
	setTexture(getUniformLocation(name), texture, unit);
}

void GL_Shader_Platform::setMatrixArray(const char* name, const math::float4x4* matrices, int count)
{
	const int location = getUniformLocation(name);
	// Matrix arrays are not cached. Each call with a positive count uploads count matrices, read
	// contiguously starting at matrices.
	if (location == -1 || count <= 0 || !matrices)
		return;
	gl.UniformMatrix4fv(location, count, GL_FALSE, matrices[0].data());
}

// --- GL_Pass, GL_Technique ------------------------------------------------

GL_Pass::GL_Pass(const std::string& name) :
	m_name(name),
	m_platform(new GL_Shader_Platform)
{
}

GL_Pass::~GL_Pass()
{
}

// The copy gets its own render state but shares the platform object, so clones use one compiled
// program and one uniform cache.
lang::Ptr<GL_Pass> GL_Pass::clone() const
{
	lang::Ptr<GL_Pass> pass = new GL_Pass(m_name);
	pass->m_state = m_state;
	pass->m_platform = m_platform;
	return pass;
}

void GL_Pass::addProperty(const std::string& name, const std::string& value)
{
	m_state.parse(name, value);
}

// Marks this pass's platform as current before applying the pass's render state.
void GL_Pass::begin()
{
	m_platform->begin();
	m_state.begin(false);
}

void GL_Pass::end()
{
	m_platform->end();
}

GL_Technique::GL_Technique(const std::string& name) :
	m_name(name)
{
}

GL_Technique::~GL_Technique()
{
}

void GL_Technique::addPass(GL_Pass* pass)
{
	m_passes.push_back(pass);
}

// --- GL_Shader -------------------------------------------------------------

GL_Shader::GL_Shader(GL_Context* context, const std::string& name, const std::string& path, int flags) :
	Shader(context),
	m_name(name),
	m_filePath(path),
	m_flags(flags),
	m_sort(SORT_NONE),
	m_priority(0),
	m_currentTechnique(0),
	m_currentPass(nullptr),
	m_enabled(false)
{
	// readEffect parses the effect at path into this shader. m_enabled becomes true only if it
	// returns, since a throw aborts construction.
	GL_EffectParser::readEffect(context, name, path, this);
	m_enabled = true;
}

GL_Shader::GL_Shader(const GL_Shader& other) :
	Shader(other.context()),
	m_name(other.m_name),
	m_filePath(other.m_filePath),
	m_flags(other.m_flags),
	m_sort(other.m_sort),
	m_priority(other.m_priority),
	m_currentTechnique(other.m_currentTechnique),
	m_currentPass(nullptr),
	m_enabled(other.m_enabled),
	m_floats(other.m_floats),
	m_vectors(other.m_vectors),
	m_matrices(other.m_matrices),
	m_matrixArrays(other.m_matrixArrays),
	m_textures(other.m_textures)
{
	// Each technique is rebuilt with cloned passes, so the copy owns its technique list while
	// sharing the compiled programs. The copy starts with no current pass.
	for (const lang::Ptr<GL_Technique>& t : other.m_techniques)
	{
		lang::Ptr<GL_Technique> copy = new GL_Technique(t->name());
		for (const lang::Ptr<GL_Pass>& p : t->m_passes)
			copy->addPass(p->clone().get());
		m_techniques.push_back(copy);
	}
}

GL_Shader::~GL_Shader()
{
}

GL_Context* GL_Shader::context() const
{
	return static_cast<GL_Context*>(liveContext());
}

// Ends any open pass before dropping every technique and pass reference this shader holds.
void GL_Shader::contextDestroyed() noexcept
{
	if (m_currentPass)
		m_currentPass->end();
	m_currentPass = nullptr;
	m_techniques.clear();
}

lang::Ptr<Shader> GL_Shader::clone() const
{
	return new GL_Shader(*this);
}

// Leaves the shader disabled with no techniques. begin then returns 0 until techniques are added
// and setTechnique selects one.
void GL_Shader::reset()
{
	m_enabled = false;
	m_techniques.clear();
	m_currentTechnique = 0;
	m_currentPass = nullptr;
}

void GL_Shader::addTechnique(GL_Technique* technique)
{
	m_techniques.push_back(technique);
}

void GL_Shader::addProperty(const std::string& name, const std::string& value)
{
	// Property names are case-insensitive. priority is parsed as base 10 and stored in an int8_t,
	// so "-5" gives -5 and text without digits gives 0.
	const std::string key = lang::string::tolower(name);
	if (key == "priority")
	{
		m_priority = int8_t(std::strtol(value.c_str(), nullptr, 10));
	}
	else if (key == "sort")
	{
		static const char* const SORTS[] = {"none", "backtofront", "fronttoback", "insideout", "outsidein"};
		const std::string v = lang::string::tolower(value);
		// The matching position in SORTS becomes the SortType value, so "FrontToBack" selects 2;
		// an unmatched value throws.
		for (int i = 0; i < 5; ++i)
		{
			if (v == SORTS[i])
			{
				m_sort = SortType(i);
				return;
			}
		}
		throw GraphicsException(lang::Format("Unknown sort mode {0}", value));
	}
	else
	{
		throw GraphicsException(lang::Format("Unknown property for shader: {0}", name));
	}
}

void GL_Shader::setTechnique(const char* name)
{
	// A null or empty name selects "Default". When no technique matches, the index becomes -1 and
	// the shader is disabled, so begin returns 0 passes.
	if (!name || !*name)
		name = "Default";
	for (size_t i = 0; i < m_techniques.size(); ++i)
	{
		if (m_techniques[i]->name() == name)
		{
			m_currentTechnique = int8_t(i);
			m_enabled = true;
			return;
		}
	}
	m_currentTechnique = -1;
	m_enabled = false;
}

bool GL_Shader::hasTechnique(const char* name)
{
	// Unlike setTechnique, this does not map an empty or null name to "Default"; such a name gives
	// false.
	if (!name || !*name)
		return false;
	for (const lang::Ptr<GL_Technique>& t : m_techniques)
	{
		if (t->name() == name)
			return true;
	}
	return false;
}

void GL_Shader::setTexture(ParamType param, BaseTexture* texture)
{
	setTexture(Shader::toString(param), texture);
}

void GL_Shader::setTexture(const char* name, BaseTexture* texture)
{
	// Parameters are only stored here; they reach GL when beginPass replays them into the pass's
	// program.
	storeParam(m_textures, name, texture);
}

void GL_Shader::setMatrix(ParamType param, const math::float4x4& value)
{
	setMatrix(Shader::toString(param), value);
	// Sorting shaders also hand the world matrix to the context.
	if (param == PARAM_WORLDTM && m_sort != SORT_NONE)
		context()->setSortTransform(value);
}

void GL_Shader::setMatrix(const char* name, const math::float4x4& value)
{
	storeParam(m_matrices, name, value);
}

void GL_Shader::setMatrixArray(ParamType param, math::float4x4** values, int count)
{
	setMatrixArray(Shader::toString(param), values, count);
	// Bone matrices go to the context only when the sort mode is neither none nor insideout.
	if (param == PARAM_BONEWORLDTM && m_sort != SORT_NONE && m_sort != SORT_INSIDEOUT)
		context()->setBoneMatrices(values, count);
}

void GL_Shader::setMatrixArray(const char* name, math::float4x4** values, int count)
{
	if (!name)
		return;
	// Copies the pointed-to matrices, so the caller's array need not outlive the call. A null
	// values array or a null entry leaves a zero matrix, and a negative count stores an empty
	// array.
	std::vector<math::float4x4> array(size_t(std::max(count, 0)), math::float4x4(0.0f));
	for (int i = 0; i < count; ++i)
	{
		if (values && values[i])
			array[size_t(i)] = *values[i];
	}
	storeParam(m_matrixArrays, name, array);
}

void GL_Shader::setVector(ParamType param, const math::float4& value)
{
	setVector(Shader::toString(param), value);
	// The camera position reaches the context only for sorting shaders.
	if (param == PARAM_CAMERAP && m_sort != SORT_NONE)
		context()->setCameraPosition(value);
}

void GL_Shader::setVector(const char* name, const math::float4& value)
{
	storeParam(m_vectors, name, value);
}

void GL_Shader::setFloat(ParamType param, float value)
{
	setFloat(Shader::toString(param), value);
}

void GL_Shader::setFloat(const char* name, float value)
{
	storeParam(m_floats, name, value);
}

BaseTexture* GL_Shader::getTexture(const char* name)
{
	// Each getter returns null or zero when name is null or was never stored.
	BaseTexture** slot = name ? findParam(m_textures, name) : nullptr;
	return slot ? *slot : nullptr;
}

math::float4x4 GL_Shader::getMatrix(const char* name)
{
	math::float4x4* slot = name ? findParam(m_matrices, name) : nullptr;
	return slot ? *slot : math::float4x4(0.0f);
}

math::float4 GL_Shader::getVector(const char* name)
{
	math::float4* slot = name ? findParam(m_vectors, name) : nullptr;
	return slot ? *slot : math::float4(0.0f, 0.0f, 0.0f, 0.0f);
}

float GL_Shader::getFloat(const char* name)
{
	float* slot = name ? findParam(m_floats, name) : nullptr;
	return slot ? *slot : 0.0f;
}

int GL_Shader::begin()
{
	checkContext();
	if (!m_enabled)
		return 0;
	// Flushing draws the batcher's queued geometry before this shader's passes change GL state.
	// Returns 0 passes when the shader is disabled or the technique index is out of range.
	context()->renderBatcher()->flush();
	if (m_currentTechnique < 0 || size_t(m_currentTechnique) >= m_techniques.size())
		return 0;
	return m_techniques[size_t(m_currentTechnique)]->passes();
}

void GL_Shader::beginPass(int index)
{
	checkContext();
	if (m_currentTechnique < 0 || size_t(m_currentTechnique) >= m_techniques.size())
		return;
	GL_Technique* technique = m_techniques[size_t(m_currentTechnique)].get();
	// Out-of-range technique or pass indices return early, leaving m_currentPass and GL state
	// unchanged.
	if (index < 0 || index >= technique->passes())
		return;

	m_currentPass = technique->pass(index);
	m_currentPass->begin();
	GL_Shader_Platform* platform = m_currentPass->platform();
	// Every stored parameter is replayed into the pass's program. Names the program lacks resolve
	// to -1 and are skipped, and the platform caches suppress uploads of unchanged values.
	for (const auto& p : m_floats)
		platform->setFloat(p.first.c_str(), p.second);
	for (const auto& p : m_vectors)
		platform->setVector(p.first.c_str(), p.second);
	for (const auto& p : m_matrices)
		platform->setMatrix(p.first.c_str(), p.second);
	// Texture units follow the order in which texture names were first stored: the first name gets
	// unit 0 and the second gets unit 1.
	int unit = 0;
	for (const auto& p : m_textures)
		platform->setTexture(p.first.c_str(), static_cast<GL_Texture*>(p.second), unit++);
	for (const auto& p : m_matrixArrays)
		platform->setMatrixArray(p.first.c_str(), p.second.empty() ? nullptr : p.second.data(), int(p.second.size()));
}

void GL_Shader::endPass()
{
	// Ending the pass clears the static current platform pointer.
	if (m_currentPass)
		m_currentPass->end();
	m_currentPass = nullptr;
}

// All the work happens per pass, so end does nothing.
void GL_Shader::end()
{
}

} // GR_GL_NS
} // gr
