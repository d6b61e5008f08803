// Pixels drawn by both builds: a rectangle, a line, a circle and a rotated,
// faded sprite from a PNG, read back with glReadPixels.

#include "GlBuild.h"

#include <gr/Image.h>
#include <io/FileInputStream.h>
#include <lang/Math.h>

#include <cmath>
#include <cstdlib>

using namespace gltest;

namespace
{

/** Draws the test scene on the current context of the build and returns the frame. */
std::vector<uint8_t> drawScene(gr::Context* context, int es)
{
	context->clear(0xFF000000, true, true, false);
	// The rectangle covers x 4 to 15 and y 4 to 11, so the checks at 15,11 fall inside it and
	// those at 16,8 and 8,12 fall outside.
	context->fillRect2D(0xFFFF0000, 4, 4, 12, 8);
	context->drawLine2D(0xFF00FF00, 4, 30, 60, 30, 3);
	// The radius is 8, so 54,12 (6 away) is inside, while 58,12 (10 away) and 41,5 (about 9.9
	// away) are outside.
	context->fillCircle2D(0xFF0000FF, 48, 12, 8);

	// An opaque yellow 16 x 16 picture, turned 45 degrees about its centre and faded to half.
	std::vector<uint8_t> rgba(16 * 16 * 4);
	for (size_t i = 0; i < rgba.size(); i += 4)
	{
		rgba[i] = 255;
		rgba[i + 1] = 255;
		rgba[i + 2] = 0;
		rgba[i + 3] = 255;
	}
	// The picture goes through a PNG file and is loaded back, so image loading is part of the
	// scene.
	const std::string png = writePNG("sprite.png", 16, 16, rgba);
	lang::Ptr<io::FileInputStream> in = new io::FileInputStream(png);
	lang::Ptr<gr::Image> image = context->createImage(*in, png);

	gr::RenderState2D& rs = context->getRenderState2D();
	// A copy of the render state is restored after the flush, so the rotation and fade do not
	// reach later drawing.
	const gr::RenderState2D saved = rs;
	const float a = lang::Math::PI / 4.0f;
	rs.angle = a;
	// A 45 degree rotation: cos and sin are both about 0.7071.
	rs.m00 = std::cos(a);
	rs.m01 = std::sin(a);
	rs.m10 = -std::sin(a);
	rs.m11 = std::cos(a);
	// The pivot is the picture's centre, and half alpha over black turns yellow into about
	// 128,128,0.
	rs.pivotX = 8.0f;
	rs.pivotY = 8.0f;
	rs.alphaFactor = 0.5f;
	// Drawn at 16,40, so its centre lands at 24,48.
	image->draw(context, 16.0f, 40.0f, 0, 0, 16, 16, 16.0f, 16.0f);
	// The sprite is flushed while the rotated state is still set.
	context->flush();
	rs = saved;

	return readFrame(es);
}

void expectPixel(int es, int x, int y, int r, int g, int b, const char* what)
{
	const Pixel p = readPixel(es, x, y);
	// A tolerance of 2 per channel absorbs rounding, such as the half fade giving 127 or 128.
	EXPECT_NEAR(r, p.r, 2) << what << " at " << x << "," << y;
	EXPECT_NEAR(g, p.g, 2) << what << " at " << x << "," << y;
	EXPECT_NEAR(b, p.b, 2) << what << " at " << x << "," << y;
}

} // namespace

template<class B>
class GlPixelTest : public GlTest<B>
{
};
TYPED_TEST_SUITE(GlPixelTest, Builds, BuildNames);

TYPED_TEST(GlPixelTest, SceneShowsTheExpectedPixels)
{
	const int es = TypeParam::es;
	drawScene(this->context.get(), es);
	expectPixel(es, 8, 8, 255, 0, 0, "rectangle");
	expectPixel(es, 15, 11, 255, 0, 0, "rectangle's last pixel");
	expectPixel(es, 16, 8, 0, 0, 0, "right of the rectangle");
	expectPixel(es, 8, 12, 0, 0, 0, "below the rectangle");
	expectPixel(es, 30, 30, 0, 255, 0, "line");
	expectPixel(es, 30, 34, 0, 0, 0, "beside the line");
	expectPixel(es, 48, 12, 0, 0, 255, "circle centre");
	expectPixel(es, 54, 12, 0, 0, 255, "inside the circle");
	expectPixel(es, 58, 12, 0, 0, 0, "outside the circle");
	expectPixel(es, 41, 5, 0, 0, 0, "outside the circle, diagonal");
	expectPixel(es, 24, 48, 128, 128, 0, "faded sprite centre");
	// Turned, the top corner reaches 48 - 8 x 1.414, about 36.7, so y 38 is covered though it lies
	// above the unturned edge at 40.
	expectPixel(es, 24, 38, 128, 128, 0, "turned sprite beyond its unturned top edge");
	// The unturned corner at 16,40 lies outside the turned square.
	expectPixel(es, 17, 41, 0, 0, 0, "unturned corner left empty");
	EXPECT_EQ(0u, glError(es));
}

TYPED_TEST(GlPixelTest, LineWidthScalesWithTheRenderState)
{
	const int es = TypeParam::es;
	this->context->clear(0xFF000000, true, false, false);
	this->context->getRenderState2D().scaleX = 2.0f;
	this->context->getRenderState2D().scaleY = 2.0f;
	this->context->drawLine2D(0xFFFFFFFF, 0, 10, 64, 10, 3);
	this->context->flush();
	int lit = 0;
	for (int y = 0; y < Session::HEIGHT; ++y)
		lit += readPixel(es, 32, y).r > 128 ? 1 : 0;
	// With scale 2, the line of width 3 is expected to cover 6 rows in column 32.
	EXPECT_EQ(6, lit);
}

TEST(GlPixels, SameSceneMatchesOnBothBuilds)
{
	std::vector<uint8_t> frames[2];
	for (int es = 1; es <= 2; ++es)
	{
		// Each build gets its own session and context, and draws the same scene.
		Session session(es);
		ASSERT_EQ("", session.error());
		Session::useRootAsBundle();
		lang::Ptr<gr::Context> context = es == 1 ? Build<1>::create(Session::WIDTH, Session::HEIGHT) : Build<2>::create(Session::WIDTH, Session::HEIGHT);
		context->setShaderPath(Session::shaderDir());
		frames[es - 1] = drawScene(context.get(), es);
	}
	ASSERT_EQ(frames[0].size(), frames[1].size());
	int differing = 0;
	for (size_t i = 0; i < frames[0].size(); ++i)
	{
		// Only bytes that differ by more than 2 are counted, and any such byte fails the test.
		if (std::abs(int(frames[0][i]) - int(frames[1][i])) > 2)
			++differing;
	}
	EXPECT_EQ(0, differing);
}
