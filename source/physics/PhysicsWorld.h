#ifndef PHYSICS_PHYSICSWORLD_H
#define PHYSICS_PHYSICSWORLD_H

#include "physics/BodyMethods.h"
#include "physics/ContactHandler.h"
#include "physics/JointSet.h"
#include "physics/ObjectRecords.h"

#include <box2d/box2d.h>
#include <lang/Format.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game
{
class Resources;
}

namespace physics
{

class ContactScript;

/**
 * The game's physics world: the Box2D world, the named level objects with
 * their records and script tables, the object lookups by name and drawing
 * order, the world-wide switches, and the parts that work on them: joints
 * (joints()), body methods and queries (bodies()) and the contact filter
 * and damage model (contacts()).
 *
 * Every script method takes the script's argument list; typed ones can be
 * registered as they are, raw ones (int f(lua::LuaState*)) read the stack.
 * Misuse from a script (a value that is not finite, a value so large that
 * the step would overflow with it (the limits are in Box2DCompat.h), a shape
 * the library cannot build, a world change from inside a collision handler)
 * raises lua::LuaException with the script's call stack before anything
 * reaches Box2D. Unknown object names change nothing (the lookups log them).
 * A body that a step still leaves with a value that is not finite is taken
 * out of the world with an ERROR naming it, before NaN spreads to what it
 * touches.
 *
 * Script functions called from native code can change the world: remove
 * objects, make one anew under the same name, load a level. Native code
 * therefore does not keep a record, body or joint across a call into the
 * interpreter: it looks records up again by name and serial afterwards, or
 * does its interpreter work before or after it uses them. Where that is not
 * practical it holds a BusyScope, and a change asked for meanwhile (from a
 * script finaliser, which can run in any allocation of the interpreter) is a
 * script error.
 *
 * The script tables it works on are given by the game: the "objects" table
 * (its "world" and "joints" are made when missing), the definitions
 * ("blockTable"), the dead list ("deadBlocks") and the game table (its
 * "scoreTable", and its "deadBlocks" until a dead list is given). Main
 * thread only.
 */
class PhysicsWorld
{
public:
	/** Object records by name; the map owns them. */
	typedef std::map<std::string, std::unique_ptr<RenderObjectData>> ObjectMap;
	/** Records by name that another map owns. */
	typedef std::map<std::string, RenderObjectData*> ObjectRefs;

	/** Gravity of the game's worlds: y points down. */
	static const b2Vec2 GRAVITY;

	/**
	 * A world with gravity (0, 20) and no objects. Sprites are looked up in
	 * resources (none when null); collisions are reported to script.
	 */
	PhysicsWorld(lua::LuaState* state, game::Resources* resources, ContactScript& script);
	~PhysicsWorld();

	PhysicsWorld(const PhysicsWorld&) = delete;
	PhysicsWorld& operator=(const PhysicsWorld&) = delete;

	// The script tables
	void setGameTable(const lua::LuaTable& game);
	void setObjectsTable(const lua::LuaTable& objects);
	void setDefinitions(const lua::LuaTable& blockTable);
	void setDeadList(const lua::LuaTable& deadBlocks);
	const lua::LuaTable& gameTable() const { return m_game; }
	const lua::LuaTable& objectsTable() const { return m_objects; }
	const lua::LuaTable& definitions() const { return m_definitions; }
	/** objects.world, made when it is nil. @exception lua::LuaException when it is not a table. */
	lua::LuaTable worldTable();
	/** objects.joints, made when it is nil. @exception lua::LuaException when it is not a table. */
	lua::LuaTable jointsTable();
	/** objects.world[name] when it is a table, else an empty handle. */
	lua::LuaTable objectTable(const std::string& name);
	/** The dead list given, else the game table's "deadBlocks" when it is a table, else an empty handle. */
	lua::LuaTable deadList() const;

	// The parts
	b2World& world() { return *m_world; }
	lua::LuaState* luaState() const { return m_state; }
	JointSet& joints() { return m_joints; }
	BodyMethods& bodies() { return m_bodies; }
	ContactHandler& contacts() { return m_contacts; }
	ContactScript& contactScript() { return m_script; }

	// Records
	const ObjectMap& objects() const { return m_renderObjects; }
	const std::map<int, std::vector<std::string>>& zOrderObjects() const { return m_zOrderObjects; }
	const ObjectRefs& controllableObjects() const { return m_controllableObjects; }
	const ObjectRefs& markedObjects() const { return m_markedObjects; }
	const std::vector<b2Vec2>& vertices() const { return m_vertices; }
	/** The record of that name, or null. */
	RenderObjectData* findObject(const std::string& name) const;
	/** The record of that name when it is still the one of that serial, or null. */
	RenderObjectData* findObject(const std::string& name, unsigned serial) const;
	/** How many times the world has been cleared (levels loaded); a walk over the objects ends when it changes. */
	unsigned clearCount() const { return m_clearCount; }
	/** The body of the named object; logs "Body name : NAME" and returns null for an unknown name. */
	b2Body* getBody(const std::string& name) const;
	/** The name of the object whose body it is; "" for a body of no object. */
	std::string getBodyName(const b2Body* body) const;
	/** The record a fixture or body carries, or null. */
	static RenderObjectData* recordOf(b2Fixture* fixture);
	static RenderObjectData* recordOf(b2Body* body);

	// Script methods: objects
	/** createBlock(table): name, sprite, block, x, y, w, h, collision, controllable, z_order. */
	int createBlock(lua::LuaState* state);
	void createBox(const std::string& name, const std::string& sprite, float x, float y, float width, float height, float density,
		float friction, float restitution, bool collision, bool controllable, float zOrder);
	void createCircle(const std::string& name, const std::string& sprite, float x, float y, float radius, float density, float friction,
		float restitution, bool collision, bool controllable, float zOrder);
	/** A polygon of the pending points (addVertex), in body coordinates. */
	void createPolygon(const std::string& name, const std::string& sprite, float x, float y, float width, float height, float density,
		float friction, float restitution, bool collision, bool controllable, float zOrder);
	void clearVertices();
	void addVertex(float x, float y);
	void removeObject(const std::string& name);
	void setMaterial(const std::string& name, const std::string& material);
	void setObjectParameter(const std::string& name, float index, float value);
	void setStatic(const std::string& name, bool flag);
	void setCollisionEnabled(const std::string& name, bool flag);

	// Script methods: switches
	void setPhysicsEnabled(bool enabled) { m_physicsEnabled = enabled; }
	bool isPhysicsEnabled() { return m_physicsEnabled; }
	void setPhysicsSimulationScale(float scale);
	void setEditing(bool editing) { m_editing = editing; }
	void setTopLeft(float x, float y);
	/** Stores the world scale (the game also hands it to the application's zoom). */
	void setWorldScale(float scale);
	/** The library's largest translation per step (and its square). */
	void setMaxTranslation(float value);
	/** setGameParameters(table): "deterministicPhysics" when it is a boolean. */
	int setGameParameters(lua::LuaState* state);

	bool isEditing() const { return m_editing; }
	bool isLevelLoading() const { return m_levelLoading; }
	void setLevelLoading(bool loading) { m_levelLoading = loading; }
	float simulationScale() const { return m_simulationScale; }
	b2Vec2 topLeft() const { return m_topLeft; }
	float worldScale() const { return m_worldScale; }
	bool deterministicPhysics() const { return m_deterministicPhysics; }
	/** Back to the library's default of 2.0 (square 4.0), as level loading does. */
	static void resetMaxTranslation();

	/**
	 * Blocks of definition groups: for every table under a string key of
	 * groups, every table under a number key in it gets "index" (the number)
	 * and "group" (the group name) and becomes blockTable.blocks[its
	 * "definition"]. A definition whose "strength" or "defence" is not
	 * finite is left out, with an ERROR naming the file (read from), the
	 * definition and the value.
	 */
	void addToBlocksTable(const lua::LuaTable& groups, const std::string& file);

	// Stepping
	/**
	 * One world step. The distance springs are tuned first; contacts reach
	 * the damage model during the step; a script error raised in a
	 * collision handler is raised here once the step is over. A body the
	 * step left with a value that is not finite is then taken out of the
	 * world (a static one, which only met NaN in the solver, is put back
	 * where it stands), each with an ERROR naming it.
	 */
	void step(float dt, int velocityIterations, int positionIterations);
	/** Gives every non-static body its pending velocity (breaking projectiles) and clears it. */
	void applyPendingVelocities();
	/**
	 * Counts down the delayed destructions (partners of removed timed links)
	 * by dt; one that runs out gets "strength" 0 and enters the dead list.
	 */
	void updateDestroyTimers(float dt);
	/** Removes every object and joint (their script tables stay). @exception lang::Exception inside a step or a BusyScope. */
	void clearObjects();
	/** Removes every object and joint, then replaces the world by a new one (deterministic physics). */
	void renewWorld();

	// For the parts
	/**
	 * A script error when the world cannot change now: in its step (called
	 * from a collision handler) or inside a BusyScope (called from a script
	 * finaliser while a native method works on the world).
	 */
	void requireUnlocked(const char* method) const;
	/** A script error naming the method when a value is not finite. */
	void requireFinite(const char* method, std::initializer_list<float> values) const;
	/** A script error naming the method (and the value) when a value is not finite or its size is above limit. */
	void requireWithin(const char* method, std::initializer_list<float> values, float limit) const;
	/** A script error naming the method and the object when the material cannot be simulated. */
	void requireMaterial(const char* method, const std::string& name, float density, float friction, float restitution) const;

	/**
	 * While it lives, the world refuses every change (requireUnlocked):
	 * held by native code that keeps records, bodies or joints across calls
	 * into the interpreter. Nests.
	 */
	class BusyScope
	{
	public:
		explicit BusyScope(PhysicsWorld& world) :
			m_world(world)
		{
			++m_world.m_busy;
		}
		~BusyScope() { --m_world.m_busy; }
		BusyScope(const BusyScope&) = delete;
		BusyScope& operator=(const BusyScope&) = delete;

	private:
		PhysicsWorld& m_world;
	};

	/**
	 * Leaves out of a definitions table of materials (name to a table with
	 * "density", "friction" and "restitution", and the "strength" and
	 * "defence" of its blocks) every material whose values cannot be
	 * simulated or whose strength or defence is not finite, each with an
	 * ERROR naming the file, the material and the value.
	 */
	static void removeUnsimulatableMaterials(lua::LuaTable& materials, const std::string& file);
	/** The previous, current and drawn state of the record become the body's position and angle. */
	static void syncDrawState(RenderObjectData& record);

private:
	struct FixtureSpec;

	/** objects[name]: made when nil; any other value than a table is a script error. */
	lua::LuaTable objectsField(const char* name);
	/** Removes an earlier object of the name, then makes and enters the record of a body at (x, y). */
	RenderObjectData& newObject(const std::string& name, b2BodyType type, float x, float y);
	/** A script error when a body of that mass (its fixtures' at their densities) would weigh more than the world simulates. */
	void requireMass(const char* method, const std::string& name, float mass) const;
	/** removeObject without the checks of a script method. */
	void destroyObject(const std::string& name);
	/** Takes every object whose body is no longer finite out of the world, with an ERROR naming it. */
	void removeNonFiniteBodies();
	/** The script table fields all creations write. */
	lua::LuaTable newObjectTable(const std::string& name, float mass, const std::string& sprite, const char* type, float x, float y,
		bool collision, float zOrder);
	static void setMaterialFields(lua::LuaTable& table, float density, float friction, float restitution);
	/** The flags every creation sets on the record. */
	static void setFlags(RenderObjectData& record, bool collision, bool controllable, float zOrder);
	/**
	 * The creation's last step: the script table becomes the record's and
	 * objects.world[name], when the record of that serial is still there.
	 */
	void enterObject(lua::LuaTable& world, const std::string& name, unsigned serial, const lua::LuaTable& table);
	void addFixture(RenderObjectData& record, const b2Shape& shape, float density, float friction, float restitution);
	void lookUpSprite(RenderObjectData& record, const std::string& sprite, bool fromSheet);
	void enterZOrder(const std::string& name, float zOrder);
	void setBodyType(RenderObjectData& record, b2BodyType type);
	std::vector<FixtureSpec> readBlockFixtures(const lua::LuaTable& block, float w, float h);

	lua::LuaState* m_state;
	game::Resources* m_resources;
	ContactScript& m_script;
	lua::LuaTable m_game;
	lua::LuaTable m_objects;
	lua::LuaTable m_definitions;
	lua::LuaTable m_deadList;

	bool m_physicsEnabled;
	bool m_levelLoading;
	bool m_editing;
	float m_simulationScale;
	b2Vec2 m_topLeft;
	float m_worldScale;
	bool m_deterministicPhysics;
	/** Open BusyScopes. */
	int m_busy;
	/** The serial of the last record made. */
	unsigned m_serials;
	unsigned m_clearCount;

	// The listener outlives the world that reports to it.
	ContactHandler m_contacts;
	std::unique_ptr<b2World> m_world;
	ObjectMap m_renderObjects;
	std::map<int, std::vector<std::string>> m_zOrderObjects;
	ObjectRefs m_controllableObjects;
	ObjectRefs m_markedObjects;
	std::vector<b2Vec2> m_vertices;
	JointSet m_joints;
	BodyMethods m_bodies;
};

} // physics

#endif // PHYSICS_PHYSICSWORLD_H
