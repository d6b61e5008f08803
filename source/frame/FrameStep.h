#ifndef FRAME_FRAMESTEP_H
#define FRAME_FRAMESTEP_H

#include "frame/FrameClock.h"
#include "frame/FrameRules.h"
#include "frame/RollingSounds.h"

namespace lua
{
class LuaObject;
}

namespace physics
{
class PhysicsWorld;
struct RenderObjectData;
}

namespace frame
{

/** What the object pass of a frame found. */
struct FrameFlags
{
	bool moving = false;
	bool awake = false;
	bool movingZeroTolerance = false;
};

/**
 * The simulation part of the game's frame: fixed 1/30 s world steps, each
 * followed by the script's "removeBlocks" and the pending velocities; the
 * interpolated drawing state; the delayed destructions; the object pass
 * that publishes every moving object into its script table and runs the
 * behaviours (frozen objects, facing, getting up, impact wobble, animation
 * by speed); the joints' anchors; the rolling sounds.
 *
 * The physics simulation scale scales the time the frame owes the
 * simulation, never the step: every step is 1/30 s, so the solver always
 * sees the same step and slow motion is smoothed by the interpolation. The
 * behaviours' timers run in frame time.
 *
 * Script errors of "removeBlocks", "setAnimationByName" and
 * "selectObjectAnimation" propagate as lua::LuaException. Those functions
 * may change the world (remove objects, make them anew, load a level): the
 * object pass looks each object up again after every call, and a level
 * loaded from it ends the pass, whose findings then count for nothing.
 * Main thread only.
 */
class FrameStep
{
public:
	FrameStep(physics::PhysicsWorld& world, lua::LuaObject& game, SoundSink& sounds);

	/** One frame of dt seconds with physics enabled. */
	void simulate(float dt);
	/** A frame with physics disabled: the rolling sounds stop. */
	void stopSounds() { m_rolling.stopAll(); }
	/** A new level: nothing owed, the sound instances forgotten. */
	void resetForLevel();

	void setLevelLimits(const LevelLimits& limits) { m_limits = limits; }
	const LevelLimits& levelLimits() const { return m_limits; }
	const FixedStepClock& clock() const { return m_clock; }
	const RollingSounds& rollingSounds() const { return m_rolling; }
	/** Which of the two snapshots of the records is the newer (0 previous, 1 current). */
	int interpolationSlot() const { return m_slot; }

private:
	void stepOnce();
	void takeSnapshot();
	void interpolate();
	FrameFlags objectPass(float dt, float levels[ROLLING_SOUND_COUNT]);
	void runGettingUp(physics::RenderObjectData& record, float dt);
	void publishJoints();

	physics::PhysicsWorld& m_world;
	lua::LuaObject& m_game;
	RollingSounds m_rolling;
	FixedStepClock m_clock;
	LevelLimits m_limits;
	int m_slot = 0;
};

} // frame

#endif // FRAME_FRAMESTEP_H
