// Cost of the game's physics over raw Box2D: pyramids of boxes built through
// the game's creation methods and stepped through its step (contact filter
// and listener, spring tuning, error hand-over), against the same scene in a
// bare Box2D world; and the cost of publishing every object's state into its
// script table.
//
// Each iteration builds a fresh scene (not timed) and times STEPS steps of
// 1/30 s from its start, so both sides see the same settling (the pyramids
// stay awake). The counter ms_per_step is the figure to compare; it counts
// the thread's CPU time, so other work on a busy machine does not enter it.
#include "physics/ContactScript.h"
#include "physics/PhysicsWorld.h"
#include "physics/StatePublisher.h"

#include <io/ByteArrayInputStream.h>
#include <lua/LuaState.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{

/** CPU seconds of the calling thread. */
double threadSeconds()
{
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const float STEP = 1.0f / 30.0f;
const int VELOCITY_ITERATIONS = 10;
const int POSITION_ITERATIONS = 10;
const int STEPS = 90;

/** Box centres of pyramids of boxes in total, side by side on a ground whose top is y = 0. */
std::vector<b2Vec2> pyramidBoxes(int boxes, int pyramids)
{
	std::vector<b2Vec2> centres;
	int perPyramid = boxes / pyramids;
	for (int p = 0; p < pyramids; ++p)
	{
		float left = p * 60.0f;
		int made = 0;
		for (int row = 0; made < perPyramid; ++row)
		{
			int width = 32 - row;
			for (int i = 0; i < width && made < perPyramid; ++i, ++made)
				centres.push_back(b2Vec2(left + (i + 0.5f * row) * 1.25f, -0.6f - row * 1.2f));
		}
	}
	return centres;
}

/** The same scene in a bare world: same bodies, shapes and materials, no listener, no records. */
std::unique_ptr<b2World> rawScene(const std::vector<b2Vec2>& boxes)
{
	std::unique_ptr<b2World> world(new b2World(physics::PhysicsWorld::GRAVITY));
	world->SetAllowSleeping(true);
	world->SetAutoClearForces(false);
	b2BodyDef groundDef;
	groundDef.position.Set(100.0f, 0.5f);
	b2Body* ground = world->CreateBody(&groundDef);
	b2PolygonShape groundShape;
	groundShape.SetAsBox(150.0f, 0.5f);
	ground->CreateFixture(&groundShape, 0.0f);
	b2PolygonShape box;
	box.SetAsBox(0.5f, 0.5f);
	for (const b2Vec2& c : boxes)
	{
		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.position = c;
		def.angularDamping = 1.0f;
		b2Body* body = world->CreateBody(&def);
		b2FixtureDef fixture;
		fixture.shape = &box;
		fixture.density = 1.0f;
		fixture.friction = 0.6f;
		fixture.restitution = 0.0f;
		body->CreateFixture(&fixture);
	}
	return world;
}

/** The game side: a script state with collision handlers, and the physics world. */
struct Game
{
	lua::LuaState state;
	lua::LuaTable table;
	physics::TableContactScript script;
	physics::PhysicsWorld physics;

	Game() :
		table(&state),
		script(table),
		physics(&state, nullptr, script)
	{
		state.globals().setTable("game", table);
		std::string code = "game.objects = {world = {}, joints = {}}\n"
						   "game.scoreTable = {blocks = {score = 0}}\n"
						   "game.deadBlocks = {}\n"
						   "function game.blockCollision() end\n"
						   "function game.projectileCollision() end\n";
		io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
		state.compile(in, "bench.lua", nullptr);
		physics.setGameTable(table);
		physics.setObjectsTable(table.getTable("objects"));
		physics.setDeadList(table.getTable("deadBlocks"));
	}

	void build(const std::vector<b2Vec2>& boxes)
	{
		physics.createBox("ground", "", 100.0f, 0.5f, 300.0f, 1.0f, 0.0f, 0.6f, 0.0f, true, false, 0.0f);
		int n = 0;
		for (const b2Vec2& c : boxes)
			physics.createBox("box" + std::to_string(n++), "", c.x, c.y, 1.0f, 1.0f, 1.0f, 0.6f, 0.0f, true, false, 1.0f);
	}
};

void setCounters(benchmark::State& bench, double seconds, int bodies)
{
	double steps = static_cast<double>(bench.iterations()) * STEPS;
	bench.counters["ms_per_step"] = seconds * 1000.0 / steps;
	bench.counters["bodies"] = bodies;
}

void rawBox2D(benchmark::State& bench)
{
	std::vector<b2Vec2> boxes = pyramidBoxes(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
	double seconds = 0;
	for (auto _ : bench)
	{
		bench.PauseTiming();
		std::unique_ptr<b2World> world = rawScene(boxes);
		bench.ResumeTiming();
		double start = threadSeconds();
		for (int i = 0; i < STEPS; ++i)
			world->Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
		seconds += threadSeconds() - start;
		bench.PauseTiming();
		world.reset();
		bench.ResumeTiming();
	}
	setCounters(bench, seconds, static_cast<int>(boxes.size()));
}

void gameStep(benchmark::State& bench, bool publish)
{
	std::vector<b2Vec2> boxes = pyramidBoxes(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
	double seconds = 0;
	for (auto _ : bench)
	{
		bench.PauseTiming();
		std::unique_ptr<Game> game(new Game());
		game->build(boxes);
		bench.ResumeTiming();
		double start = threadSeconds();
		for (int i = 0; i < STEPS; ++i)
		{
			game->physics.step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
			if (publish)
				physics::publishBodyStates(game->physics);
		}
		seconds += threadSeconds() - start;
		bench.PauseTiming();
		game.reset();
		bench.ResumeTiming();
	}
	setCounters(bench, seconds, static_cast<int>(boxes.size()));
}

void gamePhysics(benchmark::State& bench)
{
	gameStep(bench, false);
}

void gamePhysicsAndPublishing(benchmark::State& bench)
{
	gameStep(bench, true);
}

/** Publishing alone: every object's state into its table, per call and per 1000 bodies. */
void publishing(benchmark::State& bench)
{
	Game game;
	game.build(pyramidBoxes(static_cast<int>(bench.range(0)), 4));
	game.physics.step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
	double start = threadSeconds();
	for (auto _ : bench)
		physics::publishBodyStates(game.physics);
	double seconds = threadSeconds() - start;
	double bodies = static_cast<double>(game.physics.objects().size());
	bench.counters["us_per_1000_bodies"] = seconds * 1e6 / (static_cast<double>(bench.iterations()) * bodies / 1000.0);
	bench.counters["bodies"] = bodies;
}

} // namespace

// Interleaved so that both sides run under the same machine load.
BENCHMARK(rawBox2D)->Args({500, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gamePhysics)->Args({500, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gamePhysicsAndPublishing)->Args({500, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rawBox2D)->Args({2000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gamePhysics)->Args({2000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gamePhysicsAndPublishing)->Args({2000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(publishing)->Arg(2000)->Unit(benchmark::kMicrosecond);
