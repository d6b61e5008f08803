// Decisions on a device without GL_OES_texture_npot and without ETC1. Mesa
// reads MESA_EXTENSION_OVERRIDE once per process, so the cases run in a
// child process of this test program with the variable set.

#include "GlBuild.h"

#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/Texture.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

using namespace gltest;

namespace
{

// The exact value the parent passes to the child; inChild compares against it byte for byte, so
// any other value of the variable, even the same two names in another order, does not count as the
// child.
const char* const OVERRIDE = "-GL_OES_texture_npot -GL_OES_compressed_ETC1_RGB8_texture";

bool inChild()
{
	// An unset variable gives null and so false, which makes an ordinary run the parent.
	const char* v = std::getenv("MESA_EXTENSION_OVERRIDE");
	return v && std::strcmp(v, OVERRIDE) == 0;
}

} // namespace

TEST(GlWithoutExtensions, ChildProcessCasesPass)
{
	// Without this skip, the child would run this case too and start a child of its own.
	if (inChild())
		GTEST_SKIP() << "the child itself";
	std::string output;
	// The filter selects only the child suite's cases, and the captured output holds the child's
	// gtest summary for the checks below.
	const int status = runSelf("GlWithoutExtensionsChild*", "MESA_EXTENSION_OVERRIDE", OVERRIDE, &output);
	// The verdict is gtest's own summary (a sanitizer's exit report after it does not count).
	EXPECT_NE(-1, status) << output;
	EXPECT_EQ(std::string::npos, output.find("[  FAILED  ]")) << output;
	// A skipped case would mean the child did not see the variable, since every child case skips
	// outside the child.
	EXPECT_EQ(std::string::npos, output.find("[  SKIPPED ]")) << output;
	// The child suite has four typed cases, so eight passes means each case ran once for each of
	// two builds.
	EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 8 tests")) << output;
}

template<class B>
class GlWithoutExtensionsChild : public GlTest<B>
{
protected:
	void SetUp() override
	{
		// The skip comes before GlTest's SetUp, so the parent run never makes a context for these
		// cases.
		if (!inChild())
			GTEST_SKIP() << "runs in the child process of GlWithoutExtensions";
		GlTest<B>::SetUp();
	}
};
TYPED_TEST_SUITE(GlWithoutExtensionsChild, Builds, BuildNames);

TYPED_TEST(GlWithoutExtensionsChild, TheOverrideTookEffect)
{
	EXPECT_FALSE(this->gl()->isExtensionSupported("GL_OES_texture_npot"));
	EXPECT_FALSE(this->gl()->isExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture"));
	// GL_OES_depth24 is still reported, which shows that only the two named extensions were
	// removed and not the whole list.
	EXPECT_TRUE(this->gl()->isExtensionSupported("GL_OES_depth24"));
}

TYPED_TEST(GlWithoutExtensionsChild, NonPowerOfTwoTexturesClampAndRefuseMips)
{
	Recorder rec(TypeParam::es);
	// Neither side of 100 x 60 is a power of two, and no mip levels are asked for.
	lang::Ptr<gr::Texture> t = this->context->createTexture(100, 60, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	// Only calls that name parameter 10242 or 10243 are kept, so any other TexParameteri call the
	// texture makes does not matter here.
	const std::vector<std::string> wraps = {"TexParameteri(3553,10242,33071)", "TexParameteri(3553,10243,33071)"};
	std::vector<std::string> seen;
	for (const std::string& c : rec.calls("TexParameteri"))
	{
		if (c.find(",10242,") != std::string::npos || c.find(",10243,") != std::string::npos)
			seen.push_back(c);
	}
	EXPECT_EQ(wraps, seen);

	rec.clear();
	// Both sides of 64 x 32 are powers of two, so no call naming 10242 may appear.
	lang::Ptr<gr::Texture> pot = this->context->createTexture(64, 32, 6, gr::SurfaceFormat::A8B8G8R8, 0);
	for (const std::string& c : rec.calls("TexParameteri"))
		EXPECT_EQ(std::string::npos, c.find(",10242,")) << c;

	try
	{
		// Asking for even one mip level at the non-power-of-two size 100 x 60 must throw.
		lang::Ptr<gr::Texture> mipped = this->context->createTexture(100, 60, 1, gr::SurfaceFormat::A8B8G8R8, 0);
		FAIL() << "no exception";
	}
	catch (const gr::GraphicsException& e)
	{
		EXPECT_STREQ("Mipmapping is not supported with non power-of-two textures", e.what());
	}
	// Since the clear, pot and the refused texture were generated, but only the refused one was
	// deleted, so the generated count is the deleted count plus one.
	EXPECT_EQ(rec.count("GenTextures"), rec.count("DeleteTextures") + 1) << "the refused texture is deleted";
	// Mesa refuses the storage of the NPOT level once the extension is off: decisions are checked here, not GL's answer.
	glError(TypeParam::es);
}

TYPED_TEST(GlWithoutExtensionsChild, ES1ImagesRoundTheirTextureUpToPowersOfTwo)
{
	lang::Ptr<gr::Image> image = this->context->createImage(100, 60, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	EXPECT_EQ(100, image->width());
	EXPECT_EQ(60, image->height());
	// On ES 1 the image's texture grows to the next powers of two, 100 to 128 and 60 to 64; ES 2
	// keeps the image size.
	const int tw = TypeParam::es == 1 ? 128 : 100;
	const int th = TypeParam::es == 1 ? 64 : 60;
	EXPECT_EQ(tw, image->getTexture()->width());
	EXPECT_EQ(th, image->getTexture()->height());

	image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 100, 60, 100.0f, 60.0f);
	this->context->flush();
	gr::VertexFormat vf;
	vf.addPosition(gr::VertexFormat::DF_F3);
	vf.addTextureCoordinate(gr::VertexFormat::DF_F2);
	lang::Ptr<gr::Primitive> p = this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, 6, 0);
	math::float4 uv[6];
	p->getVertexTextureCoordinates(0, 0, uv, 6);
	// The sixth vertex's coordinates are the image size over the texture size: on ES 1, 100 / 128
	// = 0.78125 and 60 / 64 = 0.9375; on ES 2, both are 1.
	EXPECT_FLOAT_EQ(100.0f / float(tw), uv[5].x);
	EXPECT_FLOAT_EQ(60.0f / float(th), uv[5].y);
}

TYPED_TEST(GlWithoutExtensionsChild, ETC1BecomesR5G6B5)
{
	// ETC1 is off on this device, so an 8 x 8 ETC1 texture is expected to be made as R5G6B5
	// instead.
	lang::Ptr<gr::Texture> t = this->context->createTexture(8, 8, 0, gr::SurfaceFormat::ETC1_RGB_4BPP, 0);
	EXPECT_EQ(gr::SurfaceFormat::R5G6B5, t->format().type());
}
