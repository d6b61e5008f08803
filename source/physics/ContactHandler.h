#ifndef PHYSICS_CONTACTHANDLER_H
#define PHYSICS_CONTACTHANDLER_H

#include <box2d/box2d.h>
#include <exception>

struct lua_State;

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

	/**
	 * For the length of one world step, keeps the names of the fields a
	 * contact reads from a block's script table on the script stack, so
	 * the step's contacts do not look each name up again. The stack is
	 * restored when it goes. A null state keeps nothing.
	 */
	class StepKeys
	{
	public:
		StepKeys(ContactHandler& handler, lua_State* L);
		~StepKeys();

	private:
		ContactHandler& m_handler;
		lua_State* m_L;
		int m_top;

		StepKeys(const StepKeys&) = delete;
		StepKeys& operator=(const StepKeys&) = delete;
	};

private:
	void handle(b2Contact* contact);
	void projectiles(RenderObjectData& a, RenderObjectData& b);
	void projectileAndBlock(b2Contact* contact, RenderObjectData& projectile, RenderObjectData& block);
	void blocks(RenderObjectData& a, RenderObjectData& b);

	PhysicsWorld& m_world;
	std::exception_ptr m_pending;
	/** The state whose stack holds the field names during a step (null between steps), and where they start. */
	lua_State* m_keysState = nullptr;
	int m_keysBase = 0;
};

} // physics

#endif // PHYSICS_CONTACTHANDLER_H
