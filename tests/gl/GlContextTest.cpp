// GL context on both builds: factory, state mirror, viewport, clipping,
// clearing, the dynamic primitive pool and extension tests.

#include "GlBuild.h"

#include <gr/GraphicsException.h>
#include <gr/Texture.h>
#include <gr/gl/GL_createContext.h>

#include <GLES2/gl2.h>

using namespace gltest;

template<class B>
class GlContextTest : public GlTest<B>
{
};
TYPED_TEST_SUITE(GlContextTest, Builds, BuildNames);

// The fixture adds nothing to GlTest<B>; TYPED_TEST_SUITE runs every test below once for each type
// in Builds, naming each run with BuildNames.
TYPED_TEST(GlContextTest, FactorySwapsLandscapeSizeAndSetsTheViewport)
{
	// A 768 x 1024 surface in landscape orientation must come out 1024 wide and 768 high, with the
	// viewport covering the whole swapped size.
	this->recreate(768, 1024, gr::Context::ORIENTATION_LANDSCAPE_LEFT);
	EXPECT_EQ(1024, this->context->width());
	EXPECT_EQ(768, this->context->height());
	EXPECT_EQ(gr::Rect(0, 0, 1024, 768), this->context->viewport());
	EXPECT_EQ(gr::SurfaceFormat::B8G8R8, this->context->surfaceFormat().type());
	EXPECT_TRUE(this->context->ready());
	EXPECT_EQ(TypeParam::es == 1 ? gr::Context::PLATFORM_GLES1 : gr::Context::PLATFORM_GLES2, this->context->platform());
	// find returns 0 only when GL_VERSION starts with the build's prefix, so a prefix found later
	// in the string still fails.
	const std::string version = reinterpret_cast<const char*>(TypeParam::table().GetString(GL_VERSION));
	EXPECT_EQ(0u, version.find(TypeParam::es == 1 ? "OpenGL ES-CM 1.1" : "OpenGL ES 2.0")) << version;
	expectMirrorMatchesGL(TypeParam::es, "after construction");
}

TYPED_TEST(GlContextTest, RunTimeFactoryPicksTheBuild)
{
	this->context = nullptr;
	// The run-time factory picks the concrete class from the platform value, and the dynamic_cast
	// checks it built this build's Context type.
	this->context = gr::GL_createContext(TypeParam::es == 1 ? gr::Context::PLATFORM_GLES1 : gr::Context::PLATFORM_GLES2,
		32, 16, gr::Context::ORIENTATION_PORTRAIT, countPresent, &presents(), Session::getProcAddress);
	EXPECT_NE(nullptr, dynamic_cast<typename TypeParam::Context*>(this->context.get()));
	// PlatformType(7) is neither GLES platform, so the factory must throw GraphicsException rather
	// than return a context.
	EXPECT_THROW(gr::GL_createContext(gr::Context::PlatformType(7), 32, 16, gr::Context::ORIENTATION_PORTRAIT, countPresent,
					 &presents(), Session::getProcAddress),
		gr::GraphicsException);
}

TYPED_TEST(GlContextTest, ViewportIsFlippedIssuedOnceAndSkippedWhenRepeated)
{
	this->recreate(1024, 768);
	Recorder rec(TypeParam::es);
	this->context->setViewport(gr::Rect(10, 20, 110, 70));
	// GL's viewport origin is bottom-left: the rectangle (10, 20)-(110, 70) on a 768-high surface
	// becomes x 10, y 768 - 70 = 698, width 100, height 50.
	EXPECT_EQ(std::vector<std::string>{"Viewport(10,698,100,50)"}, rec.calls("Viewport"));
	rec.clear();
	this->context->setViewport(gr::Rect(10, 20, 110, 70));
	// Setting the same viewport again must reach GL with no call at all.
	EXPECT_EQ(0, rec.total());
	expectMirrorMatchesGL(TypeParam::es, "viewport");
}

TYPED_TEST(GlContextTest, ClipRectangleBecomesAScissorBoxWithinTheMirror)
{
	struct Case
	{
		gr::Rect clip;
		const char* scissor;
	};
	// Each clip rectangle is flipped like the viewport and never clamped to the surface: (50,
	// 0)-(40, 10) has a negative width and gives width 0 at y 768 - 10 = 758; (-100, -100)-(2000,
	// 2000) gives y 768 - 2000 = -1232 and size 2100; the huge rectangle keeps size 64000.
	const Case cases[] = {
		{gr::Rect(50, 0, 40, 10), "Scissor(50,758,0,10)"},
		{gr::Rect(-100, -100, 2000, 2000), "Scissor(-100,-1232,2100,2100)"},
		{gr::Rect(-32000, -32000, 32000, 32000), "Scissor(-32000,-31232,64000,64000)"},
		{gr::Rect(0, 0, 1024, 768), "Scissor(0,0,1024,768)"},
	};
	this->recreate(1024, 768);
	Recorder rec(TypeParam::es);
	for (const Case& c : cases)
	{
		rec.clear();
		this->context->setClipRect(c.clip);
		EXPECT_EQ(std::vector<std::string>{c.scissor}, rec.calls("Scissor")) << c.scissor;
		rec.clear();
		// Repeating the same clip rectangle must issue no second Scissor call.
		this->context->setClipRect(c.clip);
		EXPECT_EQ(0, rec.count("Scissor")) << c.scissor;
		expectMirrorMatchesGL(TypeParam::es, c.scissor);
	}
	rec.clear();
	// Once a scissor box has been set, changing it again issues no Enable, so the scissor test is
	// not re-enabled per call.
	this->context->setClipRect(gr::Rect(0, 0, 10, 10));
	EXPECT_EQ(0, rec.count("Enable")) << "the scissor test stays on";
}

TYPED_TEST(GlContextTest, ClearingTwiceSetsTheClearColourOnceAndLeavesDepthWritesOff)
{
	Recorder rec(TypeParam::es);
	// Clear(16640) is GL_COLOR_BUFFER_BIT (16384) plus GL_DEPTH_BUFFER_BIT (256); after this clear
	// the mirror must report depth writes off.
	this->context->clear(0xFF000000, true, true, false);
	EXPECT_EQ(std::vector<std::string>{"ClearColor(0,0,0,1)"}, rec.calls("ClearColor"));
	EXPECT_EQ(std::vector<std::string>{"Clear(16640)"}, rec.calls("Clear"));
	EXPECT_EQ(std::vector<std::string>{"DepthMask(0)"}, rec.calls("DepthMask"));
	EXPECT_FALSE(this->mirror().depthMask);
	expectMirrorMatchesGL(TypeParam::es, "first clear");

	rec.clear();
	// The clear colour is unchanged, so ClearColor is skipped, but clearing depth turns the depth
	// mask on for the clear and back off after it.
	this->context->clear(0xFF000000, true, true, false);
	EXPECT_EQ(0, rec.count("ClearColor"));
	EXPECT_EQ((std::vector<std::string>{"DepthMask(1)", "DepthMask(0)"}), rec.calls("DepthMask"));
	expectMirrorMatchesGL(TypeParam::es, "second clear");

	rec.clear();
	// The colour is ARGB: alpha 0x80 = 128 / 255 = 0.501961 and red 0xFF = 1; clearing colour only
	// gives Clear(16384) and no DepthMask call.
	this->context->clear(0x80FF0000, true, false, false);
	EXPECT_EQ(std::vector<std::string>{"ClearColor(1,0,0,0.501961)"}, rec.calls("ClearColor"));
	EXPECT_EQ(std::vector<std::string>{"Clear(16384)"}, rec.calls("Clear"));
	EXPECT_EQ(0, rec.count("DepthMask"));
	expectMirrorMatchesGL(TypeParam::es, "colour only");
}

TYPED_TEST(GlContextTest, ClearFillsTheClipRectangleOnly)
{
	this->context->clear(0xFF000000, true, false, false);
	// The second clear sets the clip rectangle through the 2-D render state, so only the 8 x 8
	// corner turns green and (20, 20) stays black from the first clear.
	this->context->getRenderState2D().clipRect = gr::Rect(0, 0, 8, 8);
	this->context->clear(0xFF00FF00, true, false, false);
	const Pixel in = readPixel(TypeParam::es, 4, 4);
	const Pixel out = readPixel(TypeParam::es, 20, 20);
	EXPECT_EQ(255, in.g);
	EXPECT_EQ(0, out.g);
}

TYPED_TEST(GlContextTest, DynamicPrimitivePoolRoundsUpToMultiplesOf32AndReuses)
{
	gr::VertexFormat vf;
	vf.addPosition(gr::VertexFormat::DF_F3);
	// Requests round up to a multiple of 32: 10 vertices and 12 indices both become 32.
	lang::Ptr<gr::Primitive> a = this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, 10, 12);
	EXPECT_EQ(32, a->vertices());
	EXPECT_EQ(32, a->indices());
	// 20 vertices and 30 indices still fit the 32-sized primitive, so the pool hands back the same
	// one.
	EXPECT_EQ(a, this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, 20, 30));
	// 40 vertices do not fit 32, so a new primitive of 64 vertices is made; asking for 0 indices
	// is allowed.
	lang::Ptr<gr::Primitive> b = this->context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLES, vf, 40, 0);
	EXPECT_NE(a, b);
	EXPECT_EQ(64, b->vertices());
	// A different primitive type gets its own pool entry even when the counts fit, and 0 indices
	// stays 0, so the pool ends with three primitives.
	lang::Ptr<gr::Primitive> c = this->context->getDynamicPrimitive(gr::Primitive::PRIM_LINES, vf, 2, 0);
	EXPECT_NE(a, c);
	EXPECT_EQ(32, c->vertices());
	EXPECT_EQ(0, c->indices());
	EXPECT_EQ(3, this->gl()->dynamicPrimitives());
}

TYPED_TEST(GlContextTest, ExtensionsAreWholeWords)
{
	// Only a whole name from the extension list counts: empty, null, two names joined by a space,
	// a prefix, a suffix and a truncated name all fail.
	EXPECT_FALSE(this->gl()->isExtensionSupported(""));
	EXPECT_FALSE(this->gl()->isExtensionSupported(nullptr));
	EXPECT_FALSE(this->gl()->isExtensionSupported("GL_OES_texture_npot GL_OES_depth24"));
	EXPECT_FALSE(this->gl()->isExtensionSupported("GL_OES_texture"));
	EXPECT_FALSE(this->gl()->isExtensionSupported("texture_npot"));
	EXPECT_FALSE(this->gl()->isExtensionSupported("GL_OES_texture_npo"));
	EXPECT_TRUE(this->gl()->isExtensionSupported("GL_OES_texture_npot"));
	EXPECT_TRUE(this->gl()->isExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture"));
	EXPECT_FALSE(this->gl()->isExtensionSupported("GL_IMG_texture_compression_pvrtc"));
}

TYPED_TEST(GlContextTest, ANewContextDoesNotTrustTheMirrorOfAnEarlierOne)
{
	// The first context leaves a red clear colour in the mirror...
	this->context->clear(0xFFFF0000, true, false, false);
	this->context = nullptr;
	// ...a fresh GL context starts from GL's defaults.
	this->session.reset();
	this->session.reset(new Session(TypeParam::es));
	ASSERT_EQ("", this->session->error());
	this->context = TypeParam::create(Session::WIDTH, Session::HEIGHT);
	Recorder rec(TypeParam::es);
	this->context->clear(0xFFFF0000, true, false, false);
	// Although the earlier mirror held red, the new context must issue ClearColor once, and the
	// red pixel read back shows the clear used red.
	EXPECT_EQ(1, rec.count("ClearColor"));
	EXPECT_EQ(255, readPixel(TypeParam::es, 10, 10).r);
	expectMirrorMatchesGL(TypeParam::es, "second context");
}

TYPED_TEST(GlContextTest, ResetToTheSameSizeMakesNoCallAndLandscapeSwaps)
{
	Recorder rec(TypeParam::es);
	// Resetting to the size the context already has makes no GL call.
	this->context->reset(Session::WIDTH, Session::HEIGHT);
	EXPECT_EQ(0, rec.total());

	// In landscape, reset(768, 1024) still yields 1024 x 768; after switching to portrait the same
	// reset keeps 768 x 1024 and a matching viewport.
	this->recreate(768, 1024, gr::Context::ORIENTATION_LANDSCAPE_RIGHT);
	this->context->reset(768, 1024);
	EXPECT_EQ(1024, this->context->width());
	EXPECT_EQ(768, this->context->height());
	this->context->setOrientation(gr::Context::ORIENTATION_PORTRAIT);
	this->context->reset(768, 1024);
	EXPECT_EQ(768, this->context->width());
	EXPECT_EQ(gr::Rect(0, 0, 768, 1024), this->context->viewport());
}

TYPED_TEST(GlContextTest, PresentFlushesThenCallsTheHost)
{
	// The fill is only queued in the batcher; present must flush it to zero pending vertices and
	// call the host callback once.
	presents() = 0;
	this->context->fillRect2D(0xFFFFFFFF, 0, 0, 10, 10);
	EXPECT_GT(this->batcher()->pendingVertices(), 0);
	this->context->present();
	EXPECT_EQ(0, this->batcher()->pendingVertices());
	EXPECT_EQ(1, presents());
}

TYPED_TEST(GlContextTest, ADeletedTextureLeavesTheMirror)
{
	lang::Ptr<gr::Texture> texture = this->context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	const uint32_t name = static_cast<typename TypeParam::Texture*>(texture.get())->textureName();
	// The texture is bound straight through the state on unit 1; dropping the last pointer to it
	// must clear its name from every unit in the mirror.
	TypeParam::State::setActiveTexture(GL_TEXTURE0 + 1);
	TypeParam::State::bindTexture(name);
	texture = nullptr;
	for (uint32_t bound : this->mirror().boundTexture)
		EXPECT_NE(name, bound);
	expectMirrorMatchesGL(TypeParam::es, "texture deleted");
}

TYPED_TEST(GlContextTest, CapabilitiesAreMirroredPerTextureUnit)
{
	Recorder rec(TypeParam::es);
	TypeParam::State::setActiveTexture(GL_TEXTURE0 + 3);
	// Under ES 1 only, GL_TEXTURE_2D (3553) is enabled on unit 3; the mirror keeps it under a key
	// other than GL_TEXTURE_2D's own value 0x0DE1, and the repeated enable makes no second call.
	if (TypeParam::es == 1)
	{
		TypeParam::State::enable(GL_TEXTURE_2D);
		EXPECT_TRUE(this->mirror().capabilities.at(0x0DE4));
		EXPECT_FALSE(this->mirror().capabilities.at(0x0DE1));
		TypeParam::State::enable(GL_TEXTURE_2D);
	}
	// Repeated enables and disables of GL_BLEND (3042) are filtered by the mirror, so each reaches
	// GL once.
	TypeParam::State::enable(GL_BLEND);
	TypeParam::State::enable(GL_BLEND);
	TypeParam::State::disable(GL_BLEND);
	TypeParam::State::disable(GL_BLEND);
	const std::vector<std::string> enables = TypeParam::es == 1 ? std::vector<std::string>{"Enable(3553)", "Enable(3042)"} : std::vector<std::string>{"Enable(3042)"};
	EXPECT_EQ(enables, rec.calls("Enable"));
	EXPECT_EQ(std::vector<std::string>{"Disable(3042)"}, rec.calls("Disable"));
	expectMirrorMatchesGL(TypeParam::es, "capabilities");
}

TYPED_TEST(GlContextTest, CachedStatesReplaceTheMirrorWithoutGLCalls)
{
	TypeParam::State::enable(GL_BLEND);
	// saveCachedState stores the mirror under a name; restoring it, restoring an unknown name (a
	// no-op) and resetCachedState all change only the mirror, with no GL call.
	this->context->saveCachedState("a");
	TypeParam::State::disable(GL_BLEND);
	Recorder rec(TypeParam::es);
	this->context->restoreCachedState("a");
	EXPECT_TRUE(this->mirror().capabilities.at(GL_BLEND));
	this->context->restoreCachedState("never saved");
	EXPECT_TRUE(this->mirror().capabilities.at(GL_BLEND));
	this->context->resetCachedState();
	EXPECT_FALSE(this->mirror().capabilities.at(GL_BLEND));
	EXPECT_EQ(0, rec.total());
}

TYPED_TEST(GlContextTest, CubeTexturesAreRefused)
{
	try
	{
		// The context has no cube textures: the call must throw GraphicsException with exactly
		// this message.
		this->context->createCubeTexture("sky.dds");
		FAIL() << "no exception";
	}
	catch (const gr::GraphicsException& e)
	{
		EXPECT_STREQ("Cube textures not supported", e.what());
	}
}
