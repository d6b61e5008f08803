#include "physics/DamageModel.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using physics::BlockHealth;
using physics::BlockHit;
using physics::CollisionFlags;
using physics::ImpactBody;
using physics::ProjectileHit;

namespace
{

ImpactBody body(float mass, float vx, float vy)
{
	ImpactBody b;
	b.mass = mass;
	b.velocity = math::float2(vx, vy);
	return b;
}

BlockHealth health(bool hasStrength, float strength, bool hasDefence = false, float defence = 0)
{
	BlockHealth h;
	h.hasStrength = hasStrength;
	h.strength = strength;
	h.hasDefence = hasDefence;
	h.defence = defence;
	return h;
}

CollisionFlags flags(int kind, bool passThrough = false, bool controllable = false, bool ignoreControllable = false, bool enabled = true)
{
	CollisionFlags f;
	f.kind = kind;
	f.passThrough = passThrough;
	f.controllable = controllable;
	f.ignoreControllable = ignoreControllable;
	f.collisionEnabled = enabled;
	return f;
}

} // namespace

TEST(ContactFilter, DecidesWhoCollides)
{
	struct Case
	{
		const char* what;
		CollisionFlags a, b;
		bool collide;
	};
	const Case cases[] = {
		{"plain blocks", flags(1), flags(1), true},
		{"collision switched off on A", flags(1, false, false, false, false), flags(1), false},
		{"collision switched off on B", flags(1), flags(1, false, false, false, false), false},
		{"pass-through A against kind 6", flags(1, true), flags(6), false},
		{"pass-through A against kind 5", flags(1, true), flags(5), false},
		{"pass-through A against pass-through B", flags(1, true), flags(1, true), false},
		{"pass-through A against kind 4", flags(1, true), flags(4), true},
		{"pass-through B against kind 6", flags(6), flags(1, true), false},
		{"pass-through B against kind 3", flags(3), flags(1, true), true},
		{"A ignores a controllable B", flags(1, false, false, true), flags(1, false, true), false},
		{"B ignores a controllable A", flags(1, false, true), flags(1, false, false, true), false},
		{"two that ignore controllables still collide", flags(1, false, false, true), flags(1, false, false, true), true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(physics::shouldCollide(&c.a, &c.b), c.collide) << c.what;
	CollisionFlags off = flags(1, false, false, false, false);
	EXPECT_TRUE(physics::shouldCollide(nullptr, &off));
	EXPECT_TRUE(physics::shouldCollide(&off, nullptr));
}

TEST(DamageModel, WobbleIsCapped)
{
	EXPECT_FLOAT_EQ(physics::wobbleAmplitude(1), 0.02f);
	EXPECT_FLOAT_EQ(physics::wobbleAmplitude(100), 0.1f);
	EXPECT_FLOAT_EQ(physics::wobbleAmplitude(0), 0.0f);
}

TEST(DamageModel, ProjectilesHitWithTheFasterOnesMomentum)
{
	EXPECT_FLOAT_EQ(physics::projectileImpact(body(2, 30, 40), body(10, 1, 0)), 10.0f);
	EXPECT_FLOAT_EQ(physics::projectileImpact(body(10, 1, 0), body(2, 0, 50)), 10.0f);
	// A tie takes the second body.
	EXPECT_FLOAT_EQ(physics::projectileImpact(body(1, 10, 0), body(3, 0, -10)), 3.0f);
}

TEST(DamageModel, ProjectileAgainstBlock)
{
	struct Case
	{
		const char* what;
		float damageMultiplier, velocityMultiplier;
		bool legacy;
		ImpactBody projectile, block;
		BlockHealth health;
		// expected
		float impact;
		bool strengthChanged;
		float newStrength;
		bool broken, now, pending;
		float vx, vy, score;
	};
	const Case cases[] = {
		{"breaks a block of strength 5 with impact 8 and keeps 3/8 of its speed after the step",
			1, 1, false, body(2, 40, 0), body(0, 0, 0), health(true, 5),
			8, true, -3, true, false, true, 15, 0, 5},
		{"does not break a block of strength 10 (excess 2)",
			1, 1, false, body(2, 10, 0), body(0, 0, 0), health(true, 10),
			2, true, 8, false, false, false, 0, 0, 2},
		{"an impact under the defence scores a negative value and changes nothing",
			1, 1, false, body(1, 20, 0), body(0, 0, 0), health(true, 10, true, 5),
			2, false, 0, false, false, false, 0, 0, -3},
		{"a block without strength scores nothing",
			1, 1, false, body(1, 50, 0), body(0, 0, 0), health(false, 0),
			5, false, 0, false, false, false, 0, 0, 0},
		{"the damage multiplier scales the projectile's momentum, the block's velocity counts against it",
			2, 1, false, body(1, 30, 0), body(1, 10, 0), health(true, 100),
			5, true, 95, false, false, false, 0, 0, 5},
		{"the velocity multiplier scales the kept speed",
			1, 0.5f, false, body(2, 0, 40), body(0, 0, 0), health(true, 4),
			8, true, -4, true, false, true, 0, 10, 4},
		{"the kept share is never more than all of it",
			1, 4, false, body(2, 0, 40), body(0, 0, 0), health(true, 4),
			8, true, -4, true, false, true, 0, 40, 4},
		{"the legacy path sets the velocity at once",
			1, 1, true, body(2, 40, 0), body(0, 0, 0), health(true, 5),
			// k = min(1, (-3 / 2 / 8) * 10 * -1.75) = min(1, 3.28125) = 1
			8, true, -3, true, true, false, 40, 0, 5},
		{"the legacy path slows with a small overshoot",
			1, 1, true, body(10, 10, 0), body(0, 0, 0), health(true, 9.9f),
			// k = (-0.1 / 10 / 10) * 10 * -1.75 = 0.0175
			10, true, -0.1f, true, true, false, 0.175f, 0, 9},
		{"score values are floored",
			1, 1, false, body(1, 27, 0), body(0, 0, 0), health(true, 10),
			2.7f, true, 7.3f, false, false, false, 0, 0, 2},
	};
	for (const Case& c : cases)
	{
		ProjectileHit hit;
		hit.damageMultiplier = c.damageMultiplier;
		hit.velocityMultiplier = c.velocityMultiplier;
		hit.legacy = c.legacy;
		hit.projectile = c.projectile;
		hit.block = c.block;
		hit.health = c.health;
		physics::ProjectileHitResult r = physics::projectileHit(hit);
		SCOPED_TRACE(c.what);
		EXPECT_NEAR(r.impact, c.impact, 1e-4);
		EXPECT_EQ(r.strengthChanged, c.strengthChanged);
		if (c.strengthChanged)
		{
			EXPECT_NEAR(r.newStrength, c.newStrength, 1e-4);
		}
		EXPECT_EQ(r.broken, c.broken);
		EXPECT_EQ(r.setVelocityNow, c.now);
		EXPECT_EQ(r.pendingVelocity, c.pending);
		if (c.now || c.pending)
		{
			EXPECT_NEAR(r.velocity.x, c.vx, 1e-4);
			EXPECT_NEAR(r.velocity.y, c.vy, 1e-4);
		}
		EXPECT_EQ(r.scoreValue, c.score);
	}
}

TEST(DamageModel, ANonFiniteVelocityFactorStopsTheProjectile)
{
	// A negative defence lets an impact of 0 break a block: the share of speed
	// kept would divide by zero.
	for (bool legacy : {false, true})
	{
		ProjectileHit hit;
		hit.legacy = legacy;
		hit.projectile = body(1, 0, 0);
		hit.health = health(true, 0.5f, true, -1);
		physics::ProjectileHitResult r = physics::projectileHit(hit);
		EXPECT_TRUE(r.broken);
		EXPECT_EQ(r.velocity.x, 0.0f) << legacy;
		EXPECT_EQ(r.velocity.y, 0.0f) << legacy;
	}
}

TEST(DamageModel, ANegativeVelocityMultiplierTurnsTheProjectileBackNoFasterThanItCame)
{
	// A multiplier from the definitions of -1e30 would send it back at an infinite speed.
	ProjectileHit hit;
	hit.velocityMultiplier = -1e30f;
	hit.projectile = body(10, 8, 6); // impact 10
	hit.health = health(true, 5, false, 0);
	physics::ProjectileHitResult r = physics::projectileHit(hit);
	EXPECT_TRUE(r.broken);
	EXPECT_TRUE(r.pendingVelocity);
	EXPECT_EQ(r.velocity.x, -8.0f);
	EXPECT_EQ(r.velocity.y, -6.0f);
}

TEST(DamageModel, BlockAgainstBlock)
{
	struct Case
	{
		const char* what;
		float fA, fB;
		ImpactBody a, b;
		BlockHealth ha, hb;
		// expected
		float impact;
		bool damagedA, changedA;
		float strengthA;
		bool brokenA, damagedB, changedB;
		float strengthB;
		bool brokenB;
		float accumulated, scoreAdded;
	};
	const Case cases[] = {
		{"two blocks without strength are damaged and score nothing",
			1, 1, body(1, 10, 0), body(1, 0, 0), health(false, 0), health(false, 0),
			1, true, false, 0, false, true, false, 0, false, 0, 0},
		{"a hit above the defence damages but the score goes negative and is not added",
			1, 2, body(1, 30, 0), body(0, 0, 0), health(true, 10, true, 5), health(false, 0),
			3, true, true, 9, false, true, false, 0, false, -2, 0},
		{"a hit under the defence does not damage",
			1, 1, body(1, 30, 0), body(0, 0, 0), health(true, 10, true, 5), health(true, 10, true, 5),
			3, false, false, 0, false, false, false, 0, false, 0, 0},
		{"a breaking block adds its strength before the hit",
			1, 1, body(1, 200, 0), body(0, 0, 0), health(true, 4), health(true, 100),
			20, true, true, -16, true, true, true, 80, false, 24, 240},
		{"the score is floored before it is multiplied",
			1, 1, body(1, 25, 0), body(0, 0, 0), health(true, 100), health(false, 0),
			2.5f, true, true, 97.5f, false, true, false, 0, false, 2.5f, 20},
		{"each side is hit with the other's multiplier",
			3, 1, body(1, 10, 0), body(1, -10, 0), health(true, 10), health(true, 10),
			2, true, true, 8, false, true, true, 4, false, 4, 40},
	};
	for (const Case& c : cases)
	{
		BlockHit hit;
		hit.damageMultiplierA = c.fA;
		hit.damageMultiplierB = c.fB;
		hit.a = c.a;
		hit.b = c.b;
		hit.healthA = c.ha;
		hit.healthB = c.hb;
		physics::BlockHitResult r = physics::blockHit(hit);
		SCOPED_TRACE(c.what);
		EXPECT_NEAR(r.impact, c.impact, 1e-4);
		EXPECT_EQ(r.a.damaged, c.damagedA);
		EXPECT_EQ(r.a.strengthChanged, c.changedA);
		if (c.changedA)
		{
			EXPECT_NEAR(r.a.newStrength, c.strengthA, 1e-4);
		}
		EXPECT_EQ(r.a.broken, c.brokenA);
		EXPECT_EQ(r.b.damaged, c.damagedB);
		EXPECT_EQ(r.b.strengthChanged, c.changedB);
		if (c.changedB)
		{
			EXPECT_NEAR(r.b.newStrength, c.strengthB, 1e-4);
		}
		EXPECT_EQ(r.b.broken, c.brokenB);
		EXPECT_EQ(r.damaged, c.damagedA || c.damagedB);
		EXPECT_NEAR(r.accumulated, c.accumulated, 1e-4);
		EXPECT_EQ(r.scoreAdded, c.scoreAdded);
	}
}

TEST(DamageModel, AStrengthOrDefenceThatIsNotFiniteNeverScoresANumberThatIsNot)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct
	{
		const char* what;
		BlockHealth hit;
	} cases[] = {
		{"an infinite strength without defence", health(true, inf, true, nan)},
		{"a strength of minus infinity", health(true, -inf)},
		{"an undefined defence", health(true, 5, true, nan)},
		{"an infinite defence", health(true, 5, true, -inf)},
		{"a strength beyond what ten times its points can hold", health(true, 3e38f, true, nan)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		ProjectileHit projectile;
		projectile.projectile = body(2, 40, 0);
		projectile.health = c.hit;
		const physics::ProjectileHitResult p = physics::projectileHit(projectile);
		EXPECT_TRUE(std::isfinite(p.scoreValue)) << p.scoreValue;
		for (bool sideA : {true, false})
		{
			BlockHit blocks;
			blocks.a = body(1, 200, 0);
			blocks.b = body(0, 0, 0);
			(sideA ? blocks.healthA : blocks.healthB) = c.hit;
			const physics::BlockHitResult b = physics::blockHit(blocks);
			EXPECT_TRUE(std::isfinite(b.accumulated)) << b.accumulated;
			EXPECT_TRUE(std::isfinite(b.scoreAdded)) << b.scoreAdded;
		}
	}
	// What the definitions are checked with.
	EXPECT_EQ("", physics::healthValueProblem("strength", 3e38f));
	EXPECT_EQ("strength inf is not a finite number", physics::healthValueProblem("strength", inf));
	EXPECT_EQ("defence -inf is not a finite number", physics::healthValueProblem("defence", -inf));
	EXPECT_EQ("defence nan is not a finite number", physics::healthValueProblem("defence", -nan));
}
