#ifndef PHYSICS_STATEPUBLISHER_H
#define PHYSICS_STATEPUBLISHER_H

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

// The interpreter's table and string types.
struct Table;
union TString;

namespace physics
{

class PhysicsWorld;

/**
 * Writes the state of objects into their script tables: "x", "y",
 * "angle", "xVel" and "yVel", as raw sets. This runs for every moving
 * object in every frame, so it works on the interpreter's tables directly
 * (the interpreter is built with the game): a field the table has already
 * is one hash lookup and a store; a new field goes through the ordinary
 * raw set. The five keys stay on the interpreter's stack while the
 * publisher lives: keep it in one scope on the main thread and run nothing
 * else on the interpreter meanwhile.
 */
class StatePublisher
{
public:
	explicit StatePublisher(lua::LuaState* state);
	~StatePublisher();

	StatePublisher(const StatePublisher&) = delete;
	StatePublisher& operator=(const StatePublisher&) = delete;

	/** The five values into the table (nothing for an empty handle). */
	void write(const lua::LuaTable& table, float x, float y, float angle, float xVel, float yVel);

private:
	static const int KEY_COUNT = 5;

	lua_State* m_L;
	int m_top;
	Table* m_registry;
	TString* m_keys[KEY_COUNT];
};

/** Every object's body position, angle and linear velocity into its script table. */
void publishBodyStates(PhysicsWorld& world);

} // physics

#endif // PHYSICS_STATEPUBLISHER_H
