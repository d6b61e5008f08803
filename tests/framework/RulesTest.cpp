/*
 * Table-driven checks of pure rules that need no window or GL context. The rules cover
 * FrameTiming's frame interval and clamped time step, and FramePacer's schedule of frame starts.
 * They also cover OrientationRules' mapping from platform values to context orientations, which
 * orientations each list and idiom allows, where a start lands, and the orientation masks. The
 * last check is GLView's choice of colour channel sizes. Each case gives an input and the exact
 * answer.
 */
#include <framework/FramePacer.h>
#include <framework/FrameTiming.h>
#include <framework/OrientationRules.h>
#include <framework/linux/GLView.h>

#include <gtest/gtest.h>

using framework::FramePacer;
using framework::FrameTiming;
using framework::OrientationRules;
// A list of context orientations, as an app's configuration gives it.
typedef OrientationRules::OrientationList List;

TEST(FrameTiming, FrameInterval)
{
	// The pairs are framerate and interval. Every case fits 60 divided by the rate, rounded down
	// and never below 1; 0 and negative rates also give 1.
	const std::pair<int, int> cases[] = {{60, 1}, {30, 2}, {20, 3}, {45, 1}, {1, 60}, {0, 1}, {-5, 1}, {120, 1}, {61, 1}};
	for (const auto& c : cases)
		EXPECT_EQ(c.second, FrameTiming::frameInterval(c.first)) << "framerate " << c.first;
}

TEST(FrameTiming, TimeStepIsClamped)
{
	// Microseconds become seconds, clamped to the range 0 to 0.1.
	EXPECT_FLOAT_EQ(16667.0f * 0.000001f, FrameTiming::timeStep(16667));
	// Clamped answers are compared exactly, not within float tolerance.
	EXPECT_EQ(0.1f, FrameTiming::timeStep(5000000)); // a 5 s stall
	EXPECT_EQ(0.0f, FrameTiming::timeStep(-250000)); // the clock went back
	EXPECT_EQ(0.0f, FrameTiming::timeStep(0));
	EXPECT_EQ(0.1f, FrameTiming::timeStep(100000));
	EXPECT_EQ(0.1f, FrameTiming::timeStep(INT64_MAX));
	EXPECT_EQ(0.0f, FrameTiming::timeStep(INT64_MIN));
	EXPECT_FLOAT_EQ(0.099999f, FrameTiming::timeStep(99999));
}

TEST(FramePacer, SchedulesOnePeriodApart)
{
	// Interval 1 gives a period of 16667 microseconds.
	FramePacer pacer(1);
	EXPECT_EQ(16667, pacer.period());
	// With no frame started yet there is nothing to wait for.
	EXPECT_EQ(0, pacer.delayBefore(0)); // nothing scheduled: at once

	pacer.frameStarted(1000000);
	// The next start is due one period after 1000000, at 1016667, and each delay is what is left
	// from the time passed in.
	EXPECT_EQ(16667, pacer.delayBefore(1000000));
	EXPECT_EQ(6667, pacer.delayBefore(1010000));
	EXPECT_EQ(0, pacer.delayBefore(1016667));

	// A frame a little late keeps the grid (no drift).
	pacer.frameStarted(1017000);
	// The next start is 1016667 + 16667 = 1033334, counted from the slot and not from the late
	// start at 1017000.
	EXPECT_EQ(1033334 - 1017000, pacer.delayBefore(1017000));

	// More than a period late: the schedule restarts from that frame, no burst.
	pacer.frameStarted(1200000);
	// 1200000 is well past the slot at 1033334, so the next start is one period after this frame.
	EXPECT_EQ(16667, pacer.delayBefore(1200000));

	// A clock that went back never waits more than one period.
	EXPECT_EQ(16667, pacer.delayBefore(0));
	pacer.frameStarted(500000);
	EXPECT_EQ(16667, pacer.delayBefore(500000));

	pacer.reset();
	// After reset nothing is scheduled, as before the first frame.
	EXPECT_EQ(0, pacer.delayBefore(500000));
}

TEST(FramePacer, IntervalSetsThePeriod)
{
	// Every positive case matches interval x 1000000 / 60 rounded to nearest, e.g. 2 gives
	// 33333.33, so 33333. Zero and negative intervals fall back to one frame.
	const std::pair<int, int64_t> cases[] = {{1, 16667}, {2, 33333}, {3, 50000}, {0, 16667}, {-4, 16667}, {60, 1000000}};
	for (const auto& c : cases)
	{
		FramePacer pacer(c.first);
		EXPECT_EQ(c.second, pacer.period()) << c.first;
	}
}

TEST(OrientationRules, PlatformValuesMapToContextOrientations)
{
	// Platform value and expected context orientation; the interface mapping is checked against
	// the same table.
	const std::pair<int, int> device[] = {{1, 0}, {2, 2}, {3, 1}, {4, 3}};
	for (const auto& c : device)
	{
		gr::Context::OrientationType o = gr::Context::ORIENTATION_PORTRAIT;
		EXPECT_TRUE(OrientationRules::mapDeviceOrientation(c.first, &o));
		EXPECT_EQ(c.second, int(o));
		EXPECT_EQ(c.second, int(OrientationRules::mapInterfaceOrientation(c.first)));
	}
	// For unknown values the device mapping answers false and must not write through its out
	// pointer, which is null here; the interface mapping falls back to 0.
	for (int p : {0, 5, 6, -1, 7})
	{
		EXPECT_FALSE(OrientationRules::mapDeviceOrientation(p, nullptr)) << p;
		EXPECT_EQ(0, int(OrientationRules::mapInterfaceOrientation(p))) << p;
	}
}

TEST(OrientationRules, AllowedContextOrientations)
{
	const List game = {gr::Context::ORIENTATION_LANDSCAPE_LEFT, gr::Context::ORIENTATION_LANDSCAPE_RIGHT};
	const List portraits = {gr::Context::ORIENTATION_PORTRAIT, gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN};
	struct Case
	{
		const List* list;
		int idiom;
		// Indexed by context orientation.
		bool expected[4]; // orientations 0-3
	};
	const List empty;
	const Case cases[] = {
		{&game, 1, {false, true, false, true}},
		{&game, 0, {false, true, false, true}},
		{&portraits, 1, {true, false, true, false}},
		{&portraits, 0, {true, false, false, false}}, // a phone never turns upside down
		{&empty, 1, {false, false, false, false}},
	};
	for (const Case& c : cases)
	{
		for (int o = 0; o < 4; ++o)
			EXPECT_EQ(c.expected[o], OrientationRules::isAllowedContextOrientation(o, *c.list, c.idiom)) << "o " << o << " idiom " << c.idiom;
	}
}

TEST(OrientationRules, AllowedDeviceOrientations)
{
	const List game = {gr::Context::ORIENTATION_LANDSCAPE_LEFT, gr::Context::ORIENTATION_LANDSCAPE_RIGHT};
	// Face up (5), face down (6) and unknown (0) are always rejected.
	const std::pair<int, bool> cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}, {6, false}};
	for (const auto& c : cases)
		EXPECT_EQ(c.second, OrientationRules::isAllowedDeviceOrientation(c.first, game, 1)) << c.first;
}

TEST(OrientationRules, StartOrientation)
{
	const List game = {gr::Context::ORIENTATION_LANDSCAPE_LEFT, gr::Context::ORIENTATION_LANDSCAPE_RIGHT};
	// A portrait launch of the game starts in the first listed landscape.
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_LEFT, OrientationRules::startOrientation(gr::Context::ORIENTATION_PORTRAIT, game, 1));
	EXPECT_EQ(gr::Context::ORIENTATION_LANDSCAPE_RIGHT, OrientationRules::startOrientation(gr::Context::ORIENTATION_LANDSCAPE_RIGHT, game, 1));
	// An empty list keeps whatever the screen has.
	EXPECT_EQ(gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN, OrientationRules::startOrientation(gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN, List(), 1));
	// On a phone an upside-down start is never kept.
	const List all = {gr::Context::ORIENTATION_PORTRAIT, gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN};
	EXPECT_EQ(gr::Context::ORIENTATION_PORTRAIT, OrientationRules::startOrientation(gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN, all, 0));
	EXPECT_EQ(gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN, OrientationRules::startOrientation(gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN, all, 1));
}

TEST(OrientationRules, ViewAutorotation)
{
	// Interface orientations 1 to 4 go through the mapping tested above before the list is
	// checked.
	const List portraits = {gr::Context::ORIENTATION_PORTRAIT, gr::Context::ORIENTATION_PORTRAIT_UPSIDEDOWN};
	struct Case
	{
		bool useList;
		int idiom;
		bool expected[4]; // interface orientations 1-4
	};
	const Case cases[] = {
		{false, 1, {false, false, true, true}}, // empty list: the landscapes only
		{true, 1, {true, true, false, false}}, // tablet with {0, 2}: both portraits
		{true, 0, {true, false, false, false}}, // phone with {0, 2}: only 0
	};
	for (const Case& c : cases)
	{
		for (int p = 1; p <= 4; ++p)
			EXPECT_EQ(c.expected[p - 1], OrientationRules::shouldAutorotate(p, c.useList ? portraits : List(), c.idiom)) << p;
	}
}

TEST(OrientationRules, Masks)
{
	EXPECT_EQ(24, OrientationRules::supportedInterfaceOrientations());
	EXPECT_EQ(30, OrientationRules::supportedInterfaceOrientationsForWindow(1));
	EXPECT_EQ(26, OrientationRules::supportedInterfaceOrientationsForWindow(0));
}

TEST(GLView, ColourBitsChooseTheSurface)
{
	// Only 32 bits ask for 8 bits a channel; any other depth gets RGB565.
	const struct
	{
		int bits;
		int r, g, b, a;
	} cases[] = {
		{32, 8, 8, 8, 0},
		{16, 5, 6, 5, 0},
		{24, 5, 6, 5, 0},
		{0, 5, 6, 5, 0},
		{-1, 5, 6, 5, 0},
	};
	for (const auto& c : cases)
	{
		// The -1 starting values show that colourSizes writes every channel, alpha included, for
		// every depth.
		int r = -1, g = -1, b = -1, a = -1;
		framework::GLView::colourSizes(c.bits, &r, &g, &b, &a);
		EXPECT_EQ(c.r, r) << c.bits;
		EXPECT_EQ(c.g, g) << c.bits;
		EXPECT_EQ(c.b, b) << c.bits;
		EXPECT_EQ(c.a, a) << c.bits;
	}
}
