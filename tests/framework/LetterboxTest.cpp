// The rule that fits the game's picture into a window of any size, and the
// first window's fit to the display.

#include <framework/Letterbox.h>
#include <framework/WindowFit.h>
#include <framework/linux/GLView.h>

#include <gtest/gtest.h>

using framework::GLView;
using framework::Letterbox;

TEST(Letterbox, ThePictureTakesTheLargestCentredRectangleOfItsShape)
{
	const struct
	{
		int pw, ph, sw, sh;
		int left, top, right, bottom;
	} cases[] = {
		{1024, 768, 1024, 768, 0, 0, 1024, 768}, // the picture's own size
		{1024, 768, 800, 450, 100, 0, 700, 450}, // wider: bars left and right
		{1024, 768, 1024, 1024, 0, 128, 1024, 896}, // higher: bars above and below
		{1024, 768, 2048, 1536, 0, 0, 2048, 1536}, // twice the size
		{1024, 768, 1280, 800, 106, 0, 1173, 800}, // a 1280 x 800 screen
		{768, 1024, 1024, 768, 224, 0, 800, 768}, // a portrait picture in a landscape window
		{1024, 768, 0, 0, 0, 0, 1, 1}, // a surface of nothing counts as 1 x 1
		{1024, 768, 3, 1000, 0, 499, 3, 501}, // a thin surface keeps a pixel of picture
	};
	for (const auto& c : cases)
	{
		const Letterbox box(c.pw, c.ph, c.sw, c.sh);
		const gr::Rect& p = box.placement();
		EXPECT_EQ(c.left, p.left) << c.pw << "x" << c.ph << " in " << c.sw << "x" << c.sh;
		EXPECT_EQ(c.top, p.top) << c.pw << "x" << c.ph << " in " << c.sw << "x" << c.sh;
		EXPECT_EQ(c.right, p.right) << c.pw << "x" << c.ph << " in " << c.sw << "x" << c.sh;
		EXPECT_EQ(c.bottom, p.bottom) << c.pw << "x" << c.ph << " in " << c.sw << "x" << c.sh;
		EXPECT_EQ(c.pw == c.sw && c.ph == c.sh, box.identity());
	}
}

TEST(Letterbox, PositionsMapBetweenTheSurfaceAndThePicture)
{
	const struct
	{
		int sw, sh;
		float sx, sy, px, py;
	} cases[] = {
		{1024, 768, 10.75f, 20.25f, 10.75f, 20.25f}, // 1:1, unchanged
		{800, 450, 100.0f, 0.0f, 0.0f, 0.0f}, // the picture's corners
		{800, 450, 700.0f, 450.0f, 1024.0f, 768.0f},
		{800, 450, 132.8125f, 32.8125f, 56.0f, 56.0f}, // the pause button
		{800, 450, 50.0f, 225.0f, -85.333336f, 384.0f}, // on a bar: outside the picture
		{2048, 1536, 1024.0f, 768.0f, 512.0f, 384.0f},
		{1024, 1024, 512.0f, 128.0f, 512.0f, 0.0f},
	};
	for (const auto& c : cases)
	{
		const Letterbox box(1024, 768, c.sw, c.sh);
		EXPECT_FLOAT_EQ(c.px, box.toPictureX(c.sx)) << c.sw << "x" << c.sh << " " << c.sx;
		EXPECT_FLOAT_EQ(c.py, box.toPictureY(c.sy)) << c.sw << "x" << c.sh << " " << c.sy;
		EXPECT_NEAR(c.sx, box.toSurfaceX(c.px), 1e-3) << c.sw << "x" << c.sh;
		EXPECT_NEAR(c.sy, box.toSurfaceY(c.py), 1e-3) << c.sw << "x" << c.sh;
	}
}

TEST(GLView, TheFirstWindowFitsTheDisplaysUsableArea)
{
	const struct
	{
		int uw, uh, w, h, fw, fh;
	} cases[] = {
		{1280, 800, 1024, 768, 1024, 768}, // fits: as asked
		{1280, 772, 1024, 768, 1024, 768},
		{1280, 740, 1024, 768, 987, 740}, // a 1280 x 800 screen less panels and a title bar
		{1024, 600, 1024, 768, 800, 600},
		{700, 2000, 1024, 768, 700, 525},
		{0, 0, 1024, 768, 1024, 768}, // no display known: as asked
	};
	for (const auto& c : cases)
	{
		int w = c.w;
		int h = c.h;
		framework::WindowFit::fitSize(c.uw, c.uh, &w, &h);
		EXPECT_EQ(c.fw, w) << c.uw << "x" << c.uh;
		EXPECT_EQ(c.fh, h) << c.uw << "x" << c.uh;
	}
}
