/*
 * Writes parsed JSON into a Lua table. The parser's visit calls set string, number, boolean or nil
 * members on the table at the top of m_stack. startObject and startArray create a child table in
 * the parent and push it, so later members land inside it until the matching end call pops it.
 * Each State carries an index: -1 where members go under their names, otherwise the next array
 * position.
 */
#include <lua/JSONImporter.h>
#include <lua/LuaState.h>
#include <cfloat>

namespace lua
{

namespace
{

// Values beyond float range are clamped rather than becoming infinity, e.g. 1e300 gives FLT_MAX.
float narrow(double value)
{
	if (value > FLT_MAX)
		return FLT_MAX;
	if (value < -FLT_MAX)
		return -FLT_MAX;
	return static_cast<float>(value);
}

} // namespace

JSONImporter::JSONImporter(LuaTable& target)
{
	m_stack.push_back(State{target, -1});
}

JSONImporter::~JSONImporter() {}

int JSONImporter::nextPosition(const char* name)
{
	State& current = m_stack.back();
	if (current.index < 0)
	{
		if (name)
			return -1;
		// Members without names at the root: the document is an array.
		current.index = 1;
	}
	// Once a level has a position, names are ignored and every member takes the next position.
	return current.index++;
}

void JSONImporter::visit(const char* name, const char* value)
{
	int position = nextPosition(name);
	LuaTable& table = m_stack.back().table;
	if (position < 0)
		table.setString(name, value);
	else
		table.setString(position, value);
}

void JSONImporter::visit(const char* name, double value)
{
	int position = nextPosition(name);
	LuaTable& table = m_stack.back().table;
	if (position < 0)
		table.setNumber(name, narrow(value));
	else
		table.setNumber(position, narrow(value));
}

void JSONImporter::visit(const char* name, bool value)
{
	int position = nextPosition(name);
	LuaTable& table = m_stack.back().table;
	if (position < 0)
		table.setBoolean(name, value);
	else
		table.setBoolean(position, value);
}

void JSONImporter::visit(const char* name)
{
	int position = nextPosition(name);
	LuaTable& table = m_stack.back().table;
	// A JSON null removes the member; in an array the position is still used up, leaving a gap.
	if (position < 0)
		table.remove(name);
	else
		table.remove(position);
}

void JSONImporter::startTable(const char* name, bool array)
{
	int position = nextPosition(name);
	LuaTable& parent = m_stack.back().table;
	// The child is stored in the parent before it is pushed, so members added later are already in
	// the parent's tree.
	LuaTable child(parent.luaState());
	if (position < 0)
		parent.setTable(name, child);
	else
		parent.setTable(position, child);
	m_stack.push_back(State{child, array ? 1 : -1});
}

void JSONImporter::endTable()
{
	// The root record is the caller's table and stays.
	if (m_stack.size() > 1)
		m_stack.pop_back();
}

void JSONImporter::startObject(const char* name)
{
	startTable(name, false);
}

void JSONImporter::endObject()
{
	endTable();
}

void JSONImporter::startArray(const char* name)
{
	startTable(name, true);
}

void JSONImporter::endArray()
{
	endTable();
}

} // lua
