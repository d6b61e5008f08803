/*
 * Creates, changes and removes the named physics objects of a level (boxes, blocks, circles and
 * polygons) and steps their world. For each object it keeps a heap record that the body and its
 * fixtures point at, a script table under objects.world, and entries in the z-order, controllable
 * and marked maps. Script methods first refuse a locked or busy world and bad numbers, then build
 * the body, and make the script table last. Making that table can run finalisers, so the record is
 * found again by name and serial before the table is entered. step refreshes the joint springs and
 * steps the world, then drops bodies gone non-finite and raises any pending contact error;
 * clearObjects and renewWorld tear down all records and joint records.
 */
#include "physics/PhysicsWorld.h"
#include "physics/Box2DCompat.h"
#include "physics/DamageModel.h"
#include "physics/ScriptValues.h"

#include <game/CompoSpriteSet.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/log.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <algorithm>
#include <cmath>
#include <lua/ScriptError.h>

namespace physics
{

// A positive y pull of 20 units per second squared, toward larger y.
const b2Vec2 PhysicsWorld::GRAVITY(0.0f, 20.0f);

namespace
{

/** How an object finds its sprite. */
enum SpriteRule
{
	/** The sprite of that name. */
	PLAIN_SPRITE,
	/** A composite sprite of that name, else the sprite. */
	COMPOSITE_OR_SPRITE,
	/** A composite sprite of that name, else the sprite from the sheet that holds it. */
	COMPOSITE_OR_SHEET,
};

const char* const TAG = "Physics";
// Every new body gets this angular damping; controllable circles and polygons get the stronger
// CONTROLLABLE_ANGULAR_DAMPING instead.
const float ANGULAR_DAMPING = 1.0f;
const float CONTROLLABLE_ANGULAR_DAMPING = 2.0f;

/**
 * Why the "strength" or "defence" a definition gives its blocks cannot enter
 * the damage model, or "". They are read as the contact handler reads a
 * block's (a numeric string counts as its number).
 */
std::string healthProblem(const lua::LuaTable& definition)
{
	// Strength is checked before defence, and the first reason healthValueProblem gives is
	// returned. "" means both values may enter the damage model.
	for (const char* key : {"strength", "defence"})
	{
		std::string why = healthValueProblem(key, definition.getNumber(key));
		if (!why.empty())
			return why;
	}
	return "";
}

} // namespace

// A block fixture that is fully checked before any body exists, so a bad fixture raises its script
// error while the world is still untouched.
struct PhysicsWorld::FixtureSpec
{
	compat::Outline outline;
	float density = 0;
	float friction = 0;
	float restitution = 0;
};

// Members are initialised in their declaration order, not in the order of this list. m_contacts is
// passed twice to createWorld, and m_joints and m_bodies take this world, so those members must be
// declared after the ones they use.
PhysicsWorld::PhysicsWorld(lua::LuaState* state, game::Resources* resources, ContactScript& script) :
	m_state(state),
	m_resources(resources),
	m_script(script),
	m_objects(state),
	m_definitions(state),
	m_physicsEnabled(false),
	m_levelLoading(false),
	m_editing(false),
	m_simulationScale(1.0f),
	m_topLeft(0.0f, 0.0f),
	m_worldScale(1.0f),
	m_deterministicPhysics(false),
	m_busy(0),
	m_serials(0),
	m_clearCount(0),
	m_contacts(*this),
	m_world(compat::createWorld(GRAVITY, &m_contacts, &m_contacts)),
	m_joints(*this),
	m_bodies(*this)
{
	// b2_maxTranslation and its square are library-wide globals, so each new world puts them back
	// to 2 and 4, undoing any earlier setMaxTranslation.
	resetMaxTranslation();
}

PhysicsWorld::~PhysicsWorld()
{
	// The bodies go with the world before the records they point at.
	m_world.reset();
}

void PhysicsWorld::setGameTable(const lua::LuaTable& game)
{
	m_game = game;
}

void PhysicsWorld::setObjectsTable(const lua::LuaTable& objects)
{
	m_objects = objects;
}

void PhysicsWorld::setDefinitions(const lua::LuaTable& blockTable)
{
	m_definitions = blockTable;
}

// Once set, this list is preferred over game.deadBlocks by deadList.
void PhysicsWorld::setDeadList(const lua::LuaTable& deadBlocks)
{
	m_deadList = deadBlocks;
}

// The result depends on what objects.<name> holds. A table is returned as it is. Nil is replaced
// by a new empty table, which is stored and returned. Any other type is a script error naming the
// field.
lua::LuaTable PhysicsWorld::objectsField(const char* name)
{
	switch (fieldType(m_objects, name))
	{
	case lua::LuaState::TABLE:
		return m_objects.getTable(name);
	case lua::LuaState::NIL:
	{
		lua::LuaTable table(m_state);
		m_objects.setTable(name, table);
		return table;
	}
	default:
		lua::scriptError(m_state, lang::Format("objects.{0} is not a table", name));
	}
}

lua::LuaTable PhysicsWorld::worldTable()
{
	return objectsField("world");
}

lua::LuaTable PhysicsWorld::jointsTable()
{
	return objectsField("joints");
}

// This reads through tableOr and creates nothing, unlike worldTable. The empty handle it can
// return is checked by callers such as setMaterial and updateDestroyTimers.
lua::LuaTable PhysicsWorld::objectTable(const std::string& name)
{
	return tableOr(tableOr(m_objects, "world"), name);
}

lua::LuaTable PhysicsWorld::deadList() const
{
	// A list given through setDeadList wins; otherwise the game table's deadBlocks is used.
	if (!m_deadList.isEmpty())
		return m_deadList;
	return tableOr(m_game, "deadBlocks");
}

RenderObjectData* PhysicsWorld::findObject(const std::string& name) const
{
	auto it = m_renderObjects.find(name);
	return it == m_renderObjects.end() ? nullptr : it->second.get();
}

// This gives null when the name now belongs to a later record, so code that held a serial across a
// possible finaliser can tell its own object is gone.
RenderObjectData* PhysicsWorld::findObject(const std::string& name, unsigned serial) const
{
	RenderObjectData* record = findObject(name);
	return record && record->serial == serial ? record : nullptr;
}

b2Body* PhysicsWorld::getBody(const std::string& name) const
{
	RenderObjectData* record = findObject(name);
	// An unknown name is logged and gives null, so callers must check the result.
	if (!record)
	{
		lang::Debug::printf("Body name : %s", name.c_str());
		return nullptr;
	}
	return record->body;
}

std::string PhysicsWorld::getBodyName(const b2Body* body) const
{
	// The library gives user data only through a non-const body.
	RenderObjectData* record = body ? recordOf(const_cast<b2Body*>(body)) : nullptr;
	return record ? record->name : std::string();
}

// The pointer is the record address stored in addFixture. It stays valid only while the record is
// in m_renderObjects, which is why destroyObject and clearObjects destroy bodies before their
// records.
RenderObjectData* PhysicsWorld::recordOf(b2Fixture* fixture)
{
	return reinterpret_cast<RenderObjectData*>(fixture->GetUserData().pointer);
}

// The record address set in newObject's body definition.
RenderObjectData* PhysicsWorld::recordOf(b2Body* body)
{
	return reinterpret_cast<RenderObjectData*>(body->GetUserData().pointer);
}

// Two cases are refused. A locked world means a step is running, as in a collision handler. m_busy
// above 0 means a native method such as newObject is in the middle of changing things and a
// finaliser has called back into the world.
void PhysicsWorld::requireUnlocked(const char* method) const
{
	if (m_world->IsLocked())
		lua::scriptError(m_state, lang::Format("{0}: the physics world cannot change inside a collision handler", method));
	if (m_busy > 0)
		lua::scriptError(m_state, lang::Format("{0}: the physics world cannot change while a native method works on it (from a script finaliser)", method));
}

// Positions count from 1 in the order given; for example, {x, y, NaN} reports number 3.
void PhysicsWorld::requireFinite(const char* method, std::initializer_list<float> values) const
{
	int position = 0;
	for (float value : values)
	{
		++position;
		if (!compat::isFinite(value))
			lua::scriptError(m_state, lang::Format("{0}: number {1} of its arguments is not finite", method, position));
	}
}

void PhysicsWorld::requireWithin(const char* method, std::initializer_list<float> values, float limit) const
{
	// Finite values are required first, so a NaN is reported as not finite rather than failing the
	// range test. Both signs count: -limit passes, anything farther from zero fails.
	requireFinite(method, values);
	for (float value : values)
	{
		if (std::fabs(value) > limit)
			lua::scriptError(m_state, lang::Format("{0}: {1} is beyond {2}, more than the world simulates", method, value, limit));
	}
}

void PhysicsWorld::requireMaterial(const char* method, const std::string& name, float density, float friction, float restitution) const
{
	std::string why = compat::materialProblem(density, friction, restitution);
	if (!why.empty())
		lua::scriptError(m_state, lang::Format("{0}: \"{1}\": {2}", method, name, why));
}

void PhysicsWorld::requireMass(const char* method, const std::string& name, float mass) const
{
	// The negated test also refuses a NaN mass, which would pass a plain mass > MAX_MASS check.
	if (!(mass <= compat::MAX_MASS))
		lua::scriptError(m_state, lang::Format("{0}: \"{1}\" would weigh {2}, more than the world simulates ({3})", method, name, mass, compat::MAX_MASS));
}

void PhysicsWorld::removeUnsimulatableMaterials(lua::LuaTable& materials, const std::string& file)
{
	// An empty handle means there is no materials table, so there is nothing to check.
	if (materials.isEmpty())
		return;
	// The names first: the table is changed after the walk.
	std::vector<std::string> names;
	{
		lua_State* L = materials.luaState()->getLuaState();
		lua::LuaStackRestore restore(L);
		lua::LuaState::pushTable(L, &materials);
		int index = lua_gettop(L);
		lua_pushnil(L);
		while (lua_next(L, index))
		{
			// Only string keys with table values are collected. Checking the type first means
			// lua_tolstring never turns a number key into a string, which would break lua_next.
			if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE)
			{
				size_t length = 0;
				const char* key = lua_tolstring(L, -2, &length);
				names.push_back(std::string(key, length));
			}
			// Only the value is popped: lua_next needs the key left on the stack to find the next
			// entry.
			lua_pop(L, 1);
		}
	}
	for (const std::string& name : names)
	{
		lua::LuaTable material = materials.getTable(name);
		// What is no number is refused where the scripts pass it on.
		float density = numberOr(material, "density", 0.0f);
		float friction = numberOr(material, "friction", 0.0f);
		float restitution = numberOr(material, "restitution", 0.0f);
		std::string why = compat::materialProblem(density, friction, restitution);
		if (why.empty())
			why = healthProblem(material);
		if (why.empty())
			continue;
		LANG_LOG_ERROR(TAG, "%s: material \"%s\": %s; the material is left out", file.c_str(), name.c_str(), why.c_str());
		// Only the failing entry is removed; the other materials of the same file stay.
		materials.remove(name);
	}
}

// Previous, current and drawn poses all get the body's pose, so interpolation between the two
// snapshots shows no motion.
void PhysicsWorld::syncDrawState(RenderObjectData& record)
{
	const b2Vec2& p = record.body->GetPosition();
	float angle = compat::bodyAngle(*record.body);
	record.previous.x = record.current.x = record.drawX = p.x;
	record.previous.y = record.current.y = record.drawY = p.y;
	record.previous.angle = record.current.angle = record.drawAngle = angle;
}

RenderObjectData& PhysicsWorld::newObject(const std::string& name, b2BodyType type, float x, float y)
{
	// A name made twice: the earlier object goes completely, so no body or
	// joint is left with a record that is gone. Nothing may make the name
	// anew meanwhile (a finaliser running while the joints' script tables
	// are changed): its record would be replaced under its body.
	if (findObject(name))
	{
		BusyScope busy(*this);
		destroyObject(name);
	}

	// Serials start at 1, since m_serials starts at 0 and is raised first, and they grow by one
	// for each object made in this world.
	std::unique_ptr<RenderObjectData> record(new RenderObjectData());
	record->name = name;
	record->serial = ++m_serials;
	b2BodyDef def;
	def.type = type;
	def.position.Set(x, y);
	def.angle = 0.0f;
	def.linearDamping = 0.0f;
	def.angularDamping = ANGULAR_DAMPING;
	def.allowSleep = true;
	def.awake = true;
	def.fixedRotation = false;
	def.bullet = false;
	def.enabled = true;
	// The record's address is set before the body exists, so the body carries it from its first
	// moment. The record lives on the heap and does not move when the unique_ptr is moved into the
	// map, so the pointer stays good.
	def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
	record->body = m_world->CreateBody(&def);
	record->previous.x = record->current.x = record->drawX = x;
	record->previous.y = record->current.y = record->drawY = y;
	// -1 marks a non-circle; only createCircle sets a real radius.
	record->radius = -1.0f;
	// The reference stays valid after the move below, because the map takes ownership of the same
	// heap object.
	RenderObjectData& result = *record;
	m_renderObjects[name] = std::move(record);
	return result;
}

void PhysicsWorld::addFixture(RenderObjectData& record, const b2Shape& shape, float density, float friction, float restitution)
{
	b2FixtureDef def;
	def.shape = &shape;
	def.density = density;
	def.friction = friction;
	def.restitution = restitution;
	def.isSensor = false;
	// Category 1 with a full mask and group 0 lets every fixture pair pass this filtering, so
	// which objects actually touch is left to the contact filter and each record's
	// collisionEnabled.
	def.filter.categoryBits = 0x0001;
	def.filter.maskBits = 0xFFFF;
	def.filter.groupIndex = 0;
	def.userData.pointer = reinterpret_cast<uintptr_t>(&record);
	record.body->CreateFixture(&def);
}

lua::LuaTable PhysicsWorld::newObjectTable(const std::string& name, float mass, const std::string& sprite, const char* type, float x, float y,
	bool collision, float zOrder)
{
	lua::LuaTable table(m_state);
	table.setString("name", name);
	table.setString("sprite", sprite);
	table.setString("type", type);
	table.setNumber("x", x);
	table.setNumber("y", y);
	table.setNumber("angle", 0.0f);
	table.setNumber("mass", mass);
	table.setNumber("xVel", 0.0f);
	table.setNumber("yVel", 0.0f);
	table.setNumber("z_order", zOrder);
	table.setNumber("animTimer", 0.0f);
	table.setNumber("animFrame", 1.0f);
	table.setNumber("animThresholdTimer", 0.0f);
	// Stored as the number 1 or 0, not as a boolean.
	table.setNumber("collisionEnabled", collision ? 1.0f : 0.0f);
	return table;
}

void PhysicsWorld::setMaterialFields(lua::LuaTable& table, float density, float friction, float restitution)
{
	table.setNumber("density", density);
	table.setNumber("friction", friction);
	table.setNumber("restitution", restitution);
}

void PhysicsWorld::setFlags(RenderObjectData& record, bool collision, bool controllable, float zOrder)
{
	record.controllable = controllable;
	record.collisionEnabled = collision;
	record.zOrder = zOrder;
}

void PhysicsWorld::enterObject(lua::LuaTable& world, const std::string& name, unsigned serial, const lua::LuaTable& table)
{
	// A finaliser that ran while the table was made may have removed the
	// object or made another under its name: that one keeps its own table.
	RenderObjectData* record = findObject(name, serial);
	if (!record)
		return;
	record->table = table;
	world.setTable(name, table);
}

// A composite sprite set of that name wins over a plain sprite. An empty name stops after
// isCompoSprite is cleared. With fromSheet, the sprite comes from the sheet that holds it, and a
// missing sheet is only printed, leaving the sprite null. Without resources, only the name is
// kept.
void PhysicsWorld::lookUpSprite(RenderObjectData& record, const std::string& sprite, bool fromSheet)
{
	record.spriteName = sprite;
	if (!m_resources)
		return;
	if (m_resources->findCompoSpriteSet(sprite))
	{
		record.isCompoSprite = true;
		record.compoSprite = m_resources->getCompoSprite(sprite);
		return;
	}
	record.isCompoSprite = false;
	if (sprite.empty())
		return;
	if (!fromSheet)
	{
		record.sprite = m_resources->getSprite(sprite);
		return;
	}
	game::SpriteSheet* sheet = m_resources->findSpriteSheet(sprite);
	if (sheet)
		record.sprite = sheet->getSprite(sprite);
	else
		lang::Debug::printf("Sprite not found: %s\n", sprite.c_str());
}

void PhysicsWorld::enterZOrder(const std::string& name, float zOrder)
{
	// The list key is truncateToInt of the z-order, the same key destroyObject computes to find
	// the name again.
	m_zOrderObjects[truncateToInt(zOrder)].push_back(name);
}

std::vector<PhysicsWorld::FixtureSpec> PhysicsWorld::readBlockFixtures(const lua::LuaTable& block, float w, float h)
{
	lua::LuaTable fixtures = tableOr(block, "fixtures");
	lua::LuaTable shapes = tableOr(block, "shapes");
	lua::LuaTable materials = tableOr(block, "materials");
	// Fixtures are read as a sequence from 1, and the result vector is sized up front so each spec
	// is filled in place.
	int count = sequenceLength(fixtures);
	std::vector<FixtureSpec> result(static_cast<size_t>(count));
	for (int i = 1; i <= count; ++i)
	{
		if (!fixtures.isTable(i))
			lua::scriptError(m_state, lang::Format("createBlock: fixture {0} is not a table", i));
		lua::LuaTable fixture = fixtures.getTable(i);
		std::string shapeName = fixture.getString("shape");
		std::string materialName = fixture.getString("material");
		lua::LuaTable shape = tableOr(shapes, shapeName);
		if (shape.isEmpty())
			lua::scriptError(m_state, lang::Format("createBlock: fixture {0} names the shape \"{1}\", which the block does not have", i, shapeName));
		lua::LuaTable material = tableOr(materials, materialName);
		if (material.isEmpty())
			lua::scriptError(m_state, lang::Format("createBlock: fixture {0} names the material \"{1}\", which the block does not have", i, materialName));

		FixtureSpec& spec = result[static_cast<size_t>(i - 1)];
		spec.density = material.getNumber("density");
		spec.restitution = material.getNumber("restitution");
		spec.friction = material.getNumber("friction");
		requireFinite("createBlock", {spec.density, spec.restitution, spec.friction});
		if (spec.density < 0.0f || spec.friction < 0.0f)
			lua::scriptError(m_state, lang::Format("createBlock: material \"{0}\" has a negative density or friction", materialName));
		std::string problem = compat::materialProblem(spec.density, spec.friction, spec.restitution);
		if (!problem.empty())
			lua::scriptError(m_state, lang::Format("createBlock: material \"{0}\": {1}", materialName, problem));

		// Shape points are in units of the block's size, with y pointing up.
		int points = sequenceLength(shape);
		// The count is refused before any point is written, because vertices is a fixed array of
		// b2_maxPolygonVertices entries.
		if (points > b2_maxPolygonVertices)
			lua::scriptError(m_state, lang::Format("createBlock: shape \"{0}\" has {1} points; a shape has at most {2}", shapeName, points, b2_maxPolygonVertices));
		b2Vec2 vertices[b2_maxPolygonVertices];
		for (int j = 1; j <= points; ++j)
		{
			if (!shape.isTable(j))
				lua::scriptError(m_state, lang::Format("createBlock: point {0} of shape \"{1}\" is not a table", j, shapeName));
			lua::LuaTable point = shape.getTable(j);
			// For example, a point (0.5, 0.5) in a block with w 2 and h 4 becomes (1, -2).
			vertices[j - 1].Set(point.getNumber("x") * w, -(point.getNumber("y") * h));
		}
		// makeOutline receives the density as well as the points; its reason, if any, becomes the
		// script error for that shape.
		std::string why = compat::makeOutline(vertices, points, spec.density, spec.outline);
		if (!why.empty())
			lua::scriptError(m_state, lang::Format("createBlock: shape \"{0}\": {1}", shapeName, why));
	}
	return result;
}

// The block's fixtures are all checked and their masses summed before newObject, so a failing
// definition leaves neither a body nor a replaced earlier object. A block body is always dynamic,
// and its sprite is looked up only as a plain sprite. Its script table says "box", with width and
// height.
int PhysicsWorld::createBlock(lua::LuaState* state)
{
	int top = state->top();
	if (top < 1 || !state->isTable(top))
		lua::scriptError(m_state, lang::Format("createBlock takes a table"));
	lua::LuaTable args = state->toTable(top);
	requireUnlocked("createBlock");
	std::string name = args.getString("name");
	std::string sprite = args.getString("sprite");
	float x = args.getNumber("x");
	float y = args.getNumber("y");
	float w = args.getNumber("w");
	float h = args.getNumber("h");
	bool collision = args.getBoolean("collision");
	bool controllable = args.getBoolean("controllable");
	float zOrder = args.getNumber("z_order");
	requireFinite("createBlock", {x, y, w, h, zOrder});
	requireWithin("createBlock", {x, y}, compat::MAX_COORDINATE);
	lua::LuaTable block = tableOr(args, "block");
	if (block.isEmpty())
		lua::scriptError(m_state, lang::Format("createBlock: \"{0}\" has no block table", name));
	std::vector<FixtureSpec> fixtures = readBlockFixtures(block, w, h);
	float mass = 0.0f;
	for (const FixtureSpec& spec : fixtures)
		mass += compat::shapeMass(spec.outline.shape(), spec.density);
	requireMass("createBlock", name, mass);
	// worldTable is fetched before the body is made, so a non-table objects.world fails while the
	// world is still unchanged.
	lua::LuaTable world = worldTable();

	RenderObjectData& record = newObject(name, b2_dynamicBody, x, y);
	for (const FixtureSpec& spec : fixtures)
		addFixture(record, spec.outline.shape(), spec.density, spec.friction, spec.restitution);
	// compat::ensureMass runs after every fixture is added, so the mass read into the script table
	// below comes from the finished body.
	compat::ensureMass(*record.body);
	setFlags(record, collision, controllable, zOrder);
	record.spriteName = sprite;
	if (m_resources && !sprite.empty())
		record.sprite = m_resources->getSprite(sprite);
	record.width = w;
	record.height = h;
	enterZOrder(name, zOrder);

	// The serial is kept because newObjectTable can run a finaliser that removes or remakes the
	// object, after which record may refer to a freed object. From here on, enterObject works by
	// name and serial only.
	const unsigned serial = record.serial;
	lua::LuaTable table = newObjectTable(name, record.body->GetMass(), sprite, "box", x, y, collision, zOrder);
	table.setNumber("width", w);
	table.setNumber("height", h);
	enterObject(world, name, serial, table);
	return 0;
}

void PhysicsWorld::createBox(const std::string& name, const std::string& sprite, float x, float y, float width, float height, float density,
	float friction, float restitution, bool collision, bool controllable, float zOrder)
{
	requireUnlocked("createBox");
	requireFinite("createBox", {x, y, width, height, density, friction, restitution, zOrder});
	if (density < 0.0f || friction < 0.0f)
		lua::scriptError(m_state, lang::Format("createBox: \"{0}\" has a negative density or friction", name));
	requireWithin("createBox", {x, y}, compat::MAX_COORDINATE);
	requireMaterial("createBox", name, density, friction, restitution);
	b2PolygonShape box;
	// makeBox takes half-extents, so a width of 4 gives 2 to each side of the centre.
	std::string why = compat::makeBox(width / 2.0f, height / 2.0f, density, box);
	if (!why.empty())
		lua::scriptError(m_state, lang::Format("createBox: \"{0}\": {1}", name, why));
	// Also for a static box: it may be made dynamic later.
	requireMass("createBox", name, compat::shapeMass(box, density));
	lua::LuaTable world = worldTable();

	// A density of exactly 0 or exactly 100 makes a static box; any other density makes a dynamic
	// one.
	bool isStatic = density == 0.0f || density == 100.0f;
	RenderObjectData& record = newObject(name, isStatic ? b2_staticBody : b2_dynamicBody, x, y);
	addFixture(record, box, density, friction, restitution);
	compat::ensureMass(*record.body);
	setFlags(record, collision, controllable, zOrder);
	lookUpSprite(record, sprite, false);
	record.width = width;
	record.height = height;
	// The ground is drawn apart from the z-order lists.
	if (name != "ground")
		enterZOrder(name, zOrder);

	const unsigned serial = record.serial;
	lua::LuaTable table = newObjectTable(name, record.body->GetMass(), sprite, "box", x, y, collision, zOrder);
	table.setNumber("width", width);
	table.setNumber("height", height);
	setMaterialFields(table, density, friction, restitution);
	enterObject(world, name, serial, table);
}

void PhysicsWorld::createCircle(const std::string& name, const std::string& sprite, float x, float y, float radius, float density, float friction,
	float restitution, bool collision, bool controllable, float zOrder)
{
	requireUnlocked("createCircle");
	requireFinite("createCircle", {x, y, radius, density, friction, restitution, zOrder});
	if (density < 0.0f || friction < 0.0f || radius < 0.0f)
		lua::scriptError(m_state, lang::Format("createCircle: \"{0}\" has a negative radius, density or friction", name));
	requireWithin("createCircle", {x, y, radius}, compat::MAX_COORDINATE);
	requireMaterial("createCircle", name, density, friction, restitution);
	b2CircleShape circle;
	circle.m_p.SetZero();
	circle.m_radius = radius;
	requireMass("createCircle", name, compat::shapeMass(circle, density));
	lua::LuaTable world = worldTable();

	// Only a density of exactly 0 makes a circle static.
	RenderObjectData& record = newObject(name, density == 0.0f ? b2_staticBody : b2_dynamicBody, x, y);
	addFixture(record, circle, density, friction, restitution);
	compat::ensureMass(*record.body);
	if (controllable)
	{
		record.body->SetAngularDamping(CONTROLLABLE_ANGULAR_DAMPING);
		// The map holds the raw record pointer; destroyObject and clearObjects erase it together
		// with the record.
		m_controllableObjects[name] = &record;
	}
	setFlags(record, collision, controllable, zOrder);
	lookUpSprite(record, sprite, false);
	record.radius = radius;
	record.circular = true;
	enterZOrder(name, zOrder);

	const unsigned serial = record.serial;
	lua::LuaTable table = newObjectTable(name, record.body->GetMass(), sprite, "circle", x, y, collision, zOrder);
	table.setNumber("radius", radius);
	setMaterialFields(table, density, friction, restitution);
	enterObject(world, name, serial, table);
}

void PhysicsWorld::createPolygon(const std::string& name, const std::string& sprite, float x, float y, float width, float height, float density,
	float friction, float restitution, bool collision, bool controllable, float zOrder)
{
	requireUnlocked("createPolygon");
	requireFinite("createPolygon", {x, y, width, height, density, friction, restitution, zOrder});
	if (density < 0.0f || friction < 0.0f)
		lua::scriptError(m_state, lang::Format("createPolygon: \"{0}\" has a negative density or friction", name));
	requireWithin("createPolygon", {x, y}, compat::MAX_COORDINATE);
	requireMaterial("createPolygon", name, density, friction, restitution);
	compat::Outline outline;
	// The points come from m_vertices, filled by addVertex. The call does not clear them, so a
	// script calls clearVertices before adding the points of the next polygon.
	std::string why = compat::makeOutline(m_vertices.data(), static_cast<int>(m_vertices.size()), density, outline);
	if (!why.empty())
		lua::scriptError(m_state, lang::Format("createPolygon: \"{0}\": {1}", name, why));
	requireMass("createPolygon", name, compat::shapeMass(outline.shape(), density));
	lua::LuaTable world = worldTable();

	RenderObjectData& record = newObject(name, density == 0.0f ? b2_staticBody : b2_dynamicBody, x, y);
	addFixture(record, outline.shape(), density, friction, restitution);
	compat::ensureMass(*record.body);
	if (controllable)
		record.body->SetAngularDamping(CONTROLLABLE_ANGULAR_DAMPING);
	setFlags(record, collision, controllable, zOrder);
	// With fromSheet, a plain sprite is looked up through the sheet that holds it.
	lookUpSprite(record, sprite, true);
	record.width = width;
	record.height = height;
	enterZOrder(name, zOrder);

	const unsigned serial = record.serial;
	lua::LuaTable table = newObjectTable(name, record.body->GetMass(), sprite, "polygon", x, y, collision, zOrder);
	table.setNumber("width", width);
	table.setNumber("height", height);
	setMaterialFields(table, density, friction, restitution);
	enterObject(world, name, serial, table);
}

void PhysicsWorld::clearVertices()
{
	m_vertices.clear();
}

void PhysicsWorld::addVertex(float x, float y)
{
	requireFinite("addVertex", {x, y});
	// Only finiteness is checked here; the shape as a whole is judged when createPolygon builds
	// its outline.
	m_vertices.push_back(b2Vec2(x, y));
}

void PhysicsWorld::removeObject(const std::string& name)
{
	requireUnlocked("removeObject");
	// destroyObject also runs for an unknown name, so the joint set still learns of the removal.
	destroyObject(name);
}

void PhysicsWorld::destroyObject(const std::string& name)
{
	auto it = m_renderObjects.find(name);
	bool found = it != m_renderObjects.end();
	if (found)
	{
		RenderObjectData* record = it->second.get();
		// The z-order key is taken before the record is erased, because the name's list is found
		// through it.
		int zOrder = truncateToInt(record->zOrder);
		// Both maps: a marked projectile is in both.
		m_markedObjects.erase(name);
		m_controllableObjects.erase(name);
		// The body goes before its record. The library destroys the joints attached to the body
		// along with it, and fixtures never outlive the record their user data points at.
		m_world->DestroyBody(record->body);
		m_renderObjects.erase(it);
		auto list = m_zOrderObjects.find(zOrder);
		if (list != m_zOrderObjects.end())
		{
			auto entry = std::find(list->second.begin(), list->second.end(), name);
			if (entry != list->second.end())
				list->second.erase(entry);
			if (list->second.empty())
				m_zOrderObjects.erase(list);
		}
	}
	// Called whether or not the name was found. found tells the joint set whether a body was
	// destroyed.
	m_joints.objectRemoved(name, found);
}

void PhysicsWorld::setMaterial(const std::string& name, const std::string& material)
{
	// The script table first: a finaliser running there may remove the object.
	float defence = 0.0f;
	lua::LuaTable entry = objectTable(name);
	if (!entry.isEmpty() && entry.isNumber("defence"))
		defence = entry.getNumber("defence");
	RenderObjectData* record = findObject(name);
	if (!record)
		return;
	// A static body with a defence above 1000 is immovable, whatever the material name says.
	if (record->body->GetType() == b2_staticBody && defence > 1000.0f)
	{
		record->kind = KIND_IMMOVABLE;
		return;
	}
	int kind = materialKind(material);
	// An unknown material name leaves the kind as it was.
	if (kind >= 0)
		record->kind = kind;
}

void PhysicsWorld::setBodyType(RenderObjectData& record, b2BodyType type)
{
	compat::setBodyType(*record.body, type);
	// A static body is never awake, so the frame step no longer moves its
	// drawn state: it is drawn where it stands.
	if (type == b2_staticBody)
		syncDrawState(record);
}

void PhysicsWorld::setObjectParameter(const std::string& name, float index, float value)
{
	// Only parameter 2 needs an unlocked world, because it changes the body type. Parameters 5 to
	// 7 store the value itself, so they need finite numbers; the others store only a flag.
	int parameter = truncateToInt(index);
	if (parameter == 2)
		requireUnlocked("setObjectParameter");
	if (parameter == 5 || parameter == 6 || parameter == 7)
		requireFinite("setObjectParameter", {index, value});
	RenderObjectData* record = findObject(name);
	// An unknown name or a parameter outside 1 to 16 is ignored, but only after the checks above,
	// so a bad value for such a call is still a script error.
	if (!record || parameter < 1 || parameter > 16)
		return;
	// A flag is set only when the value truncates to 1; for example, 2 clears it.
	bool flag = truncateToInt(value) == 1;
	switch (parameter)
	{
	case 1:
		if (flag)
		{
			record->markedFlag = true;
			m_markedObjects[name] = record;
			// Marking also resets the wobble state to rest.
			record->wobbleTime = 0.0f;
			record->wobbleAmplitude = 0.0f;
			record->wobbleStart = 0.0f;
		}
		else
		{
			record->markedFlag = false;
		}
		break;
	case 2:
		// Only a value of exactly 0 makes the body static.
		setBodyType(*record, value == 0.0f ? b2_staticBody : b2_dynamicBody);
		break;
	case 5:
		// All four scale entries get the value: the current x and y scale and their resting
		// values.
		std::fill(record->drawScale, record->drawScale + 4, value);
		break;
	case 6:
		record->wobbleFactor = value;
		break;
	case 7:
		record->wobbleFrequency = value;
		break;
	case 8:
		record->mirrored = flag;
		break;
	case 9:
		record->facesMotion = flag;
		break;
	case 10:
		record->upright = flag;
		break;
	case 11:
		record->noWobble = flag;
		break;
	case 12:
		record->jointed = flag;
		break;
	case 13:
		record->speedAnimated = flag;
		break;
	case 14:
		record->getsUp = flag;
		break;
	case 15:
		record->passThrough = flag;
		break;
	case 16:
		record->ignoreControllable = flag;
		break;
	default:
		break;
	}
}

void PhysicsWorld::setStatic(const std::string& name, bool flag)
{
	requireUnlocked("setStatic");
	RenderObjectData* record = findObject(name);
	if (record)
		setBodyType(*record, flag ? b2_staticBody : b2_dynamicBody);
}

void PhysicsWorld::setCollisionEnabled(const std::string& name, bool flag)
{
	requireUnlocked("setCollisionEnabled");
	RenderObjectData* record = findObject(name);
	if (!record)
		return;
	// Off and on again: the body's contacts are made anew through the
	// contact filter at the next step.
	record->body->SetEnabled(false);
	record->body->SetEnabled(true);
	// The flag is set before the next step, which is when the contact filter rebuilds the contacts
	// and reads it.
	record->collisionEnabled = flag;
}

void PhysicsWorld::setPhysicsSimulationScale(float scale)
{
	requireFinite("setPhysicsSimulationScale", {scale});
	m_simulationScale = scale;
}

void PhysicsWorld::setTopLeft(float x, float y)
{
	requireFinite("setTopLeft", {x, y});
	m_topLeft.Set(x, y);
}

void PhysicsWorld::setWorldScale(float scale)
{
	requireFinite("setWorldScale", {scale});
	m_worldScale = scale;
}

void PhysicsWorld::setMaxTranslation(float value)
{
	requireFinite("setMaxTranslation", {value});
	float squared = value * value;
	// This refuses 0, negatives, and values so large that their square is infinite (for example
	// 1e20). NaN has already been refused by requireFinite.
	if (!(value > 0.0f) || !compat::isFinite(squared))
		lua::scriptError(m_state, lang::Format("setMaxTranslation: {0} is no distance a body can move in a step", value));
	// These are library-wide globals, so the setting applies to every world until changed again or
	// a new world resets it.
	b2_maxTranslation = value;
	b2_maxTranslationSquared = squared;
}

void PhysicsWorld::resetMaxTranslation()
{
	b2_maxTranslation = 2.0f;
	b2_maxTranslationSquared = 4.0f;
}

int PhysicsWorld::setGameParameters(lua::LuaState* state)
{
	int top = state->top();
	if (top >= 1 && state->isTable(top))
	{
		lua::LuaTable parameters = state->toTable(top);
		// Only a boolean field changes the setting. A missing field, a field of another type, or a
		// call without a table leaves it as it was.
		if (fieldType(parameters, "deterministicPhysics") == lua::LuaState::BOOLEAN)
			m_deterministicPhysics = parameters.getBoolean("deterministicPhysics");
	}
	return 0;
}

void PhysicsWorld::addToBlocksTable(const lua::LuaTable& groups, const std::string& file)
{
	// definitions.blocks is made on first use, so later files add to the same table.
	lua::LuaTable blocks = tableOr(m_definitions, "blocks");
	if (blocks.isEmpty())
	{
		blocks = lua::LuaTable(m_state);
		m_definitions.setTable("blocks", blocks);
	}
	lua_State* L = m_state->getLuaState();
	lua::LuaStackRestore restore(L);
	lua::LuaState::pushTable(L, &groups);
	int outer = lua_gettop(L);
	lua_pushnil(L);
	while (lua_next(L, outer))
	{
		// As in removeUnsimulatableMaterials, only string keys are turned into strings, so
		// lua_next keeps working. Entries with other key or value types are skipped.
		if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE)
		{
			size_t length = 0;
			const char* key = lua_tolstring(L, -2, &length);
			std::string group(key, length);
			int inner = lua_gettop(L);
			lua_pushnil(L);
			while (lua_next(L, inner))
			{
				if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TTABLE)
				{
					lua::LuaTable definition = m_state->toTable(-1);
					// Each definition gets its sequence key as "index" and its group name as
					// "group"; these are written into the definition table in place.
					definition.setNumber("index", lua_tonumber(L, -2));
					definition.setString("group", group);
					// A definition without a name has no entry to go under.
					if (fieldType(definition, "definition") == lua::LuaState::STRING)
					{
						const std::string name = stringOr(definition, "definition", "");
						const std::string why = healthProblem(definition);
						// A later definition with the same name replaces the earlier one in
						// blocks.
						if (why.empty())
							blocks.setTable(name, definition);
						else
							LANG_LOG_ERROR(TAG, "%s: definition \"%s\": %s; the definition is left out", file.c_str(), name.c_str(), why.c_str());
					}
				}
				// Only the value is popped, leaving the key that lua_next needs.
				lua_pop(L, 1);
			}
		}
		// This pops the group table and leaves the outer key for the next lua_next.
		lua_pop(L, 1);
	}
}

void PhysicsWorld::step(float dt, int velocityIterations, int positionIterations)
{
	// A C++ exception rather than a script error, because step is called natively, outside any
	// script method.
	if (m_world->IsLocked())
		throw lang::Exception(lang::Format("The physics world cannot step inside its own step"));
	// The springs are tuned before the step, so the step uses the current effective masses.
	m_joints.updateSprings();
	{
		// The StepKeys scope covers the library step only and ends before any body is removed.
		ContactHandler::StepKeys keys(m_contacts, m_state ? m_state->getLuaState() : nullptr);
		m_world->Step(dt, velocityIterations, positionIterations);
	}
	try
	{
		removeNonFiniteBodies();
	}
	catch (...)
	{
		// The collision handler's error goes first.
		m_contacts.raisePending();
		throw;
	}
	// A pending error from a collision handler is raised only after the world is clean, so a
	// script error never leaves non-finite bodies behind.
	m_contacts.raisePending();
}

void PhysicsWorld::removeNonFiniteBodies()
{
	// Names are collected first, because destroyObject erases from m_renderObjects, which this
	// loop walks.
	std::vector<std::string> names;
	for (const auto& entry : m_renderObjects)
	{
		RenderObjectData& record = *entry.second;
		if (compat::isFiniteBody(*record.body))
			continue;
		// A static body only met NaN in the solver: it goes back where it stands.
		const ObjectState& pose = record.current;
		// The static body is put back only when its last snapshot is finite; otherwise it is
		// removed like a dynamic body.
		if (record.body->GetType() == b2_staticBody && compat::isFinite(pose.x) && compat::isFinite(pose.y) && compat::isFinite(pose.angle))
		{
			LANG_LOG_ERROR(TAG, "The physics step left the static \"%s\" with a position or velocity that is not finite; it is put back",
				entry.first.c_str());
			compat::resetStaticBody(*record.body, b2Vec2(pose.x, pose.y), pose.angle);
			continue;
		}
		names.push_back(entry.first);
	}
	// Its bounding box overlaps everything: left in the world, it would
	// spread NaN to every body it meets in the next step.
	for (const std::string& name : names)
	{
		LANG_LOG_ERROR(TAG, "The physics step left \"%s\" with a position or velocity that is not finite; it is taken out of the world",
			name.c_str());
		destroyObject(name);
	}
}

void PhysicsWorld::applyPendingVelocities()
{
	for (auto& entry : m_renderObjects)
	{
		RenderObjectData& record = *entry.second;
		if (!record.hasPendingVelocity)
			continue;
		// The flag is cleared before the velocity is set, so each pending velocity is applied
		// once.
		record.hasPendingVelocity = false;
		compat::setLinearVelocity(*record.body, b2Vec2(record.pendingVelocity.x, record.pendingVelocity.y));
	}
}

void PhysicsWorld::updateDestroyTimers(float dt)
{
	// The records first, the script tables after: a finaliser running in the
	// interpreter may change the objects.
	std::vector<std::string> expired;
	for (auto& entry : m_renderObjects)
	{
		RenderObjectData& record = *entry.second;
		if (!record.destroyPending)
			continue;
		// For example, a timer of 0.5 with dt 0.3 leaves 0.2 and goes on; the next 0.3 leaves
		// -0.1, and the object expires.
		record.destroyTimer -= dt;
		if (record.destroyTimer > 0.0f)
			continue;
		record.destroyPending = false;
		expired.push_back(entry.first);
	}
	for (const std::string& name : expired)
	{
		lua::LuaTable table = objectTable(name);
		// An expired object whose script table is gone is skipped; its pending flag is already
		// cleared.
		if (table.isEmpty())
			continue;
		// The object is not removed here: its strength goes to 0 and its table enters the dead
		// list under its name.
		table.setNumber("strength", 0.0f);
		lua::LuaTable dead = deadList();
		if (!dead.isEmpty())
			dead.setTable(name, table);
	}
}

void PhysicsWorld::clearObjects()
{
	if (m_world->IsLocked())
		throw lang::Exception(lang::Format("The physics world cannot be cleared inside its own step"));
	// Unlike requireUnlocked, these are C++ exceptions, because clearing is native work.
	if (m_busy > 0)
		throw lang::Exception(lang::Format("The physics world cannot be cleared while a native method works on it"));
	++m_clearCount;
	for (auto& entry : m_renderObjects)
		m_world->DestroyBody(entry.second->body);
	m_renderObjects.clear();
	m_controllableObjects.clear();
	m_markedObjects.clear();
	m_zOrderObjects.clear();
	m_joints.clear();
}

void PhysicsWorld::renewWorld()
{
	clearObjects();
	// The old world is destroyed when the new one is assigned, after clearObjects has removed
	// every body. m_contacts is handed to the new world.
	m_world = compat::createWorld(GRAVITY, &m_contacts, &m_contacts);
}

} // physics
