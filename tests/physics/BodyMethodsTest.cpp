// Moving, pushing, waking and inspecting objects by name, and the queries.
#include "PhysicsHost.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <set>

using physicstest::PhysicsHost;

namespace
{

/** A static ground "ground" (y 10 to 11), blocks "b1" at (0, 9) and "b2" at (3, 9), no gravity. */
class Bodies : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Without gravity the blocks move only through the calls each test makes.
		host.physics.world().SetGravity(b2Vec2(0, 0));
		// The names helper sorts a table and joins it with commas, so query results compare in a
		// fixed order, and an empty result gives "".
		host.run("game.createBox('ground', '', 0, 10.5, 40, 1, 0, 0, 0, true, false, 0)\n"
				 "game.createBox('b1', '', 0, 9, 1, 1, 1, 0, 0, true, false, 0)\n"
				 "game.createBox('b2', '', 3, 9, 1, 1, 1, 0, 0, true, false, 0)\n"
				 "names = function(t) table.sort(t) return table.concat(t, ',') end");
	}

	/** The names the query returns, sorted. */
	std::string query(const std::string& call)
	{
		host.run("result = names(" + call + ")");
		// The Lua call leaves the joined names in the global result, which is read back through
		// the same state.
		return state.globals().getString("result");
	}

	// state is declared before host so it exists when host takes its address, and it is destroyed
	// after host.
	lua::LuaState state;
	PhysicsHost host{&state};
};

} // namespace

TEST_F(Bodies, SetRotationKeepsTheAngleInOneTurn)
{
	struct Case
	{
		float angle, stored;
	};
	// The stored angle lies in one turn from 0: -π/2 becomes 3π/2, 7 becomes 7 − 2π ≈ 0.717, and 1
	// is left unchanged.
	const Case cases[] = {
		{-b2_pi / 2, 3 * b2_pi / 2},
		{7, 7 - 2 * b2_pi},
		{1, 1},
	};
	for (const Case& c : cases)
	{
		host.run("game.setRotation('b1', " + lua::LuaTable::numberToText(c.angle) + ")");
		// The body, the object's table, the drawn record and getAngle must all hold the same
		// wrapped angle.
		EXPECT_NEAR(host.body("b1")->GetAngle(), c.stored, 1e-5f) << c.angle;
		EXPECT_NEAR(host.entry("b1").getNumber("angle"), c.stored, 1e-5f) << c.angle;
		EXPECT_NEAR(host.record("b1")->drawAngle, c.stored, 1e-5f) << c.angle;
		host.run("assert(math.abs(game.getAngle('b1') - game.objects.world.b1.angle) < 1e-6)");
	}
}

TEST_F(Bodies, SetPositionMovesBodyTableAndDrawnState)
{
	// The rotation is set first to show that setPosition keeps the angle.
	host.run("game.setRotation('b1', 1) game.setPosition('b1', 5, 6)");
	EXPECT_EQ(host.body("b1")->GetPosition(), b2Vec2(5, 6));
	EXPECT_FLOAT_EQ(host.body("b1")->GetAngle(), 1.0f);
	EXPECT_EQ(host.entry("b1").getNumber("x"), 5.0f);
	EXPECT_EQ(host.entry("b1").getNumber("y"), 6.0f);
	// previous, current and the drawn position all take the new spot, so the old position is kept
	// in none of them.
	physics::RenderObjectData& r = *host.record("b1");
	EXPECT_EQ(r.previous.x, 5.0f);
	EXPECT_EQ(r.current.y, 6.0f);
	EXPECT_EQ(r.drawX, 5.0f);
}

TEST_F(Bodies, PushesMoveOnlyDynamicBodies)
{
	// An impulse of 2 at b1's centre giving vx of exactly 2 implies a mass of 1; the static ground
	// keeps velocity 0.
	host.run("game.applyImpulse('b1', 2, 0, 0, 9)\n"
			 "game.applyImpulse('ground', 2, 0, 0, 10)\n"
			 "local vx, vy = game.getLinearVelocity('b1')\n"
			 "assert(vx == 2 and vy == 0 and game.getVelocity('b1') == 2)\n"
			 "assert(game.getVelocity('ground') == 0)");
	// Off the centre the impulse also turns the body.
	host.run("game.applyImpulse('b2', 0, 1, 3.5, 9)\n"
			 "assert(game.getAngularVelocity('b2') > 0)");
	EXPECT_FALSE(host.body("ground")->IsAwake());

	// Forces stay until the frame step clears them.
	host.run("game.setAngularVelocity('b2', 0) game.setVelocity('b2', 0, 0) game.applyForce('b2', 30, 0, 3, 9)");
	host.step(2);
	EXPECT_NEAR(host.body("b2")->GetLinearVelocity().x, 2.0f, 1e-5f);
	host.physics.world().ClearForces();
	host.step();
	EXPECT_NEAR(host.body("b2")->GetLinearVelocity().x, 2.0f, 1e-5f);
}

TEST_F(Bodies, SleepingAndWaking)
{
	// Putting b1 to sleep also zeroes its linear and angular velocity.
	host.run("game.setVelocity('b1', 1, 1) game.setAngularVelocity('b1', 1)\n"
			 "game.setSleeping('b1', true)");
	b2Body* b1 = host.body("b1");
	EXPECT_FALSE(b1->IsAwake());
	EXPECT_EQ(b1->GetLinearVelocity(), b2Vec2(0, 0));
	EXPECT_EQ(b1->GetAngularVelocity(), 0.0f);
	host.run("game.setVelocity('b1', 0, 0) game.setAngularVelocity('b1', 0)");
	EXPECT_FALSE(b1->IsAwake()) << "a zero velocity does not wake";
	host.run("game.setSleeping('b1', false)");
	EXPECT_TRUE(b1->IsAwake());
	// A nonzero velocity wakes a sleeping body, unlike the zero velocity above.
	host.run("game.setSleeping('b1', true) game.setVelocity('b1', 0, 3)");
	EXPECT_TRUE(b1->IsAwake());
	// Velocities set on the static ground are ignored.
	host.run("game.setVelocity('ground', 0, 3) game.setAngularVelocity('ground', 3)");
	EXPECT_EQ(host.body("ground")->GetLinearVelocity(), b2Vec2(0, 0));
	EXPECT_EQ(host.body("ground")->GetAngularVelocity(), 0.0f);
}

TEST_F(Bodies, PointsBetweenBodyAndWorld)
{
	// A quarter turn takes local (1, 0) to (0, 1), and adding b2's position (3, 9) gives (3, 10);
	// getLocalPoint undoes this.
	host.run("game.setRotation('b2', math.pi / 2)\n"
			 "local x, y = game.getWorldPoint('b2', 1, 0)\n"
			 "assert(math.abs(x - 3) < 1e-5 and math.abs(y - 10) < 1e-5)\n"
			 "x, y = game.getLocalPoint('b2', 3, 10)\n"
			 "assert(math.abs(x - 1) < 1e-5 and math.abs(y) < 1e-5)");
}

TEST_F(Bodies, UnknownNamesReadAsZeros)
{
	// Getters on an unknown name return zeros, and the setters on the last line must run without
	// raising.
	host.run("assert(game.getVelocity('nobody') == 0 and game.getAngularVelocity('nobody') == 0 and game.getAngle('nobody') == 0)\n"
			 "local a, b = game.getLinearVelocity('nobody') assert(a == 0 and b == 0)\n"
			 "a, b = game.getWorldPoint('nobody', 3, 4) assert(a == 0 and b == 0)\n"
			 "a, b = game.getLocalPoint('nobody', 3, 4) assert(a == 0 and b == 0)\n"
			 "game.setPosition('nobody', 1, 1) game.applyImpulse('nobody', 1, 1, 0, 0) game.setSleeping('nobody', true)");
}

TEST_F(Bodies, ARayReportsTheNonStaticObjectsAlongIt)
{
	// Through both blocks and into the ground.
	EXPECT_EQ(query("game.getRayCastedObjects{x1 = -2, y1 = 9, x2 = 20, y2 = 11}"), "b1,b2");
	// The reversed ray finds the same set, and the ground it ends in is left out as static.
	EXPECT_EQ(query("game.getRayCastedObjects{x1 = 20, y1 = 11, x2 = -2, y2 = 9}"), "b1,b2");
	EXPECT_EQ(query("game.getRayCastedObjects{x1 = -5, y1 = 20, x2 = 5, y2 = 20}"), "");
}

TEST_F(Bodies, ABoxQueryFindsWhatCoversAPoint)
{
	// (3.2, 9.1) lies inside b2 only; unlike the ray, the point query also finds the static
	// ground.
	EXPECT_EQ(query("game.getIntersectingObjects{x = 3.2, y = 9.1}"), "b2");
	EXPECT_EQ(query("game.getIntersectingObjects{x = 10, y = 10.5}"), "ground");
	// The offsets -2 and 2 around x 1.5 span -0.5 to 3.5, which reaches both blocks.
	EXPECT_EQ(query("game.getIntersectingObjects{x = 1.5, y = 9, left = -2, right = 2, down = -0.2, up = 0.2}"), "b1,b2");
	// (1.5, 5) lies in empty space above the blocks, so the result is "".
	EXPECT_EQ(query("game.getIntersectingObjects{x = 1.5, y = 5}"), "");
}
