#include <lua/LuaState.h>
#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/ScriptError.h>
#include <lua/ScriptExit.h>
#include <io/InputStream.h>
#include <lang/Format.h>
#include <lauxlib.h>
#include <lstate.h>
#include <lualib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <new>
#include <typeinfo>

/** What the interpreter throws for its own errors (it is compiled as C++). */
struct lua_longjmp;

static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace lua
{

const LuaLibrary libsToOpen[] = {
	{"", luaopen_base},
	{LUA_LOADLIBNAME, luaopen_package},
	{LUA_TABLIBNAME, luaopen_table},
	{LUA_IOLIBNAME, luaopen_io},
	{LUA_OSLIBNAME, luaopen_os},
	{LUA_STRLIBNAME, luaopen_string},
	{LUA_MATHLIBNAME, luaopen_math},
	{nullptr, nullptr},
};

namespace
{

/** Registry key of the owning LuaState: a fixed address, so every coroutine of the interpreter finds it. */
char s_stateKey;

/**
 * Error value that ends a script call for good: raised by the script
 * function "error" and for native failures, re-raised by pcall, xpcall and
 * coroutine.resume. The failure itself waits in the state.
 */
char s_failureMarker;

/** The interpreter's text for an allocation failure. */
const char* const MEMORY_ERROR_TEXT = "not enough memory";

const int BLOCK_SIZE = 2048;
const int MAX_TRACE_LEVELS = 10;
const int TRACE_LINE_SIZE = 512;

bool isFailureMarker(lua_State* L, int index)
{
	return lua_type(L, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L, index) == &s_failureMarker;
}

/** Text of a string or number value (numbers converted on a copy); "" for anything else. */
std::string valueText(lua_State* L, int index)
{
	int type = lua_type(L, index);
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return std::string();
	lua_pushvalue(L, index);
	size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	std::string result(text, length);
	lua_pop(L, 1);
	return result;
}

std::string describe(const std::exception_ptr& failure)
{
	try
	{
		if (failure)
			std::rethrow_exception(failure);
	}
	catch (const std::exception& e)
	{
		return e.what();
	}
	catch (...)
	{
	}
	return "unknown native exception";
}

bool isOutOfMemory(const std::exception_ptr& failure)
{
	try
	{
		if (failure)
			std::rethrow_exception(failure);
	}
	catch (const std::bad_alloc&)
	{
		return true;
	}
	catch (...)
	{
	}
	return false;
}

int fullCollection(lua_State* L)
{
	LuaState::collectAll(L);
	return 0;
}

/** Inside a handler: true when the exception in flight is one of the interpreter's own errors. */
bool isInterpreterError()
{
	const std::type_info* type = abi::__cxa_current_exception_type();
	return type && *type == typeid(lua_longjmp*);
}

int setTableFunction(lua_State* L)
{
	lua_settable(L, 1);
	return 0;
}

/** Feeds a stream to the loader in blocks of at most BLOCK_SIZE bytes. */
struct ChunkReader
{
	io::InputStream& stream;
	int remaining;
	bool lengthKnown;
	bool first;
	bool precompiled;
	std::exception_ptr failure;
	char block[BLOCK_SIZE];

	explicit ChunkReader(io::InputStream& in) :
		stream(in),
		remaining(in.available()),
		lengthKnown(remaining >= 0),
		first(true),
		precompiled(false)
	{}

	static const char* read(lua_State*, void* data, size_t* size)
	{
		ChunkReader* reader = static_cast<ChunkReader*>(data);
		*size = 0;
		if (reader->failure || reader->precompiled)
			return nullptr;
		int wanted = reader->lengthKnown ? std::min(reader->remaining, BLOCK_SIZE) : BLOCK_SIZE;
		if (wanted <= 0)
			return nullptr;
		int got = 0;
		try
		{
			got = reader->stream.read(reader->block, wanted);
		}
		catch (...)
		{
			// The stream's failure must not unwind through the loader; it is
			// rethrown once the loader has returned.
			reader->failure = std::current_exception();
			return nullptr;
		}
		if (got <= 0)
			return nullptr;
		got = std::min(got, wanted);
		if (reader->lengthKnown)
			reader->remaining -= got;
		if (reader->first)
		{
			reader->first = false;
			// A precompiled chunk would be trusted byte code: refused.
			if (reader->block[0] == '\033')
			{
				reader->precompiled = true;
				return nullptr;
			}
		}
		*size = static_cast<size_t>(got);
		return reader->block;
	}
};

} // namespace

LuaState::LuaState() :
	m_L(nullptr),
	m_current(nullptr),
	m_handlerRef(LUA_NOREF),
	m_handles(nullptr)
{
	m_L = luaL_newstate();
	if (!m_L)
		throw LuaException(lang::Format("Failed to initialized Lua interpreter"));
	m_current = m_L;
	lua_atpanic(m_L, &LuaState::panic);
	if (lua_cpcall(m_L, &LuaState::openLibraries, this) != 0)
	{
		lua_close(m_L);
		m_L = nullptr;
		throw LuaException(lang::Format("Failed to initialized Lua interpreter"));
	}
	LuaStackRestore restore(m_L);
	lua_pushvalue(m_L, LUA_GLOBALSINDEX);
	checkType(-1, TABLE);
	m_globals = LuaTable(this, luaL_ref(m_L, LUA_REGISTRYINDEX));
}

LuaState::~LuaState()
{
	m_globals = LuaTable();
	// Finalisers run while the interpreter closes and may still use handles.
	if (m_L)
		lua_close(m_L);
	m_L = nullptr;
	m_current = nullptr;
	// Whatever still depends on this state no longer reaches it.
	while (m_handles)
		m_handles->detachFromState();
	m_pending = nullptr;
}

void LuaState::attach(LuaTable* handle)
{
	handle->m_prevHandle = nullptr;
	handle->m_nextHandle = m_handles;
	if (m_handles)
		m_handles->m_prevHandle = handle;
	m_handles = handle;
}

void LuaState::detach(LuaTable* handle)
{
	if (handle->m_prevHandle)
		handle->m_prevHandle->m_nextHandle = handle->m_nextHandle;
	else
		m_handles = handle->m_nextHandle;
	if (handle->m_nextHandle)
		handle->m_nextHandle->m_prevHandle = handle->m_prevHandle;
	handle->m_prevHandle = nullptr;
	handle->m_nextHandle = nullptr;
}

int LuaState::openLibraries(lua_State* L)
{
	LuaState* state = static_cast<LuaState*>(lua_touserdata(L, 1));
	lua_settop(L, 0);
	for (const LuaLibrary* lib = libsToOpen; lib->open; ++lib)
	{
		lua_pushcfunction(L, lib->open);
		lua_pushstring(L, lib->name);
		lua_call(L, 1, 0);
	}

	// The script function "error" ends the script call for good.
	lua_pushlightuserdata(L, state);
	lua_pushcclosure(L, &LuaState::handleError, 1);
	lua_setfield(L, LUA_GLOBALSINDEX, "error");

	// pcall, xpcall, coroutine.resume, load, loadstring and loadfile pass that failure on.
	for (const char* loader : {"load", "loadstring", "loadfile"})
	{
		lua_getfield(L, LUA_GLOBALSINDEX, loader);
		lua_pushcclosure(L, &LuaState::scriptLoad, 1);
		lua_setfield(L, LUA_GLOBALSINDEX, loader);
	}
	lua_pushcfunction(L, &LuaState::scriptPcall);
	lua_setfield(L, LUA_GLOBALSINDEX, "pcall");
	lua_pushcfunction(L, &LuaState::scriptXpcall);
	lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
	lua_getfield(L, LUA_GLOBALSINDEX, LUA_COLIBNAME);
	lua_getfield(L, -1, "resume");
	lua_pushcclosure(L, &LuaState::scriptResume, 1);
	lua_setfield(L, -2, "resume");
	lua_pop(L, 1);

	// os.exit asks the program to end; the process is never ended from inside a script call.
	lua_getfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
	lua_pushcfunction(L, &LuaState::scriptExit);
	lua_setfield(L, -2, "exit");
	lua_pop(L, 1);

	// No module loading from the working directory and no native modules.
	lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
	lua_pushstring(L, "");
	lua_setfield(L, -2, "path");
	lua_pushstring(L, "");
	lua_setfield(L, -2, "cpath");
	lua_pop(L, 1);

	lua_pushlightuserdata(L, &s_stateKey);
	lua_pushlightuserdata(L, state);
	lua_rawset(L, LUA_REGISTRYINDEX);

	lua_pushcfunction(L, &LuaState::messageHandler);
	state->m_handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

const char* LuaState::toString(Type type)
{
	switch (type)
	{
	case NIL: return "NIL";
	case BOOLEAN: return "BOOLEAN";
	case LIGHTUSERDATA: return "LIGHTUSERDATA";
	case NUMBER: return "NUMBER";
	case STRING: return "STRING";
	case TABLE: return "TABLE";
	case FUNCTION: return "FUNCTION";
	case USERDATA: return "USERDATA";
	case THREAD: return "THREAD";
	default: return "INVALID";
	}
}

void LuaState::setScriptFolder(const std::string& folder)
{
	lua_State* L = m_current;
	LuaStackRestore restore(L);
	lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
	if (!lua_istable(L, -1))
		return;
	std::string path = folder.empty() ? std::string() : folder + "/?.lua";
	lua_pushlstring(L, path.data(), path.size());
	lua_setfield(L, -2, "path");
}

int LuaState::top() const
{
	return lua_gettop(m_current);
}

void LuaState::pop(int n)
{
	lua_pop(m_current, n);
}

void LuaState::push(int index)
{
	lua_pushvalue(m_current, index);
}

void LuaState::insert(int index)
{
	lua_insert(m_current, index);
}

LuaState::Type LuaState::type(int index) const
{
	return static_cast<Type>(lua_type(m_current, index));
}

bool LuaState::isNil(int index) const
{
	return lua_type(m_current, index) == LUA_TNIL;
}

bool LuaState::isBoolean(int index) const
{
	return lua_type(m_current, index) == LUA_TBOOLEAN;
}

bool LuaState::isTable(int index) const
{
	return lua_type(m_current, index) == LUA_TTABLE;
}

bool LuaState::isNumber(int index) const
{
	return lua_isnumber(m_current, index) != 0;
}

bool LuaState::isString(int index) const
{
	return lua_isstring(m_current, index) != 0;
}

bool LuaState::toBoolean(int index)
{
	checkType(index, BOOLEAN);
	return lua_toboolean(m_current, index) != 0;
}

float LuaState::toNumber(int index)
{
	checkType(index, NUMBER);
	return lua_tonumber(m_current, index);
}

const char* LuaState::toString(int index)
{
	checkType(index, STRING);
	return lua_tostring(m_current, index);
}

LuaTable LuaState::toTable(int index)
{
	checkType(index, TABLE);
	lua_pushvalue(m_current, index);
	return LuaTable(this, luaL_ref(m_current, LUA_REGISTRYINDEX));
}

void LuaState::checkType(int index, Type wanted)
{
	detail::checkType(m_current, index, wanted);
}

void LuaState::pushBoolean(bool value)
{
	lua_pushboolean(m_current, value ? 1 : 0);
}

void LuaState::pushNumber(float value)
{
	lua_pushnumber(m_current, value);
}

void LuaState::pushString(const char* value)
{
	lua_pushstring(m_current, value);
}

void LuaState::pushString(const std::string& value)
{
	lua_pushlstring(m_current, value.data(), value.size());
}

void LuaState::pushString(lua_State* L, const char* value)
{
	lua_pushstring(L, value);
}

void LuaState::pushString(lua_State* L, const std::string& value)
{
	lua_pushlstring(L, value.data(), value.size());
}

void LuaState::pushNil()
{
	lua_pushnil(m_current);
}

void LuaState::pushLightUserData(void* value)
{
	lua_pushlightuserdata(m_current, value);
}

void LuaState::pushCClosure(lua_CFunction function, int upvalues)
{
	lua_pushcclosure(m_current, function, upvalues);
}

void LuaState::pushTable(lua_State* L, const LuaTable* table)
{
	if (!table || table->isEmpty())
		lua_pushnil(L);
	else
		lua_rawgeti(L, LUA_REGISTRYINDEX, table->registryReference());
}

void LuaState::newTable()
{
	lua_newtable(m_current);
}

void LuaState::setTable(int index)
{
	checkType(index, TABLE);
	lua_State* L = m_current;
	int table = (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
	// A metamethod may run script code: the store runs protected.
	lua_pushcfunction(L, &setTableFunction);
	lua_pushvalue(L, table);
	lua_insert(L, -4);
	lua_insert(L, -4);
	call(3, 0);
}

void LuaState::rawSet(int index)
{
	checkType(index, TABLE);
	lua_rawset(m_current, index);
}

void LuaState::rawSetI(int index, int n)
{
	checkType(index, TABLE);
	lua_rawseti(m_current, index, n);
}

bool LuaState::next(int index)
{
	checkType(index, TABLE);
	return lua_next(m_current, index) != 0;
}

void LuaState::compile(io::InputStream& stream, const std::string& name, LuaTable* environment)
{
	lua_State* L = m_current;
	LuaStackRestore restore(L);
	ChunkReader reader(stream);
	int status = lua_load(L, &ChunkReader::read, &reader, name.c_str());
	if (reader.failure)
		std::rethrow_exception(reader.failure);
	if (reader.precompiled)
		throw LuaException(lang::Format("Error while compiling Lua: {0}", name + ": precompiled chunks are not accepted"));
	if (status != 0)
	{
		// A finaliser that the parser's allocations set off can fail too: its
		// failure is this chunk's, and is taken here so that nothing of it is
		// left for the next call into the interpreter.
		std::exception_ptr failure;
		failure.swap(m_pending);
		const bool marker = isFailureMarker(L, -1);
		const std::string text = marker ? std::string() : valueText(L, -1);
		if (status == LUA_ERRMEM || isOutOfMemory(failure))
			recoverMemory(L);
		if (failure)
			std::rethrow_exception(failure);
		if (marker)
			throw LuaException(lang::Format("Error while compiling Lua: {0}", name + ": a failure that was not kept"));
		throw LuaException(lang::Format("Error while compiling Lua: {0}", text));
	}
	if (environment)
	{
		pushTable(L, environment);
		checkType(-2, FUNCTION);
		checkType(-1, TABLE);
		lua_setfenv(L, -2);
	}
	call(0, 0);
}

int LuaState::protectedCall(lua_State* L, int nargs, int nresults)
{
	int base = lua_gettop(L) - nargs;
	lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlerRef);
	lua_insert(L, base);
	int status = lua_pcall(L, nargs, nresults, base);
	lua_remove(L, base);
	return status;
}

void LuaState::call(int nargs, int nresults)
{
	lua_State* L = m_current;
	if (!lua_checkstack(L, 2))
		scriptError(L, lang::Format("Lua stack overflow"));
	int status = protectedCall(L, nargs, nresults);
	if (status != 0)
		throwFailure(L, status);
	if (m_pending)
	{
		// A failure that some library function caught and dropped still
		// reaches the native caller.
		std::exception_ptr failure;
		failure.swap(m_pending);
		std::rethrow_exception(failure);
	}
}

void LuaState::throwFailure(lua_State* L, int status)
{
	std::exception_ptr failure;
	failure.swap(m_pending);
	bool marker = isFailureMarker(L, -1);
	std::string text = marker ? std::string() : valueText(L, -1);
	lua_pop(L, 1);
	if (status == LUA_ERRMEM || isOutOfMemory(failure))
		recoverMemory(L);
	if (marker || failure)
	{
		if (failure)
			std::rethrow_exception(failure);
		throw LuaException(lang::Format("Script call ended by a failure that was not kept"));
	}
	if (status == LUA_ERRRUN)
		throw LuaException(lang::Format("{0}", text));
	// Out of memory or an error in the message handler: no call stack was gathered.
	throw LuaException(lang::Format("{0}{1}", text, " (call stack not available)"));
}

void LuaState::recoverMemory(lua_State* L)
{
	// The garbage of the failed call is still there: the interpreter has no
	// emergency collection, so the next allocations would fail as well.
	int top = lua_gettop(L);
	lua_cpcall(L, &fullCollection, nullptr);
	lua_settop(L, top);
	// A finaliser that failed during the collection has nobody to report to.
	m_pending = nullptr;
}

void LuaState::collectAll(lua_State* L)
{
	const bool stopped = G(L)->GCthreshold == MAX_LUMEM;
	lua_gc(L, LUA_GCCOLLECT, 0);
	if (stopped)
		lua_gc(L, LUA_GCSTOP, 0);
}

std::string LuaState::getStackTrace(lua_State* L)
{
	std::string text;
	int found = 0;
	for (int level = 1; level <= MAX_TRACE_LEVELS; ++level)
	{
		lua_Debug ar;
		std::memset(&ar, 0, sizeof(ar));
		if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "Snl", &ar))
			break;
		if (found == 0)
			text += "\nCall stack:\n";
		// One line of at most TRACE_LINE_SIZE bytes: a long source name is cut, the line number kept.
		char suffix[32];
		int suffixLength = std::snprintf(suffix, sizeof(suffix), "(%i)\n", ar.currentline);
		size_t room = static_cast<size_t>(TRACE_LINE_SIZE - 1 - suffixLength);
		const char* source = ar.source ? ar.source : "";
		text.append(source, std::min(std::strlen(source), room));
		text.append(suffix, static_cast<size_t>(suffixLength));
		++found;
	}
	if (found > 0)
		text += "(end)\n";
	else
		text += " (call stack not available)";
	return text;
}

LuaState* LuaState::fromLuaState(lua_State* L)
{
	lua_pushlightuserdata(L, &s_stateKey);
	lua_rawget(L, LUA_REGISTRYINDEX);
	LuaState* state = static_cast<LuaState*>(lua_touserdata(L, -1));
	lua_pop(L, 1);
	return state;
}

void LuaState::getDispatchData(lua_State* L, LuaState** state, LuaFunctor* functor)
{
	const LuaBinding* binding = static_cast<const LuaBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
	if (!binding || lua_type(L, lua_upvalueindex(1)) != LUA_TUSERDATA)
		scriptError(L, lang::Format("Native method called without its binding"));
	if (!binding->functor.object)
		scriptError(L, lang::Format("Native method called after its object was destroyed"));
	*functor = binding->functor;
	*state = binding->state;
}

LuaBinding* LuaState::pushBinding(const LuaFunctor& functor, lua_CFunction dispatcher)
{
	lua_State* L = m_current;
	LuaBinding* binding = static_cast<LuaBinding*>(lua_newuserdata(L, sizeof(LuaBinding)));
	binding->functor = functor;
	binding->state = this;
	lua_pushcclosure(L, dispatcher, 1);
	return binding;
}

std::exception_ptr LuaState::keepFailure(lua_State* L)
{
	if (isInterpreterError())
		throw;
	try
	{
		throw;
	}
	catch (const abi::__forced_unwind&)
	{
		throw;
	}
	catch (const std::exception&)
	{
		return std::current_exception();
	}
	catch (...)
	{
	}
	return std::make_exception_ptr(scriptException(L, lang::Format("unknown native exception")));
}

void LuaState::raiseDeadMethod(lua_State* L)
{
	const char* text = lua_touserdata(L, lua_upvalueindex(1)) ? "Native method called after its object was destroyed"
															  : "Native method called without its binding";
	raiseFailure(L, std::make_exception_ptr(scriptException(L, lang::Format(text))));
	std::abort();
}

int LuaState::raiseFailure(lua_State* L, const std::exception_ptr& failure)
{
	LuaState* state = fromLuaState(L);
	if (!state)
	{
		std::string text = describe(failure);
		lua_pushlstring(L, text.data(), text.size());
		return lua_error(L);
	}
	state->m_pending = failure;
	lua_pushlightuserdata(L, &s_failureMarker);
	return lua_error(L);
}

int LuaState::handleError(lua_State* L)
{
	std::exception_ptr failure;
	try
	{
		failure = std::make_exception_ptr(scriptException(L, lang::Format("{0}", valueText(L, 1))));
	}
	catch (const std::exception&)
	{
		failure = std::current_exception();
	}
	return raiseFailure(L, failure);
}

int LuaState::messageHandler(lua_State* L)
{
	if (isFailureMarker(L, 1))
	{
		lua_settop(L, 1);
		return 1;
	}
	std::string text = valueText(L, 1) + getStackTrace(L);
	lua_pushlstring(L, text.data(), text.size());
	return 1;
}

int LuaState::panic(lua_State* L)
{
	// Only an error outside every protected call gets here (out of memory
	// in a push at the native top level, or a script finaliser that fails
	// while a native operation collects garbage); the interpreter has
	// already reset its stack.
	LuaState* state = fromLuaState(L);
	std::exception_ptr failure;
	if (state)
		failure.swap(state->m_pending);
	if (isFailureMarker(L, -1) && failure)
		std::rethrow_exception(failure);
	std::string text = valueText(L, -1);
	if (state && text == MEMORY_ERROR_TEXT)
		state->recoverMemory(L);
	scriptError(L, lang::Format("{0}", text));
}

int LuaState::scriptLoad(lua_State* L)
{
	// load runs its reader function protected, and every loader returns nil
	// and the error instead of raising it (a finaliser that fails while the
	// parser allocates included): a failure that must reach the native
	// caller is raised again. The library's loader runs in this call's own
	// frame, so its argument errors name it and the script's line.
	const int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
	if (results == 2 && lua_isnil(L, -2) && isFailureMarker(L, -1))
		return lua_error(L);
	return results;
}

int LuaState::scriptExit(lua_State* L)
{
	// A process keeps only the low 8 bits of its status: anything else would
	// end a failing script with "success" (256, 1e10 or 0/0 as 0).
	const lua_Number number = luaL_optnumber(L, 1, lua_Number(EXIT_SUCCESS));
	if (!(number >= 0 && number < 256))
		return luaL_argerror(L, 1, "an exit status lies from 0 to 255");
	// Truncated toward zero, as every number a native method takes as an integer.
	const int status = int(number);
	std::exception_ptr failure;
	try
	{
		LuaState* state = fromLuaState(L);
		if (state && state->m_exitHandler)
			state->m_exitHandler(status);
		failure = std::make_exception_ptr(ScriptExit(status));
	}
	catch (...)
	{
		failure = keepFailure(L);
	}
	return raiseFailure(L, failure);
}

int LuaState::scriptPcall(lua_State* L)
{
	luaL_checkany(L, 1);
	int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
	if (status != 0 && isFailureMarker(L, -1))
		return lua_error(L);
	if (status == LUA_ERRMEM)
		collectAll(L);
	lua_pushboolean(L, status == 0);
	lua_insert(L, 1);
	return lua_gettop(L);
}

int LuaState::xpcallHandler(lua_State* L)
{
	if (isFailureMarker(L, 1))
	{
		lua_settop(L, 1);
		return 1;
	}
	if (!lua_isfunction(L, lua_upvalueindex(1)))
	{
		// As the stock xpcall reports a handler that cannot be called.
		lua_pushliteral(L, "error in error handling");
		return 1;
	}
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, 1);
	return 1;
}

int LuaState::scriptXpcall(lua_State* L)
{
	luaL_checkany(L, 2);
	lua_settop(L, 2);
	lua_pushvalue(L, 2);
	lua_pushcclosure(L, &LuaState::xpcallHandler, 1);
	lua_replace(L, 2);
	lua_insert(L, 1);
	int status = lua_pcall(L, 0, LUA_MULTRET, 1);
	if (status != 0 && isFailureMarker(L, -1))
		return lua_error(L);
	if (status == LUA_ERRMEM)
		collectAll(L);
	lua_pushboolean(L, status == 0);
	lua_replace(L, 1);
	return lua_gettop(L);
}

int LuaState::scriptResume(lua_State* L)
{
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	if (!lua_toboolean(L, 1) && isFailureMarker(L, 2))
	{
		lua_settop(L, 2);
		return lua_error(L);
	}
	return lua_gettop(L);
}

} // lua
