#ifndef FRAMEWORK_FRAMETIMING_H
#define FRAMEWORK_FRAMETIMING_H

#include <cstdint>

namespace framework
{

/** The frame loop's pure rules: frame interval and the clamped time step. */
class FrameTiming
{
public:
	/** Longest time step handed to a frame, in seconds. */
	static constexpr float MAX_TIME_STEP = 0.1f;

	/**
	 * Display frames (of 1/60 s) per application frame for a configured
	 * framerate: 60 / framerate, at least 1 (0, negative values and rates
	 * above 60 give 1).
	 */
	static int frameInterval(int framerate);

	/**
	 * The time step in seconds for elapsed wall-clock microseconds: the
	 * elapsed time as float times 0.000001, clamped to 0..MAX_TIME_STEP
	 * (a stall gives 0.1, a clock going back gives 0).
	 */
	static float timeStep(int64_t elapsedMicros);
};

} // framework

#endif // FRAMEWORK_FRAMETIMING_H
