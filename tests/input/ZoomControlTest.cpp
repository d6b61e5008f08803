// The zoom rules of the application: wheel steps (immediate and eased),
// the ease, pinches and the bounds; and the volume keys.

#include "input/ZoomControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using input::volumeAfterKeys;
using input::ZoomControl;

namespace
{

struct ImmediateCase
{
	float zoom;
	int delta;
	bool shift;
	bool control;
	float expected;
};

class ImmediateWheel : public testing::TestWithParam<ImmediateCase>
{
};

TEST_P(ImmediateWheel, StepsTheZoomAtOnceWithinItsBounds)
{
	const ImmediateCase& c = GetParam();
	ZoomControl zoom;
	zoom.smoothZooming = false;
	zoom.zoom = c.zoom;
	// -1 marks previousZoom as unset, so the check below shows whether wheel wrote it.
	zoom.previousZoom = -1.0f;
	// wheel returns true for every case here, including CONTROL and a zero delta.
	EXPECT_TRUE(zoom.wheel(c.delta, c.shift, c.control, false));
	EXPECT_FLOAT_EQ(c.expected, zoom.zoom);
	// CONTROL leaves everything as it was, the previous zoom included.
	EXPECT_FLOAT_EQ(c.control ? -1.0f : c.zoom, zoom.previousZoom);
	EXPECT_FLOAT_EQ(-1.0f, zoom.easeElapsed) << "no ease starts";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImmediateWheel,
	testing::Values(ImmediateCase{1.0f, 1, false, false, 1.2f}, // step 0.2 from 1 on
		ImmediateCase{0.5f, 1, false, false, 0.6f}, // step 0.1 below 1
		ImmediateCase{1.0f, -1, false, false, 0.8f},
		ImmediateCase{1.0f, 1, true, false, 1.01f}, // SHIFT: times 0.05
		ImmediateCase{0.5f, -1, true, false, 0.495f},
		ImmediateCase{1.0f, 3, false, false, 1.6f},
		ImmediateCase{1.0f, 1, false, true, 1.0f}, // CONTROL: nothing
		ImmediateCase{0.01f, -1, false, false, 0.01f}, // at the floor
		ImmediateCase{0.05f, -3, false, false, 0.01f}, // clamped to the floor
		ImmediateCase{100.0f, 1, false, false, 100.0f}, // at the ceiling
		ImmediateCase{99.9f, 2, false, false, 100.0f}, // clamped to the ceiling
		ImmediateCase{1.0f, 0, false, false, 1.0f}));

TEST(SmoothWheel, AStepEasesToItsTargetInHalfASecondWithACubicEaseOut)
{
	ZoomControl zoom;
	// With smoothZooming on by default, the wheel only sets up an ease from 1 toward 1.2 over half
	// a second.
	ASSERT_TRUE(zoom.wheel(1, false, false, false));
	EXPECT_FLOAT_EQ(1.0f, zoom.zoom) << "the wheel itself only starts the ease";
	EXPECT_FLOAT_EQ(1.0f, zoom.previousZoom);
	EXPECT_FLOAT_EQ(1.2f, zoom.easeTarget);
	zoom.advanceEase(0.25f); // t = 0.5: (t - 1)^3 + 1 = 0.875
	EXPECT_FLOAT_EQ(1.0f + 0.875f * 0.2f, zoom.zoom);
	// Elapsed time equals the duration here, which still counts as running; only passing it ends
	// the ease.
	zoom.advanceEase(0.25f); // t = 1, not yet past the end
	EXPECT_FLOAT_EQ(1.2f, zoom.zoom);
	EXPECT_GT(zoom.easeElapsed, -1.0f);
	zoom.advanceEase(0.01f);
	EXPECT_FLOAT_EQ(1.2f, zoom.zoom);
	EXPECT_FLOAT_EQ(-1.0f, zoom.easeElapsed) << "the ease ended";
	zoom.advanceEase(0.5f);
	EXPECT_FLOAT_EQ(1.2f, zoom.zoom);
}

TEST(SmoothWheel, AStepWhileEasingExtendsTheTargetByHalfAStepAndRestartsTheEase)
{
	ZoomControl zoom;
	zoom.wheel(1, false, false, false);
	zoom.advanceEase(0.25f);
	const float reached = zoom.zoom;
	// The second step comes at t = 0.25 s, after the first reached 1.175 (0.875 of the 0.2 step).
	zoom.wheel(1, false, false, false);
	EXPECT_FLOAT_EQ(reached, zoom.easeStart);
	// The running target of 1.2 is extended by half a step, 0.1, to 1.3.
	EXPECT_FLOAT_EQ(1.3f, zoom.easeTarget);
	EXPECT_FLOAT_EQ(0.75f, zoom.easeDuration) << "1 - the elapsed time";
	EXPECT_FLOAT_EQ(0.0f, zoom.easeElapsed);
	EXPECT_FLOAT_EQ(reached, zoom.previousZoom);
	// 0.8 s passes the 0.75 s duration, so the ease ends exactly on the target.
	zoom.advanceEase(0.8f);
	EXPECT_FLOAT_EQ(1.3f, zoom.zoom);
}

TEST(SmoothWheel, AStepWhileEasingBelowTheRangeOfExtensionsStartsANewEase)
{
	// At 0.6 or less, or at the maximum world scale, a step starts afresh from the zoom.
	for (float start : {0.5f, 3.0f})
	{
		ZoomControl zoom;
		zoom.zoom = start;
		zoom.maxWorldScale = 3.0f;
		zoom.wheel(1, false, false, false);
		zoom.advanceEase(0.1f);
		const float reached = zoom.zoom;
		zoom.wheel(1, false, false, false);
		// From 0.5 the zoom after 0.1 s is still at most 0.6, and from 3.0 it is at the maximum
		// world scale or above, so the new target is a full step from the zoom reached.
		const float step = reached >= 1.0f ? 0.2f : 0.1f;
		EXPECT_FLOAT_EQ(reached + step, zoom.easeTarget) << start;
		EXPECT_FLOAT_EQ(0.5f, zoom.easeDuration) << start;
	}
}

TEST(SmoothWheel, TheEaseNeverLeavesTheBounds)
{
	ZoomControl zoom;
	zoom.zoom = 0.02f;
	// 0.02 minus a 0.1 step would go below the floor, so the target is clamped to MIN_ZOOM.
	zoom.wheel(-1, false, false, false);
	EXPECT_FLOAT_EQ(ZoomControl::MIN_ZOOM, zoom.easeTarget);
	for (int i = 0; i < 40; ++i)
	{
		zoom.advanceEase(1.0f / 60.0f);
		EXPECT_GE(zoom.zoom, ZoomControl::MIN_ZOOM);
	}
	zoom.zoom = 99.95f;
	// Five 0.2 steps from 99.95 would pass the ceiling, so the target is clamped to MAX_ZOOM.
	zoom.wheel(5, false, false, false);
	EXPECT_FLOAT_EQ(ZoomControl::MAX_ZOOM, zoom.easeTarget);
	// An ease written from outside the bounds is still clamped as it runs.
	zoom.easeStart = 150.0f;
	zoom.easeTarget = 200.0f;
	zoom.easeElapsed = 0.0f;
	// advanceEase clamps each value it computes, so a start of 150 and a target of 200 still give
	// MAX_ZOOM.
	zoom.advanceEase(0.1f);
	EXPECT_FLOAT_EQ(ZoomControl::MAX_ZOOM, zoom.zoom);
}

TEST(Wheel, TouchesOnTheWheelIgnoreItUnlessMultitouchSimulationIsOn)
{
	for (int touches : {0, 1, 2, 3, 4})
	{
		for (bool simulation : {false, true})
		{
			ZoomControl zoom;
			zoom.smoothZooming = false;
			zoom.wheelTouchCount = touches;
			zoom.multitouchWheelSimulation = simulation;
			// One to three touches on the wheel make it ignored unless simulation is on; zero or
			// four touches never do.
			const bool ignored = touches >= 1 && touches <= 3 && !simulation;
			EXPECT_EQ(!ignored, zoom.wheel(1, false, false, false)) << touches << " " << simulation;
			EXPECT_FLOAT_EQ(ignored ? 1.0f : 1.2f, zoom.zoom) << touches << " " << simulation;
		}
	}
	EXPECT_EQ(0, ZoomControl().wheelTouchCount) << "nothing ignores the wheel at start";
	EXPECT_FLOAT_EQ(ZoomControl::MAX_ZOOM, ZoomControl().maxWorldScale) << "eases extend up to the ceiling at start";
}

TEST(Wheel, ALevelAnimationKeepsTheZoomButTheEventCounts)
{
	for (bool smooth : {false, true})
	{
		ZoomControl zoom;
		zoom.smoothZooming = smooth;
		// The last argument marks a level animation: the call still returns true, but neither the
		// zoom nor an ease changes.
		EXPECT_TRUE(zoom.wheel(1, false, false, true));
		EXPECT_FLOAT_EQ(1.0f, zoom.zoom);
		EXPECT_FLOAT_EQ(-1.0f, zoom.easeElapsed);
	}
}

// Builds touch events with ids counting up from 1 in the order of the points.
std::vector<framework::TouchEvent> touches(std::initializer_list<std::pair<int, int>> points)
{
	std::vector<framework::TouchEvent> list;
	int id = 1;
	for (const auto& p : points)
	{
		framework::TouchEvent t;
		t.id = id++;
		t.x = p.first;
		t.y = p.second;
		list.push_back(t);
	}
	return list;
}

TEST(Pinch, TheZoomFollowsTheRatioOfTheFingersDistanceToTheStartDistance)
{
	ZoomControl zoom;
	zoom.zoom = 2.0f;
	// The first two-finger event only records the start distance (50) and the start zoom (2).
	zoom.pinch(touches({{0, 0}, {30, 40}})); // distance 50: the pinch starts
	EXPECT_TRUE(zoom.pinching);
	EXPECT_FLOAT_EQ(2.0f, zoom.zoom);
	zoom.pinch(touches({{0, 0}, {60, 80}}));
	// Distance 100 over 50 doubles the start zoom of 2 to 4; distance 25 gives 2 x 25 / 50 = 1.
	EXPECT_FLOAT_EQ(4.0f, zoom.zoom);
	zoom.pinch(touches({{10, 10}, {25, 30}})); // distance 25
	EXPECT_FLOAT_EQ(1.0f, zoom.zoom);
	zoom.pinch(touches({{10, 10}}));
	EXPECT_FALSE(zoom.pinching);
	zoom.pinch(touches({{0, 0}, {0, 10}})); // a new pinch from the zoom reached
	zoom.pinch(touches({{0, 0}, {0, 30}}));
	// The new pinch starts at zoom 1 with distance 10, so distance 30 gives 3.
	EXPECT_FLOAT_EQ(3.0f, zoom.zoom);
	// Three fingers end the pinch just as one does.
	zoom.pinch(touches({{0, 0}, {1, 1}, {2, 2}}));
	EXPECT_FALSE(zoom.pinching);
}

TEST(Pinch, StaysWithinTheBoundsAndIgnoresAStartWithTheFingersTogether)
{
	ZoomControl zoom;
	zoom.pinch(touches({{0, 0}, {0, 100}}));
	// Distance 0 gives ratio 0, clamped to MIN_ZOOM; distance 100000 over the start distance of
	// 100 gives 1000, clamped to MAX_ZOOM.
	zoom.pinch(touches({{5, 5}, {5, 5}}));
	EXPECT_FLOAT_EQ(ZoomControl::MIN_ZOOM, zoom.zoom);
	zoom.pinch(touches({{0, 0}, {0, 100000}}));
	EXPECT_FLOAT_EQ(ZoomControl::MAX_ZOOM, zoom.zoom);

	ZoomControl together;
	together.zoom = 1.5f;
	// A start distance of 0 is ignored, so no pinch starts, and the next event starts one at
	// distance 100 without moving the zoom.
	together.pinch(touches({{7, 7}, {7, 7}}));
	together.pinch(touches({{0, 0}, {0, 100}}));
	EXPECT_FLOAT_EQ(1.5f, together.zoom);
	// Because the zero start distance is never used as a divisor, the zoom cannot become NaN.
	EXPECT_FALSE(std::isnan(together.zoom));
}

struct VolumeCase
{
	float volume;
	bool up;
	bool down;
	float expected;
};

TEST(VolumeKeys, StepByATenthAndSaturate)
{
	const VolumeCase cases[] = {
		{0.5f, true, false, 0.6f},
		{0.5f, false, true, 0.4f},
		{0.95f, true, false, 1.0f},
		{1.0f, true, false, 1.0f},
		{0.05f, false, true, 0.0f},
		{0.0f, false, true, 0.0f},
		{1.0f, true, true, 0.9f}, // up first saturates, then down
		{0.0f, true, true, 0.0f},
		{0.7f, false, false, 0.7f},
	};
	for (const VolumeCase& c : cases)
		EXPECT_NEAR(c.expected, volumeAfterKeys(c.volume, c.up, c.down), 1e-6f) << c.volume << " " << c.up << " " << c.down;
}

} // namespace
