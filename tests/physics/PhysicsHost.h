#ifndef TESTS_PHYSICS_PHYSICSHOST_H
#define TESTS_PHYSICS_PHYSICSHOST_H

#include "physics/ContactScript.h"
#include "physics/PhysicsMethods.h"
#include "physics/PhysicsWorld.h"

#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <functional>
#include <string>

namespace physicstest
{

/**
 * A small game table for the physics: the global "game" with the physics
 * methods under their script names, the tables "objects", "blockTable",
 * "deadBlocks" and "scoreTable" (blocks.score = 0), and the collision
 * handlers the scripts define on it.
 */
class PhysicsHost : public lua::LuaObject
{
public:
	explicit PhysicsHost(lua::LuaState* state) :
		LuaObject(state),
		objects(state),
		blockTable(state),
		deadBlocks(state),
		script(*this),
		physics(state, nullptr, script)
	{
		setTable("objects", objects);
		setTable("blockTable", blockTable);
		setTable("deadBlocks", deadBlocks);
		physics.setGameTable(*this);
		physics.setObjectsTable(objects);
		physics.setDefinitions(blockTable);
		physics.setDeadList(deadBlocks);
		state->globals().setTable("game", *this);
		run("game.scoreTable = {blocks = {score = 0}}\n"
			"function game.blockCollision() end\n"
			"function game.projectileCollision() end\n");

		physics::MethodParts parts;
		parts.world = &physics;
		parts.joints = &physics.joints();
		parts.bodies = &physics.bodies();
		physics::registerMethods(*this, parts);
		// The game's "setWorldScale" also sets the zoom (the application's row); here it reaches the world alone.
		registerMethod("setWorldScale", &physics, &physics::PhysicsWorld::setWorldScale);
	}

	/** Runs script text with the globals (the game table is "game"). */
	void run(const std::string& code)
	{
		io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
		luaState()->compile(in, "test.lua", nullptr);
	}

	/** The message of the LuaException that running the code raises; "" when it raises none. */
	std::string scriptError(const std::string& code)
	{
		return errorOf([&] { run(code); });
	}

	static std::string errorOf(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch (const lua::LuaException& e)
		{
			return e.what();
		}
		return std::string();
	}

	/** Fixed steps of 1/30 s with 10 and 10 iterations, as the frame step runs them. */
	void step(int count = 1)
	{
		for (int i = 0; i < count; ++i)
			physics.step(1.0f / 30.0f, 10, 10);
	}

	b2Body* body(const std::string& name) { return physics.getBody(name); }
	physics::RenderObjectData* record(const std::string& name) { return physics.findObject(name); }
	/** objects.world[name]. */
	lua::LuaTable entry(const std::string& name) { return objects.getTable("world").getTable(name); }

	lua::LuaTable objects;
	lua::LuaTable blockTable;
	lua::LuaTable deadBlocks;
	physics::TableContactScript script;
	physics::PhysicsWorld physics;
};

} // physicstest

#endif // TESTS_PHYSICS_PHYSICSHOST_H
