#ifndef FRAME_FRAMECLOCK_H
#define FRAME_FRAMECLOCK_H

namespace frame
{

/** Length of one simulation step: 1/30 s. */
const float STEP = 0.033333335f;
/** A step is snapshotted only when at most this much time is still owed after it: 1/15 s. */
const float SNAPSHOT_LIMIT = 0.06666667f;
/** Most steps one frame runs; time owed beyond them is dropped. */
const int MAX_STEPS_PER_FRAME = 8;

/**
 * The simulation clock: the seconds of simulation owed, paid in fixed steps.
 * A frame adds its time (advance()), takes steps while one is due
 * (takeStep()), and draws with alpha(), the fraction of a step still owed.
 *
 * A very long frame (the process was stopped, a debugger held it) owes at
 * most MAX_STEPS_PER_FRAME steps; the rest is dropped, so the game slows
 * down instead of spiralling into ever longer frames.
 */
class FixedStepClock
{
public:
	/** Adds the frame's time; time that is negative or not finite counts as none. */
	void advance(float dt);
	/** True when a whole step is owed; it is then paid. */
	bool takeStep();
	/** True when the step just taken leaves at most SNAPSHOT_LIMIT owed. */
	bool snapshotDue() const { return m_owed <= SNAPSHOT_LIMIT; }
	/** The owed time as a fraction of a step. */
	float alpha() const { return m_owed / STEP; }
	/** Seconds owed. */
	float owed() const { return m_owed; }
	/** Nothing owed (a new level). */
	void reset() { m_owed = 0.0f; }

private:
	float m_owed = 0.0f;
};

} // frame

#endif // FRAME_FRAMECLOCK_H
