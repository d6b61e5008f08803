#include "TableText.h"

#include "GameFiles.h"

#include <io/IOException.h>
#include <io/InputStream.h>
#include <lang/Format.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lua/ScriptError.h>

#include <lauxlib.h>
#include <lstate.h>
#include <lua.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>

namespace files
{

namespace
{

/** Processor seconds the calling thread has used. */
double threadSeconds()
{
	timespec now;
	if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
		return 0.0;
	return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class MemoryCap;

/** The memory cap's turn between instructions (below). */
void memoryCapTurn(MemoryCap* cap, lua_State* L);

/**
 * Runs text under an instruction budget and a time limit: text that runs for
 * ever (or nearly) fails like any other broken file instead of hanging the
 * game. Both are far above what any real save, level or definition table
 * needs. The time limit catches the instructions whose cost grows with their
 * operands (comparing or joining long strings), which the count alone cannot
 * see. It counts the processor time of the reading thread, the text's own
 * work: a process stopped or starved for a while does not make a good file
 * fail. The failure cannot be caught by the text itself.
 */
class InstructionBudget
{
public:
	/** memory: the cap the text runs within, given its turn between instructions; or null. */
	InstructionBudget(lua_State* L, const std::string& name, MemoryCap* memory = nullptr) :
		m_L(L),
		m_name(name),
		m_memory(memory),
		m_used(0),
		m_deadline(threadSeconds() + s_seconds.load()),
		m_outer(s_current),
		m_previousHook(lua_gethook(L)),
		m_previousMask(lua_gethookmask(L)),
		m_previousCount(lua_gethookcount(L))
	{
		s_current = this;
		lua_sethook(L, &InstructionBudget::hook, LUA_MASKCOUNT, STEP);
	}

	~InstructionBudget()
	{
		lua_sethook(m_L, m_previousHook, m_previousMask, m_previousCount);
		s_current = m_outer;
	}

	InstructionBudget(const InstructionBudget&) = delete;
	InstructionBudget& operator=(const InstructionBudget&) = delete;

	static std::atomic<double> s_seconds;

private:
	static const int STEP = 1000;

	lua_State* m_L;
	std::string m_name;
	MemoryCap* m_memory;
	long m_used;
	double m_deadline;
	InstructionBudget* m_outer;
	lua_Hook m_previousHook;
	int m_previousMask;
	int m_previousCount;

	static InstructionBudget* s_current;

	static void hook(lua_State* L, lua_Debug*)
	{
		InstructionBudget* budget = s_current;
		if (!budget)
			return;
		if (budget->m_memory)
			memoryCapTurn(budget->m_memory, L);
		budget->m_used += STEP;
		if (budget->m_used > GameFiles::MAX_TABLE_TEXT_INSTRUCTIONS)
		{
			lua::LuaState::raiseFailure(L, std::make_exception_ptr(lua::scriptException(L, lang::Format("{0}: the table text runs more than {1} instructions", budget->m_name, std::to_string(GameFiles::MAX_TABLE_TEXT_INSTRUCTIONS)))));
		}
		if (threadSeconds() > budget->m_deadline)
		{
			lua::LuaState::raiseFailure(L, std::make_exception_ptr(lua::scriptException(L, lang::Format("{0}: the table text runs longer than {1} seconds", budget->m_name, s_seconds.load()))));
		}
	}
};

InstructionBudget* InstructionBudget::s_current = nullptr;
std::atomic<double> InstructionBudget::s_seconds(GameFiles::MAX_TABLE_TEXT_SECONDS);

/**
 * Takes the string library out of reach while table text runs: strings
 * lose their metatable, so ("a"):rep(n) or s:find(pattern) in a file fail
 * like any broken text. Those functions run as single instructions however
 * long they take, so the instruction budget alone cannot stop them. The
 * metatable comes back when the scope ends, also when the text fails.
 */
class StringMethodsHidden
{
public:
	explicit StringMethodsHidden(lua_State* L) :
		m_L(L),
		m_ref(LUA_NOREF)
	{
		lua::LuaStackRestore restore(L);
		lua_pushliteral(L, "");
		if (!lua_getmetatable(L, -1))
			return;
		m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		lua_pushnil(L);
		lua_setmetatable(L, -2);
	}

	~StringMethodsHidden()
	{
		if (m_ref == LUA_NOREF)
			return;
		// Nothing here allocates: "" is interned and the reference's slot exists.
		lua::LuaStackRestore restore(m_L);
		lua_pushliteral(m_L, "");
		lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref);
		lua_setmetatable(m_L, -2);
		luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
	}

	StringMethodsHidden(const StringMethodsHidden&) = delete;
	StringMethodsHidden& operator=(const StringMethodsHidden&) = delete;

private:
	lua_State* m_L;
	int m_ref;
};

/**
 * Holds the scripts' finalisers while table text runs, so none runs in its
 * middle: a finaliser would find strings without their methods, and its
 * failure would become the text's. The collector goes on freeing garbage
 * meanwhile; the finalisers it finds wait (in the interpreter's own list)
 * and run at its first step after the text, however the text ended.
 */
class FinalisersHeld
{
public:
	explicit FinalisersHeld(lua_State* L) :
		m_L(L)
	{
		++G(L)->tmheld;
	}

	~FinalisersHeld() { --G(m_L)->tmheld; }

	FinalisersHeld(const FinalisersHeld&) = delete;
	FinalisersHeld& operator=(const FinalisersHeld&) = delete;

private:
	lua_State* m_L;
};

/** Bytes that table text of textSize bytes may add to the interpreter's memory. */
size_t memoryLimit(size_t textSize)
{
	return GameFiles::TABLE_TEXT_MEMORY_BASE + GameFiles::TABLE_TEXT_MEMORY_PER_BYTE * textSize;
}

/**
 * Caps what table text may add to the interpreter's memory: joining long
 * strings is one instruction, so a few lines of text could ask for
 * gigabytes before the instruction budget looks. Past the cap an allocation
 * fails, which fails the text like any broken file (failure() says so).
 * What the cap bounds is what the text holds, not all it ever allocated:
 * while the collector runs, a full collection frees the text's garbage
 * whenever what was added has gone halfway from what was held after the
 * last one to the cap (between instructions, where collecting is safe).
 * The interpreter's own allocator does the work throughout and is put back
 * when the scope ends.
 */
class MemoryCap
{
public:
	MemoryCap(lua_State* L, size_t limit) :
		m_L(L),
		m_limit(limit),
		m_grown(0),
		m_collectAt((long long)limit / 2),
		m_refused(false)
	{
		m_previous = lua_getallocf(L, &m_previousData);
		lua_setallocf(L, &MemoryCap::allocate, this);
	}

	~MemoryCap() { lua_setallocf(m_L, m_previous, m_previousData); }

	MemoryCap(const MemoryCap&) = delete;
	MemoryCap& operator=(const MemoryCap&) = delete;

	/** Between instructions: collects the text's garbage when it is due (see above). */
	void turn(lua_State* L)
	{
		if (m_grown <= m_collectAt || G(L)->GCthreshold == MAX_LUMEM)
			return;
		lua::LuaState::collectAll(L);
		// Halfway to the cap again, but not so near that it collects at every turn.
		const long long room = (long long)m_limit - m_grown;
		m_collectAt = m_grown + std::max(room / 2, (long long)m_limit / 32);
	}

	/** When the cap refused memory: the failure that says so, for the text of that name. */
	std::string failure(const std::string& name) const
	{
		if (!m_refused)
			return std::string();
		return lang::Format("{0}: not enough memory: the table text may hold at most {1} bytes", name,
			std::to_string(m_limit))
			.format();
	}

private:
	lua_State* m_L;
	lua_Alloc m_previous;
	void* m_previousData;
	/** Bytes the text may add to what the interpreter held when it started. */
	size_t m_limit;
	/** Bytes added since then (negative when more was freed). */
	long long m_grown;
	/** Bytes added past which the next turn collects. */
	long long m_collectAt;
	/** Whether an allocation was refused. */
	bool m_refused;

	static void* allocate(void* data, void* block, size_t oldSize, size_t newSize)
	{
		MemoryCap* cap = static_cast<MemoryCap*>(data);
		const long long change = (long long)newSize - (long long)oldSize;
		// Freeing and shrinking always succeed, as the interpreter requires.
		if (newSize > oldSize && cap->m_grown + change > (long long)cap->m_limit)
		{
			cap->m_refused = true;
			return nullptr;
		}
		void* result = cap->m_previous(cap->m_previousData, block, oldSize, newSize);
		if (result || newSize == 0)
			cap->m_grown += change;
		return result;
	}
};

void memoryCapTurn(MemoryCap* cap, lua_State* L)
{
	cap->turn(L);
}

/** Everything table text runs under: data only, alone, in bounded memory, for bounded work. */
class TableTextScope
{
public:
	TableTextScope(lua_State* L, const std::string& name, size_t memory) :
		m_finalisers(L),
		m_strings(L),
		m_memory(L, memory),
		m_budget(L, name, &m_memory)
	{}

	/** When the memory cap stopped the text: the failure that says so (else ""). */
	std::string memoryFailure(const std::string& name) const { return m_memory.failure(name); }

private:
	// The finalisers wait before the string methods go and until they are
	// back: putting them back calls the interpreter, which may collect.
	FinalisersHeld m_finalisers;
	StringMethodsHidden m_strings;
	MemoryCap m_memory;
	InstructionBudget m_budget;
};

/** The interpreter working for a table's handle. */
lua_State* stateOf(const lua::LuaTable& table)
{
	if (!table.luaState())
		throw lua::LuaException(lang::Format("Table text read into a table without an interpreter"));
	return table.luaState()->getLuaState();
}

/** The text and name of a read-back check, run inside a protected call of its own interpreter. */
struct ReadBack
{
	const std::vector<unsigned char>* text;
	const std::string* name;

	static int run(lua_State* L)
	{
		const ReadBack* check = static_cast<const ReadBack*>(lua_touserdata(L, 1));
		const char* data = check->text->empty() ? "" : reinterpret_cast<const char*>(check->text->data());
		if (luaL_loadbuffer(L, data, check->text->size(), check->name->c_str()) != 0)
			return lua_error(L);
		lua_newtable(L);
		lua_setfenv(L, -2);
		lua_call(L, 0, 0);
		return 0;
	}
};

} // namespace

void readTableText(lua::LuaTable& target, io::InputStream& in, const std::string& name)
{
	lua_State* L = stateOf(target);
	TableTextScope scope(L, name, memoryLimit(size_t(std::max(0, in.available()))));
	try
	{
		target.read(in);
	}
	catch (const lua::LuaException&)
	{
		const std::string capped = scope.memoryFailure(name);
		if (capped.empty())
			throw;
		throw lua::LuaException(lang::Format("{0}", capped));
	}
}

void readCode(lua::LuaTable& target, io::InputStream& in, const std::string& name)
{
	InstructionBudget budget(stateOf(target), name);
	target.read(in);
}

void checkTableTextReadsBack(const std::vector<unsigned char>& text, const std::string& path)
{
	lua_State* L = luaL_newstate();
	if (!L)
		throw io::IOException(lang::Format("Cannot save {0}: no memory to check that its table text reads back", path));
	std::string failure;
	{
		// The reader's interpreter holds the game's own strings too, so its
		// string table grows in larger steps than this empty one's: the check
		// keeps an eighth of the reader's memory cap in hand for that.
		const size_t limit = memoryLimit(text.size());
		TableTextScope scope(L, path, limit - limit / 8);
		ReadBack check = {&text, &path};
		if (lua_cpcall(L, &ReadBack::run, &check) != 0)
		{
			const char* message = lua_tostring(L, -1);
			failure = scope.memoryFailure(path);
			if (failure.empty())
				failure = message ? message : "the text failed without a message";
		}
	}
	lua_close(L);
	if (!failure.empty())
	{
		const size_t newline = failure.find('\n');
		throw io::IOException(lang::Format("Cannot save {0}: its table text would not read back ({1})", path,
			newline == std::string::npos ? failure : failure.substr(0, newline)));
	}
}

void setTableTextTimeLimit(double seconds)
{
	InstructionBudget::s_seconds.store(seconds);
}

} // files
