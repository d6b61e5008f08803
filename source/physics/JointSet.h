#ifndef PHYSICS_JOINTSET_H
#define PHYSICS_JOINTSET_H

#include "physics/ObjectRecords.h"

#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <string>
#include <vector>

namespace physics
{

class PhysicsWorld;

/**
 * The joints between level objects: weld (type 0), distance spring (1),
 * revolute (3) and prismatic (4) joints of the library, and timed links
 * (5) that join nothing but make the partner of a removed object break
 * after a delay. Each is mirrored as a table under its name in
 * objects.joints.
 *
 * Misuse from a script (an unknown type, a joint of an object with itself,
 * limits the wrong way round, a value that is not finite, a change from a
 * collision handler) is a script error.
 */
class JointSet
{
public:
	explicit JointSet(PhysicsWorld& world);

	// Script methods
	/** createJoint(table): one joint from the table at the top of the stack. */
	int createJoint(lua::LuaState* state);
	/** createJoints(table): createJoint for every value of the table at the top of the stack. */
	int createJoints(lua::LuaState* state);
	void destroyJoint(const std::string& name);
	void destroyAllJoints();
	void removeJointsFromObject(const std::string& name);
	/** setJointParameters(table): a joint's spring, motor or limits by the table's "name". */
	int setJointParameters(lua::LuaState* state);
	void checkJointLimits(const std::string& name);

	// Native
	/** One joint from its creation table. */
	void createJointFromTable(const lua::LuaTable& table);
	/** True when a physics joint has the object at either end. */
	bool checkJointsForObject(const std::string& name) const;
	/**
	 * An object is gone: the partners of its timed links start their
	 * destroy timers (when found, its body was destroyed), and the records of
	 * its physics joints, which went with its body, are dropped.
	 */
	void objectRemoved(const std::string& name, bool found);
	/** Forgets every record (level loading destroys the bodies and their joints). */
	void clear();
	/** Tunes every distance spring to its current effective mass (before each step). */
	void updateSprings();

	const std::vector<jointData>& joints() const { return m_joints; }
	const std::vector<jointData>& timedLinks() const { return m_timedLinks; }

private:
	/** objects.joints when it is a table, else an empty handle. */
	lua::LuaTable jointsTableOrEmpty() const;
	void removeTableEntry(const std::string& name);
	void destroy(jointData& record);

	PhysicsWorld& m_world;
	std::vector<jointData> m_joints;
	std::vector<jointData> m_timedLinks;
};

} // physics

#endif // PHYSICS_JOINTSET_H
