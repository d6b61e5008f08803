#ifndef LUA_LUATABLEVISITOR_H
#define LUA_LUATABLEVISITOR_H

namespace lua
{

/**
 * Receiver of lua::LuaTable::traverse. String keys arrive as names, number
 * keys as integer indexes (truncated toward zero). Numbers are the table's
 * single-precision values widened to double.
 */
class LuaTableVisitor
{
public:
	virtual ~LuaTableVisitor() {}

	virtual void visit(const char* key, const char* value) = 0;
	virtual void visit(const char* key, double value) = 0;
	virtual void visit(const char* key, bool value) = 0;
	/** A nil value under a name. */
	virtual void visit(const char* key) = 0;

	virtual void visit(int index, const char* value) = 0;
	virtual void visit(int index, double value) = 0;
	virtual void visit(int index, bool value) = 0;
	/** A nil value at an index. */
	virtual void visit(int index) = 0;

	/** A nested table begins: key is its name, or null when it stands at an integer index. */
	virtual void openTable(const char* key) = 0;

	/**
	 * A nested table at an integer index begins. By default this reports
	 * openTable(nullptr); visitors that need the position override it.
	 */
	virtual void openTable(int index)
	{
		(void)index;
		openTable(static_cast<const char*>(nullptr));
	}

	virtual void closeTable() = 0;

	/** Called once before the walk. */
	virtual void start() = 0;

	/** Called once after the walk. */
	virtual void end() = 0;
};

} // lua

#endif // LUA_LUATABLEVISITOR_H
