// The scenes of the side-by-side comparison (bench/compare/run.py), run on
// this engine's game layer ("ours") or on bare Box2D and the bare Lua C API
// ("raw"). The same scenes exist for LÖVE as bench/compare/love/main.lua.
//
//   compare_scenes SCENE SIDE
//
// SCENE is pyramids500, pyramids2000, circles, sprites4 or sprites32; SIDE is
// ours or raw (raw has no sprite scenes). The results are printed one per
// line as "key value", the form run.py reads.
//
// Ours runs what the game runs: objects made by the game's creation methods
// in the game's physics world (its contact listener and filter, the damage
// model, the script's collision handlers), stepped by the game's step; with
// publishing, by the game's frame (frame::FrameStep: the step, the script's
// "removeBlocks", interpolation and the object pass that writes every moving
// object's state into its script table). The sprites are drawn by a script
// loop through the game's "res.drawSprite" on a headless OpenGL ES 2.0
// context.
//
// Physics figures are CPU time of the process (as os.clock() in LÖVE); the
// sprite figures are wall time, since the rasteriser's threads belong to the
// frame.

#include "../HeadlessGl.h"
#include "frame/FrameClock.h"
#include "frame/FrameStep.h"
#include "frame/RollingSounds.h"
#include "physics/ContactScript.h"
#include "physics/PhysicsWorld.h"

#include <game/Anchor.h>
#include <game/LuaResources.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <gr/Image.h>
#include <gr/gl/GL_createContext.h>
#include <gr/gl/gles2.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/Ptr.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>

#include <SDL2/SDL.h>
#include <box2d/box2d.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Every side steps the same: the game's step of 1/30 s, 10 velocity and 10 position iterations.
const float STEP = frame::STEP;
const int VELOCITY_ITERATIONS = 10;
const int POSITION_ITERATIONS = 10;
const int PYRAMID_STEPS = 150;
const int CIRCLE_STEPS = 90;
const int CIRCLE_COLUMNS = 40;
const int CIRCLE_ROWS = 50;
const float CIRCLE_RADIUS = 0.5f;
const int SPRITES = 10000;
const int SPRITE_FRAMES = 40;
const int WARM_UP_FRAMES = 5;
const int SCREEN = 512;

double processSeconds()
{
	timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void result(const char* key, double value)
{
	std::printf("%s %.6g\n", key, value);
}

// ---------------------------------------------------------------------------
// The scenes' geometry (main.lua of the LÖVE side builds the same)
// ---------------------------------------------------------------------------

/** Centres of unit boxes in pyramids side by side on a ground whose top is y = 0 (y grows downwards). */
std::vector<b2Vec2> pyramidBoxes(int boxes, int pyramids)
{
	std::vector<b2Vec2> centres;
	const int perPyramid = boxes / pyramids;
	for (int p = 0; p < pyramids; ++p)
	{
		const float left = float(p) * 60.0f;
		int made = 0;
		for (int row = 0; made < perPyramid; ++row)
		{
			const int width = 32 - row;
			for (int i = 0; i < width && made < perPyramid; ++i, ++made)
				centres.push_back(b2Vec2(left + (float(i) + 0.5f * float(row)) * 1.25f, -0.6f - float(row) * 1.2f));
		}
	}
	return centres;
}

/** Centres of the circles dropped into the bin, row by row, odd rows shifted. */
std::vector<b2Vec2> binCircles()
{
	std::vector<b2Vec2> centres;
	for (int row = 0; row < CIRCLE_ROWS; ++row)
		for (int i = 0; i < CIRCLE_COLUMNS; ++i)
			centres.push_back(b2Vec2(1.0f + float(i) * 0.95f + float(row % 2) * 0.3f, -1.0f - float(row) * 1.1f));
	return centres;
}

/** The static boxes of a scene: centre x, centre y, half width, half height. */
struct Wall
{
	float x, y, hw, hh;
};

const Wall PYRAMID_GROUND[] = {{100.0f, 0.5f, 150.0f, 0.5f}};
// The bin: 40 wide inside, walls 70 high.
const Wall BIN[] = {{20.0f, 0.5f, 21.0f, 0.5f}, {-0.5f, -35.0f, 0.5f, 35.0f}, {40.5f, -35.0f, 0.5f, 35.0f}};

// The game's bodies turn with an angular damping of 1; the other sides are made the same.
const float ANGULAR_DAMPING = 1.0f;
const float BOX_FRICTION = 0.6f;
const float CIRCLE_FRICTION = 0.3f;
const float CIRCLE_RESTITUTION = 0.5f;

// ---------------------------------------------------------------------------
// Ours: the game's physics world with its script table
// ---------------------------------------------------------------------------

/** Rolling sounds go nowhere. */
class SilentSink : public frame::SoundSink
{
public:
	int playLooped(const char*, float, int) override { return -1; }
	bool isPlaying(int) override { return false; }
	void setVolume(int, float) override {}
	void stop(const char*) override {}
};

/** The game table the frame and the contact handler talk to, with the physics world. */
struct Game
{
	lang::Ptr<lua::LuaState> state;
	lang::Ptr<lua::LuaObject> table;
	std::unique_ptr<physics::TableContactScript> script;
	std::unique_ptr<physics::PhysicsWorld> physics;
	SilentSink sounds;
	std::unique_ptr<frame::FrameStep> frame;

	explicit Game(const char* handler)
	{
		state = new lua::LuaState();
		table = new lua::LuaObject(state.get());
		script.reset(new physics::TableContactScript(*table));
		physics.reset(new physics::PhysicsWorld(state.get(), nullptr, *script));
		frame.reset(new frame::FrameStep(*physics, *table, sounds));
		const std::string code = std::string("objects = {world = {}, joints = {}}\n"
											 "scoreTable = {blocks = {score = 0}}\n"
											 "deadBlocks = {}\n"
											 "callbacks = 0\n"
											 "function removeBlocks() end\n"
											 "function projectileCollision() end\n") +
			handler;
		io::ByteArrayInputStream in(code.data(), int(code.size()));
		state->compile(in, "scene.lua", table.get());
		physics->setGameTable(*table);
		physics->setObjectsTable(table->getTable("objects"));
		physics->setDeadList(table->getTable("deadBlocks"));
	}

	void walls(const Wall* walls, size_t count)
	{
		for (size_t i = 0; i < count; ++i)
		{
			const Wall& w = walls[i];
			physics->createBox("wall" + std::to_string(i), "", w.x, w.y, 2.0f * w.hw, 2.0f * w.hh, 0.0f, 0.6f, 0.0f, true, false, 0.0f);
		}
	}
};

/** A block handler that counts its calls, as a game's would look at its arguments. */
const char* const COUNTING_HANDLER = "function blockCollision(a, b, impact, damaged)\n"
									 "  callbacks = callbacks + 1\n"
									 "end\n";
const char* const EMPTY_HANDLER = "function blockCollision() end\n";

void oursPyramids(int boxes, int pyramids, bool publish, const char* key)
{
	Game game(EMPTY_HANDLER);
	game.walls(PYRAMID_GROUND, 1);
	int n = 0;
	for (const b2Vec2& c : pyramidBoxes(boxes, pyramids))
		game.physics->createBox("box" + std::to_string(n++), "", c.x, c.y, 1.0f, 1.0f, 1.0f, BOX_FRICTION, 0.0f, true, false, 1.0f);
	// Physics alone: the contact handler reports nothing (as LÖVE without callbacks).
	game.physics->setEditing(true);
	const double start = processSeconds();
	for (int i = 0; i < PYRAMID_STEPS; ++i)
	{
		if (publish)
			game.frame->simulate(STEP);
		else
			game.physics->step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
	}
	const double seconds = processSeconds() - start;
	result(key, seconds * 1000.0 / PYRAMID_STEPS);
	result("bodies", n);
}

/** Times each contact's start as a listener sees it: from its entry to its return. */
class CallbackClock
{
public:
	CallbackClock()
	{
		// What one reading of the clock costs, taken off every callback.
		const int n = 10000;
		const double start = wallSeconds();
		for (int i = 0; i < n; ++i)
			wallSeconds();
		m_overhead = (wallSeconds() - start) / n;
	}

	template<class F>
	void time(F callback)
	{
		const double start = wallSeconds();
		callback();
		m_seconds += wallSeconds() - start - m_overhead;
		++m_calls;
	}

	double microsecondsPerCall() const { return m_calls ? m_seconds * 1e6 / double(m_calls) : 0.0; }
	int calls() const { return m_calls; }

private:
	double m_overhead = 0;
	double m_seconds = 0;
	int m_calls = 0;
};

/** The game's contact handler, each contact's start timed. */
class TimedHandler : public b2ContactListener
{
public:
	explicit TimedHandler(b2ContactListener& handler) :
		m_handler(handler)
	{
	}

	void BeginContact(b2Contact* contact) override
	{
		clock.time([&] { m_handler.BeginContact(contact); });
	}
	void EndContact(b2Contact* contact) override { m_handler.EndContact(contact); }
	void PreSolve(b2Contact* contact, const b2Manifold* manifold) override { m_handler.PreSolve(contact, manifold); }
	void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override { m_handler.PostSolve(contact, impulse); }

	CallbackClock clock;

private:
	b2ContactListener& m_handler;
};

void circleResults(double msPerStep, double callbacks, double usPerCallback)
{
	result("ms_per_step", msPerStep);
	result("callbacks", callbacks);
	result("us_per_callback", usPerCallback);
	result("bodies", CIRCLE_ROWS * CIRCLE_COLUMNS);
}

void oursCircles()
{
	Game game(COUNTING_HANDLER);
	game.walls(BIN, sizeof(BIN) / sizeof(BIN[0]));
	int n = 0;
	for (const b2Vec2& c : binCircles())
		game.physics->createCircle("ball" + std::to_string(n++), "", c.x, c.y, CIRCLE_RADIUS, 1.0f, CIRCLE_FRICTION, CIRCLE_RESTITUTION,
			true, false, 1.0f);
	TimedHandler handler(game.physics->contacts());
	game.physics->world().SetContactListener(&handler);
	const double start = processSeconds();
	for (int i = 0; i < CIRCLE_STEPS; ++i)
		game.physics->step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
	const double ms = (processSeconds() - start) * 1000.0 / CIRCLE_STEPS;
	const double callbacks = game.table->getNumber("callbacks");
	if (int(callbacks) != handler.clock.calls())
		std::fprintf(stderr, "compare_scenes: %d contacts began, the script saw %d\n", handler.clock.calls(), int(callbacks));
	circleResults(ms, callbacks, handler.clock.microsecondsPerCall());
}

// ---------------------------------------------------------------------------
// Raw: Box2D and the Lua C API, nothing of ours in between
// ---------------------------------------------------------------------------

struct RawScene
{
	std::unique_ptr<b2World> world;
	std::vector<b2Body*> bodies;
};

void rawWalls(b2World& world, const Wall* walls, size_t count)
{
	for (size_t i = 0; i < count; ++i)
	{
		b2BodyDef def;
		def.position.Set(walls[i].x, walls[i].y);
		b2Body* body = world.CreateBody(&def);
		b2PolygonShape shape;
		shape.SetAsBox(walls[i].hw, walls[i].hh);
		b2FixtureDef fixture;
		fixture.shape = &shape;
		fixture.friction = 0.6f;
		body->CreateFixture(&fixture);
	}
}

b2Body* rawBody(b2World& world, const b2Vec2& at, const b2Shape& shape, float friction, float restitution, uintptr_t index)
{
	b2BodyDef def;
	def.type = b2_dynamicBody;
	def.position = at;
	def.angularDamping = ANGULAR_DAMPING;
	def.userData.pointer = index;
	b2Body* body = world.CreateBody(&def);
	b2FixtureDef fixture;
	fixture.shape = &shape;
	fixture.density = 1.0f;
	fixture.friction = friction;
	fixture.restitution = restitution;
	body->CreateFixture(&fixture);
	return body;
}

/** A fresh Lua state of the same (float) interpreter the game runs. */
lua_State* rawLua()
{
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	return L;
}

void rawPyramids(int boxes, int pyramids, bool publish, const char* key)
{
	RawScene scene;
	scene.world.reset(new b2World(physics::PhysicsWorld::GRAVITY));
	scene.world->SetAutoClearForces(false);
	rawWalls(*scene.world, PYRAMID_GROUND, 1);
	b2PolygonShape box;
	box.SetAsBox(0.5f, 0.5f);
	uintptr_t n = 0;
	for (const b2Vec2& c : pyramidBoxes(boxes, pyramids))
		scene.bodies.push_back(rawBody(*scene.world, c, box, BOX_FRICTION, 0.0f, n++));

	// One script table per body, held by a registry reference.
	lua_State* L = rawLua();
	std::vector<int> refs;
	for (size_t i = 0; i < scene.bodies.size(); ++i)
	{
		lua_newtable(L);
		refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
	}

	const double start = processSeconds();
	for (int i = 0; i < PYRAMID_STEPS; ++i)
	{
		scene.world->Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
		if (!publish)
			continue;
		for (size_t b = 0; b < scene.bodies.size(); ++b)
		{
			const b2Body* body = scene.bodies[b];
			lua_rawgeti(L, LUA_REGISTRYINDEX, refs[b]);
			lua_pushnumber(L, body->GetPosition().x);
			lua_setfield(L, -2, "x");
			lua_pushnumber(L, body->GetPosition().y);
			lua_setfield(L, -2, "y");
			lua_pushnumber(L, body->GetAngle());
			lua_setfield(L, -2, "angle");
			lua_pop(L, 1);
		}
	}
	const double seconds = processSeconds() - start;
	lua_close(L);
	result(key, seconds * 1000.0 / PYRAMID_STEPS);
	result("bodies", double(scene.bodies.size()));
}

/** Calls the script's handler with the two bodies' indices at each contact's start. */
class RawListener : public b2ContactListener
{
public:
	RawListener(lua_State* L, int handler) :
		m_L(L),
		m_handler(handler)
	{
	}

	void BeginContact(b2Contact* contact) override
	{
		clock.time([&] {
			lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_handler);
			lua_pushinteger(m_L, lua_Integer(contact->GetFixtureA()->GetBody()->GetUserData().pointer));
			lua_pushinteger(m_L, lua_Integer(contact->GetFixtureB()->GetBody()->GetUserData().pointer));
			if (lua_pcall(m_L, 2, 0, 0) != 0)
				lua_pop(m_L, 1);
		});
	}

	CallbackClock clock;

private:
	lua_State* m_L;
	int m_handler;
};

void rawCircles()
{
	b2World world(physics::PhysicsWorld::GRAVITY);
	world.SetAutoClearForces(false);
	rawWalls(world, BIN, sizeof(BIN) / sizeof(BIN[0]));
	b2CircleShape circle;
	circle.m_radius = CIRCLE_RADIUS;
	uintptr_t n = 0;
	for (const b2Vec2& c : binCircles())
		rawBody(world, c, circle, CIRCLE_FRICTION, CIRCLE_RESTITUTION, n++);

	lua_State* L = rawLua();
	const char* code = "callbacks = 0\n"
					   "return function(a, b) callbacks = callbacks + 1 end\n";
	if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0)
		throw lang::Exception(lang::Format("raw handler: {0}", std::string(lua_tostring(L, -1))));
	const int handler = luaL_ref(L, LUA_REGISTRYINDEX);
	RawListener listener(L, handler);
	world.SetContactListener(&listener);

	const double start = processSeconds();
	for (int i = 0; i < CIRCLE_STEPS; ++i)
		world.Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
	const double ms = (processSeconds() - start) * 1000.0 / CIRCLE_STEPS;
	lua_getglobal(L, "callbacks");
	const double callbacks = lua_tonumber(L, -1);
	lua_close(L);
	circleResults(ms, callbacks, listener.clock.microsecondsPerCall());
}

// ---------------------------------------------------------------------------
// Sprites: a script loop through res.drawSprite
// ---------------------------------------------------------------------------

/**
 * One atlas of 256 x 320: 256 sprites of 4 x 4 in its top 64 rows ("s4_0" ..
 * "s4_255"), 64 sprites of 32 x 32 below them ("s32_0" .. "s32_63").
 */
lang::Ptr<game::SpriteSheet> makeAtlas(gr::Context* context)
{
	const int width = 256;
	const int height = 320;
	std::vector<uint32_t> pixels(size_t(width * height));
	for (size_t i = 0; i < pixels.size(); ++i)
		pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
	lang::Ptr<gr::Image> image = context->createImage(width, height, 0, gr::SurfaceFormat::A8B8G8R8, gr::Context::USAGE_STATIC);
	image->blt(0, 0, pixels.data(), width * 4, 0, width, height, gr::SurfaceFormat::A8B8G8R8);
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
	for (int cell = 0; cell < 256; ++cell)
		sheet->createSprite("s4_" + std::to_string(cell), (cell % 16) * 4, (cell / 16) * 4, 4, 4, 0, 0);
	for (int cell = 0; cell < 64; ++cell)
		sheet->createSprite("s32_" + std::to_string(cell), (cell % 8) * 32, 64 + (cell / 8) * 32, 32, 32, 0, 0);
	return sheet;
}

std::string spriteScript(int size)
{
	const int cells = size == 4 ? 256 : 64;
	return "names = {}\n"
		   "for i = 0, " +
		std::to_string(cells - 1) + " do names[i + 1] = 's" + std::to_string(size) + "_' .. i end\n" +
		"function frame()\n"
		"  local draw = res.drawSprite\n"
		"  for i = 0, " +
		std::to_string(SPRITES - 1) + " do\n" + "    draw(names[i % " + std::to_string(cells) + " + 1], (i * 7) % " +
		std::to_string(SCREEN - size) + ", (i * 13) % " + std::to_string(SCREEN - size) + ")\n" + "  end\n" + "end\n";
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0.0 : values[values.size() / 2];
}

int oursSprites(int size)
{
	benchgl::HeadlessGl gl(2, SCREEN, SCREEN);
	if (!gl.ok())
		throw lang::Exception(lang::Format("SDL: {0}", gl.error()));
	{
		lang::Ptr<gr::Context> context = gl.createContext();
		lang::Ptr<lua::LuaState> lua = new lua::LuaState();
		lang::Ptr<game::LuaResources> res = new game::LuaResources(lua.get(), context.get());
		lang::Ptr<game::SpriteSheet> sheet = makeAtlas(context.get());
		res->getResources()->addSpriteSheet("atlas", sheet.get());
		lang::Ptr<lua::LuaObject> game = new lua::LuaObject(lua.get());
		game->setTable("res", *res);
		const std::string code = spriteScript(size);
		io::ByteArrayInputStream script(code.data(), int(code.size()));
		lua->compile(script, "sprites.lua", game.get());

		std::vector<double> scriptMs;
		std::vector<double> frameMs;
		int drawCalls = 0;
		for (int f = 0; f < WARM_UP_FRAMES + SPRITE_FRAMES; ++f)
		{
			const double start = wallSeconds();
			context->stats.reset();
			{
				gr::Context::RenderScene scene(context.get());
				context->clear(0xFF000000, true, false, false);
				const double scriptStart = wallSeconds();
				game->call("frame");
				if (f >= WARM_UP_FRAMES)
					scriptMs.push_back((wallSeconds() - scriptStart) * 1000.0);
			}
			context->present();
			unsigned char pixel[4];
			gr::gles2::gl.ReadPixels(0, 0, 1, 1, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixel);
			if (f >= WARM_UP_FRAMES)
				frameMs.push_back((wallSeconds() - start) * 1000.0);
			drawCalls = context->stats.drawCalls;
		}
		result("script_ms", median(scriptMs));
		result("frame_ms", median(frameMs));
		result("draw_calls", drawCalls);
		game = nullptr;
		res = nullptr;
	}
	return 0;
}

int usage()
{
	std::fputs("usage: compare_scenes pyramids500|pyramids2000|circles|sprites4|sprites32 ours|raw\n", stderr);
	return 2;
}

int run(const std::string& scene, const std::string& side)
{
	const bool ours = side == "ours";
	if (!ours && side != "raw")
		return usage();
	if (scene == "pyramids500" || scene == "pyramids2000")
	{
		const int boxes = scene == "pyramids500" ? 500 : 2000;
		const int pyramids = boxes / 500;
		for (int publish = 0; publish < 2; ++publish)
		{
			const char* key = publish ? "publish_ms_per_step" : "physics_ms_per_step";
			if (ours)
				oursPyramids(boxes, pyramids, publish != 0, key);
			else
				rawPyramids(boxes, pyramids, publish != 0, key);
		}
		return 0;
	}
	if (scene == "circles")
	{
		if (ours)
			oursCircles();
		else
			rawCircles();
		return 0;
	}
	if (scene == "sprites4" || scene == "sprites32")
	{
		if (!ours)
			return usage();
		return oursSprites(scene == "sprites4" ? 4 : 32);
	}
	return usage();
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return usage();
	try
	{
		return run(argv[1], argv[2]);
	}
	catch (const std::exception& e)
	{
		std::fprintf(stderr, "compare_scenes: %s\n", e.what());
		return 1;
	}
}
