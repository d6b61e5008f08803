// Collisions in the world: the damage model end to end, the contact filter,
// and script errors and world changes from collision handlers.
#include "PhysicsHost.h"

#include <gtest/gtest.h>

using physicstest::PhysicsHost;

namespace
{

/**
 * No gravity; a 1x1 projectile "P" of mass 2 at the origin and a static 1x1
 * block "K" of strength 5 whose face is 0.15 away (the contact begins in
 * the first step). The handlers record their calls in "calls".
 */
class Contacts : public ::testing::Test
{
protected:
	void SetUp() override
	{
		host.physics.world().SetGravity(b2Vec2(0, 0));
		host.run("calls = {}\n"
				 "function game.projectileCollision(...) calls[#calls + 1] = {'projectile', ...} end\n"
				 "function game.blockCollision(...) calls[#calls + 1] = {'block', ...} end\n"
				 "game.createBox('P', '', 0, 0, 1, 1, 2, 0, 0, true, true, 0)\n"
				 "game.createBox('K', '', 1.15, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
				 "game.objects.world.K.strength = 5\n"
				 "game.setVelocity('P', 40, 0)");
	}

	lua::LuaState state;
	PhysicsHost host{&state};
};

} // namespace

TEST_F(Contacts, AProjectileBreaksABlockAndKeepsPartOfItsSpeedAfterTheStep)
{
	host.step();
	host.run("assert(#calls == 1, #calls)\n"
			 "local c = calls[1]\n"
			 "assert(c[1] == 'projectile' and c[2] == 'P' and c[3] == 'K' and c[4] == 8 and c[5] == 5,\n"
			 "  table.concat({tostring(c[2]), tostring(c[3]), tostring(c[4]), tostring(c[5])}, ' '))\n"
			 "assert(game.deadBlocks.K == game.objects.world.K)\n"
			 "assert(game.objects.world.K.strength == -3)\n"
			 "assert(game.scoreTable.blocks.score == 0)");
	b2Body* p = host.body("P");
	// It passed into the broken block at full speed...
	EXPECT_NEAR(p->GetPosition().x, 40.0f / 30.0f, 1e-4f);
	EXPECT_FLOAT_EQ(p->GetLinearVelocity().x, 40.0f);
	// ...and keeps (8 - 5) / 8 of it once the step is over.
	host.physics.applyPendingVelocities();
	EXPECT_FLOAT_EQ(p->GetLinearVelocity().x, 15.0f);
	EXPECT_FALSE(host.record("P")->hasPendingVelocity);
	EXPECT_TRUE(host.record("P")->wobbleActive);
	EXPECT_FLOAT_EQ(host.record("P")->wobbleStart, 0.1f);
	EXPECT_FALSE(host.record("K")->wobbleActive) << "a block without wobble factor does not wobble";
}

TEST_F(Contacts, TheLegacyPathSlowsTheProjectileAtOnce)
{
	host.run("game.objects.world.K.strength = 7.9\n"
			 "game.objects.world.P.useLegacyCollisionPath = true");
	host.step();
	// k = (-0.1 / 2 / 8) * 10 * -1.75 = 0.109375
	EXPECT_NEAR(host.body("P")->GetLinearVelocity().x, 40.0f * 0.109375f, 1e-3f);
	EXPECT_FALSE(host.record("P")->hasPendingVelocity);
}

TEST_F(Contacts, DamageFactorsComeFromTheBlockTable)
{
	host.run("game.blockTable.damageFactors = {heavy = {damageMultiplier = {stone = 0.5}, velocityMultiplier = {stone = 0.5}}}\n"
			 "game.objects.world.P.damageFactors = 'heavy'\n"
			 "game.objects.world.K.material = 'stone'\n"
			 "game.objects.world.K.strength = 3");
	host.step();
	// impact 0.5 * 2 * 40 / 10 = 4 breaks strength 3; kept (4 - 3) / 4 * 0.5 of the speed.
	host.run("assert(calls[1][4] == 4 and calls[1][5] == 3)");
	host.physics.applyPendingVelocities();
	EXPECT_FLOAT_EQ(host.body("P")->GetLinearVelocity().x, 5.0f);
}

TEST_F(Contacts, BlocksDamageEachOtherAndScore)
{
	host.run("game.removeObject('P')\n"
			 "game.createBox('A', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.objects.world.K.strength = 4\n"
			 "game.scoreTable.blocks.score = 100\n"
			 "game.setVelocity('A', 200, 0)");
	host.step();
	host.run("assert(#calls == 1)\n"
			 "local c = calls[1]\n"
			 "assert(c[1] == 'block' and c[4] == 20 and c[5] == true and c[6] == false)\n"
			 "assert((c[2] == 'A' and c[3] == 'K') or (c[2] == 'K' and c[3] == 'A'))\n"
			 "assert(game.objects.world.K.strength == -16)\n"
			 "assert(game.deadBlocks.K == game.objects.world.K and game.deadBlocks.A == nil)\n"
			 "assert(game.scoreTable.blocks.score == 140, game.scoreTable.blocks.score)");
}

TEST_F(Contacts, BlocksWithoutStrengthAreDamagedButScoreNothing)
{
	host.run("game.removeObject('P')\n"
			 "game.objects.world.K.strength = nil\n"
			 "game.createBox('A', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.setVelocity('A', 200, 0)");
	host.step();
	host.run("assert(#calls == 1 and calls[1][5] == true)\n"
			 "assert(game.scoreTable.blocks.score == 0)\n"
			 "assert(next(game.deadBlocks) == nil)");
}

TEST_F(Contacts, AStrengthOrDefenceThatIsNotFiniteScoresNothingThatIsNot)
{
	// Set by a script at run time: the definitions' check does not see these.
	for (const char* values : {"strength = 1/0, defence = 0/0", "strength = -1/0", "strength = 5, defence = 0/0"})
	{
		SCOPED_TRACE(values);
		host.run(std::string("calls = {}\n"
							 "game.scoreTable.blocks.score = 100\n"
							 "game.createBox('P', '', 0, 0, 1, 1, 2, 0, 0, true, true, 0)\n"
							 "game.createBox('A', '', 0, 3, 1, 1, 1, 0, 0, true, false, 0)\n"
							 "game.createBox('K', '', 1.15, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
							 "game.createBox('L', '', 1.15, 3, 1, 1, 0, 0, 0, true, false, 0)\n"
							 "local values = {") +
			values +
			"}\n"
			"for _, name in ipairs({'K', 'L'}) do\n"
			"  game.objects.world[name].strength = values.strength\n"
			"  game.objects.world[name].defence = values.defence\n"
			"end\n"
			"game.setVelocity('P', 40, 0)\n"
			"game.setVelocity('A', 200, 0)");
		host.step();
		host.run("local function finite(x) return type(x) == 'number' and x == x and x ~= 1/0 and x ~= -1/0 end\n"
				 "assert(#calls == 2, #calls)\n"
				 "for _, c in ipairs(calls) do\n"
				 "  if c[1] == 'projectile' then assert(finite(c[5]), 'projectile score ' .. tostring(c[5])) end\n"
				 "end\n"
				 "local score = game.scoreTable.blocks.score\n"
				 "assert(finite(score), 'block score ' .. tostring(score))");
		host.run("game.removeObject('P') game.removeObject('A') game.removeObject('K') game.removeObject('L')");
	}
}

TEST_F(Contacts, TheFilterLetsObjectsPassThrough)
{
	struct Case
	{
		const char* setup;
		bool passes;
	};
	const Case cases[] = {
		{"", false},
		{"game.setObjectParameter('M', 15, 1) game.setMaterial('W', 'vestashot_cobo')", true},
		{"game.setObjectParameter('M', 15, 1) game.setMaterial('W', 'immovable')", true},
		{"game.setObjectParameter('M', 15, 1) game.setMaterial('W', 'wood')", false},
		{"game.setMaterial('W', 'vestashot_cobo')", false},
		{"game.setCollisionEnabled('M', false)", true},
		{"game.setObjectParameter('W', 16, 1)", false},
	};
	for (const Case& c : cases)
	{
		lua::LuaState state;
		PhysicsHost host(&state);
		host.physics.world().SetGravity(b2Vec2(0, 0));
		host.run("game.createBox('M', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
				 "game.createBox('W', '', 2, 0, 1, 1, 0, 0, 0, true, false, 0)\n" +
			std::string(c.setup) + "\ngame.setVelocity('M', 10, 0)");
		host.step(15);
		EXPECT_EQ(host.body("M")->GetPosition().x > 3.0f, c.passes) << c.setup;
	}
}

TEST_F(Contacts, ContactsAreIgnoredWhileEditingOrLoading)
{
	for (int i = 0; i < 2; ++i)
	{
		lua::LuaState state;
		PhysicsHost host(&state);
		host.physics.world().SetGravity(b2Vec2(0, 0));
		if (i == 0)
			host.run("game.setEditing(true)");
		else
			host.physics.setLevelLoading(true);
		host.run("called = false\n"
				 "function game.projectileCollision() called = true end\n"
				 "game.createBox('P', '', 0, 0, 1, 1, 2, 0, 0, true, true, 0)\n"
				 "game.createBox('K', '', 1.15, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
				 "game.objects.world.K.strength = 5\n"
				 "game.setVelocity('P', 40, 0)");
		host.step();
		host.run("assert(not called and game.objects.world.K.strength == 5)");
	}
}

TEST_F(Contacts, AScriptErrorInAHandlerIsRaisedAfterTheStep)
{
	host.run("function game.projectileCollision() error('boom') end");
	std::string error = PhysicsHost::errorOf([&] { host.step(); });
	EXPECT_NE(error.find("boom"), std::string::npos) << error;
	EXPECT_FALSE(host.physics.world().IsLocked());
	// The step was finished: the projectile went through.
	EXPECT_NEAR(host.body("P")->GetPosition().x, 40.0f / 30.0f, 1e-4f);
	// The world goes on, and the error is not raised twice.
	host.run("game.removeObject('K') game.createBox('X', '', 9, 9, 1, 1, 1, 0, 0, true, false, 0)");
	host.step();
}

TEST_F(Contacts, StepsLeaveTheScriptStackAsTheyFoundIt)
{
	// Block contacts read the blocks' tables; the second step's handler fails.
	host.run("game.removeObject('P')\n"
			 "game.createBox('A', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.objects.world.A.damageFactors = 'hard'\n"
			 "game.setVelocity('A', 200, 0)");
	lua_State* L = state.getLuaState();
	const int top = lua_gettop(L);
	host.step();
	EXPECT_EQ(lua_gettop(L), top);
	host.run("game.removeObject('A')\n"
			 "game.createBox('B', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
			 "game.setVelocity('B', 200, 0)\n"
			 "function game.blockCollision() error('boom') end");
	const std::string error = PhysicsHost::errorOf([&] { host.step(); });
	EXPECT_NE(error.find("boom"), std::string::npos) << error;
	EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(Contacts, AHandlerCannotChangeTheWorld)
{
	const char* calls[] = {
		"game.createBox('X', '', 9, 9, 1, 1, 1, 0, 0, true, false, 0)",
		"game.createCircle('X', '', 9, 9, 1, 1, 0, 0, true, false, 0)",
		"game.clearVertices() game.addVertex(0, 0) game.addVertex(1, 0) game.addVertex(0, 1)\n"
		"  game.createPolygon('X', '', 9, 9, 1, 1, 1, 0, 0, true, false, 0)",
		"game.createBlock{name = 'X', block = {}}",
		"game.removeObject('K')",
		"game.setStatic('P', true)",
		"game.setObjectParameter('P', 2, 0)",
		"game.setCollisionEnabled('K', false)",
		"game.setPosition('P', 5, 5)",
		"game.setRotation('P', 1)",
		"game.createJoint{type = 0, name = 'j', end1 = 'P', end2 = 'K'}",
		"game.destroyJoint('j')",
		"game.destroyAllJoints()",
		"game.removeJointsFromObject('P')",
	};
	for (const char* call : calls)
	{
		lua::LuaState state;
		PhysicsHost host(&state);
		host.physics.world().SetGravity(b2Vec2(0, 0));
		host.run(std::string("function game.projectileCollision() ") + call + " end\n"
																			  "game.createBox('P', '', 0, 0, 1, 1, 2, 0, 0, true, true, 0)\n"
																			  "game.createBox('K', '', 1.15, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
																			  "game.setVelocity('P', 40, 0)");
		std::string error = PhysicsHost::errorOf([&] { host.step(); });
		EXPECT_NE(error.find("inside a collision handler"), std::string::npos) << call << ": " << error;
		EXPECT_NE(error.find("Call stack"), std::string::npos) << call << ": " << error;
		EXPECT_EQ(host.physics.world().GetBodyCount(), 2) << call;
		host.run("game.removeObject('K')");
	}
}

TEST_F(Contacts, AHandlerMaySetVelocities)
{
	host.run("function game.projectileCollision(p) game.setVelocity(p, 0, 7) end");
	host.step();
	EXPECT_FLOAT_EQ(host.body("P")->GetLinearVelocity().y, 7.0f);
}
