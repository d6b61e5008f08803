/*
 * Holds the stateless rules the frame step applies to each object. They cover angle blending and
 * normalising, leaving the level, the rolling-sound level, when getting up starts and how it
 * proceeds, and how an impact wobble decays. advanceWobble changes only the Wobble and the scale
 * it is given.
 */
#include "FrameRules.h"

#include <algorithm>
#include <cmath>

namespace frame
{

namespace
{
const float PI = 3.14159265358979f;
const float TWO_PI = 6.28318530717959f;
} // namespace

float interpolateAngle(float oldAngle, float newAngle, float alpha)
{
	// Blending across the wrap: for old 3.0 and new -3.0 the gap is 6.0 >= pi, so old becomes 3.0
	// - 2pi ≈ -3.28 and the blend takes the short way.
	if (std::fabs(newAngle - oldAngle) >= PI)
		oldAngle += newAngle > oldAngle ? TWO_PI : -TWO_PI;
	return interpolate(oldAngle, newAngle, alpha);
}

bool isFrozen(float x, float y, bool controllable, const LevelLimits& limits)
{
	return y > FALL_LIMIT || x < float(limits.left) || x > float(limits.right) || (!controllable && y < float(limits.top));
}

float normalizedAngle(float angle)
{
	float a = std::fmod(angle, TWO_PI);
	if (a < 0.0f)
		a += TWO_PI;
	// Adding 2pi to a tiny negative remainder can round up to 2pi. That result is mapped to 0 to
	// keep the range half-open.
	return a >= TWO_PI ? 0.0f : a;
}

float rollingLevel(float angularVelocity, float radius, float mass)
{
	return std::min(1.0f, std::fabs(angularVelocity) * radius / 400.0f * mass);
}

bool restsForGettingUp(float speed2, float angularVelocity)
{
	return speed2 < 4.0f && std::fabs(angularVelocity) < 0.1f;
}

bool liesOver(float angle)
{
	const float a = normalizedAngle(angle);
	return a > PI / 4.0f && a < 7.0f * PI / 4.0f;
}

GetUpAction gettingUpAction(float timer, float angle, float angularVelocity)
{
	const float a = normalizedAngle(angle);
	if (timer > 0.0f)
	{
		// Within about 0.1 rad of upright on either side of the wrap (6.183 ≈ 2pi - 0.1) counts as
		// up.
		if (a < 0.1f || a > 6.183f)
			return GetUpAction::Finish;
		if (std::fabs(angularVelocity) < 2.0f)
			return a > PI ? GetUpAction::TurnForward : GetUpAction::TurnBack;
		return GetUpAction::Keep;
	}
	return std::fabs(angularVelocity) > 0.1f ? GetUpAction::Finish : GetUpAction::Keep;
}

void advanceWobble(Wobble& wobble, float dt, int index, int controllableCount, const float restingScale[2], float scale[2])
{
	if (!wobble.active)
		return;
	wobble.time += dt;
	// The amplitude falls linearly over one second of wobble time and is capped at 4. For example,
	// start 2, factor 1 and time 0.5 give 1.0.
	wobble.amplitude = std::min(4.0f, wobble.start * (1.0f - wobble.time) * wobble.factor);
	if (wobble.amplitude <= 0.01f)
	{
		wobble.active = false;
		wobble.time = 0.0f;
		wobble.amplitude = 0.0f;
		wobble.start = 0.0f;
		return;
	}
	// Objects are grouped in blocks of controllableCount indices, and each block gets a further
	// quarter-turn of phase. With 4 projectiles, index 5 gives n = 1.
	const int n = index / std::max(1, controllableCount);
	const float phase = (wobble.frequency * 5.0f + wobble.amplitude * 100.0f) * wobble.time + float(n) * PI / 2.0f;
	scale[0] = restingScale[0] + std::sin(phase) * wobble.amplitude;
	// The axes swing in opposite phase, so one stretches while the other squashes.
	scale[1] = restingScale[1] + std::sin(phase + PI) * wobble.amplitude;
}

} // frame
