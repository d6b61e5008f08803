#ifndef PHYSICS_BOX2DCOMPAT_H
#define PHYSICS_BOX2DCOMPAT_H

#include <box2d/box2d.h>
#include <memory>
#include <string>

/**
 * The game's bodies behave as they did on the Box2D 2.1 line; this is the
 * one place that maps that behaviour onto the library's 2.4 interface:
 *
 * - worlds sleep, keep forces until the frame step clears them, and report
 *   to the game's contact listener and filter;
 * - a dynamic body whose fixtures weigh nothing gets mass 1 (2.4 leaves it
 *   weightless: it neither falls nor can be pushed);
 * - waking a body that is awake leaves its sleep time alone;
 * - outlines of 2 to 8 points: 3 to 8 become a convex polygon, 2 an edge,
 *   and what the library would assert on (too many points, points that weld
 *   into fewer than three, no area, not finite) is refused with a reason;
 * - distance joints keep a frequency and a damping ratio: the spring's
 *   stiffness and damping follow from the joint's effective mass before
 *   every step, as the 2.1 solver computed them; frequency 0 is a rod;
 * - the angle of a body comes from its rotation's sine and cosine.
 *
 * Everything here expects checked input: the callers refuse bad script
 * values before they reach these functions.
 */
namespace physics
{
namespace compat
{

/** A world with the game's gravity, sleeping on and forces kept until ClearForces. */
std::unique_ptr<b2World> createWorld(const b2Vec2& gravity, b2ContactListener* listener, b2ContactFilter* filter);

/** The body's angle as atan2 of its rotation's sine and cosine. */
float bodyAngle(const b2Body& body);

/** A dynamic body without mass gets mass 1 at its origin (and no rotational inertia). */
void ensureMass(b2Body& body);

/** Changes the body type, then ensureMass. */
void setBodyType(b2Body& body, b2BodyType type);

/** Wakes a sleeping body (awake, sleep time 0); an awake one is left as it is. */
void wake(b2Body& body);

/** A non-static body takes the velocity, woken when it is not zero. */
void setLinearVelocity(b2Body& body, const b2Vec2& velocity);

/** True when the value is neither NaN nor infinite. */
inline bool isFinite(float value)
{
	return value - value == 0.0f;
}

// The largest values the game's bodies take. They lie far beyond anything a
// level uses, and low enough that what the solver forms of them (momenta,
// squared speeds and distances, spring stiffnesses, restitution and friction
// impulses) stays finite: finite values beyond them would still overflow
// inside a step, and the body's velocity and then its position would turn
// NaN. The callers refuse values beyond them before they reach the library.

/** Speeds: units a second for linear velocities, radians a second for spins and motors. */
const float MAX_SPEED = 1.0e9f;
/** Positions, sizes, outline points, joint anchors and limits, in units (or radians). */
const float MAX_COORDINATE = 1.0e9f;
/** The mass of one body. */
const float MAX_MASS = 1.0e12f;
/** A material's density. */
const float MAX_DENSITY = 1.0e6f;
/** A material's friction and restitution. */
const float MAX_MATERIAL_FACTOR = 1.0e3f;
/** A distance spring's frequency (Hz) and damping ratio. */
const float MAX_SPRING_FACTOR = 1.0e6f;

/**
 * Why a material cannot be simulated ("" when it can): density, friction or
 * restitution not finite or outside 0 to its largest value, named in words
 * with the value ("restitution 1e+30 is out of range (0 to 1000)").
 */
std::string materialProblem(float density, float friction, float restitution);

/** The mass the shape has at the density (as a dynamic body would take it); 0 for no density. */
float shapeMass(const b2Shape& shape, float density);

/** True when the body's position, angle, velocity and spin are all finite. */
bool isFiniteBody(const b2Body& body);

/**
 * A static body back at the position and angle, at rest and without
 * contacts: a step whose solver met NaN leaves NaN even in the static bodies
 * it touched (their velocities are solved with an inverse mass of 0, and
 * 0 times NaN is NaN), which the library's setters do not clear.
 */
void resetStaticBody(b2Body& body, const b2Vec2& position, float angle);

/** A fixture's outline: a polygon of 3 to 8 points, or an edge. */
struct Outline
{
	bool isEdge = false;
	b2PolygonShape polygon;
	b2EdgeShape edge;

	const b2Shape& shape() const
	{
		if (isEdge)
			return edge;
		return polygon;
	}
};

/**
 * Builds the outline of count points (body coordinates): 2 points an edge,
 * 3 to 8 their convex hull, points closer than the weld distance counting
 * once. Returns "" on success, else why the points make no outline (fewer
 * than 2 or more than 8 points, a point not finite or beyond MAX_COORDINATE,
 * points that weld or line up into no area, or an outline too small to have
 * inertia when it has density).
 */
std::string makeOutline(const b2Vec2* points, int count, float density, Outline& outline);

/**
 * A box of half extents hx, hy. Returns "" on success, else why there is
 * none: a negative, non-finite or too large (beyond MAX_COORDINATE) extent,
 * or no area when it has density.
 */
std::string makeBox(float hx, float hy, float density, b2PolygonShape& box);

/** A distance joint: 2.1's frequency and damping ratio, kept beside the library's joint. */
struct Spring
{
	float frequency = 0;
	float dampingRatio = 0;
};

/**
 * Makes the joint a spring of that frequency and damping ratio for its
 * current effective mass (a rigid rod of its rest length when the
 * frequency is 0 or less). Called when the joint is made or changed and
 * before every step.
 */
void applySpring(b2DistanceJoint& joint, const Spring& spring);

} // compat
} // physics

#endif // PHYSICS_BOX2DCOMPAT_H
