// Finite values that overflow inside the library turn a body's velocity
// infinite, the step turns it NaN, and a NaN bounding box overlaps
// everything. Scripts cannot give such values, and a body that a step still
// leaves not finite is taken out of the world before NaN spreads.
#include "PhysicsHost.h"
#include "physics/Box2DCompat.h"

#include <gtest/gtest.h>
#include <lang/log.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

using physicstest::PhysicsHost;

namespace
{

/** Keeps the ERROR lines logged while it lives. */
class ErrorLog : public lang::log::Listener
{
public:
	ErrorLog() { lang::log::addListener(this); }
	~ErrorLog() override { lang::log::removeListener(this); }

	void onLogEvent(const lang::log::Event& event) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		if (event.priority == lang::log::ERROR)
			m_lines.push_back(event.message);
	}

	std::vector<std::string> lines()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_lines;
	}

private:
	std::mutex m_mutex;
	std::vector<std::string> m_lines;
};

/** A crate on the ground beside a block, and a tower of three blocks 150 units away. */
const char* const LEVEL = "game.createBox('ground', '', 0, 10, 400, 1, 0, 0.5, 0, true, false, 0)\n"
						  "game.createBox('crate', '', 0, 9, 1, 1, 1, 0.5, 0.1, true, false, 1)\n"
						  "game.createBox('block', '', 1.2, 9, 1, 1, 1, 0.5, 0.1, true, false, 1)\n"
						  "game.createBox('tower1', '', 150, 9, 1, 1, 1, 0.5, 0.1, true, false, 1)\n"
						  "game.createBox('tower2', '', 150, 8, 1, 1, 1, 0.5, 0.1, true, false, 1)\n"
						  "game.createBox('tower3', '', 150, 7, 1, 1, 1, 0.5, 0.1, true, false, 1)\n";

void expectAllFinite(PhysicsHost& host)
{
	for (b2Body* body = host.physics.world().GetBodyList(); body; body = body->GetNext())
		EXPECT_TRUE(physics::compat::isFiniteBody(*body)) << host.physics.getBodyName(body);
}

} // namespace

TEST(Overflow, ScriptsCannotMakeABodyNonFinite)
{
	lua::LuaState state;
	PhysicsHost host(&state);
	host.run(LEVEL);
	host.run("game.createJoint{type = 1, name = 'spring', end1 = 'crate', end2 = 'block', frequency = 2}\n"
			 "game.createJoint{type = 3, name = 'hinge', end1 = 'tower1', end2 = 'tower2', motor = true, limit = true}");
	host.step(90); // the tower settles
	const b2Vec2 tower = host.body("tower3")->GetPosition();

	const char* const attempts[] = {
		"game.applyImpulse('crate', 3e38, 0, 0, 9)",
		"game.applyImpulse('crate', 1e30, 1e30, 1e30, 1e30)",
		"game.applyForce('crate', 0, 3e38, 0, 9)",
		"game.setVelocity('crate', 3e38, 3e38)",
		"game.setAngularVelocity('crate', 3e38)",
		"game.createBox('crate', '', 0, 9, 1, 1, 1, 0.5, 1e30, true, false, 1)",
		"game.createBox('crate', '', 0, 9, 1, 1, 1e30, 0.5, 0.1, true, false, 1)",
		"game.setJointParameters{name = 'spring', frequency = 1e30}",
		"game.setJointParameters{name = 'hinge', motorSpeed = 1e30}",
		"game.setJointParameters{name = 'hinge', lowerLimit = -3e38}",
		"game.setPosition('crate', 3e38, 3e38)",
	};
	for (const char* attempt : attempts)
	{
		SCOPED_TRACE(attempt);
		std::string error = host.scriptError(attempt);
		EXPECT_TRUE(error.find("more than the world simulates") != std::string::npos || error.find("is out of range") != std::string::npos)
			<< error;
		EXPECT_NE(error.find("Call stack"), std::string::npos) << error;
	}
	host.step(30);
	expectAllFinite(host);
	EXPECT_EQ(host.physics.objects().size(), 6u);
	EXPECT_NEAR(host.body("tower3")->GetPosition().x, tower.x, 0.01f) << "the tower stands";
	EXPECT_NEAR(host.body("tower3")->GetPosition().y, tower.y, 0.01f);
}

TEST(Overflow, ValuesAtTheLimitsStayFinite)
{
	namespace compat = physics::compat;
	lua::LuaState state;
	PhysicsHost host(&state);
	host.run(LEVEL);
	// The fastest and bounciest, and the heaviest bodies there may be, into the others.
	host.run("game.createBox('ram', '', -1.2, 9, 1, 1, 1e6, 1000, 1000, true, false, 1)\n"
			 "game.setVelocity('ram', 1e9, 0)\n"
			 "game.setAngularVelocity('ram', 1e9)\n"
			 "game.createBox('mountain', '', 0, -5000, 999, 999, 1e6, 1000, 1000, true, false, 1)\n"
			 "game.setVelocity('mountain', 0, 1e9)\n"
			 "game.applyImpulse('crate', 0, -5e8, 0, 9)\n"
			 "game.createJoint{type = 1, name = 'spring', end1 = 'crate', end2 = 'block', frequency = 1e6, dampingRatio = 1e6}");
	EXPECT_LE(host.body("mountain")->GetMass(), compat::MAX_MASS);
	host.step(120);
	expectAllFinite(host);
	EXPECT_EQ(host.physics.objects().size(), 8u);
}

TEST(Overflow, ABodyTheStepLeavesNotFiniteIsTakenOutOfTheWorldWithAnError)
{
	lua::LuaState state;
	PhysicsHost host(&state);
	host.run(LEVEL);
	host.run("game.createJoint{type = 0, name = 'weld', end1 = 'crate', end2 = 'block'}");
	host.step(10);
	const b2Vec2 tower = host.body("tower3")->GetPosition();

	// What no script can do any more: the library's own setter, past every check.
	ErrorLog log;
	host.body("crate")->SetLinearVelocity(b2Vec2(std::numeric_limits<float>::infinity(), 0.0f));
	host.step();
	EXPECT_EQ(host.record("crate"), nullptr);
	EXPECT_EQ(host.physics.world().GetJointCount(), 0) << "its joint went with it";
	EXPECT_TRUE(host.physics.joints().joints().empty());
	bool named = false;
	for (const std::string& line : log.lines())
		named = named || (line.find("\"crate\"") != std::string::npos && line.find("taken out of the world") != std::string::npos);
	EXPECT_TRUE(named) << "an ERROR names it";

	// What it moved in that step (the block welded to it) went with it; the
	// ground it lay on is put back, and the tower stands on it.
	ASSERT_NE(host.record("ground"), nullptr);
	EXPECT_TRUE(physics::compat::isFiniteBody(*host.body("ground")));
	EXPECT_EQ(host.body("ground")->GetPosition(), b2Vec2(0.0f, 10.0f));
	host.step(30);
	expectAllFinite(host);
	ASSERT_NE(host.record("tower3"), nullptr);
	// Within the polygons' skin: its contacts with the ground were made anew.
	EXPECT_NEAR(host.body("tower3")->GetPosition().x, tower.x, 0.01f);
	EXPECT_NEAR(host.body("tower3")->GetPosition().y, tower.y, 0.2f);
}
