// The fixed-function shaders of the OpenGL ES 1.1 build.

#include "GlBuild.h"

#include <gr/GraphicsException.h>
#include <gr/Texture.h>

#include <GLES/gl.h>

using namespace gltest;

namespace
{

// A fixture fixed to the ES 1 build, with helpers that return a template shader in its concrete
// type and the colour that one pass sets.
class GlFixedFunctionTest : public GlTest<Build<1>>
{
protected:
	lang::Ptr<gr::gles1::GL_Shader_Default> shader(const std::string& name)
	{
		// The cast is unchecked, so it holds only for shaders made by this ES 1 context.
		return static_cast<gr::gles1::GL_Shader_Default*>(context->createShader(name, 0).get());
	}

	/** The Color4f call of one pass of the shader. */
	std::vector<std::string> colourOfPass(gr::Shader* s)
	{
		// The recorder exists only for the span of this one pass, so calls made before it are not
		// returned; each case below expects exactly one Color4f.
		Recorder rec(1);
		s->begin();
		s->beginPass(0);
		s->endPass();
		s->end();
		return rec.calls("Color4f");
	}
};

} // namespace

TEST_F(GlFixedFunctionTest, TemplatesAreFoundByBaseName)
{
	// The directory and the .fx extension are stripped, and the base name alone picks the
	// template.
	lang::Ptr<gr::gles1::GL_Shader_Default> s = shader("any/dir/sprite-alpha.fx");
	EXPECT_EQ("sprite-alpha", s->name());
	EXPECT_EQ(0x1C000, s->flags());
	EXPECT_EQ(unsigned(GL_ONE), s->blendSrc());
	EXPECT_EQ(unsigned(GL_ONE_MINUS_SRC_ALPHA), s->blendDst());
	try
	{
		lang::Ptr<gr::Shader> missing = context->createShader("any/dir/nothing.fx", 0);
		FAIL() << "no exception";
	}
	catch (const gr::GraphicsException& e)
	{
		// A name with no template throws, and the message keeps the full path exactly as it was
		// given.
		EXPECT_STREQ("Shader template any/dir/nothing.fx not found", e.what());
	}

	struct Template
	{
		const char* name;
		int flags;
		unsigned src, dst;
	};
	// Each row gives the flags and the source and destination blend factors that a template must
	// report. Note that the two 2d-vertexcolor templates share flags and differ only in blending,
	// and sprite-alpha-reversed swaps the factors.
	const Template templates[] = {
		{"unlit-plain", 0x1000, GL_ONE, GL_ZERO},
		{"diff-tex-alpha", 0xB000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{"sprite-alpha-reversed", 0x1C000, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
		{"lines-debug", 0x9000, GL_ONE, GL_ZERO},
		{"2d-vertexcolor", 0x18000, GL_ONE, GL_ZERO},
		{"2d-vertexcolor-alpha", 0x18000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
	};
	for (const Template& t : templates)
	{
		lang::Ptr<gr::gles1::GL_Shader_Default> s2 = shader(t.name);
		EXPECT_EQ(t.flags, s2->flags()) << t.name;
		EXPECT_EQ(t.src, s2->blendSrc()) << t.name;
		EXPECT_EQ(t.dst, s2->blendDst()) << t.name;
	}
}

TEST_F(GlFixedFunctionTest, TheColourFollowsTheBlendAndTheAlphaFactor)
{
	struct Case
	{
		const char* name;
		bool diffuse;
		const char* colour;
	};
	// With ALPHA_FACTOR 0.5, the premultiplied sprite-alpha (blend ONE, ONE_MINUS_SRC_ALPHA)
	// scales RGB as well, giving 0.5 in every channel. The straight-alpha sprites keep RGB at 1
	// and put 0.5 only in alpha. unlit-plain starts from the red DIFFUSEC. COLOR_SATURATION 0.1
	// shows in none of the expected colours.
	const Case cases[] = {
		{"sprite-alpha", false, "Color4f(0.5,0.5,0.5,0.5)"},
		{"sprite-straightalpha", false, "Color4f(1,1,1,0.5)"},
		{"unlit-plain", true, "Color4f(1,0,0,0.5)"},
		{"sprite", false, "Color4f(1,1,1,0.5)"},
	};
	for (const Case& c : cases)
	{
		lang::Ptr<gr::Shader> s = context->createShader(c.name, 0);
		s->setFloat("ALPHA_FACTOR", 0.5f);
		s->setFloat("COLOR_SATURATION", 0.1f);
		if (c.diffuse)
			s->setVector("DIFFUSEC", math::float4(1, 0, 0, 1));
		EXPECT_EQ(std::vector<std::string>{c.colour}, colourOfPass(s.get())) << c.name;
	}
	// Compares the tracked state mirror with GL's own state after all four shaders have run their
	// passes.
	expectMirrorMatchesGL(1, "after the passes");
}

TEST_F(GlFixedFunctionTest, TexturesBindOnlyWithTheTexturingFlag)
{
	lang::Ptr<gr::Texture> a = context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	lang::Ptr<gr::Texture> b = context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	const unsigned nameA = static_cast<gr::gles1::GL_Texture*>(a.get())->textureName();
	const unsigned nameB = static_cast<gr::gles1::GL_Texture*>(b.get())->textureName();

	lang::Ptr<gr::Shader> plain = context->createShader("unlit-plain", 0);
	plain->setTexture("BASEMAP", a.get());
	plain->begin();
	plain->beginPass(0);
	// unlit-plain has BASEMAP set, yet it binds nothing and leaves 2D texturing off.
	EXPECT_EQ(0u, mirror().boundTexture[0]);
	EXPECT_FALSE(mirror().capabilities.at(GL_TEXTURE_2D));

	lang::Ptr<gr::Shader> masked = context->createShader("sprite-straightalpha", 0);
	masked->setTexture("BASEMAP", a.get());
	masked->setTexture("BASEMAP1", b.get());
	masked->begin();
	masked->beginPass(0);
	// sprite-straightalpha uses two units, BASEMAP on unit 0 and BASEMAP1 on unit 1; the mirror
	// keys unit 1's capability as GL_TEXTURE_2D + 1.
	EXPECT_EQ(nameA, mirror().boundTexture[0]);
	EXPECT_EQ(nameB, mirror().boundTexture[1]);
	EXPECT_TRUE(mirror().capabilities.at(GL_TEXTURE_2D));
	EXPECT_TRUE(mirror().capabilities.at(GL_TEXTURE_2D + 1));
	EXPECT_EQ(unsigned(GL_TEXTURE1), mirror().activeTexture);
	int mode = 0;
	// The combine mode is read from GL itself on the unit left active, unit 1.
	gr::gles1::gl.GetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &mode);
	EXPECT_EQ(GL_REPLACE, mode);
	// Blending counts as on if either the mirror's flag or its GL_BLEND capability records it.
	EXPECT_TRUE(mirror().blendingEnabled || mirror().capabilities.at(GL_BLEND));
	expectMirrorMatchesGL(1, "two units");

	lang::Ptr<gr::Shader> lit = context->createShader("diff-tex", 0);
	lit->setVector(gr::Shader::PARAM_LIGHTP3, math::float4(0, 1, 0, 0));
	lit->setTexture("BASEMAP", b.get());
	lit->begin();
	lit->beginPass(0);
	EXPECT_TRUE(mirror().capabilities.at(GL_LIGHTING));
	EXPECT_TRUE(mirror().capabilities.at(GL_DEPTH_TEST));
	EXPECT_TRUE(mirror().capabilities.at(GL_CULL_FACE));
	// diff-tex, with one texture and a light, turns on lighting, depth test and culling, and
	// clears the unit 1 binding that the previous shader left.
	EXPECT_EQ(0u, mirror().boundTexture[1]);
	expectMirrorMatchesGL(1, "lighting");
}

TEST_F(GlFixedFunctionTest, BlendAndSortAreSharedByAllClones)
{
	lang::Ptr<gr::gles1::GL_Shader_Default> a = shader("sprite");
	lang::Ptr<gr::gles1::GL_Shader_Default> b = shader("sprite");
	// Blend and sort set on a show up in b, made earlier, and in c, made later, from the same
	// template; the name stays per shader.
	a->setBlend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	a->setSort(gr::Shader::SORT_FRONTTOBACK);
	EXPECT_EQ(unsigned(GL_SRC_ALPHA), b->blendSrc());
	lang::Ptr<gr::gles1::GL_Shader_Default> c = shader("sprite");
	EXPECT_EQ(gr::Shader::SORT_FRONTTOBACK, c->sort());
	a->setName("renamed");
	EXPECT_EQ("sprite", b->name());

	// Any technique name is accepted, begin reports one pass, and parameters that were never set
	// read back as null and 0.
	a->setTechnique("anything");
	EXPECT_TRUE(a->hasTechnique("anything"));
	EXPECT_EQ(1, a->begin());
	EXPECT_EQ(nullptr, a->getTexture("BASEMAP"));
	EXPECT_EQ(0.0f, a->getFloat("ALPHA_FACTOR"));
}

TEST_F(GlFixedFunctionTest, ModelViewIsViewTimesWorldWithTheScaleBias)
{
	lang::Ptr<gr::Shader> s = context->createShader("unlit-plain", 0);
	// world moves x by 2 and view moves y by 3, landing in mv[3] and mv[7]; the SCALEBIAS scale 2
	// lands in mv[0].
	math::float4x4 world(1.0f);
	world(0, 3) = 2.0f;
	math::float4x4 view(1.0f);
	view(1, 3) = 3.0f;
	s->setMatrix(gr::Shader::PARAM_WORLDTM, world);
	s->setMatrix(gr::Shader::PARAM_VIEWTM, view);
	s->setVector("SCALEBIAS", math::float4(2.0f, 1.0f, 0.0f, 0.0f));
	s->begin();
	s->beginPass(0);
	const float* mv = mirror().matrices[gr::gles1::GL_State::MATRIX_MODELVIEW];
	EXPECT_EQ(2.0f, mv[0]);
	EXPECT_EQ(3.0f, mv[3]) << "x offset: world's 2 plus the bias 1";
	EXPECT_EQ(3.0f, mv[7]);
	expectMirrorMatchesGL(1, "model-view");

	// A second pass with unchanged matrices must load no matrix and change no matrix mode, so the
	// model-view is kept between passes.
	Recorder rec(1);
	s->beginPass(0);
	EXPECT_EQ(0, rec.count("LoadMatrixf"));
	EXPECT_EQ(0, rec.count("MatrixMode"));
}
