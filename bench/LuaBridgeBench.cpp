// Cost of crossing the script bridge: a typed native method called from a
// Lua loop (against a plain C function as the floor), a raw method reading
// its arguments through lua::LuaArguments, and a native call of a script
// function by name.
#include <io/ByteArrayInputStream.h>
#include <lua/LuaArguments.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <string>

namespace
{

// Each timed iteration runs the script loop this many times, so the per-call figure is the
// iteration time divided by 1000: 20 µs per iteration reads as 20 ns per call.
const int CALLS_PER_LOOP = 1000;

class Target : public lua::LuaObject
{
public:
	explicit Target(lua::LuaState* state) :
		LuaObject(state)
	{
		// The typed methods get their Lua arguments converted by the bridge, while addRaw receives
		// the state and reads its arguments itself.
		registerMethod("add", this, &Target::add);
		registerMethod("setName", this, &Target::setName);
		registerLuaMethod("addRaw", this, &Target::addRaw);
	}

	float add(float a, float b)
	{
		// The sum builds up over every call, and each benchmark reads it after its loop, so the
		// calls' work is kept.
		m_sum += a + b;
		return m_sum;
	}

	// The string is taken by value, so each call also pays for converting the Lua string.
	void setName(std::string name, bool flag) { m_flag = flag && !name.empty(); }

	/** add with an optional second number. */
	int addRaw(lua::LuaState* state)
	{
		const lua::LuaArguments args(state);
		const float a = args.number(1);
		// A missing second argument reads as 0, so add(3) adds 3 + 0.
		const float b = args.number(2, 0.0f);
		return args.results(add(a, b));
	}

	float m_sum = 0;
	bool m_flag = false;
};

int plainAdd(lua_State* L)
{
	// The bare Lua C API with no bridge in between gives the floor the bridged calls are compared
	// against.
	lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
	return 1;
}

void compile(lua::LuaState& state, const std::string& code)
{
	io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
	state.compile(in, "bench.lua", nullptr);
}

void perCall(benchmark::State& bench, int callsPerIteration)
{
	// Seconds per call, printed with an SI prefix (n = nanoseconds).
	bench.counters["per_call"] = benchmark::Counter(callsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TypedMethodFromLuaLoop(benchmark::State& bench)
{
	lua::LuaState state;
	Target target(&state);
	state.globals().setTable("target", target);
	// Copying target.add into a local keeps the table lookup out of the loop, so only the crossing
	// itself is timed.
	compile(state, "function loop(n) local add = target.add for i = 1, n do add(i, 1) end end");
	for (auto _ : bench)
	{
		state.globals().pushMember("loop");
		state.pushNumber(CALLS_PER_LOOP);
		// The call passes one argument, n, and keeps no results, so the stack is left as it was
		// before the push.
		state.call(1, 0);
	}
	benchmark::DoNotOptimize(target.m_sum);
	perCall(bench, CALLS_PER_LOOP);
}
BENCHMARK(BM_TypedMethodFromLuaLoop);

void BM_TypedStringMethodFromLuaLoop(benchmark::State& bench)
{
	lua::LuaState state;
	Target target(&state);
	state.globals().setTable("target", target);
	compile(state, "function loop(n) local f = target.setName for i = 1, n do f('name', true) end end");
	for (auto _ : bench)
	{
		state.globals().pushMember("loop");
		state.pushNumber(CALLS_PER_LOOP);
		state.call(1, 0);
	}
	benchmark::DoNotOptimize(target.m_flag);
	perCall(bench, CALLS_PER_LOOP);
}
BENCHMARK(BM_TypedStringMethodFromLuaLoop);

void BM_RawArgumentsMethodFromLuaLoop(benchmark::State& bench)
{
	lua::LuaState state;
	Target target(&state);
	state.globals().setTable("target", target);
	compile(state, "function loop(n) local add = target.addRaw for i = 1, n do add(i, 1) end end");
	for (auto _ : bench)
	{
		state.globals().pushMember("loop");
		state.pushNumber(CALLS_PER_LOOP);
		state.call(1, 0);
	}
	benchmark::DoNotOptimize(target.m_sum);
	perCall(bench, CALLS_PER_LOOP);
}
BENCHMARK(BM_RawArgumentsMethodFromLuaLoop);

void BM_PlainCFunctionFromLuaLoop(benchmark::State& bench)
{
	lua::LuaState state;
	// The function is registered as a global on the raw state, not through a LuaObject.
	lua_register(state.getLuaState(), "plainAdd", plainAdd);
	compile(state, "function loop(n) local add = plainAdd for i = 1, n do add(i, 1) end end");
	for (auto _ : bench)
	{
		state.globals().pushMember("loop");
		state.pushNumber(CALLS_PER_LOOP);
		state.call(1, 0);
	}
	perCall(bench, CALLS_PER_LOOP);
}
BENCHMARK(BM_PlainCFunctionFromLuaLoop);

void BM_NativeCallOfScriptFunction(benchmark::State& bench)
{
	lua::LuaState state;
	Target target(&state);
	state.globals().setTable("target", target);
	// onHit becomes a field of target's table, which is where target.call looks it up by name.
	compile(state, "total = 0\nfunction target.onHit(name, x, y) total = total + x + y end");
	const std::string name = "block";
	for (auto _ : bench)
		target.call("onHit", name, 1.0f, 2.0f);
	// Each iteration makes exactly one call, so the per-call figure is the iteration time.
	perCall(bench, 1);
}
BENCHMARK(BM_NativeCallOfScriptFunction);

} // namespace
