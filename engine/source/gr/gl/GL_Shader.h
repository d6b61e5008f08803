// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_SHADER_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_SHADER_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_SHADER_H_ES1
#else
#define GR_GL_SHADER_H_ES2
#endif

#include "GL_State.h"

#include <gr/Shader.h>
#include <gr/VertexFormat.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float4.h>
#include <math/float4x4.h>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

class GL_Context;
class GL_Texture;

#if GR_GL_ES == 1

/**
 * Common base of the fixed-function shaders: a default for every slot of
 * gr::Shader (one technique, one pass, parameters ignored).
 */
class GL_Shader : public Shader
{
public:
	/** A dependent of context (see gr::ContextObject). */
	explicit GL_Shader(GL_Context* context);
	~GL_Shader() override;

	void lock(LockType) override {}
	void unlock() override {}
	void setTechnique(const char*) override {}
	bool hasTechnique(const char*) override { return true; }
	void setTexture(ParamType param, BaseTexture* texture) override;
	void setTexture(const char* name, BaseTexture* texture) override;
	void setMatrix(ParamType param, const math::float4x4& value) override;
	void setMatrix(const char* name, const math::float4x4& value) override;
	void setMatrixArray(ParamType param, math::float4x4** values, int count) override;
	void setVector(ParamType param, const math::float4& value) override;
	void setVector(const char* name, const math::float4& value) override;
	void setFloat(ParamType param, float value) override;
	void setFloat(const char* name, float value) override;
	BaseTexture* getTexture(const char* name) override;
	math::float4x4 getMatrix(const char* name) override;
	math::float4 getVector(const char* name) override;
	float getFloat(const char* name) override;
	bool enabled() const override { return true; }
};

/**
 * The fixed-function shader: behaviour chosen by a flag word and a blend
 * function, shared by a template and all its clones.
 */
class GL_Shader_Default : public GL_Shader
{
public:
	enum Flags
	{
		/** Colour from "DIFFUSEC" with colour material on. */
		FLAG_COLOR = 0x1000,
		/** Lighting with light 0. */
		FLAG_LIGHTING = 0x2000,
		/** "BASEMAP" on unit 0, "BASEMAP1" on unit 1. */
		FLAG_TEXTURE = 0x4000,
		/** Depth test and depth writes off. */
		FLAG_NODEPTH = 0x8000,
		/** Face culling off. */
		FLAG_NOCULL = 0x10000,
	};

	/** What a template shares with its clones. */
	class Shared : public lang::Object
	{
	public:
		int flags;
		int priority;
		uint32_t blendSrc;
		uint32_t blendDst;
		SortType sort;

		explicit Shared(int flags);
		~Shared() override;
	};

	GL_Shader_Default(GL_Context* context, const std::string& name, int flags);
	/** A clone: the same shared part and context, its own parameters. */
	GL_Shader_Default(const GL_Shader_Default& other);
	~GL_Shader_Default() override;

	/** @exception GraphicsException "Shader used after its context was destroyed". */
	lang::Ptr<Shader> clone() const override;

	/** Blend factors (GL enums) of the template and every clone. */
	void setBlend(int src, int dst);

	void setSort(SortType sort) override;
	SortType sort() const override;
	int priority() const override;
	void setName(const std::string& name) override { m_name = name; }
	const std::string& name() const override { return m_name; }

	using GL_Shader::setFloat;
	using GL_Shader::setMatrix;
	using GL_Shader::setTexture;
	using GL_Shader::setVector;
	void setTexture(const char* name, BaseTexture* texture) override;
	void setVector(const char* name, const math::float4& value) override;
	void setFloat(const char* name, float value) override;
	void setVector(ParamType param, const math::float4& value) override;
	void setMatrix(ParamType param, const math::float4x4& value) override;

	/** Flushes the context's 2-D batcher; one pass. @exception GraphicsException once the context was destroyed. */
	int begin() override;
	/** Applies the whole fixed-function state through the state mirror. @exception GraphicsException once the context was destroyed. */
	void beginPass(int pass) override;
	void endPass() override {}
	void end() override {}

	int flags() const { return m_shared->flags; }
	uint32_t blendSrc() const { return m_shared->blendSrc; }
	uint32_t blendDst() const { return m_shared->blendDst; }
	BaseTexture* baseTexture() const { return m_baseTexture; }
	const math::float4& diffuse() const { return m_diffuse; }
	float alphaFactor() const { return m_alphaFactor; }

private:
	lang::Ptr<Shared> m_shared;
	// Borrowed: the caller keeps the textures alive while the shader draws with them.
	BaseTexture* m_baseTexture;
	BaseTexture* m_secondTexture;
	math::float4 m_lightPosition;
	math::float4 m_lightColor;
	math::float4 m_ambient;
	math::float4 m_diffuse;
	math::float4 m_specular;
	math::float4 m_scaleBias;
	float m_lineWidth;
	float m_alphaFactor;
	std::string m_name;

	GL_Context* context() const;

	GL_Shader_Default& operator=(const GL_Shader_Default&) = delete;
};

/** Registers the fixed-function templates with a new context. */
void createShadersTemplates(GL_Context* context);

#else // GR_GL_ES == 2

class GL_Pass;

/**
 * A compiled and linked GLSL program with its attribute locations, its
 * active uniforms and caches of the values last uploaded, shared by the
 * passes of all clones of a shader.
 */
class GL_Shader_Platform : public lang::Object
{
public:
	GL_Shader_Platform();
	/** Detaches and deletes the shaders, then deletes the program. */
	~GL_Shader_Platform() override;

	/** @exception GraphicsException "Failed to compile vertex shader: {0}\n\n{1}". */
	static uint32_t compileVertexShader(const std::vector<char>& text, const std::string& path);
	/** @exception GraphicsException "Failed to compile fragment shader: {0}\n\n{1}". */
	static uint32_t compilePixelShader(const std::vector<char>& text, const std::string& path);

	/** Takes ownership of a compiled shader object (deleting a former one). */
	void setVertexShader(uint32_t shader);
	void setPixelShader(uint32_t shader);
	uint32_t vertexShader() const { return m_vertexShader; }
	uint32_t pixelShader() const { return m_pixelShader; }

	/** Links the two shaders and reads attributes and uniforms. @exception GraphicsException "Failed to link shader!\n\n{0}". */
	void createShaderProgram(uint32_t vertexShader, uint32_t pixelShader);
	uint32_t getProgramObject() const { return m_program; }

	/** Makes this the current platform. */
	void begin();
	void end();

	void setFloat(int location, float value);
	void setVector(int location, const math::float4& value);
	void setMatrix(int location, const math::float4x4& value);
	/** Binds the texture (0 for null) on unit `unit` and points the sampler there. */
	void setTexture(int location, GL_Texture* texture, int unit);

	void setFloat(const char* name, float value);
	void setVector(const char* name, const math::float4& value);
	void setMatrix(const char* name, const math::float4x4& value);
	void setTexture(const char* name, GL_Texture* texture, int unit);
	void setMatrixArray(const char* name, const math::float4x4* matrices, int count);

	/** Uniform location by name; -1 when the program has no such active uniform. */
	int getUniformLocation(const char* name) const;

	/** Attribute location per gr::VertexFormat::DataType, -1 when absent. */
	int attributeLocation(int dataType) const { return m_attributes[dataType]; }

	/** The platform of the pass being drawn; null outside a pass. */
	static GL_Shader_Platform* sm_currentPlatformShader;

private:
	struct Uniform
	{
		int location;
		std::string name;
	};

	int m_attributes[VertexFormat::DT_SIZE];
	uint32_t m_vertexShader;
	uint32_t m_pixelShader;
	uint32_t m_program;
	std::vector<Uniform> m_uniforms;
	std::map<int, float> m_floats;
	std::map<int, math::float4> m_vectors;
	std::map<int, math::float4x4> m_matrices;
	std::map<int, int> m_samplers;

	static uint32_t compile(uint32_t type, const std::vector<char>& text, const std::string& path, const char* message);

	GL_Shader_Platform(const GL_Shader_Platform&) = delete;
	GL_Shader_Platform& operator=(const GL_Shader_Platform&) = delete;
};

/** One pass of an effect: render states, program and name. */
class GL_Pass : public lang::Object
{
public:
	explicit GL_Pass(const std::string& name);
	~GL_Pass() override;

	/** Own copy of state and name, the same platform. */
	lang::Ptr<GL_Pass> clone() const;

	GL_State* getState() { return &m_state; }
	const GL_State& state() const { return m_state; }
	const std::string& name() const { return m_name; }
	GL_Shader_Platform* platform() const { return m_platform.get(); }

	/** A render-state key of the effect file. */
	void addProperty(const std::string& name, const std::string& value);

	/** Makes the platform current and applies the states through the mirror. */
	void begin();
	void end();

private:
	GL_State m_state;
	std::string m_name;
	lang::Ptr<GL_Shader_Platform> m_platform;

	GL_Pass(const GL_Pass&) = delete;
	GL_Pass& operator=(const GL_Pass&) = delete;
};

/** A named list of passes. */
class GL_Technique : public lang::Object
{
public:
	explicit GL_Technique(const std::string& name);
	~GL_Technique() override;

	void addPass(GL_Pass* pass);
	const std::string& name() const { return m_name; }
	int passes() const { return int(m_passes.size()); }
	GL_Pass* pass(int i) const { return m_passes[i].get(); }

private:
	std::string m_name;
	std::vector<lang::Ptr<GL_Pass>> m_passes;

	friend class GL_Shader;
};

/**
 * An effect-file shader: techniques and passes read from an effect file,
 * parameters stored by name and handed to the pass's program at each pass.
 * A dependent of its context (see gr::ContextObject): when the context is
 * destroyed the shader drops its techniques (their programs are deleted
 * then); clone, begin, beginPass and the parameters that reach the context
 * raise GraphicsException afterwards.
 */
class GL_Shader : public Shader
{
public:
	/** Reads the effect file. @exception GraphicsException "Error in effect: {0}\n\n{1}". */
	GL_Shader(GL_Context* context, const std::string& name, const std::string& path, int flags);
	/** Copies parameters and selection; passes are cloned (sharing their programs). */
	GL_Shader(const GL_Shader& other);
	~GL_Shader() override;

	lang::Ptr<Shader> clone() const override;
	void setTechnique(const char* name) override;
	bool hasTechnique(const char* name) override;
	void setTexture(ParamType param, BaseTexture* texture) override;
	void setTexture(const char* name, BaseTexture* texture) override;
	void setMatrix(ParamType param, const math::float4x4& value) override;
	void setMatrix(const char* name, const math::float4x4& value) override;
	void setMatrixArray(ParamType param, math::float4x4** values, int count) override;
	void setVector(ParamType param, const math::float4& value) override;
	void setVector(const char* name, const math::float4& value) override;
	void setFloat(ParamType param, float value) override;
	void setFloat(const char* name, float value) override;
	BaseTexture* getTexture(const char* name) override;
	math::float4x4 getMatrix(const char* name) override;
	math::float4 getVector(const char* name) override;
	float getFloat(const char* name) override;
	int begin() override;
	void beginPass(int pass) override;
	void endPass() override;
	void end() override;
	void setName(const std::string& name) override { m_name = name; }
	void setSort(SortType sort) override { m_sort = sort; }
	int priority() const override { return m_priority; }
	SortType sort() const override { return m_sort; }
	bool enabled() const override { return m_enabled; }
	const std::string& name() const override { return m_name; }

	/** Disables the shader and drops its techniques (a failed load). */
	void reset();
	void addTechnique(GL_Technique* technique);
	/** A shader-level effect property ("priority", "sort"). @exception GraphicsException "Unknown property for shader: {0}", "Unknown sort mode {0}". */
	void addProperty(const std::string& name, const std::string& value);
	void setMatrixArray(const char* name, math::float4x4** values, int count);
	void setFilePath(const std::string& path) { m_filePath = path; }
	const std::string& filePath() const { return m_filePath; }
	int flags() const { return m_flags; }
	int techniques() const { return int(m_techniques.size()); }
	GL_Technique* technique(int i) const { return m_techniques[i].get(); }
	int currentTechnique() const { return m_currentTechnique; }

protected:
	/** Drops the techniques, so the programs no other shader shares are deleted now. */
	void contextDestroyed() noexcept override;

private:
	std::vector<lang::Ptr<GL_Technique>> m_techniques;
	std::string m_name;
	std::string m_filePath;
	int m_flags;
	SortType m_sort;
	int8_t m_priority;
	int8_t m_currentTechnique;
	GL_Pass* m_currentPass;
	bool m_enabled;
	std::vector<std::pair<std::string, float>> m_floats;
	std::vector<std::pair<std::string, math::float4>> m_vectors;
	std::vector<std::pair<std::string, math::float4x4>> m_matrices;
	std::vector<std::pair<std::string, std::vector<math::float4x4>>> m_matrixArrays;
	// Borrowed: the caller keeps the textures alive while the shader draws with them.
	std::vector<std::pair<std::string, BaseTexture*>> m_textures;

	GL_Context* context() const;

	GL_Shader& operator=(const GL_Shader&) = delete;
};

#endif // GR_GL_ES

} // GR_GL_NS
} // gr

#endif // once per build
