#ifndef LUA_LUASTATE_H
#define LUA_LUASTATE_H

#include <lang/Object.h>
#include <lua/LuaFunctor.h>
#include <lua/LuaTable.h>
#include <lua.h>
#include <exception>
#include <functional>
#include <string>

static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace io
{
class InputStream;
} // io

namespace lua
{

template<class T>
class LuaStateMethodDispatcher;

/** One standard library to open: its name and its opening function. */
struct LuaLibrary
{
	const char* name;
	lua_CFunction open;
};

/** The libraries every state opens, in order, ended by a pair of nulls (the debug library is not among them). */
extern const LuaLibrary libsToOpen[];

/**
 * The Lua 5.1 interpreter of the application.
 *
 * Error model: native code never unwinds through the interpreter and the
 * interpreter never unwinds through native code it does not own. Every
 * native entry into scripts (compile, call, the calls of lua::LuaObject)
 * runs as a protected call whose message handler appends the script call
 * stack where the error happened; the native caller then receives a
 * lua::LuaException. Exceptions thrown by native methods called from
 * scripts are kept and rethrown with their own type to the native code
 * that entered the interpreter.
 *
 * The script function "error" cannot be caught by the script's pcall,
 * xpcall, coroutine.resume or load (with a reader function): it always ends
 * the script call and reaches the native caller as lua::LuaException with
 * the text of its first argument and the call stack. Errors raised by the
 * interpreter itself (calling nil, arithmetic on a table) are caught by
 * pcall as usual. A native exception that does not derive from
 * std::exception reaches the caller as lua::LuaException "unknown native
 * exception" with the call stack.
 *
 * The script function os.exit([status]) never ends the process from
 * inside a script call: it calls the exit handler (when one is set) with
 * the status (0 when none is given), then ends the script call like
 * "error", and the native caller receives lua::ScriptExit with that status.
 *
 * After a script runs out of memory the interpreter collects all garbage
 * before the exception reaches the caller, so later calls find the memory
 * that the failed call left behind.
 *
 * Ownership: the state keeps a registry of the table handles and published
 * objects made on it (lua::LuaTable, lua::LuaObject). When the state is
 * destroyed it cuts their links: releasing such a handle afterwards does
 * nothing, and using it raises lua::LuaException.
 */
class LuaState : public lang::Object
{
public:
	/** Value types, numbered as the interpreter numbers them; NONE is an index beyond the top. */
	enum Type : int
	{
		NONE = -1,
		NIL = 0,
		BOOLEAN = 1,
		LIGHTUSERDATA = 2,
		NUMBER = 3,
		STRING = 4,
		TABLE = 5,
		FUNCTION = 6,
		USERDATA = 7,
		THREAD = 8,
	};

	/** @exception LuaException "Failed to initialized Lua interpreter". */
	LuaState();

	~LuaState() override;

	LuaState(const LuaState&) = delete;
	LuaState& operator=(const LuaState&) = delete;

	/** Handle on the globals table. */
	LuaTable& globals() { return m_globals; }

	/** The interpreter thread this state currently works on (the main thread outside native methods). */
	lua_State* getLuaState() const { return m_current; }

	/** "NIL", "BOOLEAN", ..., "THREAD"; "INVALID" for anything else (also NONE). */
	static const char* toString(Type type);

	/**
	 * Module search path for require: package.path becomes folder + "/?.lua".
	 * Until set the path is empty; native modules are never searched (package.cpath is "").
	 */
	void setScriptFolder(const std::string& folder);

	/**
	 * Called by the script function os.exit with its status before the
	 * script call ends (see the error model); empty for none. The handler
	 * records the request; it must not call into this state.
	 */
	void setExitHandler(std::function<void(int status)> handler) { m_exitHandler = std::move(handler); }

	// Stack inspection and manipulation (Lua's index conventions, negative from the top).
	int top() const;
	void pop(int n);
	void push(int index);
	void insert(int index);
	Type type(int index) const;
	bool isNil(int index) const;
	bool isBoolean(int index) const;
	bool isTable(int index) const;
	/** True for numbers and strings convertible to numbers. */
	bool isNumber(int index) const;
	/** True for strings and numbers. */
	bool isString(int index) const;

	// Strict reads: a value of another type (or none) raises the type exception.
	bool toBoolean(int index);
	float toNumber(int index);
	/** Points into interpreter memory; valid while the value stays on the stack. */
	const char* toString(int index);
	/** A new handle on the table at index. */
	LuaTable toTable(int index);

	/**
	 * @exception LuaException "Excepted type {0} at stack position {1} but found {2}{3}"
	 * (wanted type, index, found type, call stack).
	 */
	void checkType(int index, Type type);

	void pushBoolean(bool value);
	void pushNumber(float value);
	void pushString(const char* value);
	/** With the string's own length (zero bytes kept). */
	void pushString(const std::string& value);
	static void pushString(lua_State* L, const char* value);
	static void pushString(lua_State* L, const std::string& value);
	void pushNil();
	void pushLightUserData(void* value);
	void pushCClosure(lua_CFunction function, int upvalues);
	/** Pushes the referred table; nil for a null pointer or an empty handle. */
	static void pushTable(lua_State* L, const LuaTable* table);
	void newTable();

	/** t[k] = v with metamethods, t at index, k and v on top (popped). Runs protected. */
	void setTable(int index);
	void rawSet(int index);
	void rawSetI(int index, int n);
	/** One iteration step: pops a key, pushes the next key and value; false at the end. */
	bool next(int index);

	/**
	 * Loads the whole stream (available() bytes) as one chunk named name and
	 * runs it at once; with an environment the chunk's globals are that table.
	 * Precompiled chunks are refused.
	 * @exception LuaException "Error while compiling Lua: {0}", or a script error while it runs.
	 * A script finaliser that fails while the chunk is parsed fails the
	 * chunk with its own failure (with its own type), and leaves nothing
	 * pending for later calls.
	 */
	void compile(io::InputStream& stream, const std::string& name, LuaTable* environment);

	/**
	 * Calls the function below the nargs arguments on the stack; nresults
	 * results stay (LUA_MULTRET for all). A script error leaves as
	 * lua::LuaException, a native method's exception with its own type.
	 */
	void call(int nargs, int nresults);

	/** "\nCall stack:\n" and one "source(line)\n" per level 1..10, then "(end)\n"; " (call stack not available)" when there is none. */
	static std::string getStackTrace(lua_State* L);

	/** The script function "error": ends the script call with the text of its first argument and the call stack. */
	static int handleError(lua_State* L);

	/** The state owning an interpreter thread (any coroutine of it); null when none. */
	static LuaState* fromLuaState(lua_State* L);

	/**
	 * Inside a method closure: the owning state and the functor kept in the
	 * closure's upvalue (a lua::LuaBinding).
	 * @exception LuaException when the method's native object has been destroyed.
	 */
	static void getDispatchData(lua_State* L, LuaState** state, LuaFunctor* functor);

	/**
	 * Pushes a closure of lua::LuaStateMethodDispatcher<T> calling
	 * object->method; the object must outlive the closure (lua::LuaObject
	 * registers methods with a guard instead).
	 */
	template<class T>
	void pushMethodClosure(T* object, int (T::*method)(LuaState*));

	/** Pushes a closure of dispatcher over a new lua::LuaBinding of functor; returns the binding. */
	LuaBinding* pushBinding(const LuaFunctor& functor, lua_CFunction dispatcher);

	/**
	 * The frame of every native method called from a script: takes the
	 * binding from the closure's upvalue, runs body(state, functor) with the
	 * state working on the calling thread and returns its result count. An
	 * exception thrown by body does not travel through the interpreter: it
	 * is kept and rethrown to the native code that entered the interpreter,
	 * and the script call ends at once. The interpreter's own errors raised
	 * inside body (luaL_error, out of memory) pass on as script errors.
	 */
	template<class Body>
	static int dispatchMethod(lua_State* L, Body body);

	/** Keeps failure for the native caller and ends the script call (does not return). */
	static int raiseFailure(lua_State* L, const std::exception_ptr& failure);

	/**
	 * Collects all garbage now. A collector a script had stopped stays
	 * stopped (the interpreter's own full collection sets it going again).
	 */
	static void collectAll(lua_State* L);

private:
	friend class LuaTable;

	/** Makes the state work on a coroutine's thread for a scope. */
	class ThreadScope
	{
	public:
		ThreadScope(LuaState* state, lua_State* L) :
			m_state(state),
			m_previous(state->m_current)
		{
			state->m_current = L;
		}
		~ThreadScope() { m_state->m_current = m_previous; }
		ThreadScope(const ThreadScope&) = delete;
		ThreadScope& operator=(const ThreadScope&) = delete;

	private:
		LuaState* m_state;
		lua_State* m_previous;
	};

	static int openLibraries(lua_State* L);
	static int messageHandler(lua_State* L);
	static int panic(lua_State* L);
	static int scriptPcall(lua_State* L);
	static int scriptXpcall(lua_State* L);
	static int xpcallHandler(lua_State* L);
	static int scriptResume(lua_State* L);
	static int scriptLoad(lua_State* L);
	static int scriptExit(lua_State* L);

	/** After a failed protected call: pops the error value and throws. */
	[[noreturn]] void throwFailure(lua_State* L, int status);

	/** Collects all garbage after running out of memory (protected; a failure there is dropped). */
	void recoverMemory(lua_State* L);

	/** Pushes the message handler and runs the protected call of the function at base with nargs arguments. */
	int protectedCall(lua_State* L, int nargs, int nresults);

	/**
	 * Inside a handler of dispatchMethod: rethrows the interpreter's own
	 * errors, else returns the failure to keep (a std::exception as it is,
	 * anything else as "unknown native exception" with the call stack).
	 */
	static std::exception_ptr keepFailure(lua_State* L);

	/** A method whose object is gone (or a closure without a binding): ends the script call. */
	[[noreturn]] static void raiseDeadMethod(lua_State* L) __attribute__((cold, noinline));

	// The registry of dependents (an intrusive list through the handles).
	void attach(LuaTable* handle);
	void detach(LuaTable* handle);

	lua_State* m_L;
	LuaTable m_globals;
	lua_State* m_current;
	std::exception_ptr m_pending;
	int m_handlerRef;
	LuaTable* m_handles;
	std::function<void(int)> m_exitHandler;
};

template<class Body>
inline int LuaState::dispatchMethod(lua_State* L, Body body)
{
	LuaBinding* binding = static_cast<LuaBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
	if (__builtin_expect(!binding || !binding->functor.object, 0))
		raiseDeadMethod(L);
	std::exception_ptr failure;
	try
	{
		ThreadScope scope(binding->state, L);
		return body(binding->state, binding->functor);
	}
	catch (...)
	{
		failure = keepFailure(L);
	}
	return raiseFailure(L, failure);
}

} // lua

#include <lua/LuaStateMethodDispatcher.h>

namespace lua
{

template<class T>
void LuaState::pushMethodClosure(T* object, int (T::*method)(LuaState*))
{
	pushBinding(LuaFunctor(object, method), &LuaStateMethodDispatcher<T>::dispatch);
}

} // lua

#endif // LUA_LUASTATE_H
