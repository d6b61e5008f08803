#ifndef FRAME_FRAMERULES_H
#define FRAME_FRAMERULES_H

namespace frame
{

/** The level's bounds in physics units: objects beyond them are frozen. */
struct LevelLimits
{
	int left = 0;
	int right = 0;
	int top = 0;
};

/** Objects lower than this (y grows downwards) have fallen out of the level. */
const float FALL_LIMIT = 20.0f;

/** The blend of two angles (radians) at alpha; across the wrap at pi it goes through pi, not through 0. */
float interpolateAngle(float oldAngle, float newAngle, float alpha);

/** The blend of two values at alpha. */
inline float interpolate(float oldValue, float newValue, float alpha)
{
	return newValue * alpha + oldValue * (1.0f - alpha);
}

/** True when an object at (x, y) has left the level; only non-controllable objects are bounded above. */
bool isFrozen(float x, float y, bool controllable, const LevelLimits& limits);

/** The angle moved into [0, 2 pi). */
float normalizedAngle(float angle);

/** The rolling-sound level of a rolling object: min(1, |angular velocity| * radius / 400 * mass). */
float rollingLevel(float angularVelocity, float radius, float mass);

/** Speeds (squared) and spins of a resting object: it may get up. */
bool restsForGettingUp(float speed2, float angularVelocity);

/** True when an object resting at the angle lies over (between pi/4 and 7 pi/4). */
bool liesOver(float angle);

/** What getting up does with the body in one frame. */
enum class GetUpAction
{
	/** Keep the body as it is. */
	Keep,
	/** Upright or given up: getting up ends and the spin stops. */
	Finish,
	/** Wake the body and turn it at -2 rad/s. */
	TurnBack,
	/** Wake the body and turn it at +2 rad/s. */
	TurnForward,
};

/** The getting-up decision for a timer (already counted down), the body angle and its angular velocity. */
GetUpAction gettingUpAction(float timer, float angle, float angularVelocity);

/** The impact wobble of one object. */
struct Wobble
{
	bool active = false;
	float time = 0;
	float amplitude = 0;
	float start = 0;
	float frequency = 0;
	float factor = 0;
};

/**
 * Advances the wobble by dt; while it lasts, the drawing scale (x, y) is
 * the resting scale squashed and stretched. index is the object's place in
 * the frame's pass counted from 1, controllableCount the number of player
 * projectiles. It ends (all cleared) once its amplitude falls to 0.01.
 */
void advanceWobble(Wobble& wobble, float dt, int index, int controllableCount, const float restingScale[2], float scale[2]);

} // frame

#endif // FRAME_FRAMERULES_H
