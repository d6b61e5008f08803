#ifndef PHYSICS_PHYSICSMETHODS_H
#define PHYSICS_PHYSICSMETHODS_H

#include <lua/MethodRow.h>

namespace physics
{

class BodyMethods;
class JointSet;
class PhysicsWorld;

/** The physics parts whose members the game table's physics methods are (borrowed; null leaves their rows out). */
struct MethodParts
{
	PhysicsWorld* world = nullptr;
	JointSet* joints = nullptr;
	BodyMethods* bodies = nullptr;
};

/** The number of the game table's physics methods. */
constexpr int METHOD_COUNT = 40;

/** The game table's physics methods, in the order they take in the table. */
extern const lua::MethodRow<MethodParts> METHODS[];

/** Registers the rows of METHODS whose part parts holds; returns how many it registered. */
int registerMethods(lua::LuaObject& table, const MethodParts& parts);

} // namespace physics

#endif // PHYSICS_PHYSICSMETHODS_H
