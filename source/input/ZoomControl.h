#ifndef INPUT_ZOOMCONTROL_H
#define INPUT_ZOOMCONTROL_H

#include <framework/TouchEvent.h>
#include <vector>

namespace input
{

/**
 * The world zoom of the game and the input rules that change it: mouse wheel
 * steps (eased or immediate), the ease itself, and two-finger pinches. The
 * game's input (GameInput) feeds it events and frame times and publishes the
 * script's zoom level; the script switches its options. No platform calls: a
 * table of cases pins it.
 */
class ZoomControl
{
public:
	/** The zoom never leaves [MIN_ZOOM, MAX_ZOOM]. */
	static const float MIN_ZOOM;
	static const float MAX_ZOOM;

	/** Seconds of the ease a new wheel step starts. */
	static const float EASE_DURATION;

	ZoomControl();

	/**
	 * One wheel event of delta notches. Returns false when the event is ignored
	 * entirely (a wheel touch count of 1 to 3 without multitouch wheel
	 * simulation); true otherwise, also when the zoom does not change
	 * (animLevel: a level animation owns the zoom; CONTROL held without smooth zooming).
	 * The step is 0.2 at zoom >= 1 and 0.1 below, times 0.05 with SHIFT.
	 */
	bool wheel(int delta, bool shift, bool control, bool animLevel);

	/** Advances a running ease by dt seconds (cubic ease-out); nothing without smooth zooming or ease. */
	void advanceEase(float dt);

	/**
	 * The frame's live touches: with exactly two, the zoom follows the ratio
	 * of their distance to the distance when the pinch started (clamped like
	 * every zoom); any other count ends the pinch.
	 */
	void pinch(const std::vector<framework::TouchEvent>& touches);

	/** No ease runs and wheel steps ease: the state after start-up. */
	void reset();

	static float clamp(float zoom);

	float zoom;
	/** The zoom before the last wheel step. */
	float previousZoom;
	/** Wheel steps ease rather than apply at once. */
	bool smoothZooming;
	bool multitouchWheelSimulation;
	/** Touches counted for the wheel; nothing assigns it, so it stays 0. */
	int wheelTouchCount;
	/** A running ease is extended by a wheel step only below this zoom. */
	float maxWorldScale;
	float easeStart;
	float easeTarget;
	/** Seconds into the ease; -1 when none runs. */
	float easeElapsed;
	float easeDuration;

	/** A pinch is in progress, with its start distance and zoom. */
	bool pinching;
	float pinchStartDistance;
	float pinchStartZoom;
};

/**
 * The master volume after the volume keys of one frame: up adds 0.1, then
 * down takes 0.1, each saturating at 0 and 1.
 */
float volumeAfterKeys(float volume, bool up, bool down);

} // input

#endif // INPUT_ZOOMCONTROL_H
