#include "physics/DamageModel.h"
#include <algorithm>
#include <cmath>

namespace physics
{

namespace
{

float lengthSquared(const math::float2& v)
{
	return v.x * v.x + v.y * v.y;
}

float length(const math::float2& v)
{
	return std::sqrt(lengthSquared(v));
}

/**
 * The share of its velocity a projectile keeps: at most all of it, also
 * when a negative velocity multiplier turns it back (a multiplier of -1e30
 * would send it off at an infinite speed). A ratio that is not finite (an
 * impact of zero after a negative defence) stops the projectile instead of
 * sending it off at an infinite or undefined speed.
 */
float velocityFactor(float ratio)
{
	return std::isfinite(ratio) ? std::max(-1.0f, std::min(1.0f, ratio)) : 0.0f;
}

/**
 * A score as the scripts get it: a value that is not finite (a strength or
 * defence that is not, or a product beyond the float range) scores nothing.
 */
float finiteScore(float score)
{
	return std::isfinite(score) ? score : 0.0f;
}

/** One block of a block-on-block contact, hit with factor times impact; returns what it adds to the score. */
float damageSide(const BlockHealth& health, float factor, float impact, BlockSideResult& side)
{
	if (!health.hasStrength)
	{
		side.damaged = true;
		return 0;
	}
	if (health.hasDefence && factor * impact < health.defence)
		return 0;
	float defence = health.hasDefence ? health.defence : 0.0f;
	float strength = health.strength;
	side.strengthChanged = true;
	side.newStrength = strength - (factor * impact - defence);
	side.damaged = true;
	if (side.newStrength > 0)
		return impact - defence;
	side.broken = true;
	return strength;
}

} // namespace

std::string healthValueProblem(const char* key, float value)
{
	if (std::isfinite(value))
		return "";
	// A NaN's sign says nothing: it prints as "nan" whichever it has.
	return std::string(key) + (std::isnan(value) ? " nan" : value > 0 ? " inf"
																	  : " -inf") +
		" is not a finite number";
}

bool shouldCollide(const CollisionFlags* a, const CollisionFlags* b)
{
	if (!a || !b)
		return true;
	if (!a->collisionEnabled || !b->collisionEnabled)
		return false;
	if (a->passThrough && (b->kind == 5 || b->kind == 6 || b->passThrough))
		return false;
	if (b->passThrough && (a->kind == 5 || a->kind == 6))
		return false;
	if (a->ignoreControllable && b->controllable)
		return false;
	if (b->ignoreControllable && a->controllable)
		return false;
	return true;
}

float wobbleAmplitude(float impact)
{
	return std::min(WOBBLE_MAX, WOBBLE_PER_IMPACT * impact);
}

float projectileImpact(const ImpactBody& a, const ImpactBody& b)
{
	const ImpactBody& faster = lengthSquared(a.velocity) > lengthSquared(b.velocity) ? a : b;
	return faster.mass * length(faster.velocity) / IMPACT_DIVISOR;
}

ProjectileHitResult projectileHit(const ProjectileHit& hit)
{
	ProjectileHitResult result;
	const math::float2 momentum = hit.projectile.velocity * (hit.damageMultiplier * hit.projectile.mass) - hit.block.velocity * hit.block.mass;
	result.impact = length(momentum) / IMPACT_DIVISOR;
	float score = 0;
	if (hit.health.hasStrength)
	{
		float defence = hit.health.hasDefence ? hit.health.defence : 0.0f;
		float excess = result.impact - defence;
		score = excess;
		if (excess > 0)
		{
			float strength = hit.health.strength;
			result.strengthChanged = true;
			result.newStrength = strength - excess;
			if (result.newStrength <= 0)
			{
				result.broken = true;
				const math::float2& v = hit.projectile.velocity;
				if (hit.legacy)
				{
					float k = velocityFactor((result.newStrength / hit.projectile.mass / result.impact) * 10.0f * LEGACY_SLOWDOWN);
					result.setVelocityNow = true;
					result.velocity = math::float2(v.x * k, v.y * k);
				}
				else
				{
					float k = velocityFactor(((result.impact - strength) / result.impact) * hit.velocityMultiplier);
					result.pendingVelocity = true;
					result.velocity = v * k;
				}
				score = strength;
			}
		}
	}
	result.scoreValue = finiteScore(std::floor(score));
	return result;
}

BlockHitResult blockHit(const BlockHit& hit)
{
	BlockHitResult result;
	const math::float2 momentum = hit.a.velocity * hit.a.mass - hit.b.velocity * hit.b.mass;
	result.impact = length(momentum) / IMPACT_DIVISOR;
	float s = 0;
	s += damageSide(hit.healthA, hit.damageMultiplierB, result.impact, result.a);
	s += damageSide(hit.healthB, hit.damageMultiplierA, result.impact, result.b);
	result.damaged = result.a.damaged || result.b.damaged;
	result.accumulated = finiteScore(s);
	result.scoreAdded = result.accumulated > 0 ? finiteScore(std::floor(result.accumulated) * SCORE_FACTOR) : 0.0f;
	return result;
}

} // physics
