// libFuzzer target: lua::LuaTable's table text over arbitrary bytes. The
// text is read into a table (as the game reads definition, level and
// persistent tables), then whatever it left in the table is written back as
// table text and as JSON, and both must read back: a writer that produces
// text its own reader refuses loses the save. A lang::Exception from the
// first read is a fine answer; a crash, a leak, undefined behaviour, or a
// written text that does not read back or reads back other contents, is a
// finding. Seeds:
// seeds/make_text_seeds.py; dictionary fuzz_luatable.dict.

#include "FuzzSupport.h"

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lua.h>
#include <util/JSONVisitor.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string writeText(const lua::LuaTable& table)
{
	lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
	table.write(*out, 0, false);
	return std::string(out->data().begin(), out->data().end());
}

void readText(const std::string& text, lua::LuaTable& table)
{
	lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(text.data(), int(text.size()));
	table.read(*in);
}

/** The budgets of fuzz::ScriptBudget, which a large table's text can reach again. */
bool overBudget(const char* error)
{
	const std::string e = error;
	return e.find("not enough memory") != std::string::npos || e.find("budget spent") != std::string::npos;
}

void fail(const char* what, const std::string& text, const char* error)
{
	if (overBudget(error))
		return;
	std::fprintf(stderr, "fuzz_luatable: %s\n--- text (%zu bytes) ---\n%s\n--- error ---\n%s\n", what, text.size(), text.c_str(), error);
	std::abort();
}

bool sameValue(lua_State* L, int a, int b, bool both, int depth);

/** Every entry of the table at b is in the table at a (both ways when both); values compared deeply. */
bool containsAt(lua_State* L, int a, int b, bool both, int depth)
{
	if (depth > 64 || !lua_checkstack(L, 8))
		return true;
	int count = 0;
	lua_pushnil(L);
	while (lua_next(L, b))
	{
		++count;
		lua_pushvalue(L, -2);
		lua_rawget(L, a);
		const bool same = sameValue(L, lua_gettop(L), lua_gettop(L) - 1, both, depth + 1);
		lua_pop(L, 2);
		if (!same)
		{
			lua_pop(L, 1);
			return false;
		}
	}
	if (!both)
		return true;
	lua_pushnil(L);
	while (lua_next(L, a))
	{
		--count;
		lua_pop(L, 1);
	}
	return count == 0;
}

/** Values at a (the reference) and b: equal, NaN matching NaN, tables by contents. */
bool sameValue(lua_State* L, int a, int b, bool both, int depth)
{
	if (lua_type(L, a) != lua_type(L, b))
		return false;
	switch (lua_type(L, a))
	{
	case LUA_TNUMBER:
	{
		const lua_Number x = lua_tonumber(L, a);
		const lua_Number y = lua_tonumber(L, b);
		return x == y || (x != x && y != y);
	}
	case LUA_TTABLE: return containsAt(L, a, b, both, depth);
	default: return lua_rawequal(L, a, b) != 0;
	}
}

bool contains(lua::LuaState& state, const lua::LuaTable& a, const lua::LuaTable& b, bool both)
{
	lua_State* L = state.getLuaState();
	const int top = lua_gettop(L);
	lua::LuaState::pushTable(L, &a);
	lua::LuaState::pushTable(L, &b);
	const bool result = containsAt(L, top + 1, top + 2, both, 0);
	lua_settop(L, top);
	return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	lua::LuaState state;
	fuzz::ScriptBudget budget(state);
	lua::LuaTable table(&state);
	try
	{
		lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(data, int(size));
		table.read(*in);
	}
	catch (const lang::Exception&)
	{
		// what was assigned before the failure stays in the table
	}

	// The table's own text reads back (B), holds nothing the table did not
	// (B within A), and B's text reads back to the same contents again (the
	// layout of the text may differ: a field can move between the sequence
	// and the named part).
	std::string text;
	try
	{
		text = writeText(table);
	}
	catch (const lang::Exception& e)
	{
		// Only a key that no text can name is refused.
		return 0;
	}
	if (text.size() > (1 << 20))
		return 0;
	lua::LuaTable again(&state);
	try
	{
		readText(text, again);
	}
	catch (const lang::Exception& e)
	{
		fail("the written table text does not read back", text, e.what());
		return 0;
	}
	if (!contains(state, table, again, false))
		fail("the written table text holds more than the table", text, "");
	const std::string second = writeText(again);
	lua::LuaTable third(&state);
	try
	{
		readText(second, third);
	}
	catch (const lang::Exception& e)
	{
		fail("a table text read back does not read back again", second, e.what());
		return 0;
	}
	if (!contains(state, again, third, true))
		fail("the table text changed on its way back", text + "\n--- read back and written again ---\n" + second, "");

	// The JSON of the table parses again.
	std::string json;
	try
	{
		lua::JSONExporter exporter;
		table.traverse(exporter);
		json = exporter.getJSON();
	}
	catch (const lang::Exception&)
	{
		return 0;
	}
	lua::LuaTable fromJson(&state);
	try
	{
		lua::JSONImporter importer(fromJson);
		util::traverseJSON(json.c_str(), importer);
	}
	catch (const lang::Exception& e)
	{
		fail("the exported JSON does not import", json, e.what());
		return 0;
	}
	return 0;
}
