/*
 * Implements the script methods that act on single bodies by name, plus the box and ray queries.
 * Each method checks its numbers through the world's require helpers, which raise script errors,
 * then looks the body up by name; an unknown name does nothing. Pushes and velocity setters work
 * out the resulting speed and spin in double precision and refuse them before the body is touched.
 * Position and rotation setters also overwrite the render record and then the script table.
 * Queries gather bodies through library callbacks, map them to names and push a Lua sequence.
 */
#include "physics/BodyMethods.h"
#include "physics/Box2DCompat.h"
#include "physics/PhysicsWorld.h"
#include "physics/ScriptValues.h"

#include <cmath>
#include <lua/ScriptError.h>

namespace physics
{

/** Collects the bodies of the fixtures whose bounding boxes meet a query box. */
class QueryCallback : public b2QueryCallback
{
public:
	QueryCallback(const b2Vec2& point, std::vector<b2Body*>* bodies, bool includeStatic) :
		m_point(point),
		m_bodies(bodies),
		m_includeStatic(includeStatic)
	{}

	bool ReportFixture(b2Fixture* fixture) override
	{
		b2Body* body = fixture->GetBody();
		// Static bodies are kept only when asked; intersectingObjects always asks, so every body
		// is kept.
		if (body->GetType() != b2_staticBody || m_includeStatic)
			m_bodies->push_back(body);
		// Returning true keeps the query going, so a body with several overlapping fixtures is
		// listed once per fixture.
		return true;
	}

private:
	b2Vec2 m_point;
	std::vector<b2Body*>* m_bodies;
	bool m_includeStatic;
};

/** Collects the bodies of every non-static, non-sensor fixture along the whole ray. */
class RayCastCallback : public b2RayCastCallback
{
public:
	explicit RayCastCallback(std::vector<b2Body*>* bodies) :
		m_bodies(bodies)
	{}

	float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) override
	{
		b2Body* body = fixture->GetBody();
		if (body->GetType() != b2_staticBody && !fixture->IsSensor())
			m_bodies->push_back(body);
		// Returning 1 keeps the ray at full length, so every fixture hit is reported, not just the
		// closest, in the library's order.
		return 1.0f;
	}

private:
	std::vector<b2Body*>* m_bodies;
};

namespace
{

// Used to wrap angles into [0, 2π).
const float TWO_PI = 2.0f * b2_pi;

/** What a body takes of a push at a point: its inverse mass, and its inverse rotational inertia about its centre of mass. */
struct Response
{
	double invMass = 0;
	double invInertia = 0;
	double centreX = 0;
	double centreY = 0;
};

// GetInertia is about the body origin, so m·|localCentre|² is taken off to get it about the centre
// of mass. For example, mass 2, inertia 10 and centre (1, 0) give 10 − 2 = 8 and invInertia 0.125.
// A zero or negative mass or inertia gives an inverse of 0, meaning no response.
Response responseOf(const b2Body& body)
{
	Response r;
	double mass = body.GetMass();
	const b2Vec2& lc = body.GetLocalCenter();
	double inertia = double(body.GetInertia()) - mass * (double(lc.x) * lc.x + double(lc.y) * lc.y);
	r.invMass = mass > 0.0 ? 1.0 / mass : 0.0;
	r.invInertia = inertia > 0.0 ? 1.0 / inertia : 0.0;
	r.centreX = body.GetWorldCenter().x;
	r.centreY = body.GetWorldCenter().y;
	return r;
}

/** The turn a push (fx, fy) at the point (px, py) gives about the centre: cross(point - centre, push). */
double turnOf(const Response& r, double fx, double fy, double px, double py)
{
	// For example, centre (0, 0) and push (0, 1) at (2, 0) give 2·1 − 0·0 = 2, a counter-clockwise
	// turn.
	return (px - r.centreX) * fy - (py - r.centreY) * fx;
}

/** Pushes a new table holding the names as a sequence. */
int pushNames(lua::LuaState* state, const std::vector<std::string>& names)
{
	state->newTable();
	int index = 1;
	for (const std::string& name : names)
	{
		state->pushString(name);
		// The table sits just below each pushed name; indices start at 1 so Lua sees a sequence.
		state->rawSetI(-2, index++);
	}
	return 1;
}

/** The table at the top of the stack of a raw method. */
lua::LuaTable tableOnTop(PhysicsWorld& world, lua::LuaState* state, const char* method)
{
	// Only the topmost value is looked at; an empty stack or a non-table there is an error.
	int top = state->top();
	if (top < 1 || !state->isTable(top))
		lua::scriptError(world.luaState(), lang::Format("{0} takes a table", method));
	return state->toTable(top);
}

} // namespace

BodyMethods::BodyMethods(PhysicsWorld& world) :
	m_world(world)
{
}

void BodyMethods::requireSpeeds(const char* method, const std::string& name, double speed, double spin) const
{
	// Written as !(≤) so that NaN fails too; spin is compared by its absolute value.
	if (!(speed <= compat::MAX_SPEED))
		lua::scriptError(m_world.luaState(), lang::Format("{0}: \"{1}\" would move at {2} units a second, more than the world simulates ({3})", method, name, float(speed), compat::MAX_SPEED));
	if (!(std::fabs(spin) <= compat::MAX_SPEED))
		lua::scriptError(m_world.luaState(), lang::Format("{0}: \"{1}\" would turn at {2} radians a second, more than the world simulates ({3})", method, name, float(spin), compat::MAX_SPEED));
}

void BodyMethods::applyImpulse(const std::string& name, float ix, float iy, float px, float py)
{
	m_world.requireFinite("applyImpulse", {ix, iy, px, py});
	b2Body* body = m_world.getBody(name);
	// Kinematic and static bodies ignore impulses, so nothing is checked for them.
	if (!body || body->GetType() != b2_dynamicBody)
		return;
	// The velocities it would leave, computed wide enough not to overflow.
	const Response r = responseOf(*body);
	const b2Vec2& v = body->GetLinearVelocity();
	// For example, mass 2 (invMass 0.5), v.x 3 and ix 4 give vx 5.
	double vx = v.x + r.invMass * ix;
	double vy = v.y + r.invMass * iy;
	double w = body->GetAngularVelocity() + r.invInertia * turnOf(r, ix, iy, px, py);
	// Checked before waking or applying, so a refused impulse leaves the body as it was.
	requireSpeeds("applyImpulse", name, std::sqrt(vx * vx + vy * vy), w);
	compat::wake(*body);
	body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void BodyMethods::applyForce(const std::string& name, float fx, float fy, float px, float py)
{
	m_world.requireFinite("applyForce", {fx, fy, px, py});
	b2Body* body = m_world.getBody(name);
	if (!body || body->GetType() != b2_dynamicBody)
		return;
	// What a second of the force would add to the velocities.
	const Response r = responseOf(*body);
	// Only the velocity one second of force adds is checked, not the current one. For example,
	// mass 0.5 and a force of length 10 give 20 units a second.
	requireSpeeds("applyForce", name, r.invMass * std::sqrt(double(fx) * fx + double(fy) * fy), r.invInertia * turnOf(r, fx, fy, px, py));
	compat::wake(*body);
	body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void BodyMethods::setPosition(const std::string& name, float x, float y)
{
	m_world.requireWithin("setPosition", {x, y}, compat::MAX_COORDINATE);
	// Refused while the world is locked, which makes a move from a collision handler a script
	// error.
	m_world.requireUnlocked("setPosition");
	b2Body* body = m_world.getBody(name);
	if (!body)
		return;
	body->SetTransform(b2Vec2(x, y), body->GetAngle());
	RenderObjectData& record = *m_world.findObject(name);
	// Setting previous, current and drawn alike makes the next draw show the body at its new place
	// instead of sweeping from the old one.
	record.previous.x = record.current.x = record.drawX = x;
	record.previous.y = record.current.y = record.drawY = y;
	// The script table last: a finaliser running there may remove the object.
	lua::LuaTable table = m_world.objectTable(name);
	if (!table.isEmpty())
	{
		table.setNumber("x", x);
		table.setNumber("y", y);
	}
}

void BodyMethods::setRotation(const std::string& name, float angle)
{
	m_world.requireFinite("setRotation", {angle});
	m_world.requireUnlocked("setRotation");
	b2Body* body = m_world.getBody(name);
	if (!body)
		return;
	// fmod keeps the sign of angle: 7 gives 0.717, and −1 gives −1, which then becomes about
	// 5.283.
	float a = std::fmod(angle, TWO_PI);
	if (a < 0.0f)
		a += TWO_PI;
	body->SetTransform(body->GetPosition(), a);
	RenderObjectData& record = *m_world.findObject(name);
	record.previous.angle = record.current.angle = record.drawAngle = a;
	// The script table last: a finaliser running there may remove the object.
	lua::LuaTable table = m_world.objectTable(name);
	if (!table.isEmpty())
		table.setNumber("angle", a);
}

void BodyMethods::setVelocity(const std::string& name, float vx, float vy)
{
	m_world.requireFinite("setVelocity", {vx, vy});
	// Checks run before the lookup, so bad values are errors even for unknown names.
	requireSpeeds("setVelocity", name, std::sqrt(double(vx) * vx + double(vy) * vy), 0.0);
	b2Body* body = m_world.getBody(name);
	// Static bodies are left alone, and a non-zero velocity wakes the body.
	if (body)
		compat::setLinearVelocity(*body, b2Vec2(vx, vy));
}

void BodyMethods::setAngularVelocity(const std::string& name, float w)
{
	m_world.requireFinite("setAngularVelocity", {w});
	requireSpeeds("setAngularVelocity", name, 0.0, w);
	b2Body* body = m_world.getBody(name);
	if (!body || body->GetType() == b2_staticBody)
		return;
	// A zero spin does not wake a sleeping body.
	if (w * w > 0.0f)
		compat::wake(*body);
	body->SetAngularVelocity(w);
}

float BodyMethods::getAngularVelocity(const std::string& name)
{
	b2Body* body = m_world.getBody(name);
	return body ? body->GetAngularVelocity() : 0.0f;
}

float BodyMethods::getVelocity(const std::string& name)
{
	b2Body* body = m_world.getBody(name);
	// The speed (length of the velocity), not its direction.
	return body ? body->GetLinearVelocity().Length() : 0.0f;
}

int BodyMethods::getLinearVelocity(lua::LuaState* state)
{
	// The name is the first script argument; x and y follow in the point methods.
	std::string name = state->toString(1);
	b2Body* body = m_world.getBody(name);
	b2Vec2 v = body ? body->GetLinearVelocity() : b2Vec2(0.0f, 0.0f);
	state->pushNumber(v.x);
	state->pushNumber(v.y);
	return 2;
}

float BodyMethods::getAngle(const std::string& name)
{
	if (!m_world.getBody(name))
		return 0.0f;
	// Reads the render record's drawn angle, not the body's own angle.
	return m_world.findObject(name)->drawAngle;
}

void BodyMethods::setSleeping(const std::string& name, bool sleeping)
{
	b2Body* body = m_world.getBody(name);
	if (!body)
		return;
	if (sleeping)
		body->SetAwake(false);
	else
		compat::wake(*body);
}

int BodyMethods::getWorldPoint(lua::LuaState* state)
{
	std::string name = state->toString(1);
	float x = state->toNumber(2);
	float y = state->toNumber(3);
	m_world.requireFinite("getWorldPoint", {x, y});
	b2Body* body = m_world.getBody(name);
	// An unknown name yields (0, 0).
	b2Vec2 p = body ? body->GetWorldPoint(b2Vec2(x, y)) : b2Vec2(0.0f, 0.0f);
	state->pushNumber(p.x);
	state->pushNumber(p.y);
	return 2;
}

int BodyMethods::getLocalPoint(lua::LuaState* state)
{
	std::string name = state->toString(1);
	float x = state->toNumber(2);
	float y = state->toNumber(3);
	m_world.requireFinite("getLocalPoint", {x, y});
	b2Body* body = m_world.getBody(name);
	b2Vec2 p = body ? body->GetLocalPoint(b2Vec2(x, y)) : b2Vec2(0.0f, 0.0f);
	state->pushNumber(p.x);
	state->pushNumber(p.y);
	return 2;
}

int BodyMethods::getIntersectingObjects(lua::LuaState* state)
{
	lua::LuaTable box = tableOnTop(m_world, state, "getIntersectingObjects");
	// left, right, down and up are offsets from (x, y).
	std::vector<std::string> names = intersectingObjects(box.getNumber("x"), box.getNumber("y"), box.getNumber("left"), box.getNumber("right"),
		box.getNumber("down"), box.getNumber("up"));
	return pushNames(state, names);
}

int BodyMethods::getRayCastedObjects(lua::LuaState* state)
{
	lua::LuaTable ray = tableOnTop(m_world, state, "getRayCastedObjects");
	std::vector<std::string> names = rayCastedObjects(ray.getNumber("x1"), ray.getNumber("y1"), ray.getNumber("x2"), ray.getNumber("y2"));
	return pushNames(state, names);
}

std::vector<std::string> BodyMethods::intersectingObjects(float x, float y, float left, float right, float down, float up)
{
	m_world.requireFinite("getIntersectingObjects", {x, y, left, right, down, up});
	b2AABB box;
	// For example, x 10, left −2 and right 3 give a box from 8 to 13.
	box.lowerBound.Set(x + left, y + down);
	box.upperBound.Set(x + right, y + up);
	std::vector<b2Body*> bodies;
	QueryCallback callback(b2Vec2(x, y), &bodies, true);
	m_world.world().QueryAABB(&callback, box);
	std::vector<std::string> names;
	names.reserve(bodies.size());
	for (b2Body* body : bodies)
		names.push_back(m_world.getBodyName(body));
	return names;
}

std::vector<std::string> BodyMethods::rayCastedObjects(float x1, float y1, float x2, float y2)
{
	m_world.requireFinite("getRayCastedObjects", {x1, y1, x2, y2});
	b2Vec2 from(x1, y1);
	b2Vec2 to(x2, y2);
	// Also catches points so close that the squared length underflows to 0; a ray of no length
	// never reaches the library.
	if (!((to - from).LengthSquared() > 0.0f))
		lua::scriptError(m_world.luaState(), lang::Format("getRayCastedObjects: the ray from ({0}, {1}) has no length", x1, y1));
	std::vector<b2Body*> bodies;
	RayCastCallback callback(&bodies);
	m_world.world().RayCast(&callback, from, to);
	std::vector<std::string> names;
	names.reserve(bodies.size());
	for (b2Body* body : bodies)
		names.push_back(m_world.getBodyName(body));
	return names;
}

} // physics
