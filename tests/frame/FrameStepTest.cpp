// The simulation part of the frame: the fixed-step clock, the rules of the
// object behaviours, and the step over a small world.

#include "../physics/PhysicsHost.h"

#include "frame/FrameClock.h"
#include "frame/FrameRules.h"
#include "frame/FrameStep.h"
#include "frame/RollingSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using physicstest::PhysicsHost;

namespace
{

// The value is kept in float precision so that it can be compared directly with the frame
// functions' float results.
const float PI = 3.14159265f;

TEST(FixedStepClockTest, FramesOweStepsAndDrawWithTheOwedFraction)
{
	// The expectations work out to a step of 1/30 s. For example, 0.05 s owes one step of 0.0333
	// and leaves 0.0167, which is half a step, so alpha is 0.5. 0.07 s owes two steps and leaves
	// 0.0033, so alpha is 0.1. A negative, NaN or infinite dt adds nothing at all.
	const struct
	{
		float dt;
		int steps;
		float alpha;
	} cases[] = {
		{0.05f, 1, 0.5f},
		{0.02f, 0, 0.6f},
		{frame::STEP, 1, 0.0f},
		{0.07f, 2, 0.1f},
		{-1.0f, 0, 0.0f},
		{std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
		{std::numeric_limits<float>::infinity(), 0, 0.0f},
	};
	for (const auto& c : cases)
	{
		frame::FixedStepClock clock;
		clock.advance(c.dt);
		int steps = 0;
		while (clock.takeStep())
			++steps;
		EXPECT_EQ(c.steps, steps) << c.dt;
		EXPECT_NEAR(c.alpha, clock.alpha(), 1e-4f) << c.dt;
	}
}

TEST(FixedStepClockTest, ALongFrameRunsABoundedNumberOfSteps)
{
	frame::FixedStepClock clock;
	// An hour in one frame runs only MAX_STEPS_PER_FRAME steps. The time beyond that is dropped,
	// so less than one step stays owed.
	clock.advance(3600.0f);
	int steps = 0;
	while (clock.takeStep())
		++steps;
	EXPECT_EQ(frame::MAX_STEPS_PER_FRAME, steps);
	EXPECT_LT(clock.owed(), frame::STEP);

	// Ordinary frames after it run as before.
	clock.reset();
	// After reset, two frames of 0.02 s add up to 0.04 s, which is one step with a little time
	// left over.
	clock.advance(0.02f);
	clock.advance(0.02f);
	EXPECT_TRUE(clock.takeStep());
	EXPECT_FALSE(clock.takeStep());
}

TEST(FixedStepClockTest, OnlyStepsNearTheEndOfTheFrameAreSnapshotted)
{
	frame::FixedStepClock clock;
	// Of the three steps, only the last two are snapshotted, because the drawing blends the last
	// two steps.
	clock.advance(0.12f); // three steps, 0.02 left
	std::vector<bool> snapshots;
	while (clock.takeStep())
		snapshots.push_back(clock.snapshotDue());
	EXPECT_EQ((std::vector<bool>{false, true, true}), snapshots);
}

TEST(FrameRulesTest, AnglesBlendTheShortWayAcrossTheWrap)
{
	const struct
	{
		float from;
		float to;
		float alpha;
		float expected;
	} cases[] = {
		{0.0f, 1.0f, 0.25f, 0.25f},
		{3.1f, -3.1f, 0.5f, -PI}, // through pi, not through 0
		{-3.1f, 3.1f, 0.5f, PI},
		{3.1f, -3.1f, 1.0f, -3.1f},
		{-1.0f, 1.0f, 0.5f, 0.0f},
	};
	for (const auto& c : cases)
	{
		const float angle = frame::interpolateAngle(c.from, c.to, c.alpha);
		// An angle and the same angle a turn away are the same direction.
		EXPECT_NEAR(0.0f, std::remainder(angle - c.expected, 2.0f * PI), 1e-4f) << c.from << " to " << c.to;
		EXPECT_NEAR(c.expected, angle, 1e-4f) << c.from << " to " << c.to;
	}
}

TEST(FrameRulesTest, ObjectsOutsideTheLevelAreFrozen)
{
	frame::LevelLimits limits;
	limits.left = -10;
	limits.right = 50;
	limits.top = -30;
	// Left, right and top are set here, but y = 20 still counts as inside while 20.5 is outside
	// the level.
	const struct
	{
		float x;
		float y;
		bool controllable;
		bool frozen;
	} cases[] = {
		{0.0f, 0.0f, false, false},
		{0.0f, 20.0f, false, false},
		{0.0f, 20.5f, false, true},
		{0.0f, 20.5f, true, true},
		{-10.5f, 0.0f, false, true},
		{50.5f, 0.0f, true, true},
		{0.0f, -31.0f, false, true},
		{0.0f, -31.0f, true, false}, // a projectile may fly above the level
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.frozen, frame::isFrozen(c.x, c.y, c.controllable, limits)) << c.x << ", " << c.y;
}

TEST(FrameRulesTest, GettingUpTurnsTheShortWayAndEnds)
{
	using frame::GetUpAction;
	const struct
	{
		float timer;
		float angle;
		float spin;
		GetUpAction action;
	} cases[] = {
		{2.0f, 0.05f, 0.0f, GetUpAction::Finish},
		{2.0f, -0.05f, 0.0f, GetUpAction::Finish},
		{2.0f, 1.0f, 0.0f, GetUpAction::TurnBack},
		{2.0f, 4.0f, 0.0f, GetUpAction::TurnForward},
		{2.0f, -1.0f, 0.0f, GetUpAction::TurnForward},
		{2.0f, 1.0f, 2.5f, GetUpAction::Keep},
		{-0.1f, 1.0f, 0.5f, GetUpAction::Finish},
		{-0.1f, 1.0f, 0.05f, GetUpAction::Keep},
	};
	for (const auto& c : cases)
		EXPECT_EQ(int(c.action), int(frame::gettingUpAction(c.timer, c.angle, c.spin))) << c.timer << " " << c.angle;
	EXPECT_TRUE(frame::liesOver(PI));
	EXPECT_FALSE(frame::liesOver(0.5f));
	EXPECT_FALSE(frame::liesOver(-0.5f));
	// These two cases fix how rollingLevel scales with its second argument: 1 gives a level of 1.0
	// and 2 gives 0.5.
	EXPECT_FLOAT_EQ(1.0f, frame::rollingLevel(-1000.0f, 1.0f, 1.0f));
	EXPECT_FLOAT_EQ(0.5f, frame::rollingLevel(-100.0f, 2.0f, 1.0f));
}

TEST(FrameRulesTest, AWobbleSquashesAndStretchesUntilItFades)
{
	frame::Wobble wobble;
	wobble.active = true;
	wobble.start = 1.0f;
	wobble.factor = 1.0f;
	wobble.frequency = 2.0f;
	const float resting[2] = {1.0f, 1.0f};
	float scale[2] = {1.0f, 1.0f};
	// The wobble starts at 1.0 and is advanced by 0.5. The amplitude is then 0.5, and the two
	// scales move apart by the same amount, so they still add up to 2.
	frame::advanceWobble(wobble, 0.5f, 1, 0, resting, scale);
	EXPECT_TRUE(wobble.active);
	EXPECT_FLOAT_EQ(0.5f, wobble.amplitude);
	EXPECT_NEAR(2.0f, scale[0] + scale[1], 1e-5f) << "squash on one axis, stretch on the other";
	EXPECT_NE(1.0f, scale[0]);
	// The second half-unit uses up the wobble, so it turns off and its time and start go back to
	// 0.
	frame::advanceWobble(wobble, 0.5f, 1, 0, resting, scale);
	EXPECT_FALSE(wobble.active);
	EXPECT_EQ(0.0f, wobble.time);
	EXPECT_EQ(0.0f, wobble.start);
}

/** Records what the rolling sounds ask for. */
class FakeSounds : public frame::SoundSink
{
public:
	// The id returned is the index of the new entry, so the first play gets id 0.
	int playLooped(const char* sound, float volume, int track) override
	{
		log.push_back(std::string("play ") + sound + " " + std::to_string(track));
		volumes.push_back(volume);
		playing.push_back(true);
		return int(playing.size()) - 1;
	}
	// An id outside the recorded plays counts as not playing.
	bool isPlaying(int id) override { return id >= 0 && id < int(playing.size()) && playing[id]; }
	void setVolume(int id, float volume) override
	{
		log.push_back("volume " + std::to_string(id));
		volumes[id] = volume;
	}
	// A stop is logged by sound name, so the log shows which loops were stopped.
	void stop(const char* sound) override { log.push_back(std::string("stop ") + sound); }

	std::vector<std::string> log;
	std::vector<float> volumes;
	std::vector<bool> playing;
};

class FrameStepTest : public testing::Test
{
protected:
	// The members are built in the order they are declared: the Lua state, then the host that uses
	// it, then the step that uses the host's physics and the sounds. The sounds are declared
	// before the step, so they exist when the step is built.
	FrameStepTest() :
		state(new lua::LuaState()),
		host(state.get()),
		step(host.physics, host, sounds)
	{
		// The game callbacks are replaced with stubs. The only one with an effect to check is
		// removeBlocks, which counts how often it is called in the global "removed".
		host.run("removed = 0\n"
				 "function game.removeBlocks() removed = removed + 1 end\n"
				 "function game.setAnimationByName(name, animation) animated = name .. ':' .. animation end\n"
				 "function game.selectObjectAnimation(name, speed, direction, dt) selected = name; speed = speed end\n");
		frame::LevelLimits limits;
		limits.left = -100;
		limits.right = 100;
		limits.top = -100;
		step.setLevelLimits(limits);
	}

	float global(const char* name) { return state->globals().getNumber(name); }

	lang::Ptr<lua::LuaState> state;
	PhysicsHost host;
	FakeSounds sounds;
	frame::FrameStep step;
};

TEST_F(FrameStepTest, WithoutObjectsNothingMovesAndTheRollingSoundsStop)
{
	// 0.05 s is one step, so removeBlocks runs once. With no objects, the step asks each of the
	// three rolling loops to stop.
	step.simulate(0.05f);
	EXPECT_EQ(1.0f, global("removed"));
	EXPECT_FALSE(host.getBoolean("hasMovingObjects"));
	EXPECT_FALSE(host.getBoolean("hasAwakeObjects"));
	EXPECT_FALSE(host.getBoolean("hasMovingObjectsZeroTolerance"));
	EXPECT_EQ((std::vector<std::string>{"stop wood_rolling", "stop rock_rolling", "stop light_rolling"}), sounds.log);
}

TEST_F(FrameStepTest, EveryStepRemovesBlocksAndALongFrameIsBounded)
{
	step.simulate(0.02f);
	EXPECT_EQ(0.0f, global("removed"));
	step.simulate(0.02f);
	EXPECT_EQ(1.0f, global("removed"));
	// The 0.04 s from the first two frames make one step. The long frame then adds only
	// MAX_STEPS_PER_FRAME more steps.
	step.simulate(1000.0f);
	EXPECT_EQ(1.0f + frame::MAX_STEPS_PER_FRAME, global("removed"));
}

TEST_F(FrameStepTest, TheSimulationScaleScalesTheOwedTimeNotTheStep)
{
	host.run("game.setPhysicsSimulationScale(0.5)");
	step.simulate(0.05f);
	// The scale halves the frame's time: 0.025 s is owed, which is less than a step. The second
	// frame brings the total to 0.05 s, which is one step with half a step left over, so alpha is
	// 0.5.
	EXPECT_EQ(0.0f, global("removed")) << "0.025 s owed";
	step.simulate(0.05f);
	EXPECT_EQ(1.0f, global("removed"));
	EXPECT_NEAR(0.5f, step.clock().alpha(), 1e-4f);
}

TEST_F(FrameStepTest, MovingObjectsArePublishedFromTheBlendOfTheLastTwoSteps)
{
	host.run("game.createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, true, false, 0)\n"
			 "game.setVelocity('ball', 3, 0)\n");
	host.physics.world().SetGravity(b2Vec2(0.0f, 0.0f));
	// The ball moves at 3 units per second for a step of 1/30 s, which is 0.1. It is drawn at
	// alpha 0.5, so x is 0.05.
	step.simulate(0.05f); // one step of 0.1 to the right, drawn halfway
	const lua::LuaTable entry = host.entry("ball");
	EXPECT_NEAR(0.05f, entry.getNumber("x"), 1e-4f);
	EXPECT_NEAR(0.0f, entry.getNumber("y"), 1e-4f);
	EXPECT_FALSE(entry.getBoolean("frozen"));
	EXPECT_TRUE(host.getBoolean("hasMovingObjectsZeroTolerance"));
	EXPECT_TRUE(host.getBoolean("hasAwakeObjects"));
	EXPECT_FALSE(host.getBoolean("hasMovingObjects")) << "speed 3 is not above 3";

	// The owed time goes from 0.0167 to 0.0267, which is 0.8 of a step. With the same two
	// snapshots, x becomes 0.08.
	step.simulate(0.01f); // no step: the same two snapshots at alpha 0.8
	EXPECT_NEAR(0.08f, entry.getNumber("x"), 1e-4f);
}

TEST_F(FrameStepTest, AnObjectBelowTheLevelIsReportedFrozenEveryFrame)
{
	// The rock starts at y = 25, below the level. It keeps falling under the default gravity, so
	// it still counts as moving even though it is reported frozen.
	host.run("game.createCircle('rock', '', 0, 25, 0.5, 1, 0, 0, true, false, 0)");
	for (int frame = 0; frame < 6; ++frame)
	{
		step.simulate(0.05f);
		EXPECT_TRUE(host.entry("rock").getBoolean("frozen")) << frame;
	}
	EXPECT_TRUE(host.getBoolean("hasMovingObjects")) << "it falls";
}

TEST_F(FrameStepTest, ARollingWheelPlaysItsLoopAndSetsItsVolumeWhileItRolls)
{
	host.run("game.createCircle('wheel', '', 0, 0, 1, 1, 0, 0, true, false, 0)\n"
			 "game.setMaterial('wheel', 'wood')\n"
			 "game.setAngularVelocity('wheel', 100)\n");
	host.physics.world().SetGravity(b2Vec2(0.0f, 0.0f));
	// One step plays the wood loop on track 2 and stops the rock and light loops, which makes
	// three log entries.
	step.simulate(0.04f);
	ASSERT_EQ(3u, sounds.log.size());
	EXPECT_EQ("play wood_rolling 2", sounds.log[0]);
	EXPECT_GT(sounds.volumes[0], 0.0f);
	EXPECT_EQ("stop rock_rolling", sounds.log[1]);
	EXPECT_EQ(0, step.rollingSounds().id(frame::ROLLING_WOOD));
	step.simulate(0.04f);
	// The loop is still playing, so the second frame only sets its volume, and the stops of the
	// other two loops follow after it.
	EXPECT_EQ("volume 0", sounds.log[3]);
	EXPECT_GT(step.clock().owed(), 0.0f);
	// Six entries before and after resetForLevel show that the reset itself logs no stop.
	step.resetForLevel(); // a new level forgets the instances without stopping them and owes nothing
	EXPECT_EQ(-1, step.rollingSounds().id(frame::ROLLING_WOOD));
	EXPECT_EQ(0.0f, step.clock().owed());
	EXPECT_EQ(6u, sounds.log.size());
	step.simulate(0.04f);
	EXPECT_EQ("play wood_rolling 2", sounds.log.at(6));
	step.stopSounds();
	// After the new play at 6 and the two stops at 7 and 8, stopSounds stops the wood loop and
	// clears its id.
	EXPECT_EQ("stop wood_rolling", sounds.log.at(9));
	EXPECT_EQ(-1, step.rollingSounds().id(frame::ROLLING_WOOD));
}

TEST_F(FrameStepTest, AMarkedObjectLyingOverGetsUp)
{
	// Parameters 1 and 14 are set and the box is rotated to about pi, so it lies over and is
	// marked to get up.
	host.run("game.createBox('guard', '', 0, 0, 1, 2, 1, 0.5, 0, true, false, 0)\n"
			 "game.setObjectParameter('guard', 1, 1)\n"
			 "game.setObjectParameter('guard', 14, 1)\n"
			 "game.setRotation('guard', 3.14159)\n");
	host.physics.world().SetGravity(b2Vec2(0.0f, 0.0f));
	step.simulate(0.05f);
	EXPECT_EQ("guard:getting_up", state->globals().getString("animated"));
	EXPECT_TRUE(host.record("guard")->gettingUp);
	// The box is rotated just short of pi, so turning back is the short way, at a spin of -2.
	EXPECT_FLOAT_EQ(-2.0f, host.body("guard")->GetAngularVelocity()) << "turns back the short way";
}


/**
 * Three boxes a, b and c at rest without gravity, and a "loadLevel" that
 * does to the world and the frame what the game's does. The script's
 * callbacks are its own.
 */
class PassWorld
{
public:
	// Gravity is off and the boxes are 3 units apart, so all three stay at rest unless a script
	// moves them.
	PassWorld() :
		state(new lua::LuaState()),
		host(state.get()),
		step(host.physics, host, sounds)
	{
		// loadLevel is registered as a game function, so scripts can call game.loadLevel from
		// inside a callback.
		host.registerMethod("loadLevel", this, &PassWorld::loadLevel);
		host.physics.world().SetGravity(b2Vec2(0.0f, 0.0f));
		frame::LevelLimits limits;
		limits.left = -100;
		limits.right = 100;
		limits.top = -100;
		step.setLevelLimits(limits);
		host.run("function game.removeBlocks() end\n"
				 "function game.setAnimationByName() end\n"
				 "function game.selectObjectAnimation() end\n"
				 "game.createBox('a', '', 0, 0, 1, 2, 1, 0.5, 0, true, false, 0)\n"
				 "game.createBox('b', '', 3, 0, 1, 2, 1, 0.5, 0, true, false, 0)\n"
				 "game.createBox('c', '', 6, 0, 1, 2, 1, 0.5, 0, true, false, 0)\n");
	}

	void loadLevel(std::string)
	{
		// loadLevel first requires the physics to be unlocked, then resets the step (its sounds
		// and owed time), and only then removes every object.
		host.physics.requireUnlocked("loadLevel");
		step.resetForLevel();
		host.physics.clearObjects();
	}

	/** The names of the objects that have records, in order. */
	std::string names()
	{
		std::string all;
		// The names are joined with nothing between them, so "ac" means a and c are left.
		for (const auto& entry : host.physics.objects())
			all += entry.first;
		return all;
	}

	lang::Ptr<lua::LuaState> state;
	PhysicsHost host;
	FakeSounds sounds;
	frame::FrameStep step;
};

TEST(FrameStepWorldChangeTest, ScriptsMayRemoveMakeAnewOrLoadALevelFromTheObjectPass)
{
	const struct
	{
		const char* callback;
		const char* setUp;
	} callbacks[] = {
		{"selectObjectAnimation", "for _, n in ipairs({'a', 'b', 'c'}) do game.setObjectParameter(n, 13, 1) end"},
		// Marked objects lying over get up.
		{"setAnimationByName",
			"for _, n in ipairs({'a', 'b', 'c'}) do\n"
			"  game.setObjectParameter(n, 1, 1) game.setObjectParameter(n, 14, 1) game.setRotation(n, 3.14159)\n"
			"end"},
	};
	// The box is created under the callback's name, which is b's, at y = 5, so the new object can
	// be told apart by its y.
	const char* const box = "game.createBox(name, '', 3, 5, 1, 2, 1, 0.5, 0, true, false, 0)";
	const struct
	{
		const char* what;
		std::string action;
		// The objects the callback was called for in the frame, and the objects there are after it.
		const char* called;
		const char* left;
	} actions[] = {
		{"remove", "game.removeObject(name)", "abc", "ac"},
		{"remove all", "for n in pairs(game.objects.world) do game.removeObject(n) end", "ab", ""},
		{"load a level that has c", "game.loadLevel('next') game.createBox('c', '', 0, 0, 1, 2, 1, 0.5, 0, true, false, 0)", "ab", "c"},
		{"make anew", box, "abc", "abc"},
		{"remove and make anew", std::string("game.removeObject(name) ") + box, "abc", "abc"},
	};
	for (const auto& callback : callbacks)
	{
		for (const auto& action : actions)
		{
			SCOPED_TRACE(std::string(callback.callback) + ": " + action.what);
			PassWorld world;
			// The callback records every name it is called for. It runs the action only once, for
			// b, because the global done is set the first time.
			world.host.run(std::string(callback.setUp) + "\n" + "called = ''\n" + "function game." + callback.callback +
				"(name)\n"
				"  called = called .. name\n"
				"  if name == 'b' and not done then done = true; " +
				action.action + " end\n" + "end\n");
			// The serial taken before the frame shows later whether b was replaced by a new
			// object.
			const unsigned serial = world.host.record("b")->serial;
			world.step.simulate(0.05f);

			EXPECT_EQ(action.called, world.state->globals().getString("called"));
			EXPECT_EQ(action.left, world.names());
			if (physics::RenderObjectData* b = world.host.record("b"))
			{
				EXPECT_NE(serial, b->serial);
				EXPECT_FLOAT_EQ(5.0f, world.host.entry("b").getNumber("y")) << "the new object's table";
				EXPECT_FALSE(b->gettingUp) << "the new object waits for the next frame";
			}
			if (std::string(action.left).find('c') != std::string::npos && std::string(callback.callback) == "setAnimationByName")
			{
				// The old c is marked to get up in the same pass, but a c made by the new level is
				// not marked.
				EXPECT_EQ(std::string(action.what) != "load a level that has c", world.host.record("c")->gettingUp);
			}
			if (std::string(action.left) == "c")
			{
				EXPECT_FALSE(world.host.getBoolean("hasAwakeObjects")) << "what the old level did does not count";
				EXPECT_EQ(0.0f, world.step.clock().owed());
			}

			// The next frames go on with what there is.
			world.host.run("called = ''");
			// Two more frames must leave the same objects as the first frame did.
			world.step.simulate(0.05f);
			world.step.simulate(0.05f);
			EXPECT_EQ(action.left, world.names());
		}
	}
}

} // namespace
