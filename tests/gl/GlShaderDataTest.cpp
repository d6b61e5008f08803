// The project's 2-D effects (data/shaders): they load on a true OpenGL ES
// 2.0 and their GLSL, as the loader hands it to GL, passes glslangValidator.

#include "GlBuild.h"

#include <fstream>
#include <regex>
#include <sstream>

using namespace gltest;

namespace
{

const char* const EFFECTS[] = {"2d-vertexcolor", "2d-vertexcolor-alpha", "2d-sprite", "2d-sprite-alpha", "2d-sprite-alpha-masked"};

std::string readText(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class GlShaderDataTest : public GlTest<Build<2>>
{
};

} // namespace

TEST_F(GlShaderDataTest, AllFiveEffectsLoad)
{
	for (const char* name : EFFECTS)
	{
		lang::Ptr<gr::gles2::GL_Shader> s = static_cast<gr::gles2::GL_Shader*>(
			context->createShader(Session::shaderDir() + "/" + name, 0).get());
		// The four effects of the context's 2-D drawing also have the technique it runs at colour saturation 1.
		const bool fullColor = std::string(name) != "2d-sprite-alpha-masked";
		ASSERT_EQ(fullColor ? 2 : 1, s->techniques()) << name;
		EXPECT_EQ("Default", s->technique(0)->name()) << name;
		if (fullColor)
		{
			EXPECT_EQ("FullColor", s->technique(1)->name()) << name;
		}
		for (int t = 0; t < s->techniques(); ++t)
		{
			ASSERT_EQ(1, s->technique(t)->passes()) << name;
			const gr::gles2::GL_Pass* pass = s->technique(t)->pass(0);
			EXPECT_FALSE(pass->state().cullingEnabled) << name;
			EXPECT_FALSE(pass->state().depthTestEnabled) << name;
			EXPECT_FALSE(pass->state().depthMask) << name;
			EXPECT_NE(0, pass->platform()->attributeLocation(gr::VertexFormat::DT_POSITION) + 1) << name;
			EXPECT_NE(-1, pass->platform()->getUniformLocation("PROJTM")) << name;
			EXPECT_NE(-1, pass->platform()->getUniformLocation("WORLDTM")) << name;
			const bool sprite = std::string(name).find("sprite") != std::string::npos;
			EXPECT_EQ(sprite, pass->platform()->attributeLocation(gr::VertexFormat::DT_TEX0) >= 0) << name;
			EXPECT_EQ(!sprite, pass->platform()->attributeLocation(gr::VertexFormat::DT_DIFFUSE) >= 0) << name;
			// Only the default technique mixes towards grey.
			if (fullColor)
			{
				EXPECT_EQ(t == 0, pass->platform()->getUniformLocation("COLOR_SATURATION") != -1) << name << " technique " << t;
			}
		}
		if (fullColor)
		{
			// Both techniques blend alike.
			const gr::gles2::GL_State& a = s->technique(0)->pass(0)->state();
			const gr::gles2::GL_State& b = s->technique(1)->pass(0)->state();
			EXPECT_EQ(a.blendingEnabled, b.blendingEnabled) << name;
			EXPECT_EQ(a.blendEquation, b.blendEquation) << name;
			EXPECT_EQ(a.blendSrc, b.blendSrc) << name;
			EXPECT_EQ(a.blendDst, b.blendDst) << name;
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
		// Each technique's shaders, with the define lines the loader puts in front of them.
		const std::regex technique("technique\\s+(\\w+)");
		const std::regex shaderLine("(VertexShader|PixelShader)\\s*=\\s*([^;\\s]+)\\s*;");
		const std::regex define("#define\\s+(\\w+)");
		std::vector<std::pair<std::string, size_t>> starts;
		for (std::sregex_iterator it(fx.begin(), fx.end(), technique), end; it != end; ++it)
			starts.emplace_back((*it)[1], size_t(it->position()));
		for (size_t t = 0; t < starts.size(); ++t)
		{
			const size_t stop = t + 1 < starts.size() ? starts[t + 1].second : fx.size();
			const std::string body = fx.substr(starts[t].second, stop - starts[t].second);
			std::vector<std::string> directives = {"#version 100"};
			for (std::sregex_iterator it(body.begin(), body.end(), define), end; it != end; ++it)
				directives.push_back("#define " + std::string((*it)[1]));
			for (std::sregex_iterator it(body.begin(), body.end(), shaderLine), end; it != end; ++it)
			{
				const std::string file = (*it)[2];
				const bool vertex = (*it)[1] == "VertexShader";
				std::vector<char> text;
				gr::gles2::GL_EffectParser::loadAndPreProcess(Session::shaderDir() + "/" + file, directives, text);
				const std::string out = Session::writeFile(std::string("lint/") + name + "-" + starts[t].first + "-" + file + (vertex ? ".vert" : ".frag"),
					std::string(text.data()));
				outputs.push_back(out);
			}
		}
	}
	// Four effects of two techniques and the masked sprite's one, a vertex and a fragment shader each.
	ASSERT_EQ(18u, outputs.size());
	// One run of the reference compiler over all the files, each compiled on its own.
	std::string cmd = "glslangValidator";
	for (const std::string& out : outputs)
		cmd += " '" + out + "'";
	const std::string log = Session::scratchDir() + "/lint/glslang.log";
	cmd += " > '" + log + "' 2>&1";
	EXPECT_EQ(0, std::system(cmd.c_str())) << readText(log);
}
