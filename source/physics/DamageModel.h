#ifndef PHYSICS_DAMAGEMODEL_H
#define PHYSICS_DAMAGEMODEL_H

#include <math/float2.h>
#include <string>

/**
 * The contact rules of the game as pure functions of numbers: which objects
 * collide at all, how hard a collision is, how much it damages the blocks,
 * which blocks break, how much a projectile keeps of its speed and what a
 * collision scores. The contact listener reads the numbers from the records
 * and script tables, calls these, and writes the outcome back; nothing here
 * touches Box2D or the scripts, so a table test pins every rule.
 */
namespace physics
{

/** What the contact filter needs to know of one object. */
struct CollisionFlags
{
	bool collisionEnabled = true;
	bool passThrough = false;
	bool controllable = false;
	bool ignoreControllable = false;
	int kind = 0;
};

/** Whether two objects collide; a null record (a fixture of no object) always collides. */
bool shouldCollide(const CollisionFlags* a, const CollisionFlags* b);

/** One body at the moment a contact begins. */
struct ImpactBody
{
	float mass = 0;
	math::float2 velocity = math::float2(0, 0);
};

/** The divisor that turns momentum into impact units. */
constexpr float IMPACT_DIVISOR = 10.0f;
/** Wobble amplitude per impact unit, and its ceiling. */
constexpr float WOBBLE_PER_IMPACT = 0.02f;
constexpr float WOBBLE_MAX = 0.1f;
/** Points per unit of block damage in block-on-block collisions. */
constexpr float SCORE_FACTOR = 10.0f;
/** Slow-down factor of the legacy projectile path. */
constexpr float LEGACY_SLOWDOWN = -1.75f;

/** The wobble amplitude an impact starts: 0.02 per unit, at most 0.1. */
float wobbleAmplitude(float impact);

/** Two projectiles: the faster body's (the second on a tie) mass times speed, in impact units. */
float projectileImpact(const ImpactBody& a, const ImpactBody& b);

/** The durability of a block as its script table gives it. */
struct BlockHealth
{
	/** False when "strength" is not a number. */
	bool hasStrength = false;
	float strength = 0;
	/** False when "defence" is not a number (counts as 0). */
	bool hasDefence = false;
	float defence = 0;
};

/**
 * Why a block's "strength" or "defence" (the key) cannot enter the model, or
 * "" when it can: a value that is not finite makes every damage and score it
 * touches infinite or undefined. Definitions are checked with it when they
 * are read.
 */
std::string healthValueProblem(const char* key, float value);

/** A projectile hitting a block. */
struct ProjectileHit
{
	/** How hard the projectile hits the block's material, and how much speed it keeps after breaking it. */
	float damageMultiplier = 1;
	float velocityMultiplier = 1;
	bool legacy = false;
	ImpactBody projectile;
	ImpactBody block;
	BlockHealth health;
};

struct ProjectileHitResult
{
	float impact = 0;
	/** True when the block's strength changed; newStrength then holds it. */
	bool strengthChanged = false;
	float newStrength = 0;
	bool broken = false;
	/** The legacy path sets the projectile's velocity at once... */
	bool setVelocityNow = false;
	/** ...the other keeps it pending until the step is over. */
	bool pendingVelocity = false;
	math::float2 velocity = math::float2(0, 0);
	/** The fourth argument of "projectileCollision" (already floored; 0 when it would not be finite). */
	float scoreValue = 0;
};

ProjectileHitResult projectileHit(const ProjectileHit& hit);

/** Two blocks hitting each other. */
struct BlockHit
{
	/** How hard A hits B's material (fA) and B hits A's material (fB). */
	float damageMultiplierA = 1;
	float damageMultiplierB = 1;
	ImpactBody a;
	ImpactBody b;
	BlockHealth healthA;
	BlockHealth healthB;
};

struct BlockSideResult
{
	bool damaged = false;
	bool strengthChanged = false;
	float newStrength = 0;
	bool broken = false;
};

struct BlockHitResult
{
	float impact = 0;
	BlockSideResult a;
	BlockSideResult b;
	/** A or B counts as damaged (the fourth argument of "blockCollision"). */
	bool damaged = false;
	/** The accumulated damage score before flooring (0 when it would not be finite). */
	float accumulated = 0;
	/** What to add to the running block score: floor(accumulated) x 10 when positive and finite, else 0. */
	float scoreAdded = 0;
};

BlockHitResult blockHit(const BlockHit& hit);

} // physics

#endif // PHYSICS_DAMAGEMODEL_H
