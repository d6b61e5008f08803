#include "physics/ContactHandler.h"
#include "physics/Box2DCompat.h"
#include "physics/ContactScript.h"
#include "physics/DamageModel.h"
#include "physics/PhysicsWorld.h"
#include "physics/ScriptValues.h"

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

/** "strength" and "defence" of an object's script table, as numbers when they are. */
BlockHealth healthOf(const lua::LuaTable& table)
{
	BlockHealth health;
	if (table.isEmpty())
		return health;
	health.hasStrength = table.isNumber("strength");
	if (health.hasStrength)
		health.strength = table.getNumber("strength");
	health.hasDefence = table.isNumber("defence");
	if (health.hasDefence)
		health.defence = table.getNumber("defence");
	return health;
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
	hit.health = healthOf(blockTable);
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
	std::string materialA = a.table.getString("material");
	std::string materialB = b.table.getString("material");

	BlockHit hit;
	if (a.table.isString("damageFactors"))
		hit.damageMultiplierA = damageFactor(definitions, a.table.getString("damageFactors"), "damageMultiplier", materialB);
	if (b.table.isString("damageFactors"))
		hit.damageMultiplierB = damageFactor(definitions, b.table.getString("damageFactors"), "damageMultiplier", materialA);
	hit.a = impactOf(*a.body);
	hit.b = impactOf(*b.body);
	hit.healthA = healthOf(a.table);
	hit.healthB = healthOf(b.table);
	BlockHitResult result = blockHit(hit);

	lua::LuaTable blockScores = tableOr(tableOr(m_world.gameTable(), "scoreTable"), "blocks");
	float base = blockScores.isEmpty() ? 0.0f : blockScores.getNumber("score");

	lua::LuaTable dead = m_world.deadList();
	RenderObjectData* sides[2] = {&a, &b};
	const BlockSideResult* outcomes[2] = {&result.a, &result.b};
	for (int i = 0; i < 2; ++i)
	{
		if (outcomes[i]->strengthChanged)
			sides[i]->table.setNumber("strength", outcomes[i]->newStrength);
		if (outcomes[i]->broken && !dead.isEmpty())
			dead.setTable(sides[i]->name, sides[i]->table);
	}
	if (b.wobbleFactor > 0.0f)
		startWobble(b, result.impact);
	if (a.wobbleFactor > 0.0f)
		startWobble(a, result.impact);
	m_world.contactScript().blockCollision(a.name, b.name, result.impact, result.damaged);
	if (result.accumulated > 0.0f && !blockScores.isEmpty())
		blockScores.setNumber("score", base + result.scoreAdded);
}

} // physics
