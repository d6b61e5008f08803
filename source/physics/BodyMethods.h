#ifndef PHYSICS_BODYMETHODS_H
#define PHYSICS_BODYMETHODS_H

#include <lua/LuaState.h>
#include <string>
#include <vector>

namespace physics
{

class PhysicsWorld;

/**
 * Script methods that move, push, wake and inspect single objects by name,
 * and the queries for the objects in a box or along a segment. An unknown
 * name changes nothing and reads as zeros; values that are not finite, a
 * push or velocity that would leave a body faster than the world simulates,
 * a position beyond its extent, a ray of no length and a move from a
 * collision handler are script errors. The queries call no script.
 */
class BodyMethods
{
public:
	explicit BodyMethods(PhysicsWorld& world);

	void applyImpulse(const std::string& name, float ix, float iy, float px, float py);
	void applyForce(const std::string& name, float fx, float fy, float px, float py);
	void setPosition(const std::string& name, float x, float y);
	void setRotation(const std::string& name, float angle);
	void setVelocity(const std::string& name, float vx, float vy);
	void setAngularVelocity(const std::string& name, float w);
	float getAngularVelocity(const std::string& name);
	float getVelocity(const std::string& name);
	/** getLinearVelocity(name): vx, vy. */
	int getLinearVelocity(lua::LuaState* state);
	/** The drawn (interpolated) angle. */
	float getAngle(const std::string& name);
	void setSleeping(const std::string& name, bool sleeping);
	/** getWorldPoint(name, x, y): the local point in world coordinates. */
	int getWorldPoint(lua::LuaState* state);
	/** getLocalPoint(name, x, y): the world point in the body's frame. */
	int getLocalPoint(lua::LuaState* state);
	/** getIntersectingObjects(table): names of the objects whose bounding boxes touch the box x, y, left, right, down, up. */
	int getIntersectingObjects(lua::LuaState* state);
	/** getRayCastedObjects(table): names of the non-static objects along x1, y1 to x2, y2. */
	int getRayCastedObjects(lua::LuaState* state);

	// Native
	/** One name per reported fixture, in the library's order. */
	std::vector<std::string> intersectingObjects(float x, float y, float left, float right, float down, float up);
	std::vector<std::string> rayCastedObjects(float x1, float y1, float x2, float y2);

private:
	/** A script error when the speed or the spin a body would take is more than the world simulates (or not finite). */
	void requireSpeeds(const char* method, const std::string& name, double speed, double spin) const;

	PhysicsWorld& m_world;
};

} // physics

#endif // PHYSICS_BODYMETHODS_H
