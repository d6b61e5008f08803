#ifndef FRAMEWORK_FRAMEPACER_H
#define FRAMEWORK_FRAMEPACER_H

#include <cstdint>

namespace framework
{

/**
 * Paces frames where no display sync does (headless, or drivers that ignore
 * the swap interval): frames start one period apart, period = frame interval
 * times 1/60 s. A frame that starts more than one period late, or a clock
 * that went back, restarts the schedule from that frame instead of bursting
 * to catch up. Times are microseconds.
 */
class FramePacer
{
public:
	explicit FramePacer(int frameInterval = 1);

	/** Sets the frame interval (values below 1 count as 1); keeps the schedule. */
	void setFrameInterval(int frameInterval);

	/** Microseconds between frame starts. */
	int64_t period() const { return m_period; }

	/** How long to wait at now before the next frame may start (0: start at once). */
	int64_t delayBefore(int64_t now) const;

	/** Records that a frame started at now and schedules the next one. */
	void frameStarted(int64_t now);

	/** Forgets the schedule: the next frame starts at once. */
	void reset();

private:
	int64_t m_period;
	int64_t m_next;
	bool m_scheduled;
};

} // framework

#endif // FRAMEWORK_FRAMEPACER_H
