// Misuse from scripts: everything Box2D would assert on, and values it cannot
// take, is a script error with the call stack; nothing is made and the game
// goes on.
#include "PhysicsHost.h"

#include <gtest/gtest.h>

using physicstest::PhysicsHost;

// Each case runs in a fresh state holding boxes "a" at x 0 and "b" at x 3, which the joint and
// body calls name. The error must contain the case's text and "Call stack". Afterwards "X" must
// not exist, there must be still two bodies and no joints, and the translation cap must be
// unchanged.
TEST(ScriptMisuse, IsAScriptErrorAndChangesNothing)
{
	struct Case
	{
		const char* code;
		const char* error;
	};
	// This call is spliced into any case code that holds "$P", after that case has added its
	// vertices.
	const char* polygon = "game.createPolygon('X', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)";
	// The second "no area" case has points (0,0), (0.01,0), (0,0.01) and (1,0), whose hull (0,0),
	// (1,0), (0,0.01) has area 0.5*1*0.01 = 0.005. The 2000 by 2000 box at density 1e6 would weigh
	// 2000*2000*1e6 = 4e12 and is refused. Joint types 0, 1, 3 and 4 are used elsewhere, so type 2
	// is the unknown one here. The three setMaxTranslation cases refuse 0, a negative and a very
	// large distance alike.
	const Case cases[] = {
		{"game.clearVertices() game.addVertex(0, 0) $P", "at least 2 points"},
		{"game.clearVertices() for i = 1, 9 do game.addVertex(math.cos(i), math.sin(i)) end $P", "at most 8 points"},
		{"game.clearVertices() game.addVertex(0, 0) game.addVertex(1, 0) game.addVertex(2, 0) $P", "no area"},
		{"game.clearVertices() game.addVertex(0, 0) game.addVertex(0.01, 0) game.addVertex(0, 0.01) game.addVertex(1, 0) $P", "no area"},
		{"game.clearVertices() game.addVertex(0, 0) game.addVertex(0, 0.001) $P", "coincide"},
		{"game.addVertex(0/0, 0)", "not finite"},
		{"game.createBox('X', '', 0, 0, 0, 1, 5, 0, 0, true, false, 0)", "needs an area"},
		{"game.createBox('X', '', 0, 0, -1, 1, 0, 0, 0, true, false, 0)", "negative"},
		{"game.createBox('X', '', 0/0, 0, 1, 1, 1, 0, 0, true, false, 0)", "not finite"},
		{"game.createBox('X', '', 0, 0, 1, 1, 1/0, 0, 0, true, false, 0)", "not finite"},
		{"game.createBox('X', '', 0, 0, 1, 1, -1, 0, 0, true, false, 0)", "negative density"},
		{"game.createBox('X', '', 0, 0, 1, 1, 1, -0.5, 0, true, false, 0)", "negative density or friction"},
		{"game.createCircle('X', '', 0, 0, -1, 1, 0, 0, true, false, 0)", "negative radius"},
		{"game.createBox(1, '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)", "Excepted type STRING at stack position 1"},
		{"game.objects.world = 5 game.createBox('X', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)", "objects.world is not a table"},
		{"game.createBlock()", "createBlock takes a table"},
		{"game.createBlock{name = 'X'}", "has no block table"},
		{"game.createBlock{name = 'X', w = 1, h = 1, block = {materials = {m = {}}, shapes = {},\n"
		 "  fixtures = {{shape = 'q', material = 'm'}}}}",
			"does not have"},
		{"local q = {} for i = 1, 9 do q[i] = {x = math.cos(i), y = math.sin(i)} end\n"
		 "game.createBlock{name = 'X', w = 1, h = 1, block = {materials = {m = {density = 1}}, shapes = {q = q},\n"
		 "  fixtures = {{shape = 'q', material = 'm'}}}}",
			"at most 8"},
		{"game.createBlock{name = 'X', w = 0, h = 1, block = {materials = {m = {density = 1}},\n"
		 "  shapes = {q = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}}, fixtures = {{shape = 'q', material = 'm'}}}}",
			"no area"},
		{"game.createJoint{type = 0, name = 'j', end1 = 'a', end2 = 'a'}", "to itself"},
		{"game.createJoint{type = 3, name = 'j', end1 = 'a', end2 = 'b', lowerLimit = 1, upperLimit = 0}", "lower limit"},
		{"game.createJoint{type = 4, name = 'j', end1 = 'a', end2 = 'b', upperLimit = -1}", "lower limit"},
		{"game.createJoint{type = 2, name = 'j', end1 = 'a', end2 = 'b'}", "unknown type"},
		{"game.createJoint{type = 1, name = 'j', end1 = 'a', end2 = 'b', coordType = 3}", "unknown coordType"},
		{"game.createJoint{type = 0, end1 = 'a', end2 = 'b'}", "no string \"name\""},
		{"game.createJoint{type = 0, name = 'j', end1 = 'a', end2 = 'b', x1 = 1/0}", "not finite"},
		{"game.createJoints{{type = 0, name = 'j', end1 = 'a', end2 = 'b'}, 5}", "not a joint table"},
		{"game.setJointParameters{frequency = 2}", "no string \"name\""},
		{"game.getRayCastedObjects{x1 = 1, y1 = 2, x2 = 1, y2 = 2}", "no length"},
		{"game.getIntersectingObjects()", "takes a table"},
		{"game.getIntersectingObjects{x = 0/0}", "not finite"},
		{"game.setMaxTranslation(0)", "no distance"},
		{"game.setMaxTranslation(-1)", "no distance"},
		{"game.setMaxTranslation(1e30)", "no distance"},
		{"game.setPosition('a', 0/0, 0)", "not finite"},
		{"game.setRotation('a', 1/0)", "not finite"},
		{"game.applyImpulse('a', 1/0, 0, 0, 0)", "not finite"},
		{"game.applyForce('a', 0, 0, 0/0, 0)", "not finite"},
		{"game.setVelocity('a', 0/0, 0)", "not finite"},
		{"game.setAngularVelocity('a', -1/0)", "not finite"},
		{"game.getWorldPoint('a', 0/0, 0)", "not finite"},
		{"game.getLinearVelocity(5)", "Excepted type STRING at stack position 1"},
		{"game.setObjectParameter('a', 5, 0/0)", "not finite"},
		{"game.setPhysicsSimulationScale(0/0)", "not finite"},
		// Finite values that would overflow inside the step.
		{"game.applyImpulse('a', 3e38, 0, 0, 0)", "\"a\" would move at"},
		{"game.applyImpulse('a', 0, 1e8, 1e9, 0)", "\"a\" would turn at"},
		{"game.applyForce('a', 1e30, 0, 0, 0)", "\"a\" would move at"},
		{"game.setVelocity('a', 1e10, 0)", "\"a\" would move at 1e+10 units a second, more than the world simulates"},
		{"game.setAngularVelocity('a', -1e10)", "would turn at"},
		{"game.setPosition('a', 3e38, 0)", "3e+38 is beyond"},
		{"game.createBox('X', '', 0, 0, 1, 1, 1, 0.5, 1e30, true, false, 0)", "createBox: \"X\": restitution 1e+30 is out of range (0 to 1000)"},
		{"game.createBox('X', '', 0, 0, 1, 1, 1e30, 0.5, 0, true, false, 0)", "density 1e+30 is out of range"},
		{"game.createBox('X', '', 0, 0, 1, 1, 100, 1e30, 0, true, false, 0)", "friction 1e+30 is out of range"},
		{"game.createBox('X', '', 0, 0, 1, 1, 1, 0.5, -1, true, false, 0)", "restitution -1 is out of range"},
		{"game.createBox('X', '', 0, 0, 2000, 2000, 1e6, 0.5, 0, true, false, 0)", "\"X\" would weigh"},
		{"game.createBox('X', '', 0, 0, 3e9, 1, 0, 0.5, 0, true, false, 0)", "beyond"},
		{"game.createBox('X', '', 1e30, 0, 1, 1, 1, 0.5, 0, true, false, 0)", "beyond"},
		{"game.createCircle('X', '', 0, 0, 1, 1, 0.5, 1e30, true, false, 0)", "restitution 1e+30"},
		{"game.createCircle('X', '', 0, 0, 1e20, 0, 0.5, 0, true, false, 0)", "beyond"},
		{"game.clearVertices() game.addVertex(0, 0) game.addVertex(1, 0) game.addVertex(0, 1)\n"
		 "game.createPolygon('X', '', 0, 0, 1, 1, 1e30, 0.5, 0, true, false, 0)",
			"density 1e+30"},
		{"game.clearVertices() game.addVertex(0, 0) game.addVertex(1e10, 0) game.addVertex(0, 1) $P", "beyond"},
		{"game.createBlock{name = 'X', w = 1, h = 1, block = {materials = {m = {density = 1, restitution = 1e30}},\n"
		 "  shapes = {q = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}}, fixtures = {{shape = 'q', material = 'm'}}}}",
			"material \"m\": restitution 1e+30"},
		{"game.createBlock{name = 'X', w = 1e20, h = 1e20, block = {materials = {m = {density = 1}},\n"
		 "  shapes = {q = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}}, fixtures = {{shape = 'q', material = 'm'}}}}",
			"beyond"},
		{"game.createJoint{type = 1, name = 'j', end1 = 'a', end2 = 'b', frequency = 1e30}", "beyond"},
		{"game.createJoint{type = 0, name = 'j', end1 = 'a', end2 = 'b', x1 = 3e38}", "beyond"},
		{"game.createJoint{type = 3, name = 'j', end1 = 'a', end2 = 'b', motorSpeed = 1e30}", "beyond"},
	};
	for (const Case& c : cases)
	{
		std::string code = c.code;
		// Only the first "$P" is replaced; no case holds more than one.
		size_t mark = code.find("$P");
		if (mark != std::string::npos)
			code.replace(mark, 2, polygon);
		SCOPED_TRACE(code);
		lua::LuaState state;
		PhysicsHost host(&state);
		host.run("game.createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
				 "game.createBox('b', '', 3, 0, 1, 1, 1, 0, 0, true, false, 0)");
		// scriptError returns "" when no error is raised, so a case that wrongly succeeds fails on
		// both find checks below.
		std::string error = host.scriptError(code);
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		EXPECT_NE(error.find("Call stack"), std::string::npos) << error;
		EXPECT_EQ(host.record("X"), nullptr);
		// Only "a" and "b" may remain, so a refused call must not leave a partly made body behind.
		EXPECT_EQ(host.physics.world().GetBodyCount(), 2);
		EXPECT_EQ(host.physics.world().GetJointCount(), 0);
		// The cap must stay 2 even after the setMaxTranslation cases were refused.
		EXPECT_EQ(b2_maxTranslation, 2.0f);
		// The game goes on.
		host.run("game.objects.world = {}\n"
				 "game.createCircle('ok', '', 0, 5, 1, 1, 0, 0, true, false, 0)\n"
				 "game.createJoint{type = 0, name = 'ok', end1 = 'a', end2 = 'b'}");
		host.step(2);
		EXPECT_GT(host.body("ok")->GetPosition().y, 5.0f);
	}
}
