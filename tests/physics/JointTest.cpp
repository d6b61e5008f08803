// Joints and timed links made by script.
#include "PhysicsHost.h"

#include <gtest/gtest.h>
#include <cmath>

using physicstest::PhysicsHost;

namespace
{

/** Two dynamic boxes "a" at (0, 0) and "b" at (3, 4), and a static "s" at (0, 10); no gravity. */
class Joints : public ::testing::Test
{
protected:
	void SetUp() override
	{
		host.physics.world().SetGravity(b2Vec2(0, 0));
		host.run("game.createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
				 "game.createBox('b', '', 3, 4, 1, 1, 1, 0, 0, true, false, 0)\n"
				 "game.createBox('s', '', 0, 10, 1, 1, 0, 0, 0, true, false, 0)");
	}

	b2Joint* joint(size_t i = 0) { return host.physics.joints().joints().at(i).joint; }

	lua::LuaState state;
	PhysicsHost host{&state};
};

} // namespace

TEST_F(Joints, DistanceAnchorsAndRestLengthByCoordType)
{
	struct Case
	{
		const char* keys;
		b2Vec2 anchorA, anchorB;
		float length;
	};
	const float sqrt20 = std::sqrt(20.0f);
	const Case cases[] = {
		{"", b2Vec2(0, 0), b2Vec2(0, 0), 5},
		// World points as offsets from the body positions, not turned with "a" (turned by pi/2).
		{"coordType = 1, x1 = 1, y1 = 1, x2 = 3, y2 = 5", b2Vec2(1, 1), b2Vec2(0, 1), sqrt20},
		// Local points: (1, 0) on the turned "a" is (0, 1) in the world.
		{"coordType = 1.6, x1 = 1, y1 = 0, x2 = 0, y2 = 1", b2Vec2(1, 0), b2Vec2(0, 1), 5},
	};
	host.run("game.setRotation('a', math.pi / 2)");
	for (const Case& c : cases)
	{
		host.run(std::string("game.destroyAllJoints() game.createJoint{type = 1, name = 'd', end1 = 'a', end2 = 'b', ") + c.keys + "}");
		b2DistanceJoint* d = static_cast<b2DistanceJoint*>(joint());
		ASSERT_EQ(d->GetType(), e_distanceJoint);
		EXPECT_NEAR(d->GetLocalAnchorA().x, c.anchorA.x, 1e-5f) << c.keys;
		EXPECT_NEAR(d->GetLocalAnchorA().y, c.anchorA.y, 1e-5f) << c.keys;
		EXPECT_NEAR(d->GetLocalAnchorB().x, c.anchorB.x, 1e-5f) << c.keys;
		EXPECT_NEAR(d->GetLocalAnchorB().y, c.anchorB.y, 1e-5f) << c.keys;
		EXPECT_NEAR(d->GetLength(), c.length, 1e-5f) << c.keys;
	}
	// coordType 0 reports the body positions as its anchors.
	host.run("game.destroyAllJoints() game.createJoint{type = 1, name = 'd', end1 = 'a', end2 = 'b', x1 = 7, y2 = 7}\n"
			 "local d = game.objects.joints.d\n"
			 "assert(d.x1 == 0 and d.y1 == 0 and d.x2 == 3 and d.y2 == 4)\n"
			 "assert(d.frequency == 4 and d.dampingRatio == 0.5 and d.collideConnected == 0 and d.type == 1)");
	EXPECT_TRUE(host.record("a")->jointed);
	EXPECT_TRUE(host.record("b")->jointed);
}

TEST_F(Joints, EachTypesScriptTableHoldsItsKeysAndValues)
{
	// The keys in the order a traversal of objects.joints[name] meets them, with their values.
	struct Case
	{
		const char* keys;
		const char* table;
	};
	const Case cases[] = {
		{"type = 0, x1 = 1, y1 = 2, x2 = 3, y2 = 4, collideConnected = true", "type=0 end2=b x2=3 y2=4 y1=2 coordType=0 name=j end1=a collideConnected=true x1=1"},
		{"type = 1, coordType = 2, x1 = 1, y1 = 2, x2 = 3, y2 = 4, frequency = 2, dampingRatio = 0.25", "type=1 end2=b x2=3 y2=4 y1=2 coordType=2 name=j collideConnected=0 x1=1 end1=a dampingRatio=0.25 frequency=2"},
		{"type = 3, x1 = 1, motor = true, motorSpeed = 2, maxTorque = 30, limit = true, lowerLimit = -1, upperLimit = 1", "end2=b maxTorque=30 x2=0 y2=0 y1=0 x1=1 limit=true backAndForth=false end1=a motorSpeed=2 type=3 motor=true "
																														  "lowerLimit=-1 upperLimit=1 name=j collideConnected=false coordType=0"},
		{"type = 4, x2 = 1, worldAxisX = 1, lowerLimit = -2, backAndForth = false", "end2=b maxTorque=10000 x2=1 y2=0 y1=0 x1=0 limit=true backAndForth=false end1=a motorSpeed=0 type=4 worldAxisY=0 "
																					"motor=true lowerLimit=-2 upperLimit=5 worldAxisX=1 name=j collideConnected=false coordType=0"},
		{"type = 5, x1 = 1, y2 = 4, destroyTimer = 2, recreate = true", "type=5 end2=b destroyTimer=2 x2=0 y2=4 y1=0 coordType=0 name=j end1=a x1=1 recreate=true"},
	};
	for (const Case& c : cases)
	{
		host.run(std::string("game.destroyAllJoints() game.createJoint{name = 'j', end1 = 'a', end2 = 'b', ") + c.keys + "}\n" +
			"local seen = {}\n"
			"for k, v in pairs(game.objects.joints.j) do seen[#seen + 1] = k .. '=' .. tostring(v) end\n"
			"game.seen = table.concat(seen, ' ')");
		EXPECT_EQ(c.table, host.getString("seen")) << c.keys;
	}
}

TEST_F(Joints, DefaultsOfHingesAndSliders)
{
	host.run("game.createJoint{type = 4, name = 'p', end1 = 's', end2 = 'a'}\n"
			 "game.createJoint{type = 3, name = 'r', end1 = 's', end2 = 'b'}\n"
			 "local p = game.objects.joints.p\n"
			 "assert(p.limit == true and p.lowerLimit == 0 and p.upperLimit == 5 and p.motor == true)\n"
			 "assert(p.motorSpeed == 0 and p.maxTorque == 10000 and p.backAndForth == true)\n"
			 "local r = game.objects.joints.r\n"
			 "assert(r.limit == false and r.motor == false and r.backAndForth == false and r.maxTorque == 10000)");
	b2PrismaticJoint* p = static_cast<b2PrismaticJoint*>(joint(0));
	EXPECT_TRUE(p->IsLimitEnabled());
	EXPECT_TRUE(p->IsMotorEnabled());
	EXPECT_EQ(p->GetUpperLimit(), 5.0f);
	EXPECT_EQ(p->GetMaxMotorForce(), 10000.0f);
	b2RevoluteJoint* r = static_cast<b2RevoluteJoint*>(joint(1));
	EXPECT_FLOAT_EQ(r->GetUpperLimit(), b2_pi);
	EXPECT_FALSE(r->IsLimitEnabled());
}

TEST_F(Joints, ASpringOscillatesAtItsFrequencyWhateverTheMass)
{
	for (float density : {1.0f, 10.0f})
	{
		lua::LuaState state;
		PhysicsHost host(&state);
		host.physics.world().SetGravity(b2Vec2(0, 0));
		host.run("game.createBox('s', '', 0, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
				 "game.createCircle('m', '', 3, 0, 0.5, " +
			std::to_string(density) +
			", 0, 0, true, false, 0)\n"
			"game.createJoint{type = 1, name = 'spring', end1 = 's', end2 = 'm', frequency = 1, dampingRatio = 0}\n"
			"game.setPosition('m', 3.5, 0)");
		// Times at which the stretch turns from positive to negative.
		std::vector<float> crossings;
		float previous = 0.5f;
		for (int i = 1; i <= 120; ++i)
		{
			host.step();
			float stretch = host.body("m")->GetPosition().x - 3.0f;
			if (previous > 0.0f && stretch <= 0.0f)
				crossings.push_back(i / 30.0f - (1.0f / 30.0f) * stretch / (stretch - previous));
			previous = stretch;
		}
		ASSERT_GE(crossings.size(), 3u) << density;
		float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
		EXPECT_NEAR(period, 1.0f, 0.05f) << density;
	}
}

TEST_F(Joints, ARodHoldsItsLength)
{
	host.physics.world().SetGravity(b2Vec2(0, 20));
	host.run("game.removeObject('a')\n"
			 "game.createJoint{type = 1, name = 'rod', end1 = 's', end2 = 'b', frequency = 0}");
	host.step(60);
	EXPECT_NEAR((host.body("b")->GetPosition() - host.body("s")->GetPosition()).Length(), std::sqrt(9.0f + 36.0f), 0.06f);
}

TEST_F(Joints, LimitsMoveAsARange)
{
	for (int type : {3, 4})
	{
		host.run("game.destroyAllJoints()\n"
				 "game.createJoint{type = " +
			std::to_string(type) +
			", name = 'j', end1 = 's', end2 = 'a', limit = true, lowerLimit = 0, upperLimit = 0.5}\n"
			"game.setJointParameters{name = 'j', lowerLimit = 1, upperLimit = 2, motor = false, motorSpeed = 3, maxTorque = 7}\n"
			"local j = game.objects.joints.j\n"
			"assert(j.lowerLimit == 1 and j.upperLimit == 2 and j.motor == false and j.motorSpeed == 3 and j.maxTorque == 7)");
		float lower = 0, upper = 0;
		if (type == 3)
		{
			b2RevoluteJoint* r = static_cast<b2RevoluteJoint*>(joint());
			lower = r->GetLowerLimit();
			upper = r->GetUpperLimit();
			EXPECT_EQ(r->GetMaxMotorTorque(), 7.0f);
		}
		else
		{
			b2PrismaticJoint* p = static_cast<b2PrismaticJoint*>(joint());
			lower = p->GetLowerLimit();
			upper = p->GetUpperLimit();
			EXPECT_EQ(p->GetMaxMotorForce(), 7.0f);
		}
		EXPECT_EQ(lower, 1.0f) << type;
		EXPECT_EQ(upper, 2.0f) << type;

		// A range that would end inverted changes nothing.
		std::string error = host.scriptError("game.setJointParameters{name = 'j', lowerLimit = 3, motorSpeed = 9}");
		EXPECT_NE(error.find("lower limit 3 above its upper limit 2"), std::string::npos) << error;
		host.run("assert(game.objects.joints.j.lowerLimit == 1 and game.objects.joints.j.motorSpeed == 3)");
	}
}

TEST_F(Joints, SpringParametersChange)
{
	host.run("game.createJoint{type = 1, name = 'd', end1 = 'a', end2 = 'b'}\n"
			 "game.setJointParameters{name = 'd', frequency = 0}\n"
			 "assert(game.objects.joints.d.frequency == 0 and game.objects.joints.d.dampingRatio == 0.5)");
	b2DistanceJoint* d = static_cast<b2DistanceJoint*>(joint());
	EXPECT_EQ(d->GetStiffness(), 0.0f);
	EXPECT_EQ(d->GetMinLength(), d->GetMaxLength());
	host.run("game.setJointParameters{name = 'd', frequency = 2}");
	EXPECT_GT(d->GetStiffness(), 0.0f);
	EXPECT_LT(d->GetMinLength(), d->GetMaxLength());
	// A name no joint has changes nothing.
	host.run("game.setJointParameters{name = 'nothing', frequency = 2}");
}

TEST_F(Joints, CheckJointLimitsReversesMotorsAtTheirLimits)
{
	struct Case
	{
		const char* keys;
		float speed;
	};
	const Case cases[] = {
		// Translation 0 is below the lower limit 1: reversed even with the motor off.
		{"type = 4, worldAxisX = 1, motor = false, motorSpeed = -1, lowerLimit = 1, upperLimit = 2", 1},
		{"type = 4, worldAxisX = 1, motorSpeed = 1, lowerLimit = -1, upperLimit = 0", -1},
		{"type = 4, worldAxisX = 1, motor = false, motorSpeed = 1, lowerLimit = -1, upperLimit = 0", 1},
		{"type = 3, motor = true, limit = true, motorSpeed = 1, lowerLimit = -0.5, upperLimit = 0", -1},
		{"type = 3, motor = false, limit = true, motorSpeed = 1, lowerLimit = -0.5, upperLimit = 0", 1},
		{"type = 3, motor = true, limit = true, motorSpeed = 1, lowerLimit = -0.5, upperLimit = 0.5", 1},
	};
	for (const Case& c : cases)
	{
		host.run(std::string("game.destroyAllJoints() game.createJoint{name = 'j', end1 = 'a', end2 = 'b', ") + c.keys + "}\n" +
			"game.checkJointLimits('j')");
		float speed = joint()->GetType() == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(joint())->GetMotorSpeed()
															: static_cast<b2PrismaticJoint*>(joint())->GetMotorSpeed();
		EXPECT_EQ(speed, c.speed) << c.keys;
	}
}

TEST_F(Joints, SameNamesAndRemoval)
{
	host.run("game.createJoint{type = 3, name = 'j', end1 = 's', end2 = 'a', motor = true, limit = true, motorSpeed = 1, upperLimit = 0}\n"
			 "game.createJoint{type = 3, name = 'j', end1 = 's', end2 = 'b', motor = true, limit = true, motorSpeed = 1, upperLimit = 0}\n"
			 "game.createJoint{type = 5, name = 'j', end1 = 'a', end2 = 'b'}\n"
			 "game.setJointParameters{name = 'j', maxTorque = 5}\n"
			 "game.checkJointLimits('j')");
	const auto& joints = host.physics.joints().joints();
	ASSERT_EQ(joints.size(), 2u);
	EXPECT_EQ(static_cast<b2RevoluteJoint*>(joints[0].joint)->GetMaxMotorTorque(), 5.0f);
	EXPECT_EQ(static_cast<b2RevoluteJoint*>(joints[1].joint)->GetMaxMotorTorque(), 10000.0f);
	EXPECT_EQ(static_cast<b2RevoluteJoint*>(joints[0].joint)->GetMotorSpeed(), -1.0f);
	EXPECT_EQ(static_cast<b2RevoluteJoint*>(joints[1].joint)->GetMotorSpeed(), -1.0f);

	host.run("game.destroyJoint('j')");
	EXPECT_EQ(host.physics.joints().joints().size(), 1u);
	EXPECT_EQ(host.physics.joints().timedLinks().size(), 1u);
	EXPECT_EQ(host.physics.world().GetJointCount(), 1);
	EXPECT_TRUE(host.physics.joints().checkJointsForObject("b"));
	EXPECT_FALSE(host.physics.joints().checkJointsForObject("a"));

	host.run("game.removeJointsFromObject('b')\n"
			 "assert(game.objects.joints.j == nil)");
	EXPECT_TRUE(host.physics.joints().joints().empty());
	EXPECT_TRUE(host.physics.joints().timedLinks().empty());
	EXPECT_EQ(host.physics.world().GetJointCount(), 0);
}

TEST_F(Joints, RemovingAnObjectDropsItsJoints)
{
	host.run("game.createJoint{type = 0, name = 'w', end1 = 'a', end2 = 'b'}\n"
			 "game.createJoint{type = 4, name = 'p', end1 = 's', end2 = 'b'}\n"
			 "game.removeObject('a')\n"
			 "assert(game.objects.joints.w == nil and game.objects.joints.p ~= nil)");
	ASSERT_EQ(host.physics.joints().joints().size(), 1u);
	EXPECT_EQ(host.physics.joints().joints()[0].name, "p");
	EXPECT_EQ(host.physics.world().GetJointCount(), 1);
}

TEST_F(Joints, ATimedLinkBreaksItsPartnerAfterItsDelay)
{
	host.run("game.createJoint{type = 5, name = 't', end1 = 'a', end2 = 'b', destroyTimer = 3}\n"
			 "game.objects.world.b.strength = 50\n"
			 "game.removeObject('a')\n"
			 "assert(game.objects.joints.t == nil)");
	EXPECT_TRUE(host.physics.joints().timedLinks().empty());
	physics::RenderObjectData& b = *host.record("b");
	EXPECT_TRUE(b.destroyPending);
	EXPECT_EQ(b.destroyTimer, 3.0f);
	EXPECT_FALSE(b.jointed) << "a timed link joins nothing";

	host.physics.updateDestroyTimers(2.5f);
	host.run("assert(game.deadBlocks.b == nil and game.objects.world.b.strength == 50)");
	host.physics.updateDestroyTimers(0.5f);
	host.run("assert(game.deadBlocks.b == game.objects.world.b and game.objects.world.b.strength == 0)");
	EXPECT_FALSE(b.destroyPending);
}

TEST_F(Joints, AMissingEndMakesNoJoint)
{
	host.run("game.createJoint{type = 0, name = 'w', end1 = 'a', end2 = 'nobody'}\n"
			 "assert(game.objects.joints == nil or game.objects.joints.w == nil)");
	EXPECT_TRUE(host.physics.joints().joints().empty());
	EXPECT_EQ(host.physics.world().GetJointCount(), 0);
}

TEST_F(Joints, AControllableEndLeavesBothUnjointed)
{
	host.run("game.createCircle('p', '', 5, 5, 0.5, 1, 0, 0, true, true, 0)\n"
			 "game.createJoint{type = 0, name = 'w', end1 = 'a', end2 = 'p'}");
	EXPECT_FALSE(host.record("a")->jointed);
	EXPECT_FALSE(host.record("p")->jointed);
}
