// Scripts that change the world while native code works on it: a script
// finaliser runs in any allocation of the interpreter and may call any game
// method. Native methods hold no record, body or joint across such a call;
// where they must, the change is refused with a script error. Nothing is
// used after it was freed (run under AddressSanitizer) and the records and
// the library's bodies and joints stay one to one.
#include "PhysicsHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using physicstest::PhysicsHost;

namespace
{

/**
 * Makes every collection a whole cycle (every allocation check of the
 * interpreter runs one) and arms a finaliser that runs the action and arms
 * itself again, until "armed" is false: the action then runs at every point
 * where the native method under test lets the interpreter allocate.
 */
const char* const FINALISER =
	"collectgarbage('setpause', 0)\n"
	"collectgarbage('setstepmul', 1000000)\n"
	"collectgarbage('collect')\n"
	"armed = true\n"
	"fired = 0\n"
	"function arm()\n"
	"  local p = newproxy(true)\n"
	"  getmetatable(p).__gc = function()\n"
	"    if not armed then return end\n"
	"    fired = fired + 1\n"
	"    action()\n"
	"    arm()\n"
	"  end\n"
	"end\n";

/** Every body of the library has the record whose body it is, and every joint record its joint. */
void expectOneToOne(PhysicsHost& host)
{
	std::set<b2Body*> bodies;
	for (b2Body* body = host.physics.world().GetBodyList(); body; body = body->GetNext())
	{
		bodies.insert(body);
		physics::RenderObjectData* record = physics::PhysicsWorld::recordOf(body);
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(host.record(record->name), record) << record->name;
		for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
			EXPECT_EQ(physics::PhysicsWorld::recordOf(fixture), record) << record->name;
	}
	EXPECT_EQ(bodies.size(), host.physics.objects().size());
	for (const auto& entry : host.physics.objects())
		EXPECT_EQ(bodies.count(entry.second->body), 1u) << entry.first;

	std::set<b2Joint*> joints;
	for (b2Joint* joint = host.physics.world().GetJointList(); joint; joint = joint->GetNext())
		joints.insert(joint);
	EXPECT_EQ(joints.size(), host.physics.joints().joints().size());
	for (const physics::jointData& joint : host.physics.joints().joints())
		EXPECT_EQ(joints.count(joint.joint), 1u) << joint.name;
}

} // namespace

TEST(WorldChange, AFinaliserThatChangesTheWorldInsideANativeMethodIsSafe)
{
	// Three boxes, a hinge and a timed link.
	const char* const WORLD = "game.createBox('a', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 1)\n"
							  "game.createBox('b', '', 3, 0, 1, 1, 1, 0.5, 0, true, false, 1)\n"
							  "game.createBox('c', '', -3, 0, 1, 1, 1, 0.5, 0, true, false, 1)\n"
							  "game.createJoint{type = 3, name = 'j', end1 = 'a', end2 = 'b', motor = true, limit = true}\n"
							  "game.createJoint{type = 5, name = 'l', end1 = 'a', end2 = 'c', destroyTimer = 2}\n";
	const struct
	{
		const char* what;
		const char* call;
	} methods[] = {
		{"a new box", "game.createBox('n', '', 6, 0, 1, 1, 1, 0.5, 0, true, false, 1)"},
		{"a box made anew", "game.createBox('a', '', 6, 0, 1, 1, 1, 0.5, 0, true, false, 1)"},
		{"a circle", "game.createCircle('n', '', 6, 0, 0.5, 1, 0.5, 0, true, true, 1)"},
		{"a polygon", "game.clearVertices() game.addVertex(0, 0) game.addVertex(1, 0) game.addVertex(0, 1)\n"
					  "game.createPolygon('n', '', 6, 0, 1, 1, 1, 0.5, 0, true, false, 1)"},
		{"a block", "game.createBlock{name = 'n', x = 6, y = 0, w = 1, h = 1, collision = true, z_order = 1,\n"
					"  block = {materials = {m = {density = 1, friction = 0.5, restitution = 0}},\n"
					"    shapes = {q = {{x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0.5, y = 0.5}}},\n"
					"    fixtures = {{shape = 'q', material = 'm'}}}}"},
		{"a hinge", "game.createJoint{type = 3, name = 'k', end1 = 'a', end2 = 'b', motor = true}"},
		{"a spring", "game.createJoint{type = 1, name = 'k', end1 = 'a', end2 = 'b'}"},
		{"joint parameters", "game.setJointParameters{name = 'j', motor = true, motorSpeed = 1, lowerLimit = -1, upperLimit = 1}"},
		{"a move", "game.setPosition('a', 1, 1) game.setRotation('a', 1)"},
		{"a material", "game.setMaterial('a', 'wood')"},
		{"a removal with a timed link", "game.removeObject('a')"},
		{"a joint destroyed", "game.destroyJoint('j')"},
		{"all joints destroyed", "game.destroyAllJoints()"},
		{"the joints of an object", "game.removeJointsFromObject('b')"},
	};
	const struct
	{
		const char* what;
		const char* action;
	} actions[] = {
		{"remove the old object", "game.removeObject('a')"},
		{"remove the new object", "game.removeObject('n')"},
		{"remove all", "for name in pairs(game.objects.world) do game.removeObject(name) end"},
		{"make the old object anew", "game.createBox('a', '', 9, 9, 1, 1, 1, 0.5, 0, true, false, 1)"},
		{"make the new object anew", "game.createBox('n', '', 9, 9, 1, 1, 1, 0.5, 0, true, false, 1)"},
		{"destroy all joints", "game.destroyAllJoints()"},
	};
	for (const auto& method : methods)
	{
		for (const auto& action : actions)
		{
			SCOPED_TRACE(std::string(method.what) + " / " + action.what);
			lua::LuaState state;
			PhysicsHost host(&state);
			host.run(std::string(WORLD) + "function action() " + action.action + " end\n" + FINALISER);
			std::string error = host.scriptError(std::string("arm()\n") + method.call);
			host.run("armed = false");
			EXPECT_GT(state.globals().getNumber("fired"), 0.0f) << "the finaliser never ran";
			if (!error.empty())
			{
				EXPECT_NE(error.find("the physics world cannot change while a native method works on it"), std::string::npos) << error;
				EXPECT_NE(error.find("Call stack"), std::string::npos) << error;
			}
			expectOneToOne(host);
			// The game goes on.
			host.run("collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)\n"
					 "game.createCircle('ok', '', 0, -20, 1, 1, 0, 0, true, false, 0)");
			host.step(3);
			EXPECT_GT(host.body("ok")->GetPosition().y, -20.0f);
			expectOneToOne(host);
		}
	}
}
