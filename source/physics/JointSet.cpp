/*
 * Creates, changes and removes the joints that scripts ask for between named physics objects. Each
 * joint gets a jointData record in one of two lists: library joints, or timed links that have no
 * library joint. Each also gets a script table of plain values under the joints table. Creation
 * reads and checks the whole request first, then builds the library joint with no interpreter call
 * in between, and writes the script table last. Removals keep the same order, lists and library
 * first and script tables afterwards, because interpreter code run while tables are written may
 * change the joints.
 */
#include "physics/JointSet.h"
#include "physics/Box2DCompat.h"
#include "physics/PhysicsWorld.h"
#include "physics/ScriptValues.h"

#include <lua/LuaStackRestore.h>
#include <cmath>
#include <lua/ScriptError.h>

namespace physics
{

namespace
{

// The numbers a joint table's "type" may hold; 2 is none of them, so readJointRequest rejects it.
enum JointType
{
	WELD = 0,
	DISTANCE = 1,
	REVOLUTE = 3,
	PRISMATIC = 4,
	// A timed link makes no library joint; when one of its ends is removed, objectRemoved sets a
	// destroy timer on the other end.
	TIMED_LINK = 5,
};

/** The table at the top of the stack of a raw method. */
lua::LuaTable tableOnTop(PhysicsWorld& world, lua::LuaState* state, const char* method)
{
	int top = state->top();
	// An empty stack gives top 0 and fails like a non-table argument.
	if (top < 1 || !state->isTable(top))
		lua::scriptError(world.luaState(), lang::Format("{0} takes a table", method));
	return state->toTable(top);
}

/** A name the joint table must hold as a string. */
std::string requiredString(PhysicsWorld& world, const lua::LuaTable& table, const char* key)
{
	// Only a field of string type passes; a number in the field is not taken as a name.
	if (fieldType(table, key) != lua::LuaState::STRING)
		lua::scriptError(world.luaState(), lang::Format("createJoint: the joint table has no string \"{0}\"", key));
	return stringOr(table, key, "");
}

/** A joint table read and checked: every value a joint of its type needs, with the defaults of that type. */
struct JointRequest
{
	// Kept as a float, so a fractional type such as 1.5 matches no JointType and is rejected.
	float type = 0;
	std::string name;
	std::string end1;
	std::string end2;
	// Rounded from the table's number; only a distance joint checks that it lies in 0 to 2.
	int coordType = 0;
	/** The anchors as given; a distance joint between the body origins shows the body positions here once made. */
	float x1 = 0;
	float y1 = 0;
	float x2 = 0;
	float y2 = 0;
	float frequency = 0;
	float dampingRatio = 0;
	bool collideConnected = false;
	bool motor = false;
	float motorSpeed = 0;
	float maxTorque = 0;
	bool limit = false;
	float lowerLimit = 0;
	float upperLimit = 0;
	float axisX = 0;
	float axisY = 0;
	bool backAndForth = false;
	float destroyTimer = 0;
	bool recreate = false;
};

/** Reads every value of a joint table and checks it before anything is made. */
JointRequest readJointRequest(PhysicsWorld& world, const lua::LuaTable& table)
{
	JointRequest request;
	request.type = numberOr(table, "type", 0.0f);
	request.name = requiredString(world, table, "name");
	request.end1 = requiredString(world, table, "end1");
	request.end2 = requiredString(world, table, "end2");
	// Read as a float and rounded only after the finite check below, so a NaN or infinity never
	// reaches the rounding.
	const float coordValue = numberOr(table, "coordType", 0.0f);
	request.x1 = numberOr(table, "x1", 0.0f);
	request.y1 = numberOr(table, "y1", 0.0f);
	request.x2 = numberOr(table, "x2", 0.0f);
	request.y2 = numberOr(table, "y2", 0.0f);
	// The values the checks below depend on are checked first; the spring, motor and limit values
	// are checked together later.
	world.requireFinite("createJoint", {request.type, coordValue, request.x1, request.y1, request.x2, request.y2});
	world.requireWithin("createJoint", {request.x1, request.y1, request.x2, request.y2}, compat::MAX_COORDINATE);
	// Rounds half up: 1.6 gives floor(2.1) = 2, -0.4 gives floor(0.1) = 0, and 2.5 gives 3, which
	// a distance joint then rejects.
	request.coordType = truncateToInt(std::floor(coordValue + 0.5f));
	const float type = request.type;
	if (type != WELD && type != DISTANCE && type != REVOLUTE && type != PRISMATIC && type != TIMED_LINK)
		lua::scriptError(world.luaState(), lang::Format("createJoint: \"{0}\" has the unknown type {1}", request.name, type));
	if (type == DISTANCE && (request.coordType < 0 || request.coordType > 2))
		lua::scriptError(world.luaState(), lang::Format("createJoint: \"{0}\" has the unknown coordType {1}", request.name, request.coordType));
	// A joint from an object to itself is refused before any body is looked up.
	if (request.end1 == request.end2)
		lua::scriptError(world.luaState(), lang::Format("createJoint: \"{0}\" joins \"{1}\" to itself", request.name, request.end1));

	// From here the defaults depend on the type: a prismatic joint has motor, limit and
	// backAndForth on and an upper limit of 5; the other types have them off and an upper limit of
	// pi.
	request.frequency = numberOr(table, "frequency", 4.0f);
	request.dampingRatio = numberOr(table, "dampingRatio", 0.5f);
	request.collideConnected = booleanOr(table, "collideConnected", false);
	request.motor = booleanOr(table, "motor", type == PRISMATIC);
	request.motorSpeed = numberOr(table, "motorSpeed", 0.0f);
	request.maxTorque = numberOr(table, "maxTorque", 10000.0f);
	request.limit = booleanOr(table, "limit", type == PRISMATIC);
	request.lowerLimit = numberOr(table, "lowerLimit", 0.0f);
	request.upperLimit = numberOr(table, "upperLimit", type == PRISMATIC ? 5.0f : b2_pi);
	request.axisX = numberOr(table, "worldAxisX", 0.0f);
	request.axisY = numberOr(table, "worldAxisY", 0.0f);
	request.backAndForth = booleanOr(table, "backAndForth", type == PRISMATIC);
	request.destroyTimer = numberOr(table, "destroyTimer", 1.0f);
	request.recreate = booleanOr(table, "recreate", false);
	world.requireFinite("createJoint", {request.frequency, request.dampingRatio, request.motorSpeed, request.maxTorque, request.lowerLimit, request.upperLimit, request.axisX, request.axisY, request.destroyTimer});
	world.requireWithin("createJoint", {request.frequency, request.dampingRatio}, compat::MAX_SPRING_FACTOR);
	world.requireWithin("createJoint", {request.motorSpeed}, compat::MAX_SPEED);
	world.requireWithin("createJoint", {request.lowerLimit, request.upperLimit, request.axisX, request.axisY}, compat::MAX_COORDINATE);
	// Only revolute and prismatic joints use the limits, so only they need lower <= upper; equal
	// limits pass.
	if ((type == REVOLUTE || type == PRISMATIC) && request.lowerLimit > request.upperLimit)
		lua::scriptError(world.luaState(), lang::Format("createJoint: \"{0}\" has its lower limit {1} above its upper limit {2}", request.name, request.lowerLimit, request.upperLimit));
	return request;
}

// One builder per kind of physics joint: each makes the library's joint
// between the two bodies and calls nothing in the interpreter.

b2Joint* buildWeld(b2World& world, b2Body* bodyA, b2Body* bodyB, const JointRequest& request)
{
	// The weld anchor is the midpoint of the two given points, each taken in its own body's frame:
	// bodies at (0,0) and (4,0) with zero offsets give the anchor (2,0).
	const b2Vec2 anchor = 0.5f * (bodyA->GetWorldPoint(b2Vec2(request.x1, request.y1)) + bodyB->GetWorldPoint(b2Vec2(request.x2, request.y2)));
	b2WeldJointDef def;
	def.Initialize(bodyA, bodyB, anchor);
	def.collideConnected = request.collideConnected;
	return world.CreateJoint(&def);
}

/** Between the body origins (coordType 0) the request's anchors become the body positions. */
b2Joint* buildDistance(b2World& world, b2Body* bodyA, b2Body* bodyB, JointRequest& request)
{
	const b2Vec2 local1(request.x1, request.y1);
	const b2Vec2 local2(request.x2, request.y2);
	b2DistanceJointDef def;
	def.bodyA = bodyA;
	def.bodyB = bodyB;
	def.collideConnected = request.collideConnected;
	const b2Vec2& pA = bodyA->GetPosition();
	const b2Vec2& pB = bodyB->GetPosition();
	// Both anchors are the body origins, and the rest length is the distance between the bodies
	// when the joint is made.
	if (request.coordType == 0)
	{
		def.localAnchorA.SetZero();
		def.localAnchorB.SetZero();
		def.length = (pB - pA).Length();
		request.x1 = pA.x;
		request.y1 = pA.y;
		request.x2 = pB.x;
		request.y2 = pB.y;
	}
	else if (request.coordType == 1)
	{
		// World points, taken as offsets from the body positions (not turned into the body frames).
		def.localAnchorA = local1 - pA;
		def.localAnchorB = local2 - pB;
		// The rest length is the distance between the two given points.
		def.length = (local2 - local1).Length();
	}
	else
	{
		// coordType 2: the points are in each body's own frame, and the rest length is measured
		// between their present world positions.
		def.localAnchorA = local1;
		def.localAnchorB = local2;
		def.length = (bodyB->GetWorldPoint(local2) - bodyA->GetWorldPoint(local1)).Length();
	}
	def.minLength = def.length;
	def.maxLength = def.length;
	b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(world.CreateJoint(&def));
	compat::Spring spring;
	spring.frequency = request.frequency;
	spring.dampingRatio = request.dampingRatio;
	// The spring is applied after the joint exists; updateSprings and setJointParameters apply it
	// again from the values kept in the record.
	compat::applySpring(*joint, spring);
	return joint;
}

b2Joint* buildRevolute(b2World& world, b2Body* bodyA, b2Body* bodyB, const JointRequest& request)
{
	b2RevoluteJointDef def;
	// The hinge point is the first point in body A's frame; x2 and y2 are not used by this joint.
	def.Initialize(bodyA, bodyB, bodyA->GetWorldPoint(b2Vec2(request.x1, request.y1)));
	def.enableMotor = request.motor;
	def.motorSpeed = request.motorSpeed;
	def.maxMotorTorque = request.maxTorque;
	def.enableLimit = request.limit;
	def.lowerAngle = request.lowerLimit;
	def.upperAngle = request.upperLimit;
	def.collideConnected = request.collideConnected;
	return world.CreateJoint(&def);
}

b2Joint* buildPrismatic(b2World& world, b2Body* bodyA, b2Body* bodyB, const JointRequest& request)
{
	b2PrismaticJointDef def;
	// The slider's anchor is the first point in body A's frame, and its axis is given in world
	// coordinates.
	def.Initialize(bodyA, bodyB, bodyA->GetWorldPoint(b2Vec2(request.x1, request.y1)), b2Vec2(request.axisX, request.axisY));
	def.enableLimit = request.limit;
	def.lowerTranslation = request.lowerLimit;
	def.upperTranslation = request.upperLimit;
	def.enableMotor = request.motor;
	def.motorSpeed = request.motorSpeed;
	// maxTorque serves as the prismatic motor's maximum force.
	def.maxMotorForce = request.maxTorque;
	def.collideConnected = request.collideConnected;
	return world.CreateJoint(&def);
}

/** The physics joint of the request's type; none for a timed link. */
b2Joint* buildJoint(b2World& world, b2Body* bodyA, b2Body* bodyB, JointRequest& request)
{
	if (request.type == WELD)
		return buildWeld(world, bodyA, bodyB, request);
	if (request.type == DISTANCE)
		return buildDistance(world, bodyA, bodyB, request);
	if (request.type == REVOLUTE)
		return buildRevolute(world, bodyA, bodyB, request);
	if (request.type == PRISMATIC)
		return buildPrismatic(world, bodyA, bodyB, request);
	// Reached only by TIMED_LINK, since readJointRequest rejects every other type.
	return nullptr;
}

// The joint's script table: the keys go in in a fixed order per type, which
// the order of a traversal of the table follows.

void setAnchors(lua::LuaTable& script, const JointRequest& request)
{
	script.setNumber("x1", request.x1);
	script.setNumber("x2", request.x2);
	script.setNumber("y1", request.y1);
	script.setNumber("y2", request.y2);
}

void setMotor(lua::LuaTable& script, const JointRequest& request)
{
	script.setBoolean("motor", request.motor);
	script.setNumber("motorSpeed", request.motorSpeed);
	script.setNumber("maxTorque", request.maxTorque);
}

void setLimits(lua::LuaTable& script, const JointRequest& request)
{
	script.setBoolean("limit", request.limit);
	script.setNumber("lowerLimit", request.lowerLimit);
	script.setNumber("upperLimit", request.upperLimit);
}

lua::LuaTable scriptTable(lua::LuaState* state, const JointRequest& request)
{
	lua::LuaTable script(state);
	script.setString("name", request.name);
	script.setString("end1", request.end1);
	script.setString("end2", request.end2);
	script.setNumber("type", request.type);
	// Stored rounded, as the joint used it.
	script.setNumber("coordType", static_cast<float>(request.coordType));
	if (request.type == WELD)
	{
		setAnchors(script, request);
		script.setBoolean("collideConnected", request.collideConnected);
	}
	else if (request.type == DISTANCE)
	{
		setAnchors(script, request);
		script.setNumber("frequency", request.frequency);
		script.setNumber("dampingRatio", request.dampingRatio);
		// A distance joint stores collideConnected as the number 1 or 0, where the other types
		// store a boolean.
		script.setNumber("collideConnected", request.collideConnected ? 1.0f : 0.0f);
	}
	else if (request.type == REVOLUTE)
	{
		setMotor(script, request);
		setLimits(script, request);
		script.setBoolean("backAndForth", request.backAndForth);
		setAnchors(script, request);
		script.setBoolean("collideConnected", request.collideConnected);
	}
	else if (request.type == PRISMATIC)
	{
		setLimits(script, request);
		setMotor(script, request);
		setAnchors(script, request);
		script.setNumber("worldAxisX", request.axisX);
		script.setNumber("worldAxisY", request.axisY);
		script.setBoolean("collideConnected", request.collideConnected);
		script.setBoolean("backAndForth", request.backAndForth);
	}
	else
	{
		// The remaining type is the timed link; objectRemoved reads its destroyTimer back from
		// this table.
		setAnchors(script, request);
		script.setNumber("destroyTimer", request.destroyTimer);
		script.setBoolean("recreate", request.recreate);
	}
	return script;
}

/** New limits of a revolute or prismatic joint from a parameter table. */
struct LimitChange
{
	// Each ...Given flag is set when the table held that field with the right type; only given
	// fields reach the joint and the script table.
	bool motorGiven = false;
	bool motor = false;
	bool speedGiven = false;
	float speed = 0;
	bool maxGiven = false;
	float max = 0;
	bool limitGiven = false;
	bool limit = false;
	// Set when either limit is given; the missing one is then taken from the joint's current
	// limit.
	bool rangeGiven = false;
	float lower = 0;
	float upper = 0;
};

} // namespace

JointSet::JointSet(PhysicsWorld& world) :
	m_world(world)
{
}

int JointSet::createJoint(lua::LuaState* state)
{
	createJointFromTable(tableOnTop(m_world, state, "createJoint"));
	// Returns no results to the script.
	return 0;
}

int JointSet::createJoints(lua::LuaState* state)
{
	// All joint tables are collected first, so the traversal is over and its stack slots are
	// restored before any joint is made; a value that is not a table stops the call before any
	// joint exists.
	lua::LuaTable all = tableOnTop(m_world, state, "createJoints");
	std::vector<lua::LuaTable> tables;
	{
		lua_State* L = state->getLuaState();
		lua::LuaStackRestore restore(L);
		// The outer table is walked by its absolute index; the nil pushed next starts the
		// traversal.
		lua::LuaState::pushTable(L, &all);
		int index = lua_gettop(L);
		lua_pushnil(L);
		while (lua_next(L, index))
		{
			if (lua_type(L, -1) != LUA_TTABLE)
				lua::scriptError(m_world.luaState(), lang::Format("createJoints: a value of the table is not a joint table"));
			tables.push_back(state->toTable(-1));
			// Pops the value and leaves the key for the next lua_next.
			lua_pop(L, 1);
		}
	}
	for (const lua::LuaTable& table : tables)
		createJointFromTable(table);
	return 0;
}

void JointSet::createJointFromTable(const lua::LuaTable& table)
{
	// Checked before the table is read, so a refused call reads nothing and makes nothing.
	m_world.requireUnlocked("createJoint");
	JointRequest request = readJointRequest(m_world, table);
	// Fetched before the bodies are looked up, so nothing in the interpreter runs between the
	// lookups and the build.
	lua::LuaTable joints = m_world.jointsTable();

	// The joint is made with no call into the interpreter in between (a
	// finaliser running there may remove its bodies); its script table is
	// made of plain values afterwards.
	b2Body* bodyA = m_world.getBody(request.end1);
	b2Body* bodyB = m_world.getBody(request.end2);
	// A missing end makes no joint and no script table, and raises no error.
	if (!bodyA || !bodyB)
		return;

	jointData record;
	record.name = request.name;
	record.end1 = request.end1;
	record.end2 = request.end2;
	record.coordType = request.coordType;
	// Null for a timed link.
	record.joint = buildJoint(m_world.world(), bodyA, bodyB, request);
	// Only distance records keep spring values, for updateSprings and for partial changes in
	// setJointParameters.
	if (request.type == DISTANCE)
	{
		record.frequency = request.frequency;
		record.dampingRatio = request.dampingRatio;
	}

	if (request.type == TIMED_LINK)
	{
		m_timedLinks.push_back(record);
	}
	else
	{
		m_joints.push_back(record);
		RenderObjectData* a = m_world.findObject(request.end1);
		RenderObjectData* b = m_world.findObject(request.end2);
		// A joint with a controllable end marks neither object as jointed.
		if (!a->controllable && !b->controllable)
		{
			a->jointed = true;
			b->jointed = true;
		}
	}

	// A name that is already present gets its script table replaced; the list keeps both records,
	// and lookups by name find the first one.
	joints.setTable(request.name, scriptTable(m_world.luaState(), request));
}

void JointSet::removeTableEntry(const std::string& name)
{
	lua::LuaTable joints = tableOr(m_world.objectsTable(), "joints");
	// With no joints table there is nothing to remove.
	if (!joints.isEmpty())
		joints.remove(name);
}

void JointSet::destroy(jointData& record)
{
	if (record.joint)
		m_world.world().DestroyJoint(record.joint);
	// Nulled so the record never refers to a destroyed joint.
	record.joint = nullptr;
}

// The removals below change the lists and the library first and the script
// tables last: a finaliser that runs in the interpreter may change the joints.

void JointSet::destroyJoint(const std::string& name)
{
	m_world.requireUnlocked("destroyJoint");
	// Only the first record with the name is removed, and library joints are searched before timed
	// links.
	for (auto it = m_joints.begin(); it != m_joints.end(); ++it)
	{
		if (it->name == name)
		{
			destroy(*it);
			m_joints.erase(it);
			removeTableEntry(name);
			return;
		}
	}
	for (auto it = m_timedLinks.begin(); it != m_timedLinks.end(); ++it)
	{
		if (it->name == name)
		{
			// A timed link has no library joint to destroy.
			m_timedLinks.erase(it);
			removeTableEntry(name);
			return;
		}
	}
}

void JointSet::destroyAllJoints()
{
	m_world.requireUnlocked("destroyAllJoints");
	std::vector<jointData> joints;
	std::vector<jointData> links;
	// Swapping empties both lists before any table is touched, so interpreter code run during the
	// removals finds no joints; every library joint is destroyed before any script entry is
	// removed.
	joints.swap(m_joints);
	links.swap(m_timedLinks);
	for (jointData& record : joints)
		destroy(record);
	for (const jointData& record : joints)
		removeTableEntry(record.name);
	for (const jointData& record : links)
		removeTableEntry(record.name);
}

void JointSet::removeJointsFromObject(const std::string& name)
{
	m_world.requireUnlocked("removeJointsFromObject");
	std::vector<std::string> removed;
	// Removing joints this way sets no destroy timer on a partner, unlike objectRemoved.
	for (auto it = m_timedLinks.begin(); it != m_timedLinks.end();)
	{
		if (it->end1 == name || it->end2 == name)
		{
			removed.push_back(it->name);
			it = m_timedLinks.erase(it);
		}
		else
		{
			++it;
		}
	}
	for (auto it = m_joints.begin(); it != m_joints.end();)
	{
		if (it->end1 == name || it->end2 == name)
		{
			destroy(*it);
			removed.push_back(it->name);
			it = m_joints.erase(it);
		}
		else
		{
			++it;
		}
	}
	for (const std::string& joint : removed)
		removeTableEntry(joint);
}

int JointSet::setJointParameters(lua::LuaState* state)
{
	lua::LuaTable table = tableOnTop(m_world, state, "setJointParameters");
	if (fieldType(table, "name") != lua::LuaState::STRING)
		lua::scriptError(m_world.luaState(), lang::Format("setJointParameters: the table has no string \"name\""));
	std::string name = stringOr(table, "name", "");

	// The script tables are read before the joint is looked up and written
	// after it is changed: a finaliser running in the interpreter may destroy
	// joints.
	const bool frequencyGiven = fieldType(table, "frequency") == lua::LuaState::NUMBER;
	// The value counts only when frequencyGiven is set.
	const float frequencyValue = numberOr(table, "frequency", 0.0f);
	const bool dampingGiven = fieldType(table, "dampingRatio") == lua::LuaState::NUMBER;
	const float dampingValue = numberOr(table, "dampingRatio", 0.0f);
	LimitChange change;
	change.motorGiven = fieldType(table, "motor") == lua::LuaState::BOOLEAN;
	change.motor = booleanOr(table, "motor", false);
	change.speedGiven = fieldType(table, "motorSpeed") == lua::LuaState::NUMBER;
	change.speed = numberOr(table, "motorSpeed", 0.0f);
	change.maxGiven = fieldType(table, "maxTorque") == lua::LuaState::NUMBER;
	change.max = numberOr(table, "maxTorque", 0.0f);
	change.limitGiven = fieldType(table, "limit") == lua::LuaState::BOOLEAN;
	change.limit = booleanOr(table, "limit", false);
	const bool lowerGiven = fieldType(table, "lowerLimit") == lua::LuaState::NUMBER;
	const float lowerValue = numberOr(table, "lowerLimit", 0.0f);
	const bool upperGiven = fieldType(table, "upperLimit") == lua::LuaState::NUMBER;
	const float upperValue = numberOr(table, "upperLimit", 0.0f);
	change.rangeGiven = lowerGiven || upperGiven;
	// Fetched before the lookup; when there is no script table, the joint still changes and
	// nothing is written back.
	lua::LuaTable script = tableOr(jointsTableOrEmpty(), name);

	jointData* record = nullptr;
	for (jointData& candidate : m_joints)
	{
		if (candidate.name == name)
		{
			record = &candidate;
			break;
		}
	}
	// An unknown name, or the name of a timed link, changes nothing and raises no error.
	if (!record)
		return 0;
	b2Joint* joint = record->joint;
	b2JointType type = joint->GetType();

	if (type == e_distanceJoint)
	{
		// A missing field keeps the record's value, so giving only dampingRatio keeps the
		// frequency last set.
		float frequency = frequencyGiven ? frequencyValue : record->frequency;
		float dampingRatio = dampingGiven ? dampingValue : record->dampingRatio;
		// Checked before the record or the joint changes.
		m_world.requireWithin("setJointParameters", {frequency, dampingRatio}, compat::MAX_SPRING_FACTOR);
		record->frequency = frequency;
		record->dampingRatio = dampingRatio;
		compat::Spring spring;
		spring.frequency = frequency;
		spring.dampingRatio = dampingRatio;
		compat::applySpring(*static_cast<b2DistanceJoint*>(joint), spring);
		if (!script.isEmpty())
		{
			// Only the fields given are written back; the script table keeps its own values for
			// the rest.
			if (frequencyGiven)
				script.setNumber("frequency", frequency);
			if (dampingGiven)
				script.setNumber("dampingRatio", dampingRatio);
		}
		return 0;
	}
	// Weld joints have nothing to change here.
	if (type != e_revoluteJoint && type != e_prismaticJoint)
		return 0;

	bool revolute = type == e_revoluteJoint;
	b2RevoluteJoint* hinge = revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
	b2PrismaticJoint* slider = revolute ? nullptr : static_cast<b2PrismaticJoint*>(joint);
	// A range with only one side given takes the other side from the joint: a lowerLimit of 1 on a
	// hinge whose upper limit is pi gives the range 1 to pi.
	change.lower = lowerGiven ? lowerValue : (revolute ? hinge->GetLowerLimit() : slider->GetLowerLimit());
	change.upper = upperGiven ? upperValue : (revolute ? hinge->GetUpperLimit() : slider->GetUpperLimit());
	// Speed and torque are checked even when not given; they are then 0 and pass.
	m_world.requireFinite("setJointParameters", {change.speed, change.max, change.lower, change.upper});
	m_world.requireWithin("setJointParameters", {change.speed}, compat::MAX_SPEED);
	m_world.requireWithin("setJointParameters", {change.lower, change.upper}, compat::MAX_COORDINATE);
	// Both limits are set at once, so a range can move past its old bounds.
	if (change.rangeGiven && change.lower > change.upper)
		lua::scriptError(m_world.luaState(), lang::Format("setJointParameters: \"{0}\" would have its lower limit {1} above its upper limit {2}", name, change.lower, change.upper));

	if (change.motorGiven)
		revolute ? hinge->EnableMotor(change.motor) : slider->EnableMotor(change.motor);
	if (change.speedGiven)
		revolute ? hinge->SetMotorSpeed(change.speed) : slider->SetMotorSpeed(change.speed);
	if (change.maxGiven)
		revolute ? hinge->SetMaxMotorTorque(change.max) : slider->SetMaxMotorForce(change.max);
	if (change.limitGiven)
		revolute ? hinge->EnableLimit(change.limit) : slider->EnableLimit(change.limit);
	if (change.rangeGiven)
		revolute ? hinge->SetLimits(change.lower, change.upper) : slider->SetLimits(change.lower, change.upper);

	if (script.isEmpty())
		return 0;
	if (change.motorGiven)
		script.setBoolean("motor", change.motor);
	if (change.speedGiven)
		script.setNumber("motorSpeed", change.speed);
	if (change.maxGiven)
		script.setNumber("maxTorque", change.max);
	if (change.limitGiven)
		script.setBoolean("limit", change.limit);
	// Only the limits given are written, not the one taken from the joint.
	if (lowerGiven)
		script.setNumber("lowerLimit", change.lower);
	if (upperGiven)
		script.setNumber("upperLimit", change.upper);
	return 0;
}

void JointSet::checkJointLimits(const std::string& name)
{
	// Reverses a motor that has reached the limit it moves toward, so the joint swings back and
	// forth; the backAndForth field is not read here.
	for (jointData& record : m_joints)
	{
		if (record.name != name)
			continue;
		b2Joint* joint = record.joint;
		if (joint->GetType() == e_revoluteJoint)
		{
			b2RevoluteJoint* hinge = static_cast<b2RevoluteJoint*>(joint);
			float speed = hinge->GetMotorSpeed();
			float angle = hinge->GetJointAngle();
			// A speed of 0 is never reversed. A hinge at angle 1.6, with an upper limit of 1.5 and
			// a speed of 2, gets the speed -2.
			if (hinge->IsLimitEnabled() && hinge->IsMotorEnabled() &&
				((speed > 0.0f && angle >= hinge->GetUpperLimit()) || (speed < 0.0f && angle <= hinge->GetLowerLimit())))
				hinge->SetMotorSpeed(-speed);
		}
		else if (joint->GetType() == e_prismaticJoint)
		{
			b2PrismaticJoint* slider = static_cast<b2PrismaticJoint*>(joint);
			float speed = slider->GetMotorSpeed();
			float translation = slider->GetJointTranslation();
			// A positive speed at or past the upper translation turns negative; the next branch
			// turns a negative speed at or below the lower translation positive.
			if (slider->IsLimitEnabled() && slider->IsMotorEnabled() && speed > 0.0f && translation >= slider->GetUpperLimit())
				slider->SetMotorSpeed(-speed);
			else if (speed < 0.0f && translation <= slider->GetLowerLimit())
				slider->SetMotorSpeed(-speed);
		}
	}
}

bool JointSet::checkJointsForObject(const std::string& name) const
{
	// Only library joints count; timed links are not looked at.
	for (const jointData& record : m_joints)
	{
		if (record.end1 == name || record.end2 == name)
			return true;
	}
	return false;
}

void JointSet::objectRemoved(const std::string& name, bool found)
{
	// The lists first, the script tables after: a finaliser that runs in the
	// interpreter may change the objects and the joints, so each partner is
	// looked up only when its timer is set.
	std::vector<jointData> links;
	// Timed links are taken out only when found is set; otherwise they stay in their list.
	if (found)
	{
		for (auto it = m_timedLinks.begin(); it != m_timedLinks.end();)
		{
			if (it->end1 == name || it->end2 == name)
			{
				links.push_back(*it);
				it = m_timedLinks.erase(it);
			}
			else
			{
				++it;
			}
		}
	}
	// The library destroyed these joints with the body.
	std::vector<std::string> joints;
	for (auto it = m_joints.begin(); it != m_joints.end();)
	{
		if (it->end1 == name || it->end2 == name)
		{
			joints.push_back(it->name);
			it = m_joints.erase(it);
		}
		else
		{
			++it;
		}
	}

	for (const jointData& link : links)
	{
		lua::LuaTable table = tableOr(jointsTableOrEmpty(), link.name);
		// The timer comes from the link's script table, so a script's change to destroyTimer
		// counts; with no table the timer is 0.
		float timer = table.isEmpty() ? 0.0f : table.getNumber("destroyTimer");
		// The partner is the link's other end; an end that no longer exists is skipped.
		if (RenderObjectData* partner = m_world.findObject(link.end1 == name ? link.end2 : link.end1))
		{
			partner->destroyPending = true;
			partner->destroyTimer = timer;
		}
		removeTableEntry(link.name);
	}
	for (const std::string& joint : joints)
		removeTableEntry(joint);
}

void JointSet::clear()
{
	// Forgets the records only: no library joint is destroyed and no script table is changed.
	m_joints.clear();
	m_timedLinks.clear();
}

void JointSet::updateSprings()
{
	for (jointData& record : m_joints)
	{
		// Applies the spring kept in each distance record again, so each joint keeps the frequency
		// and damping last set.
		if (record.joint->GetType() != e_distanceJoint)
			continue;
		compat::Spring spring;
		spring.frequency = record.frequency;
		spring.dampingRatio = record.dampingRatio;
		compat::applySpring(*static_cast<b2DistanceJoint*>(record.joint), spring);
	}
}

lua::LuaTable JointSet::jointsTableOrEmpty() const
{
	return tableOr(m_world.objectsTable(), "joints");
}

} // physics
