#include "physics/Box2DCompat.h"
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace physics
{
namespace compat
{

namespace
{

/** Points closer than this are one point to the library's polygon builder. */
const float WELD_DISTANCE_SQUARED = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);

/**
 * The convex hull as the library's polygon builder finds it (weld, then gift
 * wrapping), so that what passes here builds without tripping any of its
 * assertions. Returns the number of hull points written to hull, or 0 when
 * the points have no hull (fewer than three after welding, all in a line, or
 * a wrap that does not close).
 */
int convexHull(const b2Vec2* vertices, int count, b2Vec2* hull)
{
	b2Vec2 ps[b2_maxPolygonVertices];
	int n = 0;
	for (int i = 0; i < count; ++i)
	{
		bool unique = true;
		for (int j = 0; j < n; ++j)
		{
			if (b2DistanceSquared(vertices[i], ps[j]) < WELD_DISTANCE_SQUARED)
			{
				unique = false;
				break;
			}
		}
		if (unique)
			ps[n++] = vertices[i];
	}
	if (n < 3)
		return 0;

	int i0 = 0;
	float x0 = ps[0].x;
	for (int i = 1; i < n; ++i)
	{
		float x = ps[i].x;
		if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
		{
			i0 = i;
			x0 = x;
		}
	}

	int indices[b2_maxPolygonVertices];
	int m = 0;
	int ih = i0;
	for (;;)
	{
		// The library would run past its hull buffer here.
		if (m >= n)
			return 0;
		indices[m] = ih;
		int ie = 0;
		for (int j = 1; j < n; ++j)
		{
			if (ie == ih)
			{
				ie = j;
				continue;
			}
			b2Vec2 r = ps[ie] - ps[indices[m]];
			b2Vec2 v = ps[j] - ps[indices[m]];
			float c = b2Cross(r, v);
			if (c < 0.0f)
				ie = j;
			if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
				ie = j;
		}
		++m;
		ih = ie;
		if (ie == i0)
			break;
	}
	if (m < 3)
		return 0;
	for (int i = 0; i < m; ++i)
		hull[i] = ps[indices[i]];
	return m;
}

/** "WHAT beyond LIMIT, more than the world simulates". */
std::string beyond(const char* what, float limit)
{
	char text[128];
	std::snprintf(text, sizeof(text), "%s beyond %g, more than the world simulates", what, double(limit));
	return text;
}

/** The area of a hull computed as the library computes the centroid's. */
float hullArea(const b2Vec2* vs, int count)
{
	float area = 0.0f;
	b2Vec2 s = vs[0];
	for (int i = 0; i < count; ++i)
	{
		b2Vec2 p1 = vs[0] - s;
		b2Vec2 p2 = vs[i] - s;
		b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
		area += 0.5f * b2Cross(p2 - p1, p3 - p1);
	}
	return area;
}

/** With density, the shape must have a positive inertia about its own centre. */
bool hasInertia(const b2Shape& shape, float density)
{
	if (density <= 0.0f)
		return true;
	b2MassData md;
	shape.ComputeMass(&md, density);
	float centred = md.I - md.mass * b2Dot(md.center, md.center);
	return md.mass > 0.0f && centred > 0.0f && isFinite(centred);
}

} // namespace

std::unique_ptr<b2World> createWorld(const b2Vec2& gravity, b2ContactListener* listener, b2ContactFilter* filter)
{
	std::unique_ptr<b2World> world(new b2World(gravity));
	world->SetAllowSleeping(true);
	world->SetAutoClearForces(false);
	world->SetContactListener(listener);
	world->SetContactFilter(filter);
	return world;
}

float bodyAngle(const b2Body& body)
{
	const b2Rot& q = body.GetTransform().q;
	return std::atan2(q.s, q.c);
}

void ensureMass(b2Body& body)
{
	if (body.GetType() != b2_dynamicBody || body.GetMass() > 0.0f)
		return;
	b2MassData md;
	md.mass = 1.0f;
	md.center.SetZero();
	md.I = 0.0f;
	body.SetMassData(&md);
}

void setBodyType(b2Body& body, b2BodyType type)
{
	body.SetType(type);
	ensureMass(body);
}

void wake(b2Body& body)
{
	if (!body.IsAwake())
		body.SetAwake(true);
}

void setLinearVelocity(b2Body& body, const b2Vec2& velocity)
{
	if (body.GetType() == b2_staticBody)
		return;
	if (b2Dot(velocity, velocity) > 0.0f)
		wake(body);
	body.SetLinearVelocity(velocity);
}

std::string materialProblem(float density, float friction, float restitution)
{
	const struct
	{
		const char* name;
		float value;
		float limit;
	} values[] = {
		{"density", density, MAX_DENSITY},
		{"friction", friction, MAX_MATERIAL_FACTOR},
		{"restitution", restitution, MAX_MATERIAL_FACTOR},
	};
	for (const auto& v : values)
	{
		if (!(v.value >= 0.0f && v.value <= v.limit))
		{
			char text[128];
			std::snprintf(text, sizeof(text), "%s %g is out of range (0 to %g)", v.name, double(v.value), double(v.limit));
			return text;
		}
	}
	return "";
}

float shapeMass(const b2Shape& shape, float density)
{
	if (!(density > 0.0f))
		return 0.0f;
	b2MassData md;
	shape.ComputeMass(&md, density);
	return md.mass;
}

bool isFiniteBody(const b2Body& body)
{
	const b2Vec2& p = body.GetPosition();
	const b2Vec2& v = body.GetLinearVelocity();
	const b2Rot& q = body.GetTransform().q;
	return isFinite(p.x) && isFinite(p.y) && isFinite(q.s) && isFinite(q.c) && isFinite(body.GetAngle()) && isFinite(v.x) &&
		isFinite(v.y) && isFinite(body.GetAngularVelocity());
}

void resetStaticBody(b2Body& body, const b2Vec2& position, float angle)
{
	body.SetTransform(position, angle);
	// Becoming static zeroes the velocities and destroys the contacts.
	body.SetType(b2_kinematicBody);
	body.SetType(b2_staticBody);
}

std::string makeOutline(const b2Vec2* points, int count, float density, Outline& outline)
{
	if (count < 2)
		return "an outline needs at least 2 points";
	if (count > b2_maxPolygonVertices)
		return "an outline has at most 8 points";
	for (int i = 0; i < count; ++i)
	{
		if (!isFinite(points[i].x) || !isFinite(points[i].y))
			return "a point is not a finite number";
		if (std::fabs(points[i].x) > MAX_COORDINATE || std::fabs(points[i].y) > MAX_COORDINATE)
			return beyond("a point lies", MAX_COORDINATE);
	}
	if (count == 2)
	{
		if (b2DistanceSquared(points[0], points[1]) < WELD_DISTANCE_SQUARED)
			return "the two points of an edge coincide";
		outline.isEdge = true;
		outline.edge.SetTwoSided(points[0], points[1]);
		return "";
	}
	b2Vec2 hull[b2_maxPolygonVertices];
	int m = convexHull(points, count, hull);
	if (m == 0)
		return "the points make no area (they coincide or lie on one line)";
	for (int i = 0; i < m; ++i)
	{
		b2Vec2 edge = hull[i + 1 < m ? i + 1 : 0] - hull[i];
		if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
			return "the points make no area (they coincide or lie on one line)";
	}
	if (!(hullArea(hull, m) > b2_epsilon))
		return "the points make no area (they coincide or lie on one line)";
	outline.isEdge = false;
	// The library repeats the same weld and wrap on the same points.
	outline.polygon.Set(points, count);
	if (!hasInertia(outline.polygon, density))
		return "the outline is too small for its mass";
	return "";
}

std::string makeBox(float hx, float hy, float density, b2PolygonShape& box)
{
	if (!isFinite(hx) || !isFinite(hy))
		return "the size is not a finite number";
	if (hx < 0.0f || hy < 0.0f)
		return "the size is negative";
	if (hx > MAX_COORDINATE || hy > MAX_COORDINATE)
		return beyond("half the size lies", MAX_COORDINATE);
	box.SetAsBox(hx, hy);
	if (density > 0.0f && !(4.0f * hx * hy > b2_epsilon && hasInertia(box, density)))
		return "a box with density needs an area";
	return "";
}

void applySpring(b2DistanceJoint& joint, const Spring& spring)
{
	if (!(spring.frequency > 0.0f))
	{
		// A rod: the library's rigid constraint holds min = max = length.
		float length = joint.GetLength();
		if (joint.GetMinLength() != length || joint.GetMaxLength() != length)
		{
			joint.SetMaxLength(length);
			joint.SetMinLength(length);
		}
		joint.SetStiffness(0.0f);
		joint.SetDamping(0.0f);
		return;
	}
	if (joint.GetMaxLength() != FLT_MAX)
	{
		joint.SetMaxLength(FLT_MAX);
		joint.SetMinLength(0.0f);
	}

	// The effective mass along the joint at the current positions, as the
	// 2.1 solver computed it at the start of every step.
	const b2Body* a = joint.GetBodyA();
	const b2Body* b = joint.GetBodyB();
	float invMassA = 0.0f, invIA = 0.0f, invMassB = 0.0f, invIB = 0.0f;
	for (int side = 0; side < 2; ++side)
	{
		const b2Body* body = side == 0 ? a : b;
		float& invMass = side == 0 ? invMassA : invMassB;
		float& invI = side == 0 ? invIA : invIB;
		if (body->GetType() != b2_dynamicBody)
			continue;
		float mass = body->GetMass();
		invMass = mass > 0.0f ? 1.0f / mass : 0.0f;
		b2Vec2 lc = body->GetLocalCenter();
		float inertia = body->GetInertia() - mass * b2Dot(lc, lc);
		invI = inertia > 0.0f ? 1.0f / inertia : 0.0f;
	}
	b2Vec2 rA = b2Mul(a->GetTransform().q, joint.GetLocalAnchorA() - a->GetLocalCenter());
	b2Vec2 rB = b2Mul(b->GetTransform().q, joint.GetLocalAnchorB() - b->GetLocalCenter());
	b2Vec2 u = b->GetWorldCenter() + rB - a->GetWorldCenter() - rA;
	float length = u.Length();
	if (length > b2_linearSlop)
		u *= 1.0f / length;
	else
		u.SetZero();
	float crA = b2Cross(rA, u);
	float crB = b2Cross(rB, u);
	float invMass = invMassA + invIA * crA * crA + invMassB + invIB * crB * crB;
	float mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
	float omega = 2.0f * b2_pi * spring.frequency;
	joint.SetStiffness(mass * omega * omega);
	joint.SetDamping(2.0f * mass * spring.dampingRatio * omega);
}

} // compat
} // physics
