#include "Recording.h"

#include <framework/TouchRouter.h>

#include <gtest/gtest.h>

#include <cmath>

using framework::App;
using framework::TouchRouter;
using shelltest::Calls;
using shelltest::RecordingApp;
typedef std::vector<std::string> Lines;

TEST(TouchRouter, PixelsAreTruncatedTowardZero)
{
	EXPECT_EQ(21, TouchRouter::toPixels(10.6f, 2.0f));
	EXPECT_EQ(40, TouchRouter::toPixels(20.2f, 2.0f));
	EXPECT_EQ(-1, TouchRouter::toPixels(-1.9f, 1.0f));
	EXPECT_EQ(0, TouchRouter::toPixels(1e30f, 1.0f));
	EXPECT_EQ(0, TouchRouter::toPixels(std::nanf(""), 1.0f));
}

TEST(TouchRouter, FirstFingerIsTheMouse)
{
	Calls calls;
	RecordingApp app(nullptr, &calls);
	TouchRouter router;

	router.began(1001, 10, 20);
	router.began(1002, 30, 40);
	router.moved(1002, 31, 41);
	router.moved(1001, 11, 21);
	router.ended(1002, 32, 42);
	router.ended(1001, 12, 22);

	EXPECT_EQ((Lines{
				  "touchBegan 1 10 20",
				  "mouseMove 10 20",
				  "keyDown 57",
				  "touchBegan 2 30 40",
				  "touchMoved 2 31 41",
				  "touchMoved 1 11 21",
				  "mouseMove 11 21",
				  "touchEnded 2 32 42",
				  "touchEnded 1 12 22",
				  "mouseMove 12 22",
				  "keyUp 57",
			  }),
		calls.lines);
	EXPECT_FALSE(app.isKeyDown(App::KEY_LBUTTON));
	EXPECT_TRUE(app.touches().empty());
	EXPECT_FALSE(router.hasMouseTouch());
}

TEST(TouchRouter, IdsAreSmallAndUniqueAmongLiveTouches)
{
	Calls calls;
	RecordingApp app(nullptr, &calls);
	TouchRouter router;
	// Keys that would collide when cut to 32 bits.
	const TouchRouter::Key a = 0x100000001ull;
	const TouchRouter::Key b = 0x200000001ull;
	router.began(a, 0, 0);
	router.began(b, 0, 0);
	EXPECT_EQ(1, router.idOf(a));
	EXPECT_EQ(2, router.idOf(b));
	router.ended(a, 0, 0);
	EXPECT_EQ(-1, router.idOf(a));
	router.began(0x300000001ull, 0, 0); // reuses the free id
	EXPECT_EQ(1, router.idOf(0x300000001ull));
	EXPECT_EQ(2, router.idOf(b));
}

TEST(TouchRouter, MouseTouchPressesAgainAfterAPause)
{
	Calls calls;
	RecordingApp app(nullptr, &calls);
	TouchRouter router;
	router.began(5, 1, 1);
	// A pause: the application's keys and touches are cleared, the mouse touch forgotten.
	router.resetTouches();
	app.activate(false);
	calls.clear();

	// The finger that was the mouse is just a touch now; the next new finger takes the mouse.
	router.moved(5, 2, 2);
	router.began(6, 3, 3);
	router.moved(6, 4, 4);
	EXPECT_EQ((Lines{"touchMoved 1 2 2", "touchBegan 2 3 3", "mouseMove 3 3", "keyDown 57", "touchMoved 2 4 4", "mouseMove 4 4"}), calls.lines);

	// A moved mouse touch whose key was released (activate cleared it) presses it again.
	app.activate(true);
	calls.clear();
	router.moved(6, 5, 5);
	EXPECT_EQ((Lines{"touchMoved 2 5 5", "mouseMove 5 5", "keyDown 57"}), calls.lines);
	EXPECT_TRUE(app.isKeyDown(App::KEY_LBUTTON));
}

TEST(TouchRouter, ViewDisappearingCancelsTouchesAndReleasesTheButton)
{
	Calls calls;
	RecordingApp app(nullptr, &calls);
	TouchRouter router;
	router.began(1, 0, 0);
	router.began(2, 0, 0);
	calls.clear();
	router.viewDidDisappear();
	EXPECT_EQ((Lines{"touchCancel", "keyUp 57"}), calls.lines);
	EXPECT_TRUE(app.touches().empty());
	EXPECT_FALSE(router.hasMouseTouch());
}

TEST(TouchRouter, NothingWithoutAnApplication)
{
	ASSERT_FALSE(App::initialized());
	TouchRouter router;
	router.began(1, 0, 0);
	router.moved(1, 0, 0);
	EXPECT_FALSE(router.hasMouseTouch());
	EXPECT_EQ(-1, router.idOf(1));
	router.ended(1, 0, 0);
	router.viewDidDisappear();
}

TEST(TouchRouter, MovesOfATouchThatNeverBeganHoldNoId)
{
	// A finger put down before the application existed moves afterwards.
	TouchRouter router;
	router.began(7, 0, 0); // no application yet: nothing
	Calls calls;
	RecordingApp app(nullptr, &calls);
	router.began(1, 5, 5);
	router.moved(7, 10, 10);
	router.moved(7, 11, 11);
	EXPECT_EQ(-1, router.idOf(7));
	// It moves nothing of the live touch and takes no id from later touches.
	ASSERT_EQ(1u, app.touches().size());
	EXPECT_EQ(5, app.touches()[0].x);
	router.began(2, 0, 0);
	EXPECT_EQ(2, router.idOf(2));
	router.ended(7, 12, 12);
	EXPECT_EQ(2u, app.touches().size());
	EXPECT_EQ((Lines{"touchBegan 1 5 5", "mouseMove 5 5", "keyDown 57", "touchMoved 2 10 10", "touchMoved 2 11 11",
				  "touchBegan 2 0 0", "touchEnded 3 12 12"}),
		calls.lines);
}
