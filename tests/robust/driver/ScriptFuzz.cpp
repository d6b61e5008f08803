// Calls every native method the scripts can reach with wrong, missing, huge,
// negative, NaN, infinite, nil, wrong-type, huge-text and table arguments:
// the methods of the game table, "res", "particles", the dynamic handler,
// "WebView" when there is one, and every table of native methods that a
// call returns. The targets are found at run time by walking the tables.
// Calls are made from the main script and from inside the collision
// handlers (a small world keeps bodies colliding), the script's update and
// draw, coroutines, and metamethods and function arguments that the native
// methods run; frames run between them.
//
// Every call must return or end with a script error that carries a message;
// a crash, an abort, a sanitizer report or a call that does not return
// within the watchdog's limit fails the run (exit status not 0).
//
//   robust_script_fuzz [--seed N] [--calls N] [--seconds S] [--verbose] [--stats]
//                      [--bundle DIR] [--documents DIR]

#include "FakeContext.h"
#include "FlindorTestSupport.h"

#include "Flindor.h"
#include "GameLua.h"
#include "files/DeviceIdentity.h"
#include "files/GameSettings.h"
#include "physics/PhysicsWorld.h"

#include <io/detail/detail.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <pf/Launcher.h>

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace
{

// --- the values ------------------------------------------------------------------------------

struct Value
{
	const char* name;
	const char* expression;
	/** A value a well-meaning script might pass (small numbers, known names, plain tables). */
	bool plausible;
};

// Built by a chunk with the globals as environment; `huge`, `deep`, `cyclic` and `trap` are its locals.
const Value VALUES[] = {
	{"nil", "nil", true},
	{"true", "true", true},
	{"false", "false", true},
	{"0", "0", true},
	{"1", "1", true},
	{"2", "2", true},
	{"3", "3", true},
	{"0.5", "0.5", true},
	{"10", "10", true},
	{"100", "100", true},
	{"-1", "-1", false},
	{"-0.5", "-0.5", false},
	{"-100000", "-100000", false},
	{"1e-30", "1e-30", false},
	{"255", "255", true},
	{"256", "256", false},
	{"65536", "65536", false},
	{"2^24", "2^24", false},
	{"2^31", "2^31", false},
	{"-2^31", "-2^31", false},
	{"2^32", "2^32", false},
	{"2^63", "2^63", false},
	{"1e30", "1e30", false},
	{"-1e30", "-1e30", false},
	{"inf", "1/0", false},
	{"-inf", "-1/0", false},
	{"nan", "0/0", false},
	{"''", "''", false},
	{"'a'", "'a'", true},
	{"'P'", "'P'", true},
	{"'K'", "'K'", true},
	{"'Ground'", "'Ground'", true},
	{"'fuzzJoint'", "'fuzzJoint'", true},
	{"'world'", "'world'", true},
	{"'0'", "'0'", true},
	{"'-1'", "'-1'", false},
	{"'nan'", "'nan'", false},
	{"'1e999'", "'1e999'", false},
	{"'%s%s%n%x'", "'%s%s%n%x'", false},
	{"'a\\0b'", "'a\\0b'", false},
	{"'../fuzz-escape'", "'../fuzz-escape'", false},
	{"invalid UTF-8", "'\\255\\254\\195(\\226\\130'", false},
	{"umlauts(10000 bytes)", "string.rep('\\195\\164', 5000)", false},
	{"'\\n\\t...'", "'line\\nnext\\tcol\\r\\n\\n'", false},
	{"'/'", "'/'", false},
	{"'wood'", "'wood'", true},
	{"'data_ipad/none.png'", "'data_ipad/none.png'", true},
	{"'level1'", "'level1'", true},
	{"'ui'", "'ui'", true},
	{"'logo'", "'logo'", true},
	{"'http://127.0.0.1:9/'", "'http://127.0.0.1:9/'", false},
	{"'yyy...'(300)", "string.rep('y', 300)", false},
	{"'xxx...'(1 MiB)", "huge", false},
	{"{}", "{}", true},
	{"{1,2,3}", "{1, 2, 3}", true},
	{"{x=1,y=2}", "{x = 1, y = 2, name = 'P', r = 1, g = 1, b = 1, a = 1}", true},
	{"{x=nan,...}", "{x = 0/0, y = 1/0, w = -1, h = 1e30, name = 'P', type = 0, end1 = 'P', end2 = 'K'}", false},
	{"{joint}", "{type = 0, name = 'fuzzJoint', end1 = 'P', end2 = 'K'}", true},
	{"{block}", "{name = 'B', x = 5, y = 5, w = 1, h = 1, block = {materials = {m = {density = 1}}, shapes = {q = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}}, fixtures = {{shape = 'q', material = 'm'}}}}", true},
	{"{strings}", "{'a', 'b', 'P', 'K', 5, {}}", false},
	{"deep", "deep", false},
	{"cyclic", "cyclic", false},
	{"trap", "trap", false},
	{"function", "function() end", false},
	{"erring function", "function() error('from a function argument') end", false},
	{"coroutine", "coroutine.create(function() end)", false},
	{"{big array}", "big", false},
	{"meddling table", "meddling", false},
	{"meddling function", "meddlingFunction", false},
};
const int VALUE_COUNT = int(sizeof(VALUES) / sizeof(VALUES[0]));

std::string poolChunk()
{
	std::string chunk = "local huge = string.rep('x', 1048576)\n"
						"local deep = {} do local t = deep for i = 1, 250 do t[1] = {} t.next = t[1] t = t[1] end end\n"
						"local cyclic = {} cyclic.self = cyclic cyclic[1] = cyclic cyclic.name = cyclic\n"
						"local trap = setmetatable({}, {__index = function() error('trap read') end,\n"
						"  __newindex = function() error('trap write') end, __len = function() error('trap length') end})\n"
						"local big = {} for i = 1, 20000 do big[i] = i end\n"
						"local meddling = setmetatable({}, {__index = function(t, k) __fuzzNested('a table read') return nil end,\n"
						"  __len = function() __fuzzNested('a length') return 3 end})\n"
						"local meddlingFunction = function() __fuzzNested('a function argument') end\n"
						"__fuzzPool = {}\n";
	for (int i = 0; i < VALUE_COUNT; ++i)
		chunk += "__fuzzPool[" + std::to_string(i + 1) + "] = " + VALUES[i].expression + "\n";
	return chunk;
}

// --- what runs now, for the reports of a crash or a hang ---------------------------------------

char g_current[4096];
std::atomic<int64_t> g_callStarted{0};
std::atomic<bool> g_inCall{false};
int g_watchdogSeconds = 20;

int64_t nowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void writeCurrent()
{
	const char* prefix = "\nrobust_script_fuzz: the last call was: ";
	ssize_t ignored = ::write(2, prefix, std::strlen(prefix));
	ignored = ::write(2, g_current, std::strlen(g_current));
	ignored = ::write(2, "\n", 1);
	(void)ignored;
}

void onFatalSignal(int signal)
{
	writeCurrent();
	std::signal(signal, SIG_DFL);
	std::raise(signal);
}

void setCurrent(const std::string& text)
{
	std::snprintf(g_current, sizeof(g_current), "%s", text.c_str());
}

// --- the host --------------------------------------------------------------------------------

class QuietSpawner : public pf::Launcher::Spawner
{
public:
	int spawned = 0;
	bool spawn(const std::vector<std::string>&) override
	{
		++spawned;
		return true;
	}
	bool run(const std::vector<std::string>&, std::string* output) override
	{
		output->clear();
		return false;
	}
};

struct Target
{
	std::string table;
	std::string method;
	int tableRef;
	/** For the methods of a handle (a userdata's metatable): the handle passed as self, else LUA_NOREF. */
	int selfRef = LUA_NOREF;
	/** The argument types the method asked for (learnt from its type errors; LUA_TNONE while unknown). */
	std::vector<int> types;
	long calls = 0;
	long returns = 0;
};

struct Counts
{
	long calls = 0;
	long errors = 0;
	/** The calls made from inside script callbacks, native calls and table reads, by where. */
	std::map<std::string, long> nestedCalls;
	long frames = 0;
	long emptyMessages = 0;
};

class Fuzzer
{
public:
	Fuzzer(Flindor& app, gr::test::FakeContext& context, unsigned seed, bool verbose) :
		m_app(app),
		m_context(context),
		m_state(*app.luaState()),
		m_random(seed),
		m_verbose(verbose)
	{
		s_self = this;
	}

	~Fuzzer()
	{
		lua_State* L = m_state.getLuaState();
		for (int ref : m_refs)
			luaL_unref(L, LUA_REGISTRYINDEX, ref);
		s_self = nullptr;
	}

	void prepare()
	{
		run("pool", poolChunk(), nullptr);
		lua_State* L = m_state.getLuaState();
		lua_getglobal(L, "__fuzzPool");
		for (int i = 0; i < VALUE_COUNT; ++i)
		{
			lua_rawgeti(L, -1, i + 1);
			m_valueTypes.push_back(lua_type(L, -1));
			lua_pop(L, 1);
		}
		m_poolRef = luaL_ref(L, LUA_REGISTRYINDEX);
		m_refs.push_back(m_poolRef);

		// The handlers' entry: a native function among the globals, not on any target table.
		lua_pushcfunction(L, &Fuzzer::nested);
		lua_setglobal(L, "__fuzzNested");
		m_state.globals().setTable("__fuzzGame", *m_app.game());
		run("dynamic handler", "createDynamicHandler('fuzzDynamic')", m_app.game());
		rebuildWorld();
		findTargets();
	}

	/** Two bodies on a collision course, a joint and collision handlers that make calls of their own. */
	void rebuildWorld()
	{
		const char* world = "local g = __fuzzGame\n"
							"g.setPhysicsEnabled(true)\n"
							"if type(g.objects) ~= 'table' then g.objects = {} end\n"
							"if type(g.objects.world) ~= 'table' then g.objects.world = {} end\n"
							"if type(g.scoreTable) ~= 'table' then g.scoreTable = {blocks = {score = 0}} end\n"
							"if type(g.deadBlocks) ~= 'table' then g.deadBlocks = {} end\n"
							"pcall(g.removeObject, 'P') pcall(g.removeObject, 'K')\n"
							"g.createBox('P', '', 0, 0, 1, 1, 2, 0, 0, true, true, 0)\n"
							"g.createBox('K', '', 1.5, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
							"g.setVelocity('P', 40, 0)\n"
							"g.setVelocity('K', -40, 0)\n"
							"pcall(g.removeObject, 'Q')\n"
							"g.createBox('Q', '', 3, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
							"g.setVelocity('Q', -60, 0)\n"
							"g.projectileCollision = function() __fuzzNested('a collision handler') end\n"
							"g.blockCollision = function() __fuzzNested('a collision handler') end\n"
							"g.update = function() __fuzzNested('the script update') end\n"
							"g.draw = function() __fuzzNested('the script draw') end\n"
							"g.__fuzzCoroutine = function() coroutine.resume(coroutine.create(function() __fuzzNested('a coroutine') end)) end\n";
		run("world", world, nullptr);
	}

	void findTargets()
	{
		lua_State* L = m_state.getLuaState();
		const int top = lua_gettop(L);
		// The game table, then the well-known tables among the globals and the game table's fields.
		lua_rawgeti(L, LUA_REGISTRYINDEX, m_app.game()->registryReference());
		addTable(L, "game");
		for (const char* name : {"res", "particles", "WebView", "fuzzDynamic"})
		{
			lua_getglobal(L, name);
			addTable(L, name);
			lua_rawgeti(L, LUA_REGISTRYINDEX, m_app.game()->registryReference());
			lua_getfield(L, -1, name);
			lua_remove(L, -2);
			addTable(L, name);
		}
		lua_settop(L, top);
	}

	/** The table on top (popped): its native methods become targets once. */
	void addTable(lua_State* L, const std::string& name, int selfRef = LUA_NOREF)
	{
		if (!lua_istable(L, -1) || m_seenTables.size() >= 64)
		{
			lua_pop(L, 1);
			return;
		}
		const void* address = lua_topointer(L, -1);
		for (const void* seen : m_seenTables)
		{
			if (seen == address)
			{
				lua_pop(L, 1);
				return;
			}
		}
		std::vector<std::string> methods;
		lua_pushnil(L);
		while (lua_next(L, -2))
		{
			if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
				methods.push_back(lua_tostring(L, -2));
			lua_pop(L, 1);
		}
		if (methods.empty())
		{
			lua_pop(L, 1);
			return;
		}
		m_seenTables.push_back(address);
		const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
		m_refs.push_back(ref);
		std::sort(methods.begin(), methods.end());
		for (const std::string& m : methods)
		{
			Target target;
			target.table = name;
			target.method = m;
			target.tableRef = ref;
			target.selfRef = selfRef;
			m_targets.push_back(target);
		}
		m_tableNames.push_back(name + " (" + std::to_string(methods.size()) + ")");
	}

	/** One call of a random method with random arguments. */
	void callOne(const char* inside = nullptr)
	{
		lua_State* L = m_state.getLuaState();
		const int top = lua_gettop(L);
		Target& target = m_targets[m_random() % m_targets.size()];
		// Half the time as many arguments as the method is known to ask for; else any number.
		int nargs = !target.types.empty() && m_random() % 2 ? int(target.types.size() + m_random() % 2) : int(m_random() % 9);
		// Now and then far too many.
		if (m_random() % 64 == 0)
			nargs = 100 + int(m_random() % 150);
		lua_checkstack(L, nargs + 8);
		// A handle's methods mostly get their handle as self; a table's now and then the table.
		const bool withSelf = target.selfRef != LUA_NOREF ? m_random() % 5 != 0 : m_random() % 5 == 0;
		const int hostility = int(m_random() % 4); // 0: plausible only; 1-3: more and more hostile

		lua_rawgeti(L, LUA_REGISTRYINDEX, target.tableRef);
		lua_getfield(L, -1, target.method.c_str());
		lua_remove(L, -2);
		std::string text = (inside ? std::string("[inside ") + inside + "] " : std::string()) + target.table + "." + target.method + "(";
		if (withSelf)
		{
			lua_rawgeti(L, LUA_REGISTRYINDEX, target.selfRef != LUA_NOREF ? target.selfRef : target.tableRef);
			text += "self";
		}
		lua_rawgeti(L, LUA_REGISTRYINDEX, m_poolRef);
		const int pool = lua_gettop(L);
		for (int i = 0; i < nargs; ++i)
		{
			int index = int(m_random() % VALUE_COUNT);
			if (hostility == 0 || int(m_random() % 4) >= hostility)
			{
				// A plausible value, of the type the method asked for at this place when it is known.
				const int wanted = !withSelf && size_t(i) < target.types.size() ? target.types[size_t(i)] : LUA_TNONE;
				while (!VALUES[index].plausible || (wanted != LUA_TNONE && m_valueTypes[size_t(index)] != wanted))
					index = int(m_random() % VALUE_COUNT);
			}
			lua_rawgeti(L, pool, index + 1);
			if (i > 0 || withSelf)
				text += ", ";
			text += VALUES[index].name;
		}
		lua_remove(L, pool);
		text += ")";
		setCurrent(text);
		if (m_verbose)
			std::fprintf(stderr, "%s\n", text.c_str());

		++m_counts.calls;
		if (inside)
			++m_counts.nestedCalls[inside];
		const int args = nargs + (withSelf ? 1 : 0);
		g_callStarted = nowMs();
		g_inCall = true;
		++target.calls;
		try
		{
			m_state.call(args, LUA_MULTRET);
			++target.returns;
			// A table of native methods that comes back (an object made by the call) becomes a target.
			for (int i = top + 1; i <= lua_gettop(L); ++i)
			{
				if (lua_istable(L, i))
				{
					lua_pushvalue(L, i);
					addTable(L, target.method + "()");
				}
				else if (lua_isuserdata(L, i) && lua_getmetatable(L, i))
				{
					// A handle made by the call (a web view, say): its methods become targets, called on it.
					lua_getfield(L, -1, "__index");
					lua_remove(L, -2);
					if (lua_istable(L, -1))
					{
						lua_pushvalue(L, i);
						const int selfRef = luaL_ref(L, LUA_REGISTRYINDEX);
						m_refs.push_back(selfRef);
						addTable(L, target.method + "() handle", selfRef);
					}
					else
						lua_pop(L, 1);
				}
			}
		}
		catch (const std::exception& e)
		{
			++m_counts.errors;
			if (!withSelf)
				learn(target, e.what());
			// throwException raises an empty message by design; every other error says what went wrong.
			if ((!e.what() || !*e.what()) && target.method != "throwException")
			{
				++m_counts.emptyMessages;
				std::fprintf(stderr, "robust_script_fuzz: an error without a message from %s\n", text.c_str());
			}
		}
		g_inCall = false;
		lua_settop(L, top);
	}

	/** A frame of the game (update and draw) and a step of the world. */
	void frame()
	{
		setCurrent("a frame");
		g_callStarted = nowMs();
		g_inCall = true;
		++m_counts.frames;
		try
		{
			m_app.update(1.0f / 60.0f, &m_context, 3);
		}
		catch (const std::exception&)
		{
		}
		setCurrent("a step of the world");
		for (int i = 0; i < 3; ++i)
		{
			try
			{
				m_app.game()->physicsWorld().step(1.0f / 30.0f, 10, 10);
			}
			catch (const std::exception&)
			{
			}
		}
		g_inCall = false;
	}

	void run(const char* what, const std::string& code, lua::LuaTable* environment)
	{
		setCurrent(std::string("the setup chunk ") + what);
		try
		{
			io::ByteArrayInputStream in(code.data(), int(code.size()));
			m_state.compile(in, what, environment);
		}
		catch (const std::exception& e)
		{
			if (m_verbose)
				std::fprintf(stderr, "setup %s: %s\n", what, e.what());
		}
	}

	void fuzz(long calls, double seconds)
	{
		// With a time, the calls run until it is over; else the number of calls.
		const int64_t end = nowMs() + int64_t(seconds * 1000);
		for (long i = 0; seconds > 0 ? nowMs() < end : i < calls; ++i)
		{
			callOne();
			if (i % 50 == 49)
				run("coroutine", "__fuzzCoroutine()", m_app.game());
			if (i % 25 == 24)
				frame();
			if (i % 100 == 99)
				rebuildWorld();
		}
	}

	/**
	 * From "Excepted type NUMBER at stack position 3 ..." (the engine's bindings) or
	 * "bad argument #3 to 'f' (number expected, got ...)" (the Lua C library's checks):
	 * the method wants a number third.
	 */
	static void learn(Target& target, const char* message)
	{
		static const char* const PREFIX = "Excepted type ";
		static const char* const LUA_PREFIX = "bad argument #";
		if (!message)
			return;
		char type[32] = {0};
		int position = 0;
		const char* luaCheck = std::strstr(message, LUA_PREFIX);
		if (std::strncmp(message, PREFIX, std::strlen(PREFIX)) == 0)
		{
			if (std::sscanf(message + std::strlen(PREFIX), "%31s at stack position %d", type, &position) != 2)
				return;
		}
		else if (luaCheck)
		{
			const char* open = std::strchr(luaCheck, '(');
			if (std::sscanf(luaCheck + std::strlen(LUA_PREFIX), "%d", &position) != 1 || !open ||
				std::sscanf(open + 1, "%31[a-z] expected", type) != 1)
				return;
			for (char* c = type; *c; ++c)
				*c = char(std::toupper(static_cast<unsigned char>(*c)));
		}
		else
			return;
		if (position < 1 || position > 16)
			return;
		const std::map<std::string, int> types = {{"NUMBER", LUA_TNUMBER}, {"STRING", LUA_TSTRING},
			{"BOOLEAN", LUA_TBOOLEAN}, {"TABLE", LUA_TTABLE}};
		const auto found = types.find(type);
		if (found == types.end())
			return;
		if (target.types.size() < size_t(position))
			target.types.resize(size_t(position), LUA_TNONE);
		target.types[size_t(position - 1)] = found->second;
	}

	/** Each method's calls and returns, and the argument types learnt. */
	void printStatistics() const
	{
		for (const Target& t : m_targets)
		{
			std::string types;
			for (int type : t.types)
				types += type == LUA_TNONE ? "?" : std::string(1, lua_typename(nullptr, type)[0]);
			std::fprintf(stderr, "  %s.%s: %ld calls, %ld returned, arguments %s\n", t.table.c_str(), t.method.c_str(),
				t.calls, t.returns, types.c_str());
		}
	}

	const Counts& counts() const { return m_counts; }
	size_t targetCount() const { return m_targets.size(); }
	const std::vector<std::string>& tableNames() const { return m_tableNames; }

private:
	Flindor& m_app;
	gr::test::FakeContext& m_context;
	lua::LuaState& m_state;
	std::mt19937 m_random;
	bool m_verbose;
	int m_poolRef = LUA_NOREF;
	std::vector<int> m_refs;
	std::vector<int> m_valueTypes;
	std::vector<const void*> m_seenTables;
	std::vector<Target> m_targets;
	std::vector<std::string> m_tableNames;
	Counts m_counts;
	int m_nestedDepth = 0;

	static Fuzzer* s_self;

	/**
	 * "__fuzzNested(where)": a few calls of its own from inside a collision
	 * handler, the script's update or draw, a coroutine, or a metamethod or
	 * function argument that a native method runs (not nested further).
	 */
	static int nested(lua_State* L)
	{
		Fuzzer* self = s_self;
		if (!self || self->m_nestedDepth > 0)
			return 0;
		const std::string where = lua_isstring(L, 1) ? lua_tostring(L, 1) : "somewhere";
		++self->m_nestedDepth;
		const int n = 1 + int(self->m_random() % 4);
		for (int i = 0; i < n; ++i)
			self->callOne(where.c_str());
		--self->m_nestedDepth;
		return 0;
	}
};

Fuzzer* Fuzzer::s_self = nullptr;

void watchdog()
{
	for (;;)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(250));
		if (g_inCall && nowMs() - g_callStarted > int64_t(g_watchdogSeconds) * 1000)
		{
			const char* text = "\nrobust_script_fuzz: a call did not return in time (a hang)";
			ssize_t ignored = ::write(2, text, std::strlen(text));
			(void)ignored;
			writeCurrent();
			_exit(4);
		}
	}
}

} // namespace

int main(int argc, char** argv)
{
	unsigned seed = 1;
	long calls = 2000;
	double seconds = 0;
	bool verbose = false;
	bool statistics = false;
	std::string bundle;
	std::string documents;
	for (int i = 1; i < argc; ++i)
	{
		const std::string a = argv[i];
		const bool more = i + 1 < argc;
		if (a == "--seed" && more)
			seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
		else if (a == "--calls" && more)
			calls = std::atol(argv[++i]);
		else if (a == "--seconds" && more)
			seconds = std::atof(argv[++i]);
		else if (a == "--bundle" && more)
			bundle = argv[++i];
		else if (a == "--documents" && more)
			documents = argv[++i];
		else if (a == "--watchdog" && more)
			g_watchdogSeconds = std::atoi(argv[++i]);
		else if (a == "--verbose")
			verbose = true;
		else if (a == "--stats")
			statistics = true;
		else
		{
			std::fprintf(stderr,
				"usage: %s [--seed N] [--calls N] [--seconds S] [--watchdog S] [--verbose] [--stats] [--bundle DIR] [--documents DIR]\n",
				argv[0]);
			return 1;
		}
	}
	// The calls write files (plain tables into the bundle, persistent ones into the documents): both are copies of their own.
	const std::string root = std::string(FLINDOR_BINARY_DIR) + "/tests/robust-scratch/script-fuzz-" + std::to_string(getpid());
	std::filesystem::remove_all(root);
	std::filesystem::create_directories(root);
	std::filesystem::copy(bundle.empty() ? testbundle::sampleBundle() : bundle, root + "/bundle",
		std::filesystem::copy_options::recursive);
	bundle = root + "/bundle";
	if (documents.empty())
		documents = root + "/documents";
	std::filesystem::create_directories(documents);

	if (__sanitizer_set_death_callback)
		__sanitizer_set_death_callback(&writeCurrent);
	for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
		std::signal(s, &onFatalSignal);
	std::thread(watchdog).detach();

	// What the methods print is not the run's concern; its report goes to standard error.
	if (!std::freopen("/dev/null", "w", stdout))
		return 1;

	io::detail::setAppdataPath(documents);
	io::detail::setBundlePath(bundle);
	files::setUniqueIDSource([] { return std::string("fuzz-device"); });
	QuietSpawner spawner;
	pf::Launcher::setSpawner(&spawner);

	long total = 0;
	{
		const files::GameSettings settings = files::GameSettings::load(bundle + "/flindor-settings.json");
		flindortest::FakeOS os;
		lang::Ptr<gr::test::FakeContext> context = new gr::test::FakeContext(1024, 768);
		std::unique_ptr<Flindor> app(new Flindor(&os, context.get(), settings));
		setCurrent("the start-up");
		app->update(1.0f / 60.0f, context.get(), 3);
		if (!app->game())
		{
			std::fprintf(stderr, "robust_script_fuzz: the game did not start\n");
			return 1;
		}
		Counts c;
		{
			Fuzzer fuzzer(*app, *context, seed, verbose);
			fuzzer.prepare();
			std::string tables;
			for (const std::string& t : fuzzer.tableNames())
				tables += " " + t;
			std::fprintf(stderr, "robust_script_fuzz: seed %u, %zu methods in the tables%s\n", seed, fuzzer.targetCount(),
				tables.c_str());
			fuzzer.fuzz(calls, seconds);
			c = fuzzer.counts();
			if (statistics)
				fuzzer.printStatistics();
		}
		total = c.calls;
		std::string nestedText;
		for (const auto& n : c.nestedCalls)
			nestedText += ", " + std::to_string(n.second) + " inside " + n.first;
		std::fprintf(stderr, "robust_script_fuzz: %ld calls (%s), %ld script errors, %ld frames, %ld errors without a message\n",
			c.calls, nestedText.empty() ? "none nested" : nestedText.substr(2).c_str(), c.errors, c.frames, c.emptyMessages);
		setCurrent("the shut-down");
		g_callStarted = nowMs();
		g_inCall = true;
		app.reset();
		g_inCall = false;
		if (c.emptyMessages > 0)
			return 5;
	}
	pf::Launcher::setSpawner(nullptr);
	files::setUniqueIDSource(nullptr);
	std::filesystem::remove_all(root);
	return total > 0 ? 0 : 6;
}
