/*
 * Copies each physics body's position, angle and velocity into its script table, using one
 * StatePublisher for the whole pass. The constructor pushes the five key strings above the saved
 * stack top and keeps their interned pointers. write looks each key up directly in the table's
 * hash and stores in place when the key exists; otherwise it does a raw set with the stacked key.
 * The destructor pops back to the saved top.
 */
#include "physics/StatePublisher.h"
#include "physics/Box2DCompat.h"
#include "physics/PhysicsWorld.h"

#include <lang/Exception.h>
#include <lang/Format.h>

// The interpreter's own table access.
#include <lobject.h>
#include <lstate.h>
#include <ltable.h>

namespace physics
{

namespace
{

const char* const KEYS[] = {"x", "y", "angle", "xVel", "yVel"};

} // namespace

StatePublisher::StatePublisher(lua::LuaState* state) :
	m_L(state->getLuaState()),
	m_top(lua_gettop(m_L)),
	m_registry(hvalue(registry(m_L)))
{
	// Room for the five keys plus the three slots a new-field raw set pushes: the table, the key
	// copy and the number.
	if (!lua_checkstack(m_L, KEY_COUNT + 4))
		throw lang::Exception(lang::Format("Lua stack overflow publishing object states"));
	// The stack keeps the interned keys alive.
	for (int i = 0; i < KEY_COUNT; ++i)
	{
		lua_pushstring(m_L, KEYS[i]);
		m_keys[i] = rawtsvalue(m_L->top - 1);
	}
}

StatePublisher::~StatePublisher()
{
	lua_settop(m_L, m_top);
}

void StatePublisher::write(const lua::LuaTable& table, float x, float y, float angle, float xVel, float yVel)
{
	if (table.isEmpty())
		return;
	// The handle names its table by a registry reference; a slot that no longer holds a table is
	// skipped.
	const TValue* entry = luaH_getnum(m_registry, table.registryReference());
	if (!ttistable(entry))
		return;
	Table* h = hvalue(entry);
	const float values[KEY_COUNT] = {x, y, angle, xVel, yVel};
	for (int i = 0; i < KEY_COUNT; ++i)
	{
		const TValue* slot = luaH_getstr(h, m_keys[i]);
		if (slot != luaO_nilobject)
		{
			// What a raw set does with a key the table has: a number needs no
			// write barrier, and the metamethod cache starts over.
			h->flags = 0;
			setnvalue(const_cast<TValue*>(slot), values[i]);
			continue;
		}
		lua_rawgeti(m_L, LUA_REGISTRYINDEX, table.registryReference());
		// Key i sits at m_top + 1 + i, so for "angle" (i = 2) the copy comes from m_top + 3.
		lua_pushvalue(m_L, m_top + 1 + i);
		lua_pushnumber(m_L, values[i]);
		lua_rawset(m_L, -3);
		lua_pop(m_L, 1);
	}
}

void publishBodyStates(PhysicsWorld& world)
{
	StatePublisher publisher(world.luaState());
	for (const auto& entry : world.objects())
	{
		const RenderObjectData& record = *entry.second;
		const b2Body& body = *record.body;
		const b2Vec2& p = body.GetPosition();
		const b2Vec2& v = body.GetLinearVelocity();
		publisher.write(record.table, p.x, p.y, compat::bodyAngle(body), v.x, v.y);
	}
}

} // physics
