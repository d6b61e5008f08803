// The game table's physics methods: one row per method, in the order the
// methods take in the game table, each naming the member of the physics
// part that does the work.

#include "physics/PhysicsMethods.h"

#include "physics/BodyMethods.h"
#include "physics/JointSet.h"
#include "physics/PhysicsWorld.h"

#include <iterator>

namespace physics
{

// Each row pairs a script name with bindMember, which picks one part of MethodParts (world, joints
// or bodies) and the member of that part to call. A row therefore needs its part at registration.
// Rows are kept in the order they take in the game table, so a new method goes where it should
// appear there, and METHOD_COUNT must grow with it.
const lua::MethodRow<MethodParts> METHODS[] = {
	{"createBox", lua::bindMember<&MethodParts::world, &PhysicsWorld::createBox>},
	{"createBlock", lua::bindMember<&MethodParts::world, &PhysicsWorld::createBlock>},
	{"createCircle", lua::bindMember<&MethodParts::world, &PhysicsWorld::createCircle>},
	{"createPolygon", lua::bindMember<&MethodParts::world, &PhysicsWorld::createPolygon>},
	{"createJoint", lua::bindMember<&MethodParts::joints, &JointSet::createJoint>},
	{"createJoints", lua::bindMember<&MethodParts::joints, &JointSet::createJoints>},
	{"destroyJoint", lua::bindMember<&MethodParts::joints, &JointSet::destroyJoint>},
	{"destroyAllJoints", lua::bindMember<&MethodParts::joints, &JointSet::destroyAllJoints>},
	{"setJointParameters", lua::bindMember<&MethodParts::joints, &JointSet::setJointParameters>},
	{"clearVertices", lua::bindMember<&MethodParts::world, &PhysicsWorld::clearVertices>},
	{"addVertex", lua::bindMember<&MethodParts::world, &PhysicsWorld::addVertex>},
	{"applyImpulse", lua::bindMember<&MethodParts::bodies, &BodyMethods::applyImpulse>},
	{"applyForce", lua::bindMember<&MethodParts::bodies, &BodyMethods::applyForce>},
	{"setPosition", lua::bindMember<&MethodParts::bodies, &BodyMethods::setPosition>},
	{"setRotation", lua::bindMember<&MethodParts::bodies, &BodyMethods::setRotation>},
	{"setVelocity", lua::bindMember<&MethodParts::bodies, &BodyMethods::setVelocity>},
	{"setAngularVelocity", lua::bindMember<&MethodParts::bodies, &BodyMethods::setAngularVelocity>},
	{"getAngularVelocity", lua::bindMember<&MethodParts::bodies, &BodyMethods::getAngularVelocity>},
	{"getVelocity", lua::bindMember<&MethodParts::bodies, &BodyMethods::getVelocity>},
	{"getLinearVelocity", lua::bindMember<&MethodParts::bodies, &BodyMethods::getLinearVelocity>},
	{"setPhysicsSimulationScale", lua::bindMember<&MethodParts::world, &PhysicsWorld::setPhysicsSimulationScale>},
	{"setPhysicsEnabled", lua::bindMember<&MethodParts::world, &PhysicsWorld::setPhysicsEnabled>},
	{"isPhysicsEnabled", lua::bindMember<&MethodParts::world, &PhysicsWorld::isPhysicsEnabled>},
	{"setTopLeft", lua::bindMember<&MethodParts::world, &PhysicsWorld::setTopLeft>},
	{"removeObject", lua::bindMember<&MethodParts::world, &PhysicsWorld::removeObject>},
	{"setEditing", lua::bindMember<&MethodParts::world, &PhysicsWorld::setEditing>},
	{"removeJointsFromObject", lua::bindMember<&MethodParts::joints, &JointSet::removeJointsFromObject>},
	{"setMaterial", lua::bindMember<&MethodParts::world, &PhysicsWorld::setMaterial>},
	{"setSleeping", lua::bindMember<&MethodParts::bodies, &BodyMethods::setSleeping>},
	{"setObjectParameter", lua::bindMember<&MethodParts::world, &PhysicsWorld::setObjectParameter>},
	{"setStatic", lua::bindMember<&MethodParts::world, &PhysicsWorld::setStatic>},
	{"setCollisionEnabled", lua::bindMember<&MethodParts::world, &PhysicsWorld::setCollisionEnabled>},
	{"getAngle", lua::bindMember<&MethodParts::bodies, &BodyMethods::getAngle>},
	{"getIntersectingObjects", lua::bindMember<&MethodParts::bodies, &BodyMethods::getIntersectingObjects>},
	{"getRayCastedObjects", lua::bindMember<&MethodParts::bodies, &BodyMethods::getRayCastedObjects>},
	{"checkJointLimits", lua::bindMember<&MethodParts::joints, &JointSet::checkJointLimits>},
	{"getWorldPoint", lua::bindMember<&MethodParts::bodies, &BodyMethods::getWorldPoint>},
	{"getLocalPoint", lua::bindMember<&MethodParts::bodies, &BodyMethods::getLocalPoint>},
	{"setGameParameters", lua::bindMember<&MethodParts::world, &PhysicsWorld::setGameParameters>},
	{"setMaxTranslation", lua::bindMember<&MethodParts::world, &PhysicsWorld::setMaxTranslation>},
};

// The header declares METHODS without a size, so this check is the only thing that ties the count
// of rows here to METHOD_COUNT: adding or removing a row without changing the constant stops the
// build.
static_assert(std::size(METHODS) == METHOD_COUNT, "the physics rows and their count agree");

// Registration passes every row and the parts to registerRows. As the header states, a row whose
// part is null in parts is left out, and the count returned is the number actually registered. A
// caller holding all three parts therefore gets METHOD_COUNT back.
int registerMethods(lua::LuaObject& table, const MethodParts& parts)
{
	return lua::registerRows(table, METHODS, METHOD_COUNT, parts);
}

} // namespace physics
