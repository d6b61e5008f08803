// The video player's controls on headless OpenGL ES 1.1 and 2.0: drawn with
// the primitives both renderers implement, so the Done button's block
// letters come out alike on both (the small test screen shows the button's
// left part).

#include "GlBuild.h"
#include "TestClip.h"
#include "Waits.h"

#include "platform/VideoGlue.h"

#include <chrono>
#include <thread>

using namespace gltest;

namespace
{

void expectPixel(int es, int x, int y, int grey, const char* what)
{
	const Pixel p = readPixel(es, x, y);
	EXPECT_NEAR(grey, p.r, 3) << "ES" << es << " " << what << " at " << x << "," << y;
	EXPECT_NEAR(grey, p.g, 3) << "ES" << es << " " << what << " at " << x << "," << y;
	EXPECT_NEAR(grey, p.b, 3) << "ES" << es << " " << what << " at " << x << "," << y;
}

} // namespace

TEST(VideoControlsPixels, TheDoneButtonDrawsAlikeOnBothBuilds)
{
	ASSERT_FALSE(testclip::longClip().empty()) << "gst-launch-1.0 made no clip";
	const gr::Rect done = platform::VideoGlue::doneButton(Session::WIDTH, Session::HEIGHT);
	ASSERT_LT(done.left + 50, Session::WIDTH) << "the letters D, O and N are on the test screen";
	// The word is centred on the button in letters of 12 by 20 pixels, 4 apart.
	const int left = done.left + (done.right - done.left - 60) / 2;
	const int top = done.top + (done.bottom - done.top - 20) / 2;
	std::vector<uint8_t> frames[2];
	for (int es = 1; es <= 2; ++es)
	{
		Session session(es);
		ASSERT_EQ("", session.error());
		Session::useRootAsBundle();
		lang::Ptr<gr::Context> context =
			es == 1 ? Build<1>::create(Session::WIDTH, Session::HEIGHT) : Build<2>::create(Session::WIDTH, Session::HEIGHT);
		context->setShaderPath(Session::shaderDir());
		platform::VideoGlue video;
		video.playVideo(testclip::longClip());
		// Once the movie plays there is no busy indicator over the button.
		const auto end = testwait::deadline();
		while (video.player().isBusy() && testwait::before(end))
		{
			video.update(0.0f);
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		ASSERT_FALSE(video.player().isBusy()) << "the movie did not start";
		video.player().setPaused(true);
		ASSERT_TRUE(video.controlsVisible());
		context->clear(0xFF000000, true, true, true);
		video.draw(context.get());
		context->flush();

		expectPixel(es, done.left + 2, done.bottom - 3, 0x3A, "the button, below the close button");
		expectPixel(es, left + 1, top + 10, 0xFF, "the D's upright");
		expectPixel(es, left + 5, top + 10, 0x3A, "inside the D");
		expectPixel(es, left + 16 + 6, top + 1, 0xFF, "the O's top");
		expectPixel(es, left + 32 + 5, top + 10, 0xFF, "the N's diagonal");
		expectPixel(es, left + 32 + 5, top + 18, 0x3A, "beside the N's diagonal");
		frames[es - 1] = readFrame(es);
	}
	ASSERT_EQ(frames[0].size(), frames[1].size());
	// The button's rows, compared across the builds (rows from the bottom).
	int differing = 0;
	for (int y = Session::HEIGHT - done.bottom; y < Session::HEIGHT - done.top; ++y)
	{
		for (int x = done.left; x < Session::WIDTH; ++x)
		{
			for (int c = 0; c < 3; ++c)
			{
				const size_t i = (size_t(y) * Session::WIDTH + size_t(x)) * 4 + size_t(c);
				if (std::abs(int(frames[0][i]) - int(frames[1][i])) > 3)
					++differing;
			}
		}
	}
	EXPECT_EQ(0, differing);
}
