#ifndef LUA_LUATABLE_H
#define LUA_LUATABLE_H

#include <lang/Object.h>
#include <cstddef>
#include <string>

struct lua_State;

namespace io
{
class InputStream;
class OutputStream;
} // io

namespace lua
{

class LuaState;
class LuaTableVisitor;

/**
 * Native handle on one Lua table, held through a registry reference.
 *
 * Handles are values: a copy references the same Lua table (the table is
 * shared, never copied). An empty handle (no state, reference -1) pushes as
 * nil. Every accessor works with raw access (no metamethods), takes numbers
 * as single-precision floats and leaves the interpreter's stack as it found it.
 *
 * The saved text (write) is Lua assignment text that read() runs back into
 * a table: one "name = value" line per top-level field.
 *
 * A handle is a dependent of its lua::LuaState: when the state is destroyed
 * first, the handle is cut loose. Releasing it then does nothing, it pushes
 * as nil, and every other use raises lua::LuaException "Lua table used
 * after its Lua state was destroyed".
 */
class LuaTable : public lang::Object
{
public:
	/** Empty handle. */
	LuaTable();

	/** A new empty Lua table on state; a null state gives an empty handle. */
	explicit LuaTable(LuaState* state);

	/** A new reference to the same Lua table. */
	LuaTable(const LuaTable& other);

	/** Takes a new reference on other's table, then releases the old one. */
	LuaTable& operator=(const LuaTable& other);

	~LuaTable() override;

	/** The owning state; null for an empty handle and after the state was destroyed. */
	LuaState* luaState() const { return m_luaState; }

	/** The registry reference; -1 for an empty handle. */
	int registryReference() const { return m_ref; }

	/** True for an empty handle. */
	bool isEmpty() const { return m_ref < 0 || !m_luaState; }

	// Stores nil under the key.
	void remove(int key);
	void remove(const char* key);
	void remove(const std::string& key);

	void setString(int key, const std::string& value);
	void setString(const char* key, const std::string& value);
	void setString(int key, const char* value);
	void setString(const char* key, const char* value);

	void setNumber(int key, float value);
	void setNumber(const char* key, float value);

	void setBoolean(int key, bool value);
	void setBoolean(const char* key, bool value);
	void setBoolean(const std::string& key, bool value);

	/** Stores the referred table; an empty handle removes the field. */
	void setTable(int key, const LuaTable& value);
	void setTable(const char* key, const LuaTable& value);
	void setTable(const std::string& key, const LuaTable& value);
	/** Null pointer or empty handle removes the field. */
	void setTable(const char* key, const LuaTable* value);

	/** Text of a string or number field; "" for anything else. Never throws. */
	std::string getString(int key) const;
	std::string getString(const char* key) const;

	/** A number, or a string convertible to one; 0 for anything else. Never throws. */
	float getNumber(int key) const;
	float getNumber(const char* key) const;
	float getNumber(const std::string& key) const;

	/** False for nil and false, true for every other value. */
	bool getBoolean(const char* key) const;

	/**
	 * A new handle on a table field.
	 * @exception LuaException "Tried to get value {0} from table, but type was {1} instead of {2}".
	 */
	LuaTable getTable(int key) const;
	LuaTable getTable(const char* key) const;
	LuaTable getTable(const std::string& key) const;

	bool isNil(const std::string& key) const;
	/** True for strings and numbers. */
	bool isString(int key) const;
	bool isString(const char* key) const;
	/** True for numbers and numeric strings. */
	bool isNumber(int key) const;
	bool isNumber(const char* key) const;
	bool isNumber(const std::string& key) const;
	bool isTable(int key) const;
	bool isTable(const char* key) const;
	bool isTable(const std::string& key) const;
	bool isBoolean(const char* key) const;

	/** Pushes the field's value onto the state's stack and leaves it there. */
	void pushMember(const char* key) const;

	/** Number of key/value pairs (not the sequence length). */
	int size() const;

	/**
	 * Walks the table depth first: start(), one call per entry, end().
	 * The string key "_G" is skipped; functions, userdata and threads are
	 * skipped; a table already open on the current path (a table containing
	 * itself) is not walked again, and nesting deeper than maxDepth() levels
	 * is not walked (logged as a WARNING naming the table left out).
	 * @exception LuaException for a key that is neither a string nor a number.
	 */
	void traverse(LuaTableVisitor& visitor) const;

	/**
	 * Writes the table as Lua text. A whole file is write(out, 0, false):
	 * one "name = value" line per field whose key is a valid bare name.
	 * Nested (inside braces) every boolean, number or string key is written.
	 * The keys "_G" and "this" and values other than booleans, numbers,
	 * strings and tables are left out, as are tables already open on the
	 * current path and tables nested deeper than maxDepth() (logged as a
	 * WARNING naming the table left out).
	 */
	void write(io::OutputStream& out, int indent, bool nested) const;

	/**
	 * As write, for a reader that takes at most maxBytes of text: the limit
	 * holds while the text is made, so even a table whose text would grow
	 * without bound (one subtable under many keys on many levels) stops
	 * early. Nothing reaches out then.
	 * @exception io::IOException "The table text is longer than {0} bytes".
	 */
	void write(io::OutputStream& out, int indent, bool nested, size_t maxBytes) const;

	/** Writes the value at the state's stack index as Lua text. */
	void writeValue(io::OutputStream& out, int index, int indent) const;

	/**
	 * Runs the whole stream as a Lua chunk with this table as its
	 * environment: the chunk's assignments become fields of this table.
	 * @exception LuaException for text that does not compile or fails while running.
	 */
	void read(io::InputStream& in);

	/** Deepest nesting that traverse and write descend into. */
	static int maxDepth();

	/** Lua text of a number that reads back to the same float (0/0, 1/0 and -1/0 for NaN and infinities). */
	static std::string numberToText(float value);

	/** A Lua string literal (double quotes, escapes) holding exactly the bytes given. */
	static std::string quoteString(const char* data, size_t length);

protected:
	/** The interpreter to work on; raises for a handle whose state is gone. */
	lua_State* checkedState() const;

private:
	friend class LuaState;

	/** Adopts an existing registry reference. */
	LuaTable(LuaState* state, int ref);

	/** Pushes the table on the state's current stack. */
	void pushSelf() const;

	/** Drops the reference and leaves the state's registry; the handle is empty afterwards. */
	void dropReference();

	/** Called by the dying state: forget it without touching it. */
	void detachFromState();

	LuaState* m_luaState;
	int m_ref;
	// Links of the state's registry of dependents.
	LuaTable* m_prevHandle;
	LuaTable* m_nextHandle;
};

} // lua

#endif // LUA_LUATABLE_H
