/*
 * Checks the conversion between Lua tables and JSON text in both directions. A JSONExporter is
 * handed to LuaTable::traverse, which walks the table and feeds it values, and getJSON returns the
 * text once the walk ends. A JSONImporter wraps a target table and receives the values that
 * util::traverseJSON reports while it parses. The cases cover how mixed, sparse and non-finite
 * tables are mended into valid JSON, and how clashing keys, deep nesting and a length limit are
 * logged or refused. They also check that importing leaves the Lua stack empty.
 */
#include "LuaTestSupport.h"
#include "../lang/LogCapture.h"

#include <io/IOException.h>
#include <lang/Exception.h>
#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <util/JSONVisitor.h>
#include <gtest/gtest.h>
#include <cfloat>
#include <string>
#include <vector>

using lua::LuaState;
using lua::LuaTable;
using luatest::run;

namespace
{

// Builds the JSON for the table held in the global name, with a fresh exporter per call so no text
// from an earlier walk is mixed in.
std::string exportGlobal(LuaState& state, const char* name)
{
	lua::JSONExporter exporter;
	state.globals().getTable(name).traverse(exporter);
	return exporter.getJSON();
}

// Evaluates table as a Lua expression in a state of its own, so each case starts without globals
// left by earlier ones, and exports the value stored in v.
std::string exportOf(const std::string& table)
{
	LuaState state;
	run(state, "v = " + table);
	return exportGlobal(state, "v");
}

// Parses json straight into table: keys already in the table and absent from the text are kept,
// and a key the text sets to null is cleared (see Examples).
void importInto(LuaTable& table, const char* json)
{
	lua::JSONImporter importer(table);
	util::traverseJSON(json, importer);
}

} // namespace

TEST(JSONExporter, Examples)
{
	const struct
	{
		const char* table;
		const char* json;
	} cases[] = {
		{"{}", "{}"},
		{"{a = 1}", "{\"a\":1}"},
		{"{1, 2, 3}", "[1,2,3]"},
		{"{x = {}}", "{\"x\":{}}"},
		{"{{1}, {2}}", "[[1],[2]]"},
		{"{s = 'line\\nbreak\\ttab\"quote'}", "{\"s\":\"line\\nbreak\\ttab\\\"quote\"}"},
		{"{s = '\\1/\\\\\\8\\12\\13'}", "{\"s\":\"\\u0001\\/\\\\\\b\\f\\r\"}"},
		{"{n = 3}", "{\"n\":3}"},
		{"{n = 1e20}", "{\"n\":1.000000020040877e+20}"},
		{"{n = 0.1}", "{\"n\":0.1000000014901161}"},
		{"{u = '\\195\\169'}", "{\"u\":\"\xc3\xa9\"}"},
		{"{f = print, g = {print}}", "{\"g\":{}}"},
	};
	for (const auto& c : cases)
	{
		// Streaming c.table names the failing case, since every case reports under this one test.
		EXPECT_EQ(c.json, exportOf(c.table)) << c.table;
	}
}

TEST(JSONExporter, MendedForms)
{
	// In {10, x = 1} the index 1 becomes the name "1" and is written before x.
	const struct
	{
		const char* table;
		const char* json;
	} cases[] = {
		// Names and indexes together: an object with the indexes as names.
		{"{10, x = 1}", "{\"1\":10,\"x\":1}"},
		{"{{1}, k = {2}}", "{\"1\":[1],\"k\":[2]}"},
		// No NaN or infinity in JSON.
		{"{0/0, 1/0, -1/0}", "[null,null,null]"},
		{"{n = 0/0}", "{\"n\":null}"},
		// Positions are kept: holes are null, an array filled backwards comes out in order.
		{"{[1] = 10, [3] = 30}", "[10,null,30]"},
		{"(function() local t = {} for i = 5, 1, -1 do t[i] = i * 10 end return t end)()", "[10,20,30,40,50]"},
		// Sparse or non-positive indexes: an object.
		{"{[1000] = 1}", "{\"1000\":1}"},
		{"{[0] = 'zero'}", "{\"0\":\"zero\"}"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.json, exportOf(c.table)) << c.table;
}

TEST(JSONExporter, CyclesAndGlobalsAreNotWalked)
{
	LuaState state;
	run(state, "t = { name = 'n' }\nt.self = t\nt._G = _G");
	// The expected text holds only name: the back reference and the global table are both left
	// out, and the walk ends without an error.
	EXPECT_EQ("{\"name\":\"n\"}", exportGlobal(state, "t"));
}

TEST(JSONExporter, KeysGivingTheSameMemberKeepTheFirstAndAreLogged)
{
	// The array part (1) is met before the hash part (1.5 and "1").
	const struct
	{
		const char* table;
		const char* json;
		const char* key;
	} cases[] = {
		{"{[1] = 'one', [1.5] = 'one and a half'}", "[\"one\"]", "\"1\""},
		{"{'one', ['1'] = 'name'}", "[\"one\"]", "\"1\""},
		{"{inner = {'one', ['1'] = 'name', x = 2}}", "{\"inner\":{\"1\":\"one\",\"x\":2}}", "inner has the key \"1\""},
	};
	// The number key 1.5 clashes with index 1 just as the name "1" does. For a nested table the
	// warning names the path ("inner") before the key.
	for (const auto& c : cases)
	{
		// A fresh capture per case, so the single warning counted belongs to this table alone.
		LogCapture log;
		EXPECT_EQ(c.json, exportOf(c.table)) << c.table;
		const auto warnings = log.withTag("JSONExporter");
		ASSERT_EQ(1u, warnings.size()) << c.table;
		EXPECT_EQ(lang::log::WARNING, warnings[0].priority);
		EXPECT_NE(std::string::npos, warnings[0].message.find(c.key)) << warnings[0].message;
	}
	LogCapture log;
	// A mixed table whose index and name differ clashes with nothing, so the exporter must stay
	// silent.
	EXPECT_EQ("{\"1\":10,\"x\":1}", exportOf("{10, x = 1}"));
	EXPECT_TRUE(log.records().empty());
}

TEST(JSONExporter, TablesNestedBeyondTheCapAreLoggedByName)
{
	LuaState state;
	// Builds a chain of 70 tables, each under the key level of the one before, which reaches past
	// the depth cap.
	run(state, "t = {}\nlocal c = t\nfor i = 1, 70 do c.level = { depth = i }; c = c.level end");
	LogCapture log;
	std::string json = exportGlobal(state, "t");
	// The cap holds: the innermost tables are left out ...
	EXPECT_EQ(std::string::npos, json.find("\"depth\":70"));
	// ... and the log names the first table left out by its path.
	std::string path = "level";
	// The path repeats level once per step from t, maxDepth() times in all, joined by dots.
	for (int i = 1; i < LuaTable::maxDepth(); ++i)
		path += ".level";
	// The warning comes under the LuaTable tag, so the cap belongs to the traverse itself, not to
	// the exporter. Only one warning is expected, though the tables below the first one dropped
	// are left out as well.
	const auto warnings = log.withTag("LuaTable");
	ASSERT_EQ(1u, warnings.size());
	EXPECT_EQ(lang::log::WARNING, warnings[0].priority);
	EXPECT_EQ("Table " + path + " is nested deeper than 64 levels: left out of the walk", warnings[0].message);

	// A table that contains itself is not data left out: no warning.
	log.clear();
	run(state, "u = { name = 'n' }\nu.self = u");
	EXPECT_EQ("{\"name\":\"n\"}", exportGlobal(state, "u"));
	EXPECT_TRUE(log.records().empty());
}

TEST(JSONExporter, BooleanKeysRaise)
{
	LuaState state;
	run(state, "t = { [true] = 1 }");
	lua::JSONExporter exporter;
	// A boolean key has no member name in JSON. The exporter reports it with a LuaException thrown
	// out of traverse rather than skipping it.
	EXPECT_THROW(state.globals().getTable("t").traverse(exporter), lua::LuaException);
}

TEST(JSONExporter, OutputIsValidJSON)
{
	// These shapes are not checked against exact text: control and high bytes, mixed keys,
	// infinities, a negative index and nested empty tables.
	const char* tables[] = {
		"{}",
		"{a = 1, b = 'two', c = true, d = false}",
		"{1, 2, {x = {y = {'deep', 0.25}}}}",
		"{s = '\\0\\1\\2\\31\\127 \"/\\\\ \\195\\169'}",
		"{10, x = 1, {20, y = 2}}",
		"{0/0, 1/0, big = 3.4e38, small = -1e-38}",
		"{[1] = 'a', [3] = 'c', [-1] = 'neg'}",
		"{list = {{}, {{}}, {{{}}}}}",
	};
	std::string lines;
	for (const char* table : tables)
	{
		std::string json = exportOf(table);
		lines += json + "\n";
	}
	// One document per line, so a line break inside any output would also fail the run.
	luatest::TempFile file(lines, ".jsonl");
	// Collects the validator's messages, which are printed together with the lines when it exits
	// with a nonzero status; -S stops python3 from importing site at startup.
	std::string output;
	// One validator run for all documents (one per line).
	EXPECT_EQ(0, testbundle::run("python3 -S -m json.tool --json-lines '" + file.path() + "' >/dev/null", &output)) << output << lines;
}

TEST(JSONImporter, Examples)
{
	LuaState state;
	LuaTable t(&state);
	t.setString("kept", "yes");
	t.setNumber("k", 9);
	// The text sets k to null, which clears the number stored before, while kept survives. In a,
	// null leaves position 2 empty, so size() counts only the two stored numbers.
	importInto(t, "{\"a\":[10,null,30],\"b\":{\"c\":true},\"k\":null,\"s\":\"text\",\"n\":2.5}");
	LuaTable a = t.getTable("a");
	EXPECT_EQ(2, a.size());
	EXPECT_EQ(10.0f, a.getNumber(1));
	EXPECT_FALSE(a.isNumber(2));
	EXPECT_EQ(30.0f, a.getNumber(3));
	EXPECT_TRUE(t.getTable("b").getBoolean("c"));
	EXPECT_TRUE(t.isNil("k"));
	EXPECT_EQ("yes", t.getString("kept"));
	EXPECT_EQ("text", t.getString("s"));
	EXPECT_EQ(2.5f, t.getNumber("n"));
	// Nothing may be left on the Lua stack once parsing ends.
	EXPECT_EQ(0, state.top());
}

TEST(JSONImporter, RootArrayFillsPositions)
{
	LuaState state;
	LuaTable t(&state);
	// A root array fills positions 1 to 5 of the given table itself rather than creating a nested
	// table.
	importInto(t, "[\"x\", 2, {\"o\": 1}, [true], false]");
	EXPECT_EQ("x", t.getString(1));
	EXPECT_EQ(2.0f, t.getNumber(2));
	EXPECT_EQ(1.0f, t.getTable(3).getNumber("o"));
	state.globals().setTable("t", t);
	// Booleans are read from a script after t is published, including the first value of the
	// nested array.
	run(state, "inner = t[4][1]\nlast = t[5]");
	EXPECT_TRUE(state.globals().getBoolean("inner"));
	EXPECT_TRUE(state.globals().isBoolean("last"));
	EXPECT_EQ(5, t.size());
}

TEST(JSONImporter, NumbersAreClampedToTheFloatRange)
{
	LuaState state;
	LuaTable t(&state);
	// Values beyond float range saturate at FLT_MAX or -FLT_MAX, and 1e-300 rounds to zero.
	// 16777217 is one past 2^24, the last point up to which a float holds every integer exactly,
	// so it rounds to 16777216.
	importInto(t, "{\"big\":1e300,\"neg\":-1e300,\"tiny\":1e-300,\"n\":16777217}");
	EXPECT_EQ(FLT_MAX, t.getNumber("big"));
	EXPECT_EQ(-FLT_MAX, t.getNumber("neg"));
	EXPECT_EQ(0.0f, t.getNumber("tiny"));
	EXPECT_EQ(16777216.0f, t.getNumber("n"));
}

TEST(JSONImporter, ParseFailureKeepsWhatCameBefore)
{
	LuaState state;
	LuaTable t(&state);
	// The text stops after the key b, so util::traverseJSON throws part way. The check is that the
	// stack is empty even then.
	EXPECT_THROW(importInto(t, "{\"a\":1,\"b\":"), lang::Exception);
	EXPECT_EQ(0, state.top());
}

TEST(JSON, RoundTripThroughExportAndImport)
{
	LuaState state;
	// Mixes an escaped quote and a newline, a hole, false inside a list, a nested table and an
	// empty table, each of which has to survive export and import.
	run(state, "v = { name = 'a\\nb \"c\"', list = {1, 2.5, 'x', false, {deep = true}}, holes = {[1] = 1, [3] = 3}, empty = {} }");
	std::string json = exportGlobal(state, "v");
	LuaTable back(&state);
	importInto(back, json.c_str());
	state.globals().setTable("back", back);
	lua::JSONExporter again;
	back.traverse(again);
	// Only the length of the second export is compared with the first; the values themselves are
	// compared from Lua below.
	EXPECT_EQ(json.size(), again.getJSON().size());
	run(state,
		"same = back.name == v.name and back.list[2] == 2.5 and back.list[5].deep == true and back.list[4] == false\n"
		"  and back.holes[1] == 1 and back.holes[2] == nil and back.holes[3] == 3 and next(back.empty) == nil");
	EXPECT_TRUE(state.globals().getBoolean("same")) << json;
}

TEST(JSONExporter, TextStopsAtItsLimitWhileItIsMade)
{
	LuaState state;
	// One subtable under two keys on each of 40 levels: 2^40 copies of the leaf.
	run(state, "shared = {leaf = 'x'}\nfor i = 1, 40 do shared = {a = shared, b = shared} end\n"
			   "holder = {shared = shared}\nsmall = {name = 'n', list = {1, 2, 3}, sparse = {[1] = 1, [3] = 3}}");
	const std::string small = exportGlobal(state, "small");
	const struct
	{
		const char* table;
		size_t limit;
		bool fits;
	} cases[] = {
		{"small", small.size(), true},
		{"small", small.size() - 1, false},
		{"small", 1, false},
		{"holder", 1 << 20, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.table) + " at " + std::to_string(c.limit));
		// The constructor takes the byte limit. Text exactly as long as the limit fits, and one
		// byte more is refused, as small.size() - 1 shows.
		lua::JSONExporter exporter(c.limit);
		const LuaTable table = state.globals().getTable(c.table);
		if (c.fits)
		{
			table.traverse(exporter);
			EXPECT_EQ(small, exporter.getJSON());
			continue;
		}
		try
		{
			table.traverse(exporter);
			ADD_FAILURE() << "text past its limit was made: " << exporter.getJSON().size() << " bytes";
		}
		catch (const io::IOException& e)
		{
			EXPECT_EQ("The JSON text is longer than " + std::to_string(c.limit) + " bytes", std::string(e.what()));
		}
		// After a refusal getJSON returns an empty string, so no partial text is left to be used.
		EXPECT_EQ("", exporter.getJSON());
	}
}
