/*
 * Holds the zoom that wheel steps, eases and pinches change, clamping each result into [MIN_ZOOM,
 * MAX_ZOOM]. A smooth wheel step only sets up an ease, and advanceEase moves zoom along it each
 * frame. An immediate step changes zoom at once. A two-finger pinch sets zoom from the finger
 * distance in every frame it sees.
 */
#include "input/ZoomControl.h"

#include <cfloat>
#include <cmath>

namespace input
{

const float ZoomControl::MIN_ZOOM = 0.01f;
const float ZoomControl::MAX_ZOOM = 100.0f;
const float ZoomControl::EASE_DURATION = 0.5f;

namespace
{

float saturate(float v)
{
	return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

ZoomControl::ZoomControl() :
	zoom(1.0f),
	previousZoom(1.0f),
	smoothZooming(true),
	multitouchWheelSimulation(false),
	wheelTouchCount(0),
	maxWorldScale(MAX_ZOOM),
	easeStart(1.0f),
	easeTarget(1.0f),
	easeElapsed(-1.0f),
	easeDuration(-1.0f),
	pinching(false),
	pinchStartDistance(0.0f),
	pinchStartZoom(1.0f)
{
}

float ZoomControl::clamp(float value)
{
	// For example, 0 becomes 0.01 and 250 becomes 100.
	if (!(value >= MIN_ZOOM)) // also NaN
		return MIN_ZOOM;
	return value > MAX_ZOOM ? MAX_ZOOM : value;
}

bool ZoomControl::wheel(int delta, bool shift, bool control, bool animLevel)
{
	if (wheelTouchCount >= 1 && wheelTouchCount <= 3 && !multitouchWheelSimulation)
		return false;
	if (animLevel)
		return true;

	// At zoom 1.0 one notch targets 1.2; at 0.5 it targets 0.6; with SHIFT the step is 0.01 or
	// 0.005.
	float step = zoom >= 1.0f ? 0.2f : 0.1f;
	if (shift)
		step *= 0.05f;

	if (smoothZooming)
	{
		previousZoom = zoom;
		// A step during a running ease, at a zoom between 0.6 and maxWorldScale, restarts from the
		// current zoom toward the old target plus half a step, lasting 1 s minus the time already
		// eased. For example, a step 0.2 s in gives an ease of 0.8 s.
		if (easeElapsed > -1.0f && zoom > 0.6f && zoom < maxWorldScale)
		{
			easeStart = zoom;
			easeTarget = clamp(easeTarget + step * 0.5f * float(delta));
			easeDuration = 1.0f - easeElapsed;
			easeElapsed = 0.0f;
		}
		else
		{
			easeStart = zoom;
			easeTarget = clamp(zoom + step * float(delta));
			easeElapsed = 0.0f;
			easeDuration = EASE_DURATION;
		}
	}
	else if (!control)
	{
		previousZoom = zoom;
		// Immediate step: zoom 1.0 with delta -1 becomes 0.8.
		if ((delta <= -1 && zoom > MIN_ZOOM) || (delta >= 1 && zoom < MAX_ZOOM))
			zoom += step * float(delta);
		zoom = clamp(zoom);
	}
	return true;
}

void ZoomControl::advanceEase(float dt)
{
	if (!smoothZooming || !(easeElapsed > -1.0f))
		return;
	easeElapsed += dt;
	const float t = easeElapsed / easeDuration;
	const float u = t - 1.0f;
	// Cubic ease-out: at t 0.5 the zoom has covered 87.5% of the way.
	zoom = easeStart + (u * u * u + 1.0f) * (easeTarget - easeStart);
	// Past the duration t exceeds 1 and the curve would overshoot, so the ease ends exactly on its
	// target.
	if (easeElapsed > easeDuration)
	{
		easeElapsed = -1.0f;
		zoom = easeTarget;
	}
	zoom = clamp(zoom);
}

void ZoomControl::pinch(const std::vector<framework::TouchEvent>& touches)
{
	if (touches.size() != 2)
	{
		pinching = false;
		return;
	}
	const float dx = float(touches[0].x - touches[1].x);
	const float dy = float(touches[0].y - touches[1].y);
	const float distance = std::sqrt(dx * dx + dy * dy);
	if (!pinching)
	{
		pinching = true;
		pinchStartDistance = distance;
		pinchStartZoom = zoom;
	}
	// A start distance of 0 (both touches at one point) leaves zoom untouched until the pinch
	// ends, since the start distance stays fixed during it.
	if (pinchStartDistance > FLT_MIN && pinchStartDistance < FLT_MAX)
		zoom = clamp(distance / pinchStartDistance * pinchStartZoom);
}

void ZoomControl::reset()
{
	easeElapsed = -1.0f;
	easeDuration = -1.0f;
	smoothZooming = true;
}

// For example, 0.95 with up gives 1.0, and both keys leave 0.5 at 0.5.
float volumeAfterKeys(float volume, bool up, bool down)
{
	if (up)
		volume = saturate(volume + 0.1f);
	if (down)
		volume = saturate(volume - 0.1f);
	return volume;
}

} // input
