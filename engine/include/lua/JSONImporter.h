#ifndef LUA_JSONIMPORTER_H
#define LUA_JSONIMPORTER_H

#include <lua/LuaTable.h>
#include <util/JSONVisitor.h>
#include <deque>

namespace lua
{

/**
 * Fills a Lua table from a JSON document walked by util::traverseJSON.
 * Objects become tables with named fields, arrays tables with positions
 * 1, 2, 3...; a root array fills the target's positions. A null member
 * removes the field (in an array it leaves a hole). Numbers are narrowed to
 * float, clamped to the float range. Fields of the target that the document
 * does not name are kept.
 */
class JSONImporter : public util::JSONVisitor
{
public:
	explicit JSONImporter(LuaTable& target);
	~JSONImporter() override;

	void visit(const char* name, const char* value) override;
	void visit(const char* name, double value) override;
	void visit(const char* name, bool value) override;
	void visit(const char* name) override;
	void startObject(const char* name) override;
	void endObject() override;
	void startArray(const char* name) override;
	void endArray() override;

private:
	struct State
	{
		LuaTable table;
		/** -1: fields are set by name; else the next 1-based position. */
		int index;
	};

	/** The position for an unnamed member of the current table; advances it. -1 when members go by name. */
	int nextPosition(const char* name);
	void startTable(const char* name, bool array);
	void endTable();

	std::deque<State> m_stack;
};

} // lua

#endif // LUA_JSONIMPORTER_H
