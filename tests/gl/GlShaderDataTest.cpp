// The project's 2-D effects (data/shaders): they load on a true OpenGL ES
// 2.0 and their GLSL, as the loader hands it to GL, passes glslangValidator.
// The context draws at colour saturation 1 with the five the game names, and
// otherwise with the four "-desaturate" effects of its 2-D drawing.

#include "GlBuild.h"

#include <fstream>
#include <regex>
#include <sstream>

using namespace gltest;

namespace
{

// Each of the nine effects names a vertex and a pixel shader file, which gives the eighteen
// outputs counted below.
const char* const EFFECTS[] = {"2d-vertexcolor", "2d-vertexcolor-alpha", "2d-sprite", "2d-sprite-alpha", "2d-sprite-alpha-masked",
	"2d-vertexcolor-desaturate", "2d-vertexcolor-alpha-desaturate", "2d-sprite-desaturate", "2d-sprite-alpha-desaturate"};

// Matches the suffix anywhere in the name.
bool desaturates(const std::string& name)
{
	return name.find("-desaturate") != std::string::npos;
}

// A file that cannot be opened yields an empty string, so the #version check fails for it.
std::string readText(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// Runs on ES 2 only, since the effects carry GLSL.
class GlShaderDataTest : public GlTest<Build<2>>
{
};

} // namespace

TEST_F(GlShaderDataTest, AllEffectsLoad)
{
	for (const char* name : EFFECTS)
	{
		lang::Ptr<gr::gles2::GL_Shader> s = static_cast<gr::gles2::GL_Shader*>(
			context->createShader(Session::shaderDir() + "/" + name, 0).get());
		ASSERT_EQ(1, s->techniques()) << name;
		EXPECT_EQ("Default", s->technique(0)->name()) << name;
		ASSERT_EQ(1, s->technique(0)->passes()) << name;
		const gr::gles2::GL_Pass* pass = s->technique(0)->pass(0);
		EXPECT_FALSE(pass->state().cullingEnabled) << name;
		EXPECT_FALSE(pass->state().depthTestEnabled) << name;
		EXPECT_FALSE(pass->state().depthMask) << name;
		// Adding one turns a missing attribute's -1 into 0, so this checks that the position
		// attribute exists.
		EXPECT_NE(0, pass->platform()->attributeLocation(gr::VertexFormat::DT_POSITION) + 1) << name;
		EXPECT_NE(-1, pass->platform()->getUniformLocation("PROJTM")) << name;
		EXPECT_NE(-1, pass->platform()->getUniformLocation("WORLDTM")) << name;
		// Sprite effects take texture coordinates and vertex-colour effects take diffuse colours,
		// never both.
		const bool sprite = std::string(name).find("sprite") != std::string::npos;
		EXPECT_EQ(sprite, pass->platform()->attributeLocation(gr::VertexFormat::DT_TEX0) >= 0) << name;
		EXPECT_EQ(!sprite, pass->platform()->attributeLocation(gr::VertexFormat::DT_DIFFUSE) >= 0) << name;
		// Only the "-desaturate" effects mix towards grey.
		EXPECT_EQ(desaturates(name), pass->platform()->getUniformLocation("COLOR_SATURATION") != -1) << name;
		// The plain name is cut at the suffix, so 2d-sprite-alpha-desaturate is compared with
		// 2d-sprite-alpha.
		if (desaturates(name))
		{
			// ... and blend as the effect they desaturate.
			const std::string plain = std::string(name).substr(0, std::string(name).find("-desaturate"));
			lang::Ptr<gr::gles2::GL_Shader> p = static_cast<gr::gles2::GL_Shader*>(
				context->createShader(Session::shaderDir() + "/" + plain, 0).get());
			const gr::gles2::GL_State& a = p->technique(0)->pass(0)->state();
			EXPECT_EQ(a.blendingEnabled, pass->state().blendingEnabled) << name;
			EXPECT_EQ(a.blendEquation, pass->state().blendEquation) << name;
			EXPECT_EQ(a.blendSrc, pass->state().blendSrc) << name;
			EXPECT_EQ(a.blendDst, pass->state().blendDst) << name;
		}
	}
	EXPECT_EQ(0u, glError(2));
}

TEST_F(GlShaderDataTest, GLSLPassesTheReferenceCompiler)
{
	std::vector<std::string> outputs;
	for (const char* name : EFFECTS)
	{
		const std::string fx = readText(Session::shaderDir() + "/" + name + ".fx");
		ASSERT_NE(std::string::npos, fx.find("#version 100")) << name;
		EXPECT_EQ(desaturates(name), fx.find("#define DESATURATE") != std::string::npos) << name;
		// Group 1 is the shader kind and group 2 the file name, read up to a semicolon or
		// whitespace. "PixelShader = x;" gives PixelShader and x.
		const std::regex shaderLine("(VertexShader|PixelShader)\\s*=\\s*([^;\\s]+)\\s*;");
		for (std::sregex_iterator it(fx.begin(), fx.end(), shaderLine), end; it != end; ++it)
		{
			const std::string file = (*it)[2];
			const bool vertex = (*it)[1] == "VertexShader";
			std::vector<char> text;
			// #version is always given; DESATURATE is defined only for desaturating effects, which
			// agrees with the check on each .fx above.
			std::vector<std::string> directives = {"#version 100"};
			if (desaturates(name))
				directives.push_back("#define DESATURATE");
			gr::gles2::GL_EffectParser::loadAndPreProcess(Session::shaderDir() + "/" + file, directives, text);
			// glslangValidator picks the shader stage from the .vert or .frag extension.
			const std::string out = Session::writeFile(std::string("lint/") + name + "-" + file + (vertex ? ".vert" : ".frag"),
				std::string(text.data()));
			outputs.push_back(out);
		}
	}
	ASSERT_EQ(18u, outputs.size());
	// One run of the reference compiler over all eighteen files, each compiled on its own.
	std::string cmd = "glslangValidator";
	for (const std::string& out : outputs)
		cmd += " '" + out + "'";
	const std::string log = Session::scratchDir() + "/lint/glslang.log";
	cmd += " > '" + log + "' 2>&1";
	// Exits 0 only if every file compiles. The log is printed on failure.
	EXPECT_EQ(0, std::system(cmd.c_str())) << readText(log);
}
