// Effect files and GLSL shaders of the OpenGL ES 2.0 build: the error
// table, tokens, directives, includes, techniques, properties and the
// parameters handed to the programs.

#include "GlBuild.h"

#include <gr/GraphicsException.h>
#include <gr/Texture.h>

#include <GLES2/gl2.h>

using namespace gltest;

namespace
{

// Every uniform feeds gl_Position or v_uv, so the linker keeps all three active and later tests
// can look up their locations.
const char* const OK_VERT =
	"uniform mat4 WORLDTM;\n"
	"uniform mat4 BONEWORLDTM[2];\n"
	"uniform float ALPHA_FACTOR;\n"
	"attribute vec3 DT_POSITION;\n"
	"attribute vec2 DT_TEX0;\n"
	"varying vec2 v_uv;\n"
	"void main() { v_uv = DT_TEX0 * ALPHA_FACTOR; gl_Position = BONEWORLDTM[1] * BONEWORLDTM[0] * WORLDTM * vec4(DT_POSITION, 1.0); }\n";

// Both samplers are used in the output so each keeps a uniform location after linking.
const char* const OK_FRAG =
	"precision mediump float;\n"
	"uniform sampler2D BASEMAP;\n"
	"uniform sampler2D BASEMAP1;\n"
	"varying vec2 v_uv;\n"
	"void main() { gl_FragColor = texture2D(BASEMAP, v_uv) * texture2D(BASEMAP1, v_uv); }\n";

// A minimal valid pass whose shader file names resolve against the effect's folder.
const char* const PASS = "pass P { VertexShader = ok.vert; PixelShader = ok.frag; }";

class GlEffectTest : public GlTest<Build<2>>
{
protected:
	// Absolute folder of the scratch effects, used to build the paths expected inside compile
	// error messages.
	std::string dir;

	// Each test gets fresh ok.vert and ok.frag in the scratch fx folder before it writes its
	// effect files.
	void SetUp() override
	{
		GlTest<Build<2>>::SetUp();
		dir = Session::scratchDir() + "/fx";
		Session::writeFile("fx/ok.vert", OK_VERT);
		Session::writeFile("fx/ok.frag", OK_FRAG);
	}

	// Returns the path writeFile reports, which the tests compare against the path inside error
	// messages.
	std::string effect(const std::string& name, const std::string& text)
	{
		return Session::writeFile("fx/" + name + ".fx", text);
	}

	/** Loads an effect and returns the message of its failure ("" when it loads). */
	std::string failure(const std::string& path)
	{
		// Only GraphicsException is turned into a message; any other exception ends the test, and
		// a shader that loads is dropped at once.
		try
		{
			lang::Ptr<gr::Shader> s = context->createShader(path, 0);
			return "";
		}
		catch (const gr::GraphicsException& e)
		{
			return e.what();
		}
	}

	lang::Ptr<gr::gles2::GL_Shader> shader(const std::string& path)
	{
		// The static_cast relies on build 2's createShader returning GL_Shader, which exposes
		// techniques, passes and parser results.
		return static_cast<gr::gles2::GL_Shader*>(context->createShader(path, 0).get());
	}
};

} // namespace

TEST_F(GlEffectTest, ErrorsNameTheFileAndTheLine)
{
	struct Case
	{
		const char* text;
		const char* message;
	};
	const Case cases[] = {
		{"#", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
		{"\n# define", "Line 2: Unexpected EOF while parsing pre-prosessor directive"},
		{"# include2 X", "Line 1: Unsupported pre-prosessor directive include2"},
		{"}", "Line 1: Unexpected '}' encountered"},
		{"\n\n  technique", "Line 3: Unexpected EOF while parsing 'technique'"},
		{"technique = {", "Line 1: Malformed or missing name '=' for 'technique'"},
		{"technique T x", "Line 1: Expected '{' instead of: x"},
		{"a = b", "Line 1: Unexpected EOF while parsing property"},
		{"; = b ;", "Line 1: Malformed name ';' for property!"},
		{"a b c ;", "Line 1: Malformed property! Expecting '=' instead of b"},
		{"a = ; ;", "Line 1: Malformed value ';' for property!"},
		{"a = b c", "Line 1: Malformed property! Expecting ';' instead of c"},
		{"#define A 1\ntechnique T {}", "Line 1: Malformed property! Expecting '=' instead of technique"},
		{"technique T {\n  x }", "Line 2: Unexpected token 'x', expecting 'pass'"},
		{"technique T { pass", "Line 1: Unexpected EOF while parsing 'pass'"},
		{"technique T { pass ; {", "Line 1: Malformed or missing name ';' for 'pass'"},
		{"technique T { pass P x }", "Line 1: Expected '{' instead of: x"},
		{"technique T { pass P { a = b", "Line 1: Unexpected EOF while parsing pass property"},
		{"technique T { pass P {\n}\n}", "Line 2: Pass missing vertex shader!"},
		{"technique T { pass P { VertexShader = ok.vert;\n\n } }", "Line 3: Pass missing pixel shader!"},
		{"technique T { pass P { VertexShader = ok.vert; PixelShader = ok.frag;", "Unexpected EOF while parsing file"},
		{"technique T {", "Unexpected EOF while parsing file"},
		{"technique T { pass P { Foo = BAR; } }", "Unsupported key \"Foo\""},
		{"technique T { pass P { EnableBlending = true; } }", "Unsupported value \"true\""},
		{"technique T { pass P { BlendFuncSrc = SRC_COLOR; } }", "Unsupported value \"SRC_COLOR\""},
		{"technique T { pass P { BlendFuncDst = SRC_ALPHA_SATURATE; } }", "Unsupported value \"SRC_ALPHA_SATURATE\""},
		{"sort = sideways;", "Unknown sort mode sideways"},
		{"Colour = red;", "Unknown property for shader: Colour"},
	};
	int i = 0;
	for (const Case& c : cases)
	{
		// Each case gets its own file error0.fx, error1.fx and so on, so one case's text never
		// affects another.
		const std::string path = effect("error" + std::to_string(i++), c.text);
		// The full message is "Error in effect: ", the path, a blank line, then the parser's
		// message.
		EXPECT_EQ("Error in effect: " + path + "\n\n" + c.message, failure(path)) << c.text;
	}
	EXPECT_EQ(0u, glError(2));
}

TEST_F(GlEffectTest, IncludeAndShaderErrors)
{
	const std::string malformed = effect("malformed", "#include \"x.fxh\n");
	// An #include whose quote is never closed is reported with a "File <path>:" prefix.
	EXPECT_EQ("Error in effect: " + malformed + "\n\nFile " + malformed + ": Malformed #include!", failure(malformed));

	const std::string self = effect("self", "#include \"self.fx\"\n");
	// A file that includes itself is refused as a cyclic dependency naming the included file.
	EXPECT_EQ("Error in effect: " + self + "\n\nFile " + self + " contains cyclic dependencies (self.fx) which are not supported!",
		failure(self));

	Session::writeFile("fx/bad.vert", "void main() { gl_Position = nonsense; }\n");
	const std::string badVs = effect("badvs", "technique T { pass P { VertexShader = bad.vert; PixelShader = ok.frag; } }");
	// Compile and link failures append GL's log after the prefix, so only the prefix is checked,
	// by requiring find to return 0.
	EXPECT_EQ(0u, failure(badVs).find("Error in effect: " + badVs + "\n\nFailed to compile vertex shader: " + dir + "/bad.vert\n\n"));

	Session::writeFile("fx/bad.frag", "precision mediump float; void main() { gl_FragColor = nonsense; }\n");
	const std::string badPs = effect("badps", "technique T { pass P { VertexShader = ok.vert; PixelShader = bad.frag; } }");
	EXPECT_EQ(0u, failure(badPs).find("Error in effect: " + badPs + "\n\nFailed to compile fragment shader: " + dir + "/bad.frag\n\n"));

	// v_missing is never written by ok.vert, so the vertex and fragment shaders fail to link.
	Session::writeFile("fx/unlinked.frag", "precision mediump float; varying vec4 v_missing; void main() { gl_FragColor = v_missing; }\n");
	const std::string unlinked = effect("unlinked", "technique T { pass P { VertexShader = ok.vert; PixelShader = unlinked.frag; } }");
	EXPECT_EQ(0u, failure(unlinked).find("Error in effect: " + unlinked + "\n\nFailed to link shader!\n\n"));

	const std::string missing = effect("missing", "technique T { pass P { VertexShader = none.vert; PixelShader = ok.frag; } }");
	EXPECT_EQ(0u, failure(missing).find("Error in effect: " + missing + "\n\n"));

	// A failed load leaves nothing cached: the file is read again.
	effect("missing", std::string("technique T { ") + PASS + " }");
	// The same path now loads cleanly, so the earlier failed load left nothing cached.
	EXPECT_EQ("", failure(missing));
	EXPECT_EQ(0u, glError(2));
}

TEST_F(GlEffectTest, TokensAndLines)
{
	std::vector<std::string> tokens;
	std::vector<int> lines;
	// Tokens split on whitespace, and =, ;, { and } stand alone; "//" and a quoted string stay
	// single tokens.
	gr::gles2::GL_EffectParser::tokenize("a=b;\n\n\tc // d \"e\"\r\n{x}", tokens, lines);
	EXPECT_EQ((std::vector<std::string>{"a", "=", "b", ";", "c", "//", "d", "\"e\"", "{", "x", "}"}), tokens);
	EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 3, 3, 3, 3, 4, 4, 4}), lines);
}

TEST_F(GlEffectTest, ConditionalsPickOneBranchAndDefinesFollowTheirScope)
{
	// X is defined, so Yes is kept and No dropped; Y is not, so its branch, including the nested
	// #ifdef X, is skipped and Other is kept; Z is defined inside Scoped's braces and is gone
	// after them, so Leaked is dropped.
	const std::string path = effect("cond",
		"#define X\n"
		"#ifdef X\ntechnique Yes { }\n#else\ntechnique No { }\n#endif\n"
		"#ifdef Y\ntechnique Skipped { }\n#ifdef X\ntechnique Nested { }\n#endif\n#else\ntechnique Other { }\n#endif\n"
		"technique Scoped { #define Z }\n"
		"#ifdef Z\ntechnique Leaked { }\n#endif\n"
		"technique Inner {\n#ifdef X\n" +
			std::string(PASS) + "\n#endif\n}\n");
	lang::Ptr<gr::gles2::GL_Shader> s = shader(path);
	std::vector<std::string> names;
	for (int i = 0; i < s->techniques(); ++i)
		names.push_back(s->technique(i)->name());
	EXPECT_EQ((std::vector<std::string>{"Yes", "Other", "Scoped", "Inner"}), names);
	// The pass inside Inner's #ifdef X survives, giving it one pass.
	EXPECT_EQ(1, s->technique(3)->passes());
}

TEST_F(GlEffectTest, DirectiveLinesLeadTheShaderTextInScopeOrder)
{
	// defs.vert hits #error unless all three defines reach it, so a clean load shows file,
	// technique and pass defines all lead the shader text.
	Session::writeFile("fx/defs.vert",
		"#ifndef FILE_LEVEL\n#error\n#endif\n#ifndef IN_TECHNIQUE\n#error\n#endif\n#ifndef IN_PASS\n#error\n#endif\n" +
			std::string(OK_VERT));
	const std::string path = effect("defs",
		"#define FILE_LEVEL\ntechnique T {\n#define IN_TECHNIQUE\npass P {\n#define IN_PASS\n"
		"VertexShader = defs.vert; PixelShader = ok.frag; } }");
	EXPECT_EQ("", failure(path));

	std::vector<char> text;
	// The given lines come first, each ending in a newline, then the file text, and the buffer
	// ends in a NUL.
	gr::gles2::GL_EffectParser::loadAndPreProcess(dir + "/ok.frag", {"#version 100", "#define A"}, text);
	EXPECT_EQ("#version 100\n#define A\n" + std::string(OK_FRAG), std::string(text.data()));
	EXPECT_EQ('\0', text.back());
}

TEST_F(GlEffectTest, IncludesResolveAgainstTheTopLevelFilesFolder)
{
	Session::writeFile("fx/inc/a.vert", "A1 #include \"common.glsl\"\nA2\n");
	Session::writeFile("fx/inc/common.glsl", "C1\n#include \"sub/deep.glsl\"\n");
	Session::writeFile("fx/inc/sub/deep.glsl", "D1");
	std::vector<char> text;
	gr::gles2::GL_EffectParser::loadAndPreProcess(dir + "/inc/a.vert", {}, text);
	// Trace: common.glsl's sub/deep.glsl resolves against inc/, the folder of a.vert, not of
	// common.glsl; each #include is replaced in place, giving "A1 " + "C1\nD1\n" + "\nA2\n".
	EXPECT_EQ("A1 C1\nD1\n\nA2\n", std::string(text.data()));

	Session::writeFile("fx/inc/twice.vert", "#include \"common.glsl\"\n#include \"other.glsl\"\n");
	Session::writeFile("fx/inc/other.glsl", "#include \"sub/deep.glsl\"\n");
	try
	{
		// deep.glsl is reached through two different files without any loop, yet the second
		// inclusion is still reported as a cyclic dependency.
		gr::gles2::GL_EffectParser::loadAndPreProcess(dir + "/inc/twice.vert", {}, text);
		FAIL() << "no exception";
	}
	catch (const gr::GraphicsException& e)
	{
		EXPECT_EQ("File " + dir + "/inc/twice.vert contains cyclic dependencies (sub/deep.glsl) which are not supported!",
			std::string(e.what()));
	}

	// The effect's own includes resolve against its folder.
	Session::writeFile("fx/parts.fxh", std::string("technique Included { ") + PASS + " }\n");
	// parts.fxh is found in fx/, the includer's own folder.
	lang::Ptr<gr::gles2::GL_Shader> s = shader(effect("includer", "#include \"parts.fxh\"\n"));
	EXPECT_TRUE(s->hasTechnique("Included"));
}

TEST_F(GlEffectTest, PropertiesAndTechniques)
{
	// Property names and sort values are matched regardless of case: PRIORITY, Sort with
	// BackToFront, and priority with insideout elsewhere, are all accepted.
	lang::Ptr<gr::gles2::GL_Shader> s = shader(effect("props",
		"PRIORITY = 300; Sort = BackToFront;\n"
		"technique Default { " +
			std::string(PASS) + " }\ntechnique Second { " + PASS + " " + PASS + " }"));
	EXPECT_EQ(44, s->priority());
	EXPECT_EQ(gr::Shader::SORT_BACKTOFRONT, s->sort());
	EXPECT_EQ("props", s->name());
	// begin returns the pass count of the current technique: 1 for Default, 2 for Second.
	EXPECT_EQ(1, s->begin());
	s->setTechnique("Second");
	EXPECT_EQ(2, s->begin());
	// Naming a missing technique disables the shader, and begin then reports 0 passes.
	s->setTechnique("Missing");
	EXPECT_FALSE(s->enabled());
	EXPECT_EQ(0, s->begin());
	// An empty name re-enables this effect on technique 0, which is Default here.
	s->setTechnique("");
	EXPECT_TRUE(s->enabled());
	EXPECT_EQ(0, s->currentTechnique());
	EXPECT_FALSE(s->hasTechnique(""));
	EXPECT_TRUE(s->hasTechnique("Second"));

	lang::Ptr<gr::gles2::GL_Shader> noDefault = shader(effect("nodefault", std::string("technique Other { ") + PASS + " }"));
	// On an effect with no technique called Default, a null name leaves the shader disabled.
	noDefault->setTechnique(nullptr);
	EXPECT_FALSE(noDefault->enabled());

	// An effect with properties but no technique loads and stays enabled.
	lang::Ptr<gr::gles2::GL_Shader> bare = shader(effect("bare", "priority = 1;"));
	EXPECT_EQ(0, bare->techniques());
	EXPECT_TRUE(bare->enabled());
}

TEST_F(GlEffectTest, ClonesShareProgramsAndSkipUnchangedUploads)
{
	const std::string path = effect("cache", std::string("technique Default { ") + PASS + " }");
	lang::Ptr<gr::Shader> first = context->createShader(path, 0);
	first->setFloat("ALPHA_FACTOR", 0.5f);
	// Found by base name: no file is read for the second request.
	lang::Ptr<gr::Shader> second = context->createShader("nowhere/cache.fx", 0);
	EXPECT_NE(first.get(), second.get());
	EXPECT_EQ(0.5f, second->getFloat("ALPHA_FACTOR")) << "clones start with the first instance's values";
	EXPECT_EQ(0.0f, second->getFloat("NEVER_SET"));

	Recorder rec(2);
	first->begin();
	first->beginPass(0);
	first->endPass();
	first->end();
	// The first pass makes the program current and uploads ALPHA_FACTOR once.
	EXPECT_EQ(1, rec.count("Uniform1f"));
	EXPECT_EQ(1, rec.count("UseProgram"));
	rec.clear();
	second->begin();
	second->beginPass(0);
	// The clone shares the program and its value, so its pass makes neither UseProgram nor
	// Uniform1f.
	EXPECT_EQ(0, rec.count("Uniform1f"));
	EXPECT_EQ(0, rec.count("UseProgram"));
	// setFloat only stores the value; the upload happens at the next beginPass.
	second->setFloat("ALPHA_FACTOR", 0.25f);
	EXPECT_EQ(0, rec.count("Uniform1f")) << "values reach GL at the next pass";
	second->endPass();
	second->beginPass(0);
	EXPECT_EQ(1, rec.count("Uniform1f"));
	second->endPass();
	second->end();
	expectMirrorMatchesGL(2, "after passes");
}

TEST_F(GlEffectTest, TexturesTakeUnitsInOrderAndANullTextureBindsNothing)
{
	lang::Ptr<gr::Shader> s = context->createShader(effect("tex", std::string("technique Default { ") + PASS + " }"), 0);
	lang::Ptr<gr::Texture> a = context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	lang::Ptr<gr::Texture> b = context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	const unsigned nameA = static_cast<gr::gles2::GL_Texture*>(a.get())->textureName();
	const unsigned nameB = static_cast<gr::gles2::GL_Texture*>(b.get())->textureName();
	// Units are handed out in setTexture order, including names the program lacks: BASEMAP takes
	// 0, UNUSED takes 1 and BASEMAP1 takes 2.
	s->setTexture("BASEMAP", a.get());
	s->setTexture("UNUSED", a.get());
	s->setTexture("BASEMAP1", b.get());

	Recorder rec(2);
	s->begin();
	s->beginPass(0);
	EXPECT_EQ(nameA, mirror().boundTexture[0]);
	EXPECT_EQ(0u, mirror().boundTexture[1]) << "a sampler the program lacks binds nothing";
	EXPECT_EQ(nameB, mirror().boundTexture[2]);
	// BASEMAP on unit 0 needs no Uniform1i, since a GL sampler uniform starts at 0; only BASEMAP1
	// is set, to unit 2.
	EXPECT_EQ((std::vector<std::string>{"Uniform1i(" + std::to_string(static_cast<gr::gles2::GL_Shader*>(s.get())->technique(0)->pass(0)->platform()->getUniformLocation("BASEMAP1")) + ",2)"}),
		rec.calls("Uniform1i"));
	s->endPass();

	// Clearing the texture leaves unit 0 unbound at the next pass.
	s->setTexture("BASEMAP", nullptr);
	s->beginPass(0);
	EXPECT_EQ(0u, mirror().boundTexture[0]);
	s->endPass();
	s->end();
	expectMirrorMatchesGL(2, "textures");
}

TEST_F(GlEffectTest, MatricesReachGLTransposedAndArraysAsStored)
{
	lang::Ptr<gr::Shader> s = context->createShader(effect("mat", std::string("technique Default { ") + PASS + " }"), 0);
	// m is the identity with element (0, 3) set to 5, which makes the layouts tell apart.
	math::float4x4 m(1.0f);
	m(0, 3) = 5.0f;
	math::float4x4* array[2] = {&m, &m};
	s->setMatrix(gr::Shader::PARAM_WORLDTM, m);
	s->setMatrixArray(gr::Shader::PARAM_BONEWORLDTM, array, 2);
	s->begin();
	s->beginPass(0);
	gr::gles2::GL_Shader_Platform* platform = static_cast<gr::gles2::GL_Shader*>(s.get())->technique(0)->pass(0)->platform();
	float world[16], bone[16];
	gr::gles2::gl.GetUniformfv(platform->getProgramObject(), platform->getUniformLocation("WORLDTM"), world);
	gr::gles2::gl.GetUniformfv(platform->getProgramObject(), platform->getUniformLocation("BONEWORLDTM"), bone);
	// WORLDTM arrives transposed: the 5 lands at column-major index 3 x 4 + 0 = 12, while the bone
	// array is stored as given, keeping it at index 3.
	EXPECT_EQ(5.0f, world[12]);
	EXPECT_EQ(5.0f, bone[3]);
	s->endPass();
	s->end();
	EXPECT_EQ(0u, glError(2));
}

TEST_F(GlEffectTest, SortingShadersFeedTheContextsSortInputs)
{
	// With a sort mode set, the world matrix and camera position are also passed to the context's
	// sort inputs.
	lang::Ptr<gr::Shader> s = context->createShader(effect("sorted", "sort = insideout; technique Default { " + std::string(PASS) + " }"), 0);
	math::float4x4 m(2.0f);
	math::float4x4* array[1] = {&m};
	s->setMatrix(gr::Shader::PARAM_WORLDTM, m);
	s->setMatrixArray(gr::Shader::PARAM_BONEWORLDTM, array, 1);
	s->setVector(gr::Shader::PARAM_CAMERAP, math::float4(1, 2, 3, 1));
	EXPECT_EQ(m, gl()->sortTransform());
	EXPECT_TRUE(gl()->boneMatrices().empty()) << "inside-out sorting keeps no bones";
	EXPECT_EQ(math::float4(1, 2, 3, 1), gl()->cameraPosition());
	// After switching to back-to-front, the same bone array is kept as one matrix.
	s->setSort(gr::Shader::SORT_BACKTOFRONT);
	s->setMatrixArray(gr::Shader::PARAM_BONEWORLDTM, array, 1);
	EXPECT_EQ(1u, gl()->boneMatrices().size());
}

TEST_F(GlEffectTest, PassStatesComeFromTheEffect)
{
	lang::Ptr<gr::gles2::GL_Shader> s = shader(effect("states",
		"technique Default { pass P { VertexShader = ok.vert; PixelShader = ok.frag; EnableCulling = FALSE; CullFace = FRONT_AND_BACK;"
		" EnableDepthTest = FALSE; EnableDepthMask = FALSE; DepthFunc = GEQUAL; EnableBlending = TRUE;"
		" BlendEquation = FUNC_REVERSE_SUBTRACT; BlendFuncSrc = DST_COLOR; BlendFuncDst = ONE_MINUS_SRC_COLOR; } }"));
	// Every pass property is parsed into the pass's GL_State, and st.program is non-zero once the
	// pass's program has linked.
	const gr::gles2::GL_State& st = s->technique(0)->pass(0)->state();
	EXPECT_FALSE(st.cullingEnabled);
	EXPECT_EQ(unsigned(GL_FRONT_AND_BACK), st.cullFace);
	EXPECT_FALSE(st.depthTestEnabled);
	EXPECT_FALSE(st.depthMask);
	EXPECT_EQ(unsigned(GL_GEQUAL), st.depthFunc);
	EXPECT_TRUE(st.blendingEnabled);
	EXPECT_EQ(unsigned(GL_FUNC_REVERSE_SUBTRACT), st.blendEquation);
	EXPECT_EQ(unsigned(GL_DST_COLOR), st.blendSrc);
	EXPECT_EQ(unsigned(GL_ONE_MINUS_SRC_COLOR), st.blendDst);
	EXPECT_NE(0u, st.program);

	s->begin();
	// beginPass applies these states, and the mirror must then agree with GL.
	s->beginPass(0);
	expectMirrorMatchesGL(2, "pass states applied");
	s->endPass();
	s->end();
}
