#ifndef PHYSICS_CONTACTHANDLER_H
#define PHYSICS_CONTACTHANDLER_H

#include <box2d/box2d.h>
#include <exception>

namespace physics
{

class PhysicsWorld;
struct RenderObjectData;

/**
 * The world's contact filter and listener: which objects pass through
 * which, and what a collision does to blocks, projectiles, the score and
 * the script's collision handlers (the rules are in DamageModel.h).
 *
 * Runs inside the world step, which must not be unwound by an exception:
 * an error raised while a contact is handled (a script error in a
 * collision handler) is kept, later contacts of the step are not handled,
 * and PhysicsWorld::step raises it after the step.
 */
class ContactHandler : public b2ContactListener, public b2ContactFilter
{
public:
	explicit ContactHandler(PhysicsWorld& world);

	bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
	void BeginContact(b2Contact* contact) override;

	/** Raises the error kept during the step, if any, and forgets it. */
	void raisePending();

private:
	void handle(b2Contact* contact);
	void projectiles(RenderObjectData& a, RenderObjectData& b);
	void projectileAndBlock(b2Contact* contact, RenderObjectData& projectile, RenderObjectData& block);
	void blocks(RenderObjectData& a, RenderObjectData& b);

	PhysicsWorld& m_world;
	std::exception_ptr m_pending;
};

} // physics

#endif // PHYSICS_CONTACTHANDLER_H
