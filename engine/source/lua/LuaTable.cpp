/*
 * Keeps a handle to a Lua table anchored in the registry of a LuaState and gives typed raw get and
 * set access, a visitor walk, and a writer that turns the table into Lua text. Each accessor
 * pushes the table from its registry reference, works on it and restores the stack. The Walker and
 * TextWriter classes recurse through nested tables. They share a PathGuard that skips a table
 * already open on the current path and refuses nesting past MAX_DEPTH. Copies take their own
 * registry reference. A handle whose state has gone is marked DETACHED_REF, so any later use
 * throws instead of touching a dead interpreter.
 */
#include <lua/LuaTable.h>
#include <lua/LuaArguments.h>
#include <lua/LuaException.h>
#include <lua/LuaKeywordChecker.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTableVisitor.h>
#include <lua/ScriptError.h>
#include <io/IOException.h>
#include <io/InputStream.h>
#include <io/OutputStream.h>
#include <lang/Assert.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lauxlib.h>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Numbers cross this bridge as float (setNumber, getNumber, numberToText), so lua_Number must be
// the same size for those conversions to stay exact.
static_assert(sizeof(lua_Number) == 4, "the script bridge needs Lua built with single-precision numbers");

namespace lua
{

namespace
{

/**
 * Nesting limit of traverse and write. The interpreter's parser accepts
 * about 100 nested table constructors, so saved text stays readable.
 */
const int MAX_DEPTH = 64;

const char* const TAG = "LuaTable";

/** Room on the interpreter's stack for one level of a walk. */
void ensureStack(lua_State* L, int slots)
{
	// Each level of a walk holds a key and a value on the stack while deeper levels run, so every
	// level asks for room before it pushes. When the stack cannot grow, the walk stops through
	// scriptError.
	if (!lua_checkstack(L, slots))
		scriptError(L, lang::Format("Lua stack overflow while walking a table"));
}

// The type is tested first so that lua_tolstring never converts a number key in place, which would
// confuse lua_next. The length comparison makes a key with a zero byte inside never match name.
bool isStringKey(lua_State* L, int index, const char* name)
{
	if (lua_type(L, index) != LUA_TSTRING)
		return false;
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	return length == std::strlen(name) && std::memcmp(text, name, length) == 0;
}

/** A string key that can stand bare in Lua text (no zero byte inside). */
bool isBareName(lua_State* L, int index)
{
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	// A key with a zero byte inside has a length greater than strlen, so it fails here and gets
	// quoted instead.
	return text && length == std::strlen(text) && LuaKeywordChecker::isValidKeyName(text);
}

/**
 * The tables open on the current path of a walk, with the keys that lead
 * to them: skips tables that contain themselves and reports tables nested
 * too deep.
 */
class PathGuard
{
public:
	// A linear search is enough: enter is reached only after mayEnter has allowed it, so the path
	// never holds more than MAX_DEPTH tables.
	bool contains(const void* table) const
	{
		for (const void* open : m_open)
			if (open == table)
				return true;
		return false;
	}

	/**
	 * True when the table under key may be entered: not already open (a
	 * table containing itself is left out without a word) and not too deep
	 * (logged, naming the table, as data left out of what is being made).
	 */
	bool mayEnter(const void* table, const std::string& key, const char* what) const
	{
		if (contains(table))
			return false;
		// The walked table is entered at size 0, so a child is refused once 64 tables are open;
		// the path holds at most 64 tables, the root included.
		if (static_cast<int>(m_open.size()) >= MAX_DEPTH)
		{
			LANG_LOG_WARNING(TAG, "Table %s is nested deeper than %d levels: left out of the %s", describe(key).c_str(), MAX_DEPTH, what);
			return false;
		}
		return true;
	}

	/** Enters a table; key is the text of the key leading to it ("" for the walked table itself). */
	void enter(const void* table, const std::string& key)
	{
		m_open.push_back(table);
		m_keys.push_back(key);
	}

	void leave()
	{
		m_open.pop_back();
		m_keys.pop_back();
	}

	/** The keys from the walked table down to key in the current table, as in a.b[3].c. */
	std::string describe(const std::string& key) const
	{
		std::string text;
		for (const std::string& k : m_keys)
			append(text, k);
		append(text, key);
		return text;
	}

	static std::string indexKey(lua_Number index) { return "[" + LuaTable::numberToText(index) + "]"; }

private:
	static void append(std::string& text, const std::string& key)
	{
		if (key.empty())
			return;
		// No dot at the start of the text or before a bracketed key, so the result reads like a
		// Lua path.
		if (!text.empty() && key[0] != '[')
			text += '.';
		text += key;
	}

	// m_open and m_keys grow and shrink together: the key at each position led to the table at the
	// same position.
	std::vector<const void*> m_open;
	std::vector<std::string> m_keys;
};

/** The text of a string key for messages: a bare name as it is, anything else quoted in brackets. */
std::string nameKey(const char* data, size_t length)
{
	if (length == std::strlen(data) && LuaKeywordChecker::isValidKeyName(data))
		return data;
	return "[" + LuaTable::quoteString(data, length) + "]";
}

/** The text of a table key for messages. */
std::string keyText(lua_State* L, int key)
{
	switch (lua_type(L, key))
	{
	case LUA_TSTRING:
	{
		size_t length = 0;
		const char* data = lua_tolstring(L, key, &length);
		return nameKey(data, length);
	}
	case LUA_TNUMBER: return PathGuard::indexKey(lua_tonumber(L, key));
	case LUA_TBOOLEAN: return lua_toboolean(L, key) ? "[true]" : "[false]";
	default: return "[?]";
	}
}

/**
 * Builds the saved text of tables, at most maxBytes of it: the limit is
 * enforced while the text grows, so a table that would write without end
 * (the same subtable under many keys doubles the text at each level) fails
 * as soon as its text passes the limit.
 */
class TextWriter
{
public:
	TextWriter(lua_State* L, size_t maxBytes) :
		m_L(L),
		m_maxBytes(maxBytes)
	{}

	// Returned by reference so that the caller can swap the finished text out without copying it.
	std::string& text() { return m_text; }

	void indent(int count)
	{
		if (count > 0)
		{
			reserve(static_cast<size_t>(count));
			m_text.append(static_cast<size_t>(count), ' ');
		}
	}

	/** The entries of the table at the absolute index. */
	void writeTable(int table, int indentCount, bool nested)
	{
		lua_State* L = m_L;
		ensureStack(L, 4);
		// m_nextKey was set by the caller just before it recursed into this table, and is empty
		// for the table the write started from.
		m_path.enter(lua_topointer(L, table), m_nextKey);
		// sequence stays true while every entry so far had the next index; expected is that index,
		// and wroteInline says whether the one-line run has started.
		bool sequence = true;
		bool wroteInline = false;
		int expected = 1;
		lua_pushnil(L);
		while (lua_next(L, table))
		{
			int key = lua_gettop(L) - 1;
			int value = key + 1;
			int keyType = lua_type(L, key);
			int valueType = lua_type(L, value);
			// Keys of any other type, and values such as functions, are left out without a word.
			// Popping only the value keeps the key for lua_next.
			bool considered = (keyType == LUA_TBOOLEAN || keyType == LUA_TNUMBER || keyType == LUA_TSTRING) &&
				(valueType == LUA_TBOOLEAN || valueType == LUA_TNUMBER || valueType == LUA_TSTRING || valueType == LUA_TTABLE);
			if (!considered)
			{
				lua_pop(L, 1);
				continue;
			}
			// Skipping these keys also ends the sequence, so numbered entries after them get
			// explicit keys.
			if (isStringKey(L, key, "_G") || isStringKey(L, key, "this"))
			{
				endSequence(sequence, wroteInline);
				lua_pop(L, 1);
				continue;
			}
			if (valueType == LUA_TTABLE && !m_path.mayEnter(lua_topointer(L, value), keyText(L, key), "saved text"))
			{
				// A table containing itself, or nested too deep: left out.
				lua_pop(L, 1);
				continue;
			}
			if (valueType == LUA_TTABLE)
				m_nextKey = keyText(L, key);
			if (!nested)
			{
				if (keyType == LUA_TSTRING && isBareName(L, key))
				{
					endSequence(sequence, wroteInline);
					indent(indentCount);
					size_t length = 0;
					const char* name = lua_tolstring(L, key, &length);
					reserve(length);
					m_text.append(name, length);
					m_text += " = ";
					writeValue(value, indentCount);
					m_text += "\n";
					check();
				}
				lua_pop(L, 1);
				continue;
			}
			// Sequence values share one line, indented only before the first. At indent 4, {10,
			// 20} gives "    10,20," and the newline comes at the end of the table.
			if (sequence && keyType == LUA_TNUMBER && lua_tonumber(L, key) == static_cast<lua_Number>(expected))
			{
				if (!wroteInline)
					indent(indentCount);
				writeValue(value, indentCount);
				m_text += ",";
				check();
				wroteInline = true;
				++expected;
				lua_pop(L, 1);
				continue;
			}
			// Any other entry ends the sequence for the rest of this table and is written on its
			// own line, as in "[5] = x,".
			endSequence(sequence, wroteInline);
			indent(indentCount);
			writeKey(key);
			m_text += " = ";
			writeValue(value, indentCount);
			m_text += ",\n";
			check();
			lua_pop(L, 1);
		}
		// A table that was all sequence, or empty, still needs its line closed; an empty nested
		// table thus comes out as "{", an empty line, then "}".
		if (sequence)
			m_text += "\n";
		check();
		// If tooLong throws before this point, leave is skipped, but the throw also ends the
		// writer's use in write.
		m_path.leave();
	}

	/** The value at the absolute index. */
	void writeValue(int index, int indentCount)
	{
		lua_State* L = m_L;
		switch (lua_type(L, index))
		{
		case LUA_TBOOLEAN:
			m_text += lua_toboolean(L, index) ? "true" : "false";
			break;
		case LUA_TNUMBER:
			m_text += LuaTable::numberToText(lua_tonumber(L, index));
			break;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* data = lua_tolstring(L, index, &length);
			// The quoted text is at least as long as the string.
			reserve(length);
			m_text += LuaTable::quoteString(data, length);
			// Escapes can make the quoted text longer than the reservation allowed for, so the
			// limit is checked again here.
			check();
			break;
		}
		case LUA_TTABLE:
			m_text += "{\n";
			writeTable(index, indentCount + 4, true);
			indent(indentCount);
			m_text += "}";
			break;
		// writeTable filters values before they reach here, but LuaTable::writeValue can pass any
		// index, so a function or other value is written as nil.
		default:
			m_text += "nil";
			break;
		}
	}

private:
	/** Raises when the text would pass the limit with count more bytes. */
	void reserve(size_t count)
	{
		// count is tested against the limit first, so m_maxBytes - count cannot wrap below zero.
		// With a limit of SIZE_MAX, this only raises when the text size plus count would pass
		// SIZE_MAX.
		if (count > m_maxBytes || m_text.size() > m_maxBytes - count)
			tooLong();
	}

	/** Raises when the text has passed the limit. */
	void check()
	{
		if (m_text.size() > m_maxBytes)
			tooLong();
	}

	[[noreturn]] void tooLong() const
	{
		throw io::IOException(lang::Format("The table text is longer than {0} bytes", m_maxBytes));
	}

	// Closes an inline run that has started. Once sequence is false it stays false for the rest of
	// the table.
	void endSequence(bool& sequence, bool wroteInline)
	{
		if (sequence && wroteInline)
			m_text += "\n";
		sequence = false;
	}

	void writeKey(int key)
	{
		lua_State* L = m_L;
		switch (lua_type(L, key))
		{
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* data = lua_tolstring(L, key, &length);
			reserve(length);
			if (isBareName(L, key))
			{
				// Appending up to the terminator is exact here, because isBareName has already
				// ruled out a zero byte inside the key.
				m_text += data;
			}
			else
			{
				m_text += "[";
				m_text += LuaTable::quoteString(data, length);
				m_text += "]";
			}
			check();
			break;
		}
		case LUA_TNUMBER:
			m_text += "[";
			m_text += LuaTable::numberToText(lua_tonumber(L, key));
			m_text += "]";
			break;
		case LUA_TBOOLEAN:
			m_text += lua_toboolean(L, key) ? "[true]" : "[false]";
			break;
		default:
			break;
		}
	}

	lua_State* m_L;
	size_t m_maxBytes;
	std::string m_text;
	PathGuard m_path;
	/** The key of the table writeTable enters next. */
	std::string m_nextKey;
};

/** Walks a table for a visitor. */
class Walker
{
public:
	Walker(lua_State* L, LuaState* state, LuaTableVisitor& visitor) :
		m_L(L),
		m_state(state),
		m_visitor(visitor)
	{}

	// Only "_G" is skipped here, unlike the writer, which also skips "this". String keys go to
	// visitNamed and number keys to visitIndexed. Keys of any other type are handed to checkType
	// with NUMBER expected, and the walk goes on only if that returns.
	void walk(int table, const std::string& key = std::string())
	{
		lua_State* L = m_L;
		ensureStack(L, 4);
		m_path.enter(lua_topointer(L, table), key);
		lua_pushnil(L);
		while (lua_next(L, table))
		{
			int key = lua_gettop(L) - 1;
			int value = key + 1;
			int keyType = lua_type(L, key);
			if (keyType == LUA_TSTRING)
			{
				if (!isStringKey(L, key, "_G"))
				{
					// A copy of the key, so that nothing converts the key lua_next needs.
					std::string name(lua_tostring(L, key));
					visitNamed(name.c_str(), value);
				}
			}
			else if (keyType == LUA_TNUMBER)
			{
				visitIndexed(toInteger(lua_tonumber(L, key)), value);
			}
			else
			{
				m_state->checkType(key, LuaState::NUMBER);
			}
			// Only the value is popped; the key stays for the next lua_next call.
			lua_pop(L, 1);
		}
		m_path.leave();
	}

private:
	// Values of other types are ignored. A nested table is bracketed by openTable and closeTable
	// only when the guard lets it be entered, so a skipped table produces no calls at all.
	void visitNamed(const char* name, int value)
	{
		lua_State* L = m_L;
		switch (lua_type(L, value))
		{
		case LUA_TBOOLEAN: m_visitor.visit(name, lua_toboolean(L, value) != 0); break;
		// lua_Number is float here; the visitor receives it widened to double.
		case LUA_TNUMBER: m_visitor.visit(name, static_cast<double>(lua_tonumber(L, value))); break;
		case LUA_TSTRING: m_visitor.visit(name, lua_tostring(L, value)); break;
		case LUA_TTABLE:
		{
			const std::string key = nameKey(name, std::strlen(name));
			if (m_path.mayEnter(lua_topointer(L, value), key, "walk"))
			{
				m_visitor.openTable(name);
				walk(value, key);
				m_visitor.closeTable();
			}
			break;
		}
		default: break;
		}
	}

	void visitIndexed(int index, int value)
	{
		lua_State* L = m_L;
		switch (lua_type(L, value))
		{
		case LUA_TBOOLEAN: m_visitor.visit(index, lua_toboolean(L, value) != 0); break;
		case LUA_TNUMBER: m_visitor.visit(index, static_cast<double>(lua_tonumber(L, value))); break;
		case LUA_TSTRING: m_visitor.visit(index, lua_tostring(L, value)); break;
		case LUA_TTABLE:
		{
			const std::string key = PathGuard::indexKey(static_cast<lua_Number>(index));
			if (m_path.mayEnter(lua_topointer(L, value), key, "walk"))
			{
				m_visitor.openTable(index);
				walk(value, key);
				m_visitor.closeTable();
			}
			break;
		}
		default: break;
		}
	}

	lua_State* m_L;
	LuaState* m_state;
	LuaTableVisitor& m_visitor;
	PathGuard m_path;
};

} // namespace

namespace
{

/** The reference of a handle whose state was destroyed while the handle lived. */
const int DETACHED_REF = -2;

} // namespace

LuaTable::LuaTable() :
	m_luaState(nullptr),
	m_ref(-1),
	m_prevHandle(nullptr),
	m_nextHandle(nullptr)
{}

// Makes a new empty table and anchors it in the registry, so Lua keeps it alive while the handle
// holds the reference. attach is paired with the detach in dropReference and detachFromState.
LuaTable::LuaTable(LuaState* state) :
	m_luaState(nullptr),
	m_ref(-1),
	m_prevHandle(nullptr),
	m_nextHandle(nullptr)
{
	if (state)
	{
		lua_State* L = state->getLuaState();
		lua_newtable(L);
		m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		m_luaState = state;
		state->attach(this);
	}
}

// Takes over an existing registry reference: dropReference will release it later. A null state or
// a negative ref leaves the handle empty.
LuaTable::LuaTable(LuaState* state, int ref) :
	m_luaState(nullptr),
	m_ref(-1),
	m_prevHandle(nullptr),
	m_nextHandle(nullptr)
{
	if (state && ref >= 0)
	{
		m_luaState = state;
		m_ref = ref;
		state->attach(this);
	}
}

// The copy takes its own registry reference to the same table, so each handle releases only its
// own. A copy of a detached handle stays detached, so using it still throws.
LuaTable::LuaTable(const LuaTable& other) :
	lang::Object(other),
	m_luaState(nullptr),
	m_ref(other.m_ref == DETACHED_REF ? DETACHED_REF : -1),
	m_prevHandle(nullptr),
	m_nextHandle(nullptr)
{
	if (!other.isEmpty())
	{
		lua_State* L = other.m_luaState->getLuaState();
		other.pushSelf();
		m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		m_luaState = other.m_luaState;
		m_luaState->attach(this);
	}
}

// The new reference is taken from other before this handle drops its old one. Assigning a detached
// handle carries DETACHED_REF over, because m_ref is set after dropReference resets it to -1.
LuaTable& LuaTable::operator=(const LuaTable& other)
{
	if (this == &other)
		return *this;
	LuaState* newState = nullptr;
	int newRef = other.m_ref == DETACHED_REF ? DETACHED_REF : -1;
	if (!other.isEmpty())
	{
		lua_State* L = other.m_luaState->getLuaState();
		other.pushSelf();
		newRef = luaL_ref(L, LUA_REGISTRYINDEX);
		newState = other.m_luaState;
	}
	dropReference();
	m_ref = newRef;
	if (newState)
	{
		m_luaState = newState;
		newState->attach(this);
	}
	return *this;
}

LuaTable::~LuaTable()
{
	dropReference();
}

// Leaves the handle empty (no state, ref -1). A detached handle has no state, so it only has its
// ref reset.
void LuaTable::dropReference()
{
	if (m_luaState)
	{
		if (m_ref >= 0)
			luaL_unref(m_luaState->getLuaState(), LUA_REGISTRYINDEX, m_ref);
		m_luaState->detach(this);
	}
	m_luaState = nullptr;
	m_ref = -1;
}

// There is no luaL_unref here: the handle only forgets its state and marks itself detached.
void LuaTable::detachFromState()
{
	if (m_luaState)
		m_luaState->detach(this);
	m_luaState = nullptr;
	m_ref = DETACHED_REF;
}

// A detached handle throws a LuaException. An empty one, with ref -1, is caught only by the
// assertion.
lua_State* LuaTable::checkedState() const
{
	if (m_ref == DETACHED_REF)
		throw LuaException(lang::Format("Lua table used after its Lua state was destroyed"));
	LANG_ASSERT(!isEmpty());
	return m_luaState->getLuaState();
}

void LuaTable::pushSelf() const
{
	LANG_ASSERT(!isEmpty());
	lua_rawgeti(m_luaState->getLuaState(), LUA_REGISTRYINDEX, m_ref);
}

// Every accessor below: push the table, work on it with raw access, restore the stack.
#define LUATABLE_BEGIN() \
	lua_State* L = checkedState(); \
	LuaStackRestore restore(L); \
	pushSelf()

void LuaTable::remove(int key)
{
	LUATABLE_BEGIN();
	lua_pushnil(L);
	// The table is at -2 because the nil value sits on top of it.
	lua_rawseti(L, -2, key);
}

void LuaTable::remove(const char* key)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	lua_pushnil(L);
	lua_rawset(L, -3);
}

void LuaTable::remove(const std::string& key)
{
	LUATABLE_BEGIN();
	lua_pushlstring(L, key.data(), key.size());
	lua_pushnil(L);
	lua_rawset(L, -3);
}

void LuaTable::setString(int key, const std::string& value)
{
	LUATABLE_BEGIN();
	lua_pushlstring(L, value.data(), value.size());
	lua_rawseti(L, -2, key);
}

void LuaTable::setString(const char* key, const std::string& value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	lua_pushlstring(L, value.data(), value.size());
	lua_rawset(L, -3);
}

// lua_pushstring pushes nil for a null value, so a null value removes the entry.
void LuaTable::setString(int key, const char* value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, value);
	lua_rawseti(L, -2, key);
}

void LuaTable::setString(const char* key, const char* value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	lua_pushstring(L, value);
	lua_rawset(L, -3);
}

void LuaTable::setNumber(int key, float value)
{
	LUATABLE_BEGIN();
	lua_pushnumber(L, value);
	lua_rawseti(L, -2, key);
}

void LuaTable::setNumber(const char* key, float value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	lua_pushnumber(L, value);
	lua_rawset(L, -3);
}

void LuaTable::setBoolean(int key, bool value)
{
	LUATABLE_BEGIN();
	lua_pushboolean(L, value ? 1 : 0);
	lua_rawseti(L, -2, key);
}

void LuaTable::setBoolean(const char* key, bool value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	lua_pushboolean(L, value ? 1 : 0);
	lua_rawset(L, -3);
}

void LuaTable::setBoolean(const std::string& key, bool value)
{
	LUATABLE_BEGIN();
	lua_pushlstring(L, key.data(), key.size());
	lua_pushboolean(L, value ? 1 : 0);
	lua_rawset(L, -3);
}

void LuaTable::setTable(int key, const LuaTable& value)
{
	LUATABLE_BEGIN();
	LuaState::pushTable(L, &value);
	lua_rawseti(L, -2, key);
}

void LuaTable::setTable(const char* key, const LuaTable& value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	LuaState::pushTable(L, &value);
	lua_rawset(L, -3);
}

void LuaTable::setTable(const std::string& key, const LuaTable& value)
{
	LUATABLE_BEGIN();
	lua_pushlstring(L, key.data(), key.size());
	LuaState::pushTable(L, &value);
	lua_rawset(L, -3);
}

void LuaTable::setTable(const char* key, const LuaTable* value)
{
	LUATABLE_BEGIN();
	lua_pushstring(L, key);
	LuaState::pushTable(L, value);
	lua_rawset(L, -3);
}

namespace
{

// Each overload expects the table on top and leaves the raw value above it, with no metamethods
// involved.
void getField(lua_State* L, int key)
{
	lua_rawgeti(L, -1, key);
}

void getField(lua_State* L, const char* key)
{
	lua_pushstring(L, key);
	lua_rawget(L, -2);
}

void getField(lua_State* L, const std::string& key)
{
	lua_pushlstring(L, key.data(), key.size());
	lua_rawget(L, -2);
}

// Nil, tables and other types all give an empty string, so the result cannot tell them from an
// empty string value. A number comes back as its text, for example 3 as "3".
std::string stringOfTop(lua_State* L)
{
	int type = lua_type(L, -1);
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return std::string();
	size_t length = 0;
	// The value is a copy: converting a number in place is harmless.
	const char* text = lua_tolstring(L, -1, &length);
	return std::string(text, length);
}

lang::Formattable keyArgument(int key)
{
	return lang::Formattable(key);
}

lang::Formattable keyArgument(const char* key)
{
	return lang::Formattable(key);
}

lang::Formattable keyArgument(const std::string& key)
{
	return lang::Formattable(key);
}

} // namespace

#define LUATABLE_GET(key) \
	LUATABLE_BEGIN(); \
	getField(L, key)

std::string LuaTable::getString(int key) const
{
	LUATABLE_GET(key);
	return stringOfTop(L);
}

std::string LuaTable::getString(const char* key) const
{
	LUATABLE_GET(key);
	return stringOfTop(L);
}

// lua_tonumber converts numeric strings, so "2.5" reads as 2.5; a missing key or any other
// non-number reads as 0.
float LuaTable::getNumber(int key) const
{
	LUATABLE_GET(key);
	return lua_tonumber(L, -1);
}

float LuaTable::getNumber(const char* key) const
{
	LUATABLE_GET(key);
	return lua_tonumber(L, -1);
}

float LuaTable::getNumber(const std::string& key) const
{
	LUATABLE_GET(key);
	return lua_tonumber(L, -1);
}

// Only nil and false read as false; 0 or an empty string read as true, following Lua truthiness.
bool LuaTable::getBoolean(const char* key) const
{
	LUATABLE_GET(key);
	return lua_toboolean(L, -1) != 0;
}

namespace
{

// A missing key arrives here as nil and is reported as such, together with the key that was asked
// for.
template<class Key>
LuaTable tableOfTop(LuaState* state, lua_State* L, const Key& key)
{
	int type = lua_type(L, -1);
	if (type != LUA_TTABLE)
	{
		throw LuaException(lang::Format("Tried to get value {0} from table, but type was {1} instead of {2}", keyArgument(key),
			LuaState::toString(static_cast<LuaState::Type>(type)), LuaState::toString(LuaState::TABLE)));
	}
	return state->toTable(-1);
}

} // namespace

LuaTable LuaTable::getTable(int key) const
{
	LUATABLE_GET(key);
	return tableOfTop(m_luaState, L, key);
}

LuaTable LuaTable::getTable(const char* key) const
{
	LUATABLE_GET(key);
	return tableOfTop(m_luaState, L, key);
}

LuaTable LuaTable::getTable(const std::string& key) const
{
	LUATABLE_GET(key);
	return tableOfTop(m_luaState, L, key);
}

// lua_isnil covers both a key that was never set and one that was removed.
bool LuaTable::isNil(const std::string& key) const
{
	LUATABLE_GET(key);
	return lua_isnil(L, -1);
}

// lua_isstring is also true for numbers, since they convert to strings.
bool LuaTable::isString(int key) const
{
	LUATABLE_GET(key);
	return lua_isstring(L, -1) != 0;
}

bool LuaTable::isString(const char* key) const
{
	LUATABLE_GET(key);
	return lua_isstring(L, -1) != 0;
}

// lua_isnumber is also true for strings that convert to numbers.
bool LuaTable::isNumber(int key) const
{
	LUATABLE_GET(key);
	return lua_isnumber(L, -1) != 0;
}

bool LuaTable::isNumber(const char* key) const
{
	LUATABLE_GET(key);
	return lua_isnumber(L, -1) != 0;
}

bool LuaTable::isNumber(const std::string& key) const
{
	LUATABLE_GET(key);
	return lua_isnumber(L, -1) != 0;
}

bool LuaTable::isTable(int key) const
{
	LUATABLE_GET(key);
	return lua_istable(L, -1);
}

bool LuaTable::isTable(const char* key) const
{
	LUATABLE_GET(key);
	return lua_istable(L, -1);
}

bool LuaTable::isTable(const std::string& key) const
{
	LUATABLE_GET(key);
	return lua_istable(L, -1);
}

bool LuaTable::isBoolean(const char* key) const
{
	LUATABLE_GET(key);
	return lua_isboolean(L, -1);
}

// Unlike the other accessors, this one restores nothing: lua_remove takes the table out, so
// exactly one value is left on the stack for the caller.
void LuaTable::pushMember(const char* key) const
{
	lua_State* L = checkedState();
	pushSelf();
	lua_pushstring(L, key);
	lua_rawget(L, -2);
	lua_remove(L, -2);
}

// Counts every key of every type by walking the whole table. After each pop the key is on top, so
// the table is at -2 again.
int LuaTable::size() const
{
	LUATABLE_BEGIN();
	int count = 0;
	lua_pushnil(L);
	while (lua_next(L, -2))
	{
		++count;
		lua_pop(L, 1);
	}
	return count;
}

void LuaTable::traverse(LuaTableVisitor& visitor) const
{
	LUATABLE_BEGIN();
	Walker walker(L, m_luaState, visitor);
	visitor.start();
	// An absolute index is passed because the walk pushes keys and values above the table.
	walker.walk(lua_gettop(L));
	visitor.end();
}

void LuaTable::write(io::OutputStream& out, int indent, bool nested) const
{
	write(out, indent, nested, SIZE_MAX);
}

// The whole text is built before anything reaches out, so a table that passes maxBytes throws with
// out untouched. The inner scope restores the Lua stack before out is written.
void LuaTable::write(io::OutputStream& out, int indent, bool nested, size_t maxBytes) const
{
	std::string text;
	{
		LUATABLE_BEGIN();
		TextWriter writer(L, maxBytes);
		writer.writeTable(lua_gettop(L), indent, nested);
		text.swap(writer.text());
	}
	if (!text.empty())
		out.write(text.data(), static_cast<int>(text.size()));
}

void LuaTable::writeValue(io::OutputStream& out, int index, int indent) const
{
	std::string text;
	{
		// Without a state, checkedState throws for a detached handle and fails its assertion for
		// an empty one.
		if (!m_luaState)
			checkedState();
		LANG_ASSERT(m_luaState);
		lua_State* L = m_luaState->getLuaState();
		LuaStackRestore restore(L);
		// A relative index is made absolute before the writer pushes anything: with 5 on the
		// stack, -1 becomes 5 + (-1) + 1 = 5. Pseudo-indices such as the registry are kept as they
		// are.
		int absolute = (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
		TextWriter writer(L, SIZE_MAX);
		writer.writeValue(absolute, indent);
		text.swap(writer.text());
	}
	if (!text.empty())
		out.write(text.data(), static_cast<int>(text.size()));
}

void LuaTable::read(io::InputStream& in)
{
	// Called for its check alone: a detached handle throws before compile is reached.
	checkedState();
	m_luaState->compile(in, in.toString(), this);
}

int LuaTable::maxDepth()
{
	return MAX_DEPTH;
}

// NaN is the only value that differs from itself. NaN and the infinities are written as 0/0, 1/0
// and -1/0, which evaluate back to those values when the text is read as Lua.
std::string LuaTable::numberToText(float value)
{
	if (value != value)
		return "0/0";
	if (std::isinf(value))
		return value > 0 ? "1/0" : "-1/0";
	// The shortest of %.6g (the traditional form) to %.9g that reads back to the same float.
	char buffer[64];
	// For 0.1f, "%.6g" gives "0.1", which reads back equal, so the loop stops at 6. For 1.0f/3, 6
	// and 7 digits read back to other floats and "0.33333334" at 8 matches. If no precision
	// matches, the buffer keeps the %.9g text.
	for (int precision = 6; precision <= 9; ++precision)
	{
		std::snprintf(buffer, sizeof(buffer), "%.*g", precision, static_cast<double>(value));
		if (std::strtof(buffer, nullptr) == value && static_cast<float>(std::strtod(buffer, nullptr)) == value)
			break;
	}
	return buffer;
}

std::string LuaTable::quoteString(const char* data, size_t length)
{
	std::string text;
	// The quotes alone add two bytes; escapes only add more, so this reservation is a lower bound.
	text.reserve(length + 2);
	text += '"';
	for (size_t i = 0; i < length; ++i)
	{
		unsigned char c = static_cast<unsigned char>(data[i]);
		switch (c)
		{
		case '"': text += "\\\""; break;
		case '\\': text += "\\\\"; break;
		case '\n': text += "\\n"; break;
		case '\r': text += "\\r"; break;
		default:
			// Other control bytes and DEL get numeric escapes; bytes from 128 up are copied
			// unchanged.
			if (c < 32 || c == 127)
			{
				// Always three digits, so a following digit is not taken into the escape.
				char escape[8];
				std::snprintf(escape, sizeof(escape), "\\%03u", static_cast<unsigned>(c));
				text += escape;
			}
			else
			{
				text += static_cast<char>(c);
			}
			break;
		}
	}
	text += '"';
	return text;
}

} // lua
