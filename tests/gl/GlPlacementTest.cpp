// The picture placed on a back buffer of another size (a resized window):
// scaled into its rectangle, black bars around it, clears kept off the bars,
// and captures that still give the picture at its own size.

#include "GlBuild.h"

#include <io/ByteArrayOutputStream.h>

using namespace gltest;

namespace
{

void expectPixel(int es, int x, int y, int r, int g, int b, const char* what)
{
	const Pixel p = readPixel(es, x, y);
	EXPECT_NEAR(r, p.r, 2) << what << " at " << x << "," << y;
	EXPECT_NEAR(g, p.g, 2) << what << " at " << x << "," << y;
	EXPECT_NEAR(b, p.b, 2) << what << " at " << x << "," << y;
}

/** The captured picture's pixel (x, y) from its top left corner, RGBA. */
Pixel capturedPixel(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
	const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
	return Pixel{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

} // namespace

template<class B>
class GlPlacementTest : public GlTest<B>
{
};
TYPED_TEST_SUITE(GlPlacementTest, Builds, BuildNames);

TYPED_TEST(GlPlacementTest, APlacedPictureIsScaledBetweenBlackBarsAndCapturedAtItsOwnSize)
{
	const int es = TypeParam::es;
	// A 32 x 16 picture on the 64 x 64 back buffer: twice its size, 16 rows of bars above and below.
	this->recreate(32, 16);
	gr::Context* context = this->context.get();
	context->setBackBufferPlacement(Session::WIDTH, Session::HEIGHT, gr::Rect(0, 16, 64, 48));
	context->clear(0xFFFF0000, true, true, false);
	context->fillRect2D(0xFF00FF00, 0, 0, 8, 4);
	context->fillRect2D(0xFF0000FF, 24, 12, 8, 4);
	context->flush();

	expectPixel(es, 5, 5, 0, 0, 0, "bar above");
	expectPixel(es, 60, 60, 0, 0, 0, "bar below");
	expectPixel(es, 1, 17, 0, 255, 0, "picture's top left");
	expectPixel(es, 15, 23, 0, 255, 0, "picture's (7, 3), scaled");
	expectPixel(es, 17, 25, 255, 0, 0, "picture's (8, 4), scaled");
	expectPixel(es, 40, 30, 255, 0, 0, "the picture's cleared colour");
	expectPixel(es, 62, 46, 0, 0, 255, "picture's bottom right");
	expectPixel(es, 62, 49, 0, 0, 0, "below the picture");

	// The capture is the picture at its own size, not the back buffer.
	lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
	context->capture(*out, io::FILEFORMAT_RAW);
	const std::vector<uint8_t> rgba(out->data().begin(), out->data().end());
	ASSERT_EQ(size_t(32 * 16 * 4), rgba.size());
	const struct
	{
		int x, y, r, g, b;
	} cases[] = {{0, 0, 0, 255, 0}, {7, 3, 0, 255, 0}, {8, 4, 255, 0, 0}, {20, 8, 255, 0, 0}, {31, 15, 0, 0, 255}, {24, 12, 0, 0, 255}};
	for (const auto& c : cases)
	{
		const Pixel p = capturedPixel(rgba, 32, c.x, c.y);
		EXPECT_NEAR(c.r, p.r, 2) << c.x << "," << c.y;
		EXPECT_NEAR(c.g, p.g, 2) << c.x << "," << c.y;
		EXPECT_NEAR(c.b, p.b, 2) << c.x << "," << c.y;
	}
	expectMirrorMatchesGL(es, "after drawing a placed picture");
}

TYPED_TEST(GlPlacementTest, APicturePlaced1To1DrawsAsBefore)
{
	const int es = TypeParam::es;
	gr::Context* context = this->context.get();
	context->setBackBufferPlacement(Session::WIDTH, Session::HEIGHT, gr::Rect(0, 0, Session::WIDTH, Session::HEIGHT));
	context->clear(0xFF000000, true, true, false);
	context->fillRect2D(0xFFFF0000, 4, 4, 12, 8);
	context->flush();
	expectPixel(es, 8, 8, 255, 0, 0, "rectangle");
	expectPixel(es, 15, 11, 255, 0, 0, "rectangle's last pixel");
	expectPixel(es, 16, 8, 0, 0, 0, "right of the rectangle");
	expectPixel(es, 8, 12, 0, 0, 0, "below the rectangle");
}
