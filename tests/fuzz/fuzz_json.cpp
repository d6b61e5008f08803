// libFuzzer target: the JSON readers over arbitrary text. util::traverseJSON
// walks the text into a Lua table through lua::JSONImporter (the importer of
// the game's JSON), the table's JSON is written by lua::JSONExporter and must
// import again; util::JSONObject looks members up in the same text. A
// lang::Exception from the first import is a fine answer; a crash, a leak,
// undefined behaviour or exported JSON that does not import is a finding.
// Seeds: seeds/make_text_seeds.py; dictionary fuzz_json.dict.

#include "FuzzSupport.h"

#include <lang/Exception.h>
#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <util/JSONObject.h>
#include <util/JSONVisitor.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string exportJSON(const lua::LuaTable& table)
{
	lua::JSONExporter exporter;
	table.traverse(exporter);
	return exporter.getJSON();
}

void lookUp(const util::JSONObject& object, int depth)
{
	static const char* const NAMES[] = {"a", "b", "id", "x", "", "products", "0"};
	for (const char* name : NAMES)
	{
		object.getInt(name, 7);
		object.getString(name);
		if (depth < 3)
			lookUp(object.getObject(name), depth + 1);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);

	lookUp(util::JSONObject(text.c_str()), 0);

	lua::LuaState state;
	fuzz::ScriptBudget budget(state);
	lua::LuaTable table(&state);
	try
	{
		lua::JSONImporter importer(table);
		util::traverseJSON(text.c_str(), importer);
	}
	catch (const lang::Exception&)
	{
		return 0;
	}

	const std::string json = exportJSON(table);
	lua::LuaTable again(&state);
	try
	{
		lua::JSONImporter importer(again);
		util::traverseJSON(json.c_str(), importer);
	}
	catch (const lang::Exception& e)
	{
		std::fprintf(stderr, "fuzz_json: the exported JSON does not import\n--- JSON ---\n%s\n--- error ---\n%s\n", json.c_str(), e.what());
		std::abort();
	}
	return 0;
}
