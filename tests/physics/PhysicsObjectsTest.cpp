// Objects made by script: creation, materials, parameters, removal, and the
// settings of the project's Box2D.
#include "PhysicsHost.h"
#include "physics/StatePublisher.h"

#include <gtest/gtest.h>
#include <cmath>

using physicstest::PhysicsHost;

namespace
{

// Each test gets a fresh Lua state and a host bound to it. The state is declared first, so it is
// built before the host and destroyed after it.
class PhysicsObjects : public ::testing::Test
{
protected:
	lua::LuaState state;
	PhysicsHost host{&state};
};

} // namespace

// Each case builds one object "o" in its own state and host, which shadow the fixture's, so no
// name, body or z-order entry carries over from one case to the next. The expected Box2D type is
// listed per case rather than derived from the arguments.
TEST_F(PhysicsObjects, CreationGivesBodyTypeAndScriptTable)
{
	// One creation call with the body type and script "type" string it must produce.
	struct Case
	{
		const char* code;
		b2BodyType type;
		const char* scriptType;
		// Keys the object's table has, then keys it must not have.
		std::vector<const char*> has, hasNot;
	};
	// The polygon case fills the vertex list with clearVertices and addVertex before createPolygon
	// reads it. The createBlock case expects script type "box" with width and height, but no
	// "density" key, unlike the createBox cases.
	const Case cases[] = {
		{"game.createBox('o', 's', 1, 2, 2, 1, 100, 0.5, 0.1, true, false, 3)", b2_staticBody, "box",
			{"width", "height", "density", "friction", "restitution"}, {"radius"}},
		{"game.createBox('o', 's', 1, 2, 2, 1, 0, 0.5, 0.1, true, false, 3)", b2_staticBody, "box", {"width"}, {"radius"}},
		{"game.createBox('o', 's', 1, 2, 2, 1, 5, 0.5, 0.1, true, false, 3)", b2_dynamicBody, "box", {"width"}, {"radius"}},
		{"game.createCircle('o', 's', 1, 2, 0.5, 100, 0.5, 0.1, true, false, 3)", b2_dynamicBody, "circle",
			{"radius", "density"}, {"width", "height"}},
		{"game.createCircle('o', 's', 1, 2, 0.5, 0, 0.5, 0.1, true, false, 3)", b2_staticBody, "circle", {"radius"}, {"width"}},
		{"game.clearVertices() game.addVertex(0, 0) game.addVertex(1, 0) game.addVertex(0, 1)\n"
		 "game.createPolygon('o', 's', 1, 2, 1, 1, 100, 0.5, 0.1, true, false, 3)",
			b2_dynamicBody, "polygon", {"width", "density"}, {"radius"}},
		{"game.createBlock{name = 'o', sprite = 's', x = 1, y = 2, w = 2, h = 1, collision = true, z_order = 3,\n"
		 "  block = {materials = {m = {density = 2, friction = 0.5, restitution = 0}},\n"
		 "           shapes = {q = {{x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0.5, y = 0.5}, {x = -0.5, y = 0.5}}},\n"
		 "           fixtures = {{shape = 'q', material = 'm'}}}}",
			b2_dynamicBody, "box", {"width", "height"}, {"density", "radius"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.code);
		lua::LuaState state;
		PhysicsHost host(&state);
		host.run(c.code);
		b2Body* body = host.body("o");
		ASSERT_NE(body, nullptr);
		EXPECT_EQ(body->GetType(), c.type);
		// The third creation argument, 1, is the x position in every case.
		EXPECT_FLOAT_EQ(body->GetPosition().x, 1.0f);
		EXPECT_FLOAT_EQ(body->GetAngularDamping(), 1.0f);
		lua::LuaTable t = host.entry("o");
		EXPECT_EQ(t.getString("type"), c.scriptType);
		EXPECT_EQ(t.getString("name"), "o");
		// The mass written into the script table must match the body's own, including the static
		// cases.
		EXPECT_FLOAT_EQ(t.getNumber("mass"), body->GetMass());
		EXPECT_EQ(t.getNumber("animFrame"), 1.0f);
		EXPECT_EQ(t.getNumber("collisionEnabled"), 1.0f);
		EXPECT_EQ(t.getNumber("z_order"), 3.0f);
		for (const char* key : c.has)
			EXPECT_FALSE(t.isNil(key)) << key;
		for (const char* key : c.hasNot)
			EXPECT_TRUE(t.isNil(key)) << key;
		// The record refers to the same table.
		host.record("o")->table.setNumber("probe", 7);
		EXPECT_EQ(t.getNumber("probe"), 7.0f);
		// The last creation argument, 3, becomes the z-order key, and "o" must head that list.
		ASSERT_EQ(host.physics.zOrderObjects().count(3), 1u);
		EXPECT_EQ(host.physics.zOrderObjects().at(3).front(), "o");
	}
}

// Shape points are scaled by w and h and their y is negated. The point (0.5, 0.5) with w 2 and h 4
// becomes (0.5*2, -(0.5*4)) = (1, -2). The loop searches all vertices because Box2D may reorder a
// polygon's points when it sets them.
TEST_F(PhysicsObjects, BlockShapePointsScaleBySizeWithYUp)
{
	host.run("game.createBlock{name = 'b', x = 0, y = 0, w = 2, h = 4,\n"
			 "  block = {materials = {m = {density = 1}},\n"
			 "           shapes = {t = {{x = 0.5, y = 0.5}, {x = -0.5, y = 0.5}, {x = 0, y = -0.5}}},\n"
			 "           fixtures = {{shape = 't', material = 'm'}}}}");
	const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(host.body("b")->GetFixtureList()->GetShape());
	bool found = false;
	for (int i = 0; i < shape->m_count; ++i)
		found = found || (shape->m_vertices[i] == b2Vec2(1, -2));
	EXPECT_TRUE(found);
	// Every polygon vertex is checked against the expected skin radius of 0.1.
	EXPECT_FLOAT_EQ(shape->m_radius, 0.1f);
}

// Both bodies must weigh 1: a block whose only material has density 0, and a polygon of just two
// vertices, which becomes an edge fixture. The block's y must grow past 0.1 within three steps, so
// it falls like a dynamic body.
TEST_F(PhysicsObjects, ABodyWithoutMassWeighsOneAndFalls)
{
	host.run("game.createBlock{name = 'b', x = 0, y = 0, w = 1, h = 1,\n"
			 "  block = {materials = {m = {density = 0}}, shapes = {q = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}},\n"
			 "           fixtures = {{shape = 'q', material = 'm'}}}}\n"
			 "game.clearVertices() game.addVertex(0, 0) game.addVertex(1, 0)\n"
			 "game.createPolygon('edge', '', 5, 0, 1, 1, 3, 0, 0, true, false, 0)");
	for (const char* name : {"b", "edge"})
	{
		EXPECT_EQ(host.body(name)->GetMass(), 1.0f) << name;
		EXPECT_EQ(host.entry(name).getNumber("mass"), 1.0f) << name;
	}
	EXPECT_EQ(host.body("edge")->GetFixtureList()->GetType(), b2Shape::e_edge);
	host.step(3);
	EXPECT_GT(host.body("b")->GetPosition().y, 0.1f);
}

// The same name "o" is made again for every case, and defence is written into its script table
// before any material is set. Setting "rock" first means the kind checked comes from the case's
// material and not from the object's starting state. "wood" on a static body gives kind 5 with
// defence 5000 but kind 1 with defence 1000. A dynamic body with defence 5000 keeps kind 1.
TEST_F(PhysicsObjects, MaterialsSetKinds)
{
	struct Case
	{
		const char* material;
		bool isStatic;
		float defence;
		int kind;
	};
	const Case cases[] = {
		{"wood", false, 0, 1},
		{"rock", false, 0, 2},
		{"light", false, 0, 3},
		{"propeller", false, 0, 4},
		{"immovable", false, 0, 5},
		{"vestashot_cobo", false, 0, 6},
		{"glass", false, 0, 2},
		{"wood", true, 5000, 5},
		{"wood", true, 1000, 1},
		{"wood", false, 5000, 1},
	};
	for (const Case& c : cases)
	{
		// isStatic picks density "0" or "1" as the seventh argument. std::to_string of a float
		// gives text such as "5000.000000", which Lua reads as a number.
		host.run(std::string("game.createBox('o', '', 0, 0, 1, 1, ") + (c.isStatic ? "0" : "1") +
			", 0, 0, true, false, 0)\n"
			"game.objects.world.o.defence = " +
			std::to_string(c.defence) + "\ngame.setMaterial('o', 'rock')\ngame.setMaterial('o', '" + c.material + "')");
		EXPECT_EQ(host.record("o")->kind, c.kind) << c.material << " static " << c.isStatic << " defence " << c.defence;
	}
	// An unknown name changes nothing and raises nothing.
	host.run("game.setMaterial('nobody', 'wood')");
}

// The cases run in order on one record, so each sees what the earlier ones left. The fourth case
// expects mirrored still set by the 1.9 case before it. Parameter 1 with value 0 clears markedFlag
// but leaves "c" in markedObjects. An unknown name raises nothing.
TEST_F(PhysicsObjects, ObjectParameters)
{
	host.run("game.createCircle('c', '', 0, 0, 1, 1, 0, 0, true, true, 0)");
	// This reference stays usable across all cases because none of them removes or re-creates "c".
	physics::RenderObjectData& r = *host.record("c");
	struct Case
	{
		const char* code;
		std::function<bool()> holds;
	};
	const Case cases[] = {
		{"game.setObjectParameter('c', 8, 1)", [&] { return r.mirrored; }},
		{"game.setObjectParameter('c', 8, 2)", [&] { return !r.mirrored; }},
		{"game.setObjectParameter('c', 8, 1.9)", [&] { return r.mirrored; }},
		{"game.setObjectParameter('c', 0, 1) game.setObjectParameter('c', 17, 1)", [&] { return r.mirrored && !r.ignoreControllable; }},
		{"game.setObjectParameter('c', 15, 1) game.setObjectParameter('c', 16, 1)", [&] { return r.passThrough && r.ignoreControllable; }},
		{"game.setObjectParameter('c', 5, 1.5)", [&] { return r.drawScale[0] == 1.5f && r.drawScale[3] == 1.5f; }},
		{"game.setObjectParameter('c', 6, 0.7) game.setObjectParameter('c', 7, 3)", [&] { return r.wobbleFactor == 0.7f && r.wobbleFrequency == 3.0f; }},
		{"game.setObjectParameter('c', 1, 1)", [&] { return r.markedFlag && host.physics.markedObjects().count("c") == 1; }},
		{"game.setObjectParameter('c', 1, 0)", [&] { return !r.markedFlag && host.physics.markedObjects().count("c") == 1; }},
		{"game.setObjectParameter('c', 2, 0)", [&] { return r.body->GetType() == b2_staticBody; }},
		{"game.setObjectParameter('c', 2, 3)", [&] { return r.body->GetType() == b2_dynamicBody; }},
		{"game.setObjectParameter('nobody', 8, 1)", [&] { return true; }},
	};
	for (const Case& c : cases)
	{
		host.run(c.code);
		EXPECT_TRUE(c.holds()) << c.code;
	}
}

// After ten steps the box has fallen past y 0.5. Making it static must set drawY, previous.y and
// current.y exactly to the body's y. Making it dynamic again must give it a positive mass.
TEST_F(PhysicsObjects, AStaticBodyIsDrawnWhereItStands)
{
	host.run("game.createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)");
	host.step(10);
	physics::RenderObjectData& r = *host.record("b");
	float y = r.body->GetPosition().y;
	ASSERT_GT(y, 0.5f);
	host.run("game.setStatic('b', true)");
	EXPECT_EQ(r.drawY, y);
	EXPECT_EQ(r.previous.y, y);
	EXPECT_EQ(r.current.y, y);
	host.run("game.setStatic('b', false)");
	EXPECT_EQ(r.body->GetType(), b2_dynamicBody);
	EXPECT_GT(r.body->GetMass(), 0.0f);
}

// "p" is made with a true tenth argument and lands in controllableObjects. The ground at z-order 0
// enters no z-order list. Bodies at z-order 4 are listed in creation order. Removing "p" must
// clear it from every list and leave two bodies, the ground and "k".
TEST_F(PhysicsObjects, RemovalLeavesNoTrace)
{
	host.run("game.createCircle('p', '', 0, 0, 1, 1, 0, 0, true, true, 4)\n"
			 "game.setObjectParameter('p', 1, 1)\n"
			 "game.createBox('ground', '', 0, 10, 50, 1, 0, 0, 0, true, false, 0)\n"
			 "game.createBox('k', '', 5, 0, 1, 1, 1, 0, 0, true, false, 4)");
	EXPECT_EQ(host.physics.controllableObjects().count("p"), 1u);
	EXPECT_EQ(host.physics.zOrderObjects().count(0), 0u) << "the ground is in no z-order list";
	EXPECT_EQ(host.physics.zOrderObjects().at(4), (std::vector<std::string>{"p", "k"}));

	host.run("game.removeObject('p')");
	EXPECT_EQ(host.record("p"), nullptr);
	EXPECT_EQ(host.physics.controllableObjects().count("p"), 0u);
	EXPECT_EQ(host.physics.markedObjects().count("p"), 0u);
	EXPECT_EQ(host.physics.zOrderObjects().at(4), std::vector<std::string>{"k"});
	EXPECT_EQ(host.physics.world().GetBodyCount(), 2);
	// The script table stays with the script.
	EXPECT_TRUE(host.objects.getTable("world").isTable("p"));
	// Removing an unknown name must not raise.
	host.run("game.removeObject('nobody')");
}

// Making "a" a second time destroys the first box and the weld "j" that used it. Two bodies and no
// joints remain. The new circular "a" is appended after "b" in z-order list 1. Every body's record
// must point back to that same body.
TEST_F(PhysicsObjects, ANameMadeTwiceReplacesTheEarlierObjectCompletely)
{
	host.run("game.createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
			 "game.createBox('b', '', 3, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
			 "game.createJoint{type = 0, name = 'j', end1 = 'a', end2 = 'b'}\n"
			 "game.createCircle('a', '', 0, 0, 1, 1, 0, 0, true, false, 1)");
	EXPECT_EQ(host.physics.world().GetBodyCount(), 2);
	EXPECT_EQ(host.physics.world().GetJointCount(), 0);
	EXPECT_TRUE(host.physics.joints().joints().empty());
	EXPECT_TRUE(host.record("a")->circular);
	EXPECT_EQ(host.physics.zOrderObjects().at(1), (std::vector<std::string>{"b", "a"}));
	for (b2Body* b = host.physics.world().GetBodyList(); b; b = b->GetNext())
		EXPECT_EQ(physics::PhysicsWorld::recordOf(b)->body, b);
}

// With gravity off, only velocity moves the box. At 90 units a second a 1/30 s step would carry it
// 3 units, but the cap of 2 holds it to x 2. With the cap at 4 it moves the full 3, from 2 to 5,
// and the squared cap becomes 16.
TEST_F(PhysicsObjects, TranslationPerStepIsCappedAndAdjustable)
{
	host.physics.world().SetGravity(b2Vec2(0, 0));
	host.run("game.createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.setVelocity('b', 90, 0)");
	host.step();
	EXPECT_NEAR(host.body("b")->GetPosition().x, 2.0f, 1e-5f);
	host.run("game.setMaxTranslation(4) game.setVelocity('b', 90, 0)");
	host.step();
	EXPECT_NEAR(host.body("b")->GetPosition().x, 5.0f, 1e-5f);
	EXPECT_EQ(b2_maxTranslationSquared, 16.0f);
	// The cap is a global shared by every world, and ScriptMisuseTest expects it back at 2. It is
	// restored here, after the EXPECT checks, which do not stop the test when they fail.
	physics::PhysicsWorld::resetMaxTranslation();
}

// With gravity off, each box keeps its speed. Fourteen steps of 1/30 s are about 0.47 s and leave
// "slow" awake; sixteen are about 0.53 s and put it to sleep. "fast" stays awake at 0.15 units a
// second, so the sleep speed lies between 0.05 and 0.15.
TEST_F(PhysicsObjects, SlowBodiesFallAsleepAfterHalfASecond)
{
	host.physics.world().SetGravity(b2Vec2(0, 0));
	host.run("game.createBox('slow', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.createBox('fast', '', 5, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.setVelocity('slow', 0.05, 0) game.setVelocity('fast', 0.15, 0)");
	host.step(14);
	EXPECT_TRUE(host.body("slow")->IsAwake());
	host.step(2);
	EXPECT_FALSE(host.body("slow")->IsAwake());
	EXPECT_TRUE(host.body("fast")->IsAwake());
}

TEST_F(PhysicsObjects, SwitchesAndGameParameters)
{
	// The assert raises a script error if isPhysicsEnabled returns false after
	// setPhysicsEnabled(true).
	host.run("game.setPhysicsEnabled(true) game.setEditing(true) game.setPhysicsSimulationScale(0.5)\n"
			 "game.setTopLeft(3, 4) game.setWorldScale(2)\n"
			 "game.setGameParameters{deterministicPhysics = 1}\n"
			 "assert(game.isPhysicsEnabled())");
	EXPECT_TRUE(host.physics.isEditing());
	EXPECT_EQ(host.physics.simulationScale(), 0.5f);
	EXPECT_EQ(host.physics.topLeft(), b2Vec2(3, 4));
	EXPECT_EQ(host.physics.worldScale(), 2.0f);
	// deterministicPhysics = 1 leaves the setting off; only the boolean true turns it on.
	EXPECT_FALSE(host.physics.deterministicPhysics()) << "only a boolean counts";
	host.run("game.setGameParameters{deterministicPhysics = true}");
	EXPECT_TRUE(host.physics.deterministicPhysics());
}

// Only integer-keyed entries inside a string-keyed group enter blockTable.blocks. Each gets index
// as its position and group as the group's name. The string key "x" inside "wood" and the whole
// numbered group 3 are skipped.
TEST_F(PhysicsObjects, DefinitionGroupsEnterTheBlocksTable)
{
	host.run("groups = {wood = {[1] = {definition = 'plank'}, [2] = {definition = 'beam'}, x = {definition = 'skipped'}},\n"
			 "          [3] = {{definition = 'skipped too'}}}");
	host.physics.addToBlocksTable(state.globals().getTable("groups"), "groups.lua");
	host.run("local b = game.blockTable.blocks\n"
			 "assert(b.plank.index == 1 and b.plank.group == 'wood')\n"
			 "assert(b.beam.index == 2 and b.beam.group == 'wood')\n"
			 "assert(b.skipped == nil and b['skipped too'] == nil)");
}

// Three ways a table write could go wrong are set up. "a" gets a __newindex that raises, "b" loses
// xVel, and "c" gets a new empty table.
TEST_F(PhysicsObjects, PublishingWritesEveryBodysStateIntoItsTable)
{
	host.run("game.createBox('a', '', 1, 2, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.createBox('b', '', 5, 2, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.createBox('c', '', 9, 2, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.setVelocity('a', 3, -4) game.setAngularVelocity('a', 2)\n"
			 // Raw sets: a metamethod never runs; a field set to nil and
			 // collected, or missing, is written all the same.
			 "setmetatable(game.objects.world.a, {__newindex = function() error('not raw') end})\n"
			 "game.objects.world.b.xVel = nil collectgarbage()\n"
			 "game.objects.world.c = {}\n");
	// The record of "c" still holds its old table, so it is pointed at the new one for publishing
	// to write there.
	host.record("c")->table = host.entry("c");
	host.step(3);
	// Publishing must leave the Lua stack exactly as it found it.
	int top = state.top();
	physics::publishBodyStates(host.physics);
	EXPECT_EQ(state.top(), top);
	for (const char* name : {"a", "b", "c"})
	{
		b2Body* body = host.body(name);
		lua::LuaTable t = host.entry(name);
		EXPECT_EQ(t.getNumber("x"), body->GetPosition().x) << name;
		EXPECT_EQ(t.getNumber("y"), body->GetPosition().y) << name;
		// angle is taken from the rotation's sine and cosine. "a" spins at 2 radians a second, so
		// after three steps its angle is not 0.
		EXPECT_EQ(t.getNumber("angle"), std::atan2(body->GetTransform().q.s, body->GetTransform().q.c)) << name;
		EXPECT_EQ(t.getNumber("xVel"), body->GetLinearVelocity().x) << name;
		EXPECT_EQ(t.getNumber("yVel"), body->GetLinearVelocity().y) << name;
	}
	EXPECT_NE(host.entry("a").getNumber("angle"), 0.0f);
}
