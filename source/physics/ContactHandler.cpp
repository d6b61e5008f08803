#include "physics/ContactHandler.h"
#include "physics/Box2DCompat.h"
#include "physics/ContactScript.h"
#include "physics/DamageModel.h"
#include "physics/PhysicsWorld.h"
#include "physics/ScriptValues.h"

#include <lang/Exception.h>
#include <lang/Format.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <cmath>

namespace physics
{

namespace
{

CollisionFlags flagsOf(const RenderObjectData& record)
{
	CollisionFlags flags;
	flags.collisionEnabled = record.collisionEnabled;
	flags.passThrough = record.passThrough;
	flags.controllable = record.controllable;
	flags.ignoreControllable = record.ignoreControllable;
	flags.kind = record.kind;
	return flags;
}

ImpactBody impactOf(const b2Body& body)
{
	ImpactBody result;
	result.mass = body.GetMass();
	const b2Vec2& v = body.GetLinearVelocity();
	result.velocity = math::float2(v.x, v.y);
	return result;
}

/** The fields a contact reads of a block's script table, in the order ContactHandler::StepKeys keeps their names. */
const char* const FIELD_NAMES[] = {"strength", "defence", "damageFactors"};
const int FIELD_COUNT = 3;

/** What a contact reads of a block's script table. */
struct BlockFields
{
	BlockHealth health;
	/** "damageFactors" when it is a string. */
	bool hasDamageFactors = false;
	std::string damageFactors;
};

/** Pushes the field's name: the copy kept for the step when there is one on this stack. */
void pushFieldName(lua_State* L, int field, lua_State* keysState, int keysBase)
{
	if (L == keysState)
		lua_pushvalue(L, keysBase + field);
	else
		lua_pushstring(L, FIELD_NAMES[field]);
}

/**
 * "strength" and "defence" (as numbers when they are) and "damageFactors" (a
 * string) of an object's script table, read in one visit of the table (raw
 * access, as lua::LuaTable's accessors).
 */
BlockFields fieldsOf(const lua::LuaTable& table, lua_State* keysState, int keysBase)
{
	BlockFields fields;
	if (table.isEmpty())
		return fields;
	lua_State* L = table.luaState()->getLuaState();
	lua::LuaStackRestore restore(L);
	if (!lua_checkstack(L, 3))
		throw lang::Exception(lang::Format("Lua stack overflow reading a block's table"));
	lua_rawgeti(L, LUA_REGISTRYINDEX, table.registryReference());
	if (lua_type(L, -1) != LUA_TTABLE)
		return fields;
	pushFieldName(L, 0, keysState, keysBase);
	lua_rawget(L, -2);
	fields.health.hasStrength = lua_isnumber(L, -1) != 0;
	fields.health.strength = fields.health.hasStrength ? lua_tonumber(L, -1) : 0.0f;
	lua_pop(L, 1);
	pushFieldName(L, 1, keysState, keysBase);
	lua_rawget(L, -2);
	fields.health.hasDefence = lua_isnumber(L, -1) != 0;
	fields.health.defence = fields.health.hasDefence ? lua_tonumber(L, -1) : 0.0f;
	lua_pop(L, 1);
	pushFieldName(L, 2, keysState, keysBase);
	lua_rawget(L, -2);
	fields.hasDamageFactors = lua_isstring(L, -1) != 0;
	if (fields.hasDamageFactors)
	{
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		fields.damageFactors.assign(text, length);
	}
	return fields;
}

/** blockTable.damageFactors[set][which][material]; 1.0 when any of them is missing. */
float damageFactor(const lua::LuaTable& definitions, const std::string& set, const char* which, const std::string& material)
{
	lua::LuaTable multipliers = tableOr(tableOr(tableOr(definitions, "damageFactors"), set), which);
	if (multipliers.isEmpty() || !multipliers.isNumber(material))
		return 1.0f;
	return multipliers.getNumber(material);
}

/** An impact starts a wobble when it is stronger than the one running. */
void startWobble(RenderObjectData& record, float impact)
{
	float amplitude = wobbleAmplitude(impact);
	if (amplitude > record.wobbleAmplitude)
	{
		record.wobbleActive = true;
		record.wobbleStart = amplitude;
	}
}

} // namespace

ContactHandler::ContactHandler(PhysicsWorld& world) :
	m_world(world)
{
}

ContactHandler::StepKeys::StepKeys(ContactHandler& handler, lua_State* L) :
	m_handler(handler),
	m_L(L),
	m_top(L ? lua_gettop(L) : 0)
{
	if (!m_L || !lua_checkstack(m_L, FIELD_COUNT))
	{
		m_L = nullptr;
		return;
	}
	for (const char* name : FIELD_NAMES)
		lua_pushstring(m_L, name);
	m_handler.m_keysState = m_L;
	m_handler.m_keysBase = m_top + 1;
}

ContactHandler::StepKeys::~StepKeys()
{
	if (!m_L)
		return;
	m_handler.m_keysState = nullptr;
	lua_settop(m_L, m_top);
}

bool ContactHandler::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
	const RenderObjectData* a = PhysicsWorld::recordOf(fixtureA);
	const RenderObjectData* b = PhysicsWorld::recordOf(fixtureB);
	if (!a || !b)
		return true;
	CollisionFlags flagsA = flagsOf(*a);
	CollisionFlags flagsB = flagsOf(*b);
	return shouldCollide(&flagsA, &flagsB);
}

void ContactHandler::BeginContact(b2Contact* contact)
{
	// The step's error is kept already: the rest of the step is not reported.
	if (m_pending)
		return;
	try
	{
		handle(contact);
	}
	catch (...)
	{
		// Nothing may unwind through the library's step.
		m_pending = std::current_exception();
	}
}

void ContactHandler::raisePending()
{
	if (!m_pending)
		return;
	std::exception_ptr pending = m_pending;
	m_pending = nullptr;
	std::rethrow_exception(pending);
}

void ContactHandler::handle(b2Contact* contact)
{
	if (m_world.isLevelLoading() || m_world.isEditing())
		return;
	RenderObjectData* a = PhysicsWorld::recordOf(contact->GetFixtureA());
	RenderObjectData* b = PhysicsWorld::recordOf(contact->GetFixtureB());
	if (!a || !b)
		return;
	if (a->controllable && b->controllable)
		projectiles(*a, *b);
	else if (a->controllable)
		projectileAndBlock(contact, *a, *b);
	else if (b->controllable)
		projectileAndBlock(contact, *b, *a);
	else
		blocks(*a, *b);
}

void ContactHandler::projectiles(RenderObjectData& a, RenderObjectData& b)
{
	float impact = projectileImpact(impactOf(*a.body), impactOf(*b.body));
	if (!a.noWobble)
		startWobble(a, impact);
	if (!b.noWobble)
		startWobble(b, impact);
	m_world.contactScript().projectileCollision(a.name, b.name, impact, 0.0f);
}

void ContactHandler::projectileAndBlock(b2Contact* contact, RenderObjectData& projectile, RenderObjectData& block)
{
	const lua::LuaTable& definitions = m_world.definitions();
	std::string material = block.table.getString("material");
	std::string set = projectile.table.getString("damageFactors");

	ProjectileHit hit;
	hit.damageMultiplier = damageFactor(definitions, set, "damageMultiplier", material);
	hit.velocityMultiplier = damageFactor(definitions, set, "velocityMultiplier", material);
	hit.legacy = booleanOr(projectile.table, "useLegacyCollisionPath", false);
	hit.projectile = impactOf(*projectile.body);
	hit.block = impactOf(*block.body);
	lua::LuaTable blockTable = m_world.objectTable(block.name);
	hit.health = fieldsOf(blockTable, m_keysState, m_keysBase).health;
	ProjectileHitResult result = projectileHit(hit);

	if (result.strengthChanged)
		blockTable.setNumber("strength", result.newStrength);
	if (result.broken)
	{
		lua::LuaTable dead = m_world.deadList();
		if (!dead.isEmpty())
			dead.setTable(block.name, blockTable);
		b2Vec2 velocity(result.velocity.x, result.velocity.y);
		if (result.setVelocityNow)
			compat::setLinearVelocity(*projectile.body, velocity);
		if (result.pendingVelocity)
		{
			projectile.pendingVelocity = result.velocity;
			projectile.hasPendingVelocity = true;
		}
		// The projectile passes through what it breaks.
		contact->SetEnabled(false);
	}
	startWobble(projectile, result.impact);
	if (block.wobbleFactor > 0.0f)
		startWobble(block, result.impact);
	m_world.contactScript().projectileCollision(projectile.name, block.name, result.impact, result.scoreValue);
}

void ContactHandler::blocks(RenderObjectData& a, RenderObjectData& b)
{
	const lua::LuaTable& definitions = m_world.definitions();

	// A side's damage factor reads the other side's material; most blocks have none.
	const BlockFields fieldsA = fieldsOf(a.table, m_keysState, m_keysBase);
	const BlockFields fieldsB = fieldsOf(b.table, m_keysState, m_keysBase);
	BlockHit hit;
	if (fieldsA.hasDamageFactors)
		hit.damageMultiplierA = damageFactor(definitions, fieldsA.damageFactors, "damageMultiplier", b.table.getString("material"));
	if (fieldsB.hasDamageFactors)
		hit.damageMultiplierB = damageFactor(definitions, fieldsB.damageFactors, "damageMultiplier", a.table.getString("material"));
	hit.a = impactOf(*a.body);
	hit.b = impactOf(*b.body);
	hit.healthA = fieldsA.health;
	hit.healthB = fieldsB.health;
	BlockHitResult result = blockHit(hit);

	// The running score is read before the handler runs and written after it;
	// a contact that adds nothing leaves it alone.
	const bool scores = result.accumulated > 0.0f;
	lua::LuaTable blockScores;
	float base = 0.0f;
	if (scores)
	{
		blockScores = tableOr(tableOr(m_world.gameTable(), "scoreTable"), "blocks");
		base = blockScores.isEmpty() ? 0.0f : blockScores.getNumber("score");
	}

	RenderObjectData* sides[2] = {&a, &b};
	const BlockSideResult* outcomes[2] = {&result.a, &result.b};
	for (int i = 0; i < 2; ++i)
	{
		if (outcomes[i]->strengthChanged)
			sides[i]->table.setNumber("strength", outcomes[i]->newStrength);
		if (!outcomes[i]->broken)
			continue;
		lua::LuaTable dead = m_world.deadList();
		if (!dead.isEmpty())
			dead.setTable(sides[i]->name, sides[i]->table);
	}
	if (b.wobbleFactor > 0.0f)
		startWobble(b, result.impact);
	if (a.wobbleFactor > 0.0f)
		startWobble(a, result.impact);
	m_world.contactScript().blockCollision(a.name, b.name, result.impact, result.damaged);
	// A running score so large that the points would take it past the float range stays as it is.
	if (scores && !blockScores.isEmpty() && std::isfinite(base + result.scoreAdded))
		blockScores.setNumber("score", base + result.scoreAdded);
}

} // physics
