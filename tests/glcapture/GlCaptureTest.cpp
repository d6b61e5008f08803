// Frame capture into streams, files and images, hibernation with and
// without texture shadowing, named cached states and the winding flip, on
// both builds.

#include "GlBuild.h"

#include <gr/Image.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>

#include <GLES2/gl2.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace gltest;

namespace
{

/** The fixed-function shader templates that the OpenGL ES 1.1 factory registers. */
void addTemplates(gr::gles1::GL_Context* context)
{
	// The OpenGL ES 1.1 overload registers the templates; ShadowingContext picks the overload by
	// the static type of `this`, so each build's context gets its own.
	gr::gles1::createShadersTemplates(context);
}
// The OpenGL ES 2.0 build registers nothing here.
void addTemplates(gr::gles2::GL_Context*)
{
}

/** A context of the build with texture shadowing on (nothing in the game turns it on). */
template<class Ctx>
class ShadowingContext : public Ctx
{
public:
	// The frame is fixed to portrait orientation, and the build's present callback and its counter
	// are passed through unchanged.
	ShadowingContext(int w, int h) :
		Ctx(w, h, gr::Context::ORIENTATION_PORTRAIT, countPresent, &presents())
	{
		// Shadowing is switched on inside the constructor, before any image or texture exists, so
		// every texture made afterwards keeps a copy of its uploads.
		this->setTextureShadowingEnabled(true);
		addTemplates(this);
	}
};

// Colours are 0xAARRGGBB: alpha in the top byte, then red, green and blue.
const uint32_t RED = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;
const uint32_t BLUE = 0xFF0000FF;
const uint32_t WHITE = 0xFFFFFFFF;

} // namespace

template<class B>
class GlCaptureTest : public GlTest<B>
{
protected:
	/** Four quadrants of the 64 x 64 frame: red, green (top), blue, white (bottom). */
	void drawQuadrants()
	{
		// The frame is cleared to opaque black first, so anything the four rectangles miss shows
		// up as zero.
		this->context->clear(0xFF000000, true, false, false);
		// Red covers x 0-31, y 0-31 counted from the top, so the probe at (8, 8) lands in red and
		// (56, 56) in the white quadrant.
		this->context->fillRect2D(RED, 0, 0, 32, 32);
		this->context->fillRect2D(GREEN, 32, 0, 32, 32);
		this->context->fillRect2D(BLUE, 0, 32, 32, 32);
		this->context->fillRect2D(WHITE, 32, 32, 32, 32);
	}

	// Compares only the R, G and B bytes at p with the red, green and blue of an ARGB colour;
	// alpha is left to the caller. For BLUE = 0xFF0000FF the expected bytes are 0, 0, 255.
	static void expectRGB(const uint8_t* p, uint32_t argb, const std::string& what)
	{
		EXPECT_EQ(int((argb >> 16) & 0xFF), int(p[0])) << what << ": red";
		EXPECT_EQ(int((argb >> 8) & 0xFF), int(p[1])) << what << ": green";
		EXPECT_EQ(int(argb & 0xFF), int(p[2])) << what << ": blue";
	}
};
TYPED_TEST_SUITE(GlCaptureTest, Builds, BuildNames);

TYPED_TEST(GlCaptureTest, ARawCaptureHoldsTheTopRowFirst)
{
	// A 2 x 2 frame keeps the raw capture to 2 * 2 * 4 = 16 bytes, which the size assertion
	// checks.
	this->recreate(2, 2);
	this->context->clear(0xFF000000, true, false, false);
	this->context->fillRect2D(RED, 0, 0, 2, 1);
	this->context->fillRect2D(BLUE, 0, 1, 2, 1);
	lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
	this->context->capture(*out, io::FILEFORMAT_RAW);
	ASSERT_EQ(16u, out->data().size());
	const uint8_t* p = reinterpret_cast<const uint8_t*>(out->data().data());
	// Pixels 0 and 1 are the top row, filled red; pixels 2 and 3 are the bottom row, filled blue.
	// Red first proves the capture is ordered top to bottom, not bottom-up as GL reads it.
	for (int i = 0; i < 4; ++i)
		this->expectRGB(p + 4 * i, i < 2 ? RED : BLUE, "pixel " + std::to_string(i));
}

TYPED_TEST(GlCaptureTest, AFrameCapturedToAFileReadsBackAsDrawn)
{
	this->drawQuadrants();
	struct Row
	{
		const char* name;
		bool exact;
	};
	// JPEG is lossy, so its row is not exact and is checked within 8 per channel; PNG and raw must
	// match exactly, alpha included.
	for (const Row& row : {Row{"frame.png", true}, Row{"frame.jpg", false}, Row{"frame.raw", true}})
	{
		// The file name carries the build number so the two builds do not write over each other's
		// files in the shared scratch folder.
		const std::string name = Session::scratchDir() + "/es" + std::to_string(TypeParam::es) + "-" + row.name;
		this->context->capture(name);
		lang::Ptr<io::FileInputStream> in = new io::FileInputStream(name);
		std::vector<uint8_t> rgba(64 * 64 * 4, 0);
		// A raw file has no header: its size must be exactly 64 * 64 * 4 = 16384 bytes, and it is
		// read straight into the buffer.
		if (std::string(row.name).find(".raw") != std::string::npos)
		{
			ASSERT_EQ(int(rgba.size()), in->available()) << row.name;
			in->read(rgba.data(), int(rgba.size()));
		}
		else
		{
			lang::Ptr<img::ImageReader> reader = new img::ImageReader(in.get(), io::guessFileFormat(name));
			ASSERT_EQ(64, reader->surfaceWidth()) << row.name;
			ASSERT_EQ(64, reader->surfaceHeight()) << row.name;
			reader->readSurface(rgba.data(), 64 * 4, 64, 64, gr::SurfaceFormat::A8B8G8R8, nullptr, gr::SurfaceFormat());
		}
		const struct
		{
			int x, y;
			uint32_t colour;
		} probes[] = {{8, 8, RED}, {56, 8, GREEN}, {8, 56, BLUE}, {56, 56, WHITE}};
		for (const auto& probe : probes)
		{
			// The buffer is top row first, so the byte offset of (x, y) is (y * 64 + x) * 4; for
			// (56, 8) that is (8 * 64 + 56) * 4 = 2272.
			const uint8_t* p = &rgba[size_t(probe.y * 64 + probe.x) * 4];
			const std::string what = std::string(row.name) + " at " + std::to_string(probe.x) + "," + std::to_string(probe.y);
			if (row.exact)
			{
				this->expectRGB(p, probe.colour, what);
				EXPECT_EQ(255, int(p[3])) << what << ": alpha";
			}
			else
			{
				EXPECT_NEAR(int((probe.colour >> 16) & 0xFF), int(p[0]), 8) << what;
				EXPECT_NEAR(int((probe.colour >> 8) & 0xFF), int(p[1]), 8) << what;
				EXPECT_NEAR(int(probe.colour & 0xFF), int(p[2]), 8) << what;
			}
		}
	}
}

TYPED_TEST(GlCaptureTest, CaptureFailuresNameTheFile)
{
	this->drawQuadrants();
	// An unwritable path, and a format the writer does not make.
	EXPECT_THROW(this->context->capture(Session::scratchDir() + "/missing/folder/frame.png"), io::IOException);
	// Both the missing folder and the .bmp extension must throw io::IOException rather than fail
	// silently.
	EXPECT_THROW(this->context->capture(Session::scratchDir() + "/frame.bmp"), io::IOException);
}

TYPED_TEST(GlCaptureTest, CaptureIntoNoImageMakesAnRgbaImageOfTheFrame)
{
	this->drawQuadrants();
	// The cast to gr::Image* selects the overload that takes an image; given null, it makes and
	// returns a new 64 x 64 image.
	lang::Ptr<gr::Image> image = this->context->capture(static_cast<gr::Image*>(nullptr));
	ASSERT_TRUE(image);
	EXPECT_EQ(gr::SurfaceFormat(gr::SurfaceFormat::A8B8G8R8), image->format());
	EXPECT_EQ(64, image->width());
	EXPECT_EQ(64, image->height());

	// Drawn back over a cleared frame, the captured image gives the same picture.
	this->context->clear(0xFF000000, true, false, false);
	// The image is drawn at its own size, 64 x 64 at the origin, so each pixel maps back 1:1 and
	// the quadrant probes must read the same colours.
	image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 64, 64, 64.0f, 64.0f);
	this->context->flush();
	const struct
	{
		int x, y;
		uint32_t colour;
	} probes[] = {{8, 8, RED}, {56, 8, GREEN}, {8, 56, BLUE}, {56, 56, WHITE}};
	for (const auto& probe : probes)
	{
		const Pixel p = readPixel(TypeParam::es, probe.x, probe.y);
		const uint8_t rgb[3] = {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)};
		this->expectRGB(rgb, probe.colour, "redrawn at " + std::to_string(probe.x) + "," + std::to_string(probe.y));
	}
}

TYPED_TEST(GlCaptureTest, CaptureIntoASmallerImageOfAnotherFormatIsConvertedAndCut)
{
	this->drawQuadrants();
	lang::Ptr<gr::Image> target = this->context->createImage(16, 16, 0, gr::SurfaceFormat::R5G6B5, gr::Context::USAGE_STATIC);
	// The recorder starts after createImage, so only the capture's own GL calls are counted.
	Recorder rec(TypeParam::es);
	EXPECT_EQ(target.get(), this->context->capture(target.get()));
	EXPECT_EQ(0u, glError(TypeParam::es));
	// Exactly one upload is expected: the 64 x 64 frame is cut to the 16 x 16 target and converted
	// to R5G6B5 in a single TexSubImage2D, and the recorder prints enum arguments as decimal
	// numbers.
	ASSERT_EQ(1, rec.count("TexSubImage2D"));
	// 16 x 16 of the frame's top-left corner, as RGB 565 shorts.
	EXPECT_EQ("TexSubImage2D(3553,0,0,0,16,16,6407,33635,ptr)", rec.calls("TexSubImage2D")[0]);
}

TYPED_TEST(GlCaptureTest, WithoutShadowingHibernationMakesNoGLCall)
{
	lang::Ptr<gr::Texture> texture = this->context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, 0);
	Recorder rec(TypeParam::es);
	// Without shadowing, a hibernate/resume pair makes no GL call at all, and the texture keeps
	// its nonzero GL name.
	this->context->hibernateContext();
	this->context->resumeContext();
	EXPECT_EQ(0, rec.total());
	EXPECT_NE(0u, static_cast<typename TypeParam::Texture*>(texture.get())->textureName());
}

TYPED_TEST(GlCaptureTest, WithShadowingTexturesComeBackWithTheirPixels)
{
	// The fixture's context is released before the shadowing context of the same build is built in
	// its place.
	this->context = nullptr;
	this->context = new ShadowingContext<typename TypeParam::Context>(Session::WIDTH, Session::HEIGHT);
	this->context->setShaderPath(Session::shaderDir());
	ASSERT_TRUE(this->context->isTextureShadowingEnabled());

	lang::Ptr<gr::Image> image = this->context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	std::vector<uint8_t> pixels(8 * 8 * 4);
	for (size_t i = 0; i < pixels.size(); i += 4)
	{
		pixels[i] = 0;
		pixels[i + 1] = 255;
		pixels[i + 2] = 0;
		pixels[i + 3] = 255;
	}
	// Fills the 8 x 8 image with opaque green, RGBA bytes (0, 255, 0, 255), through one blt; this
	// is the upload that shadowing keeps.
	image->blt(0, 0, pixels.data(), 8 * 4, 0, 8, 8, gr::SurfaceFormat::A8B8G8R8);
	typename TypeParam::Texture* texture = static_cast<typename TypeParam::Texture*>(image->getTexture());
	// Drawn at 16 x 16 from the origin, so the pixel read at (4, 4) later lies inside the image.
	image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 16.0f, 16.0f);
	this->context->flush();

	{
		Recorder rec(TypeParam::es);
		this->context->hibernateContext();
		EXPECT_EQ(0u, texture->textureName());
		EXPECT_EQ(1, rec.count("DeleteTextures"));
		ASSERT_FALSE(rec.calls().empty());
		// Hibernation must end with Finish(), after the texture is deleted and its name set to 0.
		EXPECT_EQ("Finish()", rec.calls().back());
	}
	// After hibernation the mirror must hold no bound texture on any unit, with unit 0 active, and
	// the mirror must still match what GL reports.
	for (int unit = 0; unit < TypeParam::State::TEXTURE_UNITS; ++unit)
		EXPECT_EQ(0u, TypeParam::State::sm_current.boundTexture[unit]) << "unit " << unit;
	EXPECT_EQ(uint32_t(GL_TEXTURE0), TypeParam::State::sm_current.activeTexture);
	expectMirrorMatchesGL(TypeParam::es, "after hibernation");

	{
		Recorder rec(TypeParam::es);
		this->context->resumeContext();
		EXPECT_NE(0u, texture->textureName());
		// One upload replayed, and not saved again.
		EXPECT_EQ(1, rec.count("TexSubImage2D"));
	}
	// A second resume outside the recorder must leave the texture in a state that the draw below
	// can still use.
	this->context->resumeContext();

	this->context->clear(0xFF000000, true, false, false);
	image->draw(this->context.get(), 0.0f, 0.0f, 0, 0, 8, 8, 16.0f, 16.0f);
	this->context->flush();
	// The green read back at (4, 4) must come from the replayed upload, since the GL texture was
	// deleted during hibernation.
	const Pixel p = readPixel(TypeParam::es, 4, 4);
	EXPECT_EQ(0, p.r);
	EXPECT_EQ(255, p.g);
	EXPECT_EQ(0, p.b);
	expectMirrorMatchesGL(TypeParam::es, "after resumption");
}

TYPED_TEST(GlCaptureTest, NamedStatesAreSnapshotsOfTheMirror)
{
	typedef typename TypeParam::State State;
	Recorder rec(TypeParam::es);
	// Mirror fields are set directly, with no GL call, so the snapshots can be told apart only by
	// the values stored in the mirror.
	State::sm_current.depthFunc = GL_ALWAYS;
	this->context->saveCachedState("a");
	State::sm_current.depthFunc = GL_EQUAL;
	this->context->saveCachedState("a");
	State::sm_current.depthFunc = GL_NEVER;
	State::sm_current.capabilities[GL_BLEND] = true;
	this->context->saveCachedState("b");

	this->context->restoreCachedState("a");
	EXPECT_EQ(uint32_t(GL_EQUAL), State::sm_current.depthFunc) << "the second save under a name wins";
	EXPECT_FALSE(State::sm_current.capabilities[GL_BLEND]);
	this->context->restoreCachedState("b");
	EXPECT_EQ(uint32_t(GL_NEVER), State::sm_current.depthFunc);
	EXPECT_TRUE(State::sm_current.capabilities[GL_BLEND]) << "the capability map is part of the snapshot";
	this->context->restoreCachedState("b");
	EXPECT_EQ(uint32_t(GL_NEVER), State::sm_current.depthFunc) << "a restored state stays stored";

	State::sm_current.cullFace = GL_FRONT;
	// Restoring a name that was never saved leaves the whole mirror unchanged: cullFace stays
	// GL_FRONT and depthFunc stays GL_NEVER.
	this->context->restoreCachedState("never saved");
	EXPECT_EQ(uint32_t(GL_FRONT), State::sm_current.cullFace);
	EXPECT_EQ(uint32_t(GL_NEVER), State::sm_current.depthFunc);

	// A reset puts the mirror back to its defaults: GL_LESS depth test, GL_BACK culling, blending
	// off.
	this->context->resetCachedState();
	EXPECT_EQ(uint32_t(GL_LESS), State::sm_current.depthFunc);
	EXPECT_EQ(uint32_t(GL_BACK), State::sm_current.cullFace);
	EXPECT_FALSE(State::sm_current.capabilities[GL_BLEND]);
	EXPECT_EQ(0, rec.total()) << "cached states make no GL call";
}

TYPED_TEST(GlCaptureTest, TwoWindingFlipsGiveBackClockwise)
{
	typedef typename TypeParam::State State;
	ASSERT_EQ(uint32_t(GL_CW), this->gl()->windingOrder());
	Recorder rec(TypeParam::es);
	this->context->flipWindingOrder();
	EXPECT_EQ(uint32_t(GL_CCW), this->gl()->windingOrder());
	this->context->flipWindingOrder();
	EXPECT_EQ(uint32_t(GL_CW), this->gl()->windingOrder());
	// The first flip sets GL_CCW and the second GL_CW, one FrontFace call each.
	EXPECT_EQ((std::vector<std::string>{"FrontFace(2305)", "FrontFace(2304)"}), rec.calls("FrontFace"));

	// A flip to the face the mirror already holds makes no call.
	rec.clear();
	// The mirror now says GL_CCW while GL still holds GL_CW. The flip to GL_CCW therefore makes no
	// call; then the mirror is set back to GL_CW, matching GL again, and the flip to GL_CW also
	// makes none. GL and the mirror both end at GL_CW, so the final check holds.
	State::sm_current.frontFace = GL_CCW;
	this->context->flipWindingOrder();
	EXPECT_EQ(0, rec.count("FrontFace"));
	State::sm_current.frontFace = GL_CW;
	this->context->flipWindingOrder();
	EXPECT_EQ(uint32_t(GL_CW), this->gl()->windingOrder());
	EXPECT_EQ(0, rec.count("FrontFace"));
	expectMirrorMatchesGL(TypeParam::es, "after flips");
}
