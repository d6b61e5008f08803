/*
 * Tests lua::LuaTable handles and their saved text against a live LuaState. Tables are built
 * either from script source with luatest::run or with the setters. The tests then check them
 * through getters, through the text from luatest::saved and savedValue, or through the event list
 * of RecordingVisitor. Several tests compare state.top() before and after, including after thrown
 * errors, so no value is left on the Lua stack. Limits are covered too: tables that contain
 * themselves, nesting deeper than LuaTable::maxDepth(), and a byte cap on the written text.
 */
#include "LuaTestSupport.h"
#include "../lang/LogCapture.h"

#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lua/LuaTableVisitor.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using lua::LuaException;
using lua::LuaState;
using lua::LuaTable;
using luatest::luaError;
using luatest::run;
using luatest::saved;
using luatest::savedValue;

namespace
{

/** Records a walk as one line per event. */
class RecordingVisitor : public lua::LuaTableVisitor
{
public:
	// Events in call order: the key or "[index]", then "=" and a type tag (s, n or b) with the
	// value, or "=nil", plus open, close, start and end markers.
	std::vector<std::string> events;

	void visit(const char* key, const char* value) override { events.push_back(std::string(key) + "=s:" + value); }
	void visit(const char* key, double value) override { events.push_back(std::string(key) + "=n:" + number(value)); }
	void visit(const char* key, bool value) override { events.push_back(std::string(key) + "=b:" + (value ? "true" : "false")); }
	void visit(const char* key) override { events.push_back(std::string(key) + "=nil"); }
	void visit(int index, const char* value) override { events.push_back("[" + std::to_string(index) + "]=s:" + value); }
	void visit(int index, double value) override { events.push_back("[" + std::to_string(index) + "]=n:" + number(value)); }
	void visit(int index, bool value) override { events.push_back("[" + std::to_string(index) + "]=b:" + (value ? "true" : "false")); }
	void visit(int index) override { events.push_back("[" + std::to_string(index) + "]=nil"); }
	// A null key marks a subtable reached by index, recorded as "open (index)" as
	// TraverseReportsEntriesByKind expects.
	void openTable(const char* key) override { events.push_back(std::string("open ") + (key ? key : "(index)")); }
	void closeTable() override { events.push_back("close"); }
	void start() override { events.push_back("start"); }
	void end() override { events.push_back("end"); }

private:
	// %.9g keeps up to nine significant digits and drops trailing zeros, so 2.5 prints as "2.5"
	// and 1 as "1".
	static std::string number(double value)
	{
		char buffer[64];
		std::snprintf(buffer, sizeof(buffer), "%.9g", value);
		return buffer;
	}
};

} // namespace

TEST(LuaTable, HandlesShareTheTable)
{
	LuaState state;
	LuaTable a(&state);
	// A copied handle gets its own registry reference (checked below) but names the same table, so
	// a write through b is seen through a.
	LuaTable b(a);
	b.setNumber("x", 3);
	EXPECT_EQ(3.0f, a.getNumber("x"));
	EXPECT_NE(a.registryReference(), b.registryReference());

	// A default-constructed handle holds no table and reports isEmpty; assigning another handle
	// rebinds it, and assigning an empty one empties it again.
	LuaTable c;
	EXPECT_TRUE(c.isEmpty());
	c = a;
	c.setBoolean("y", true);
	EXPECT_TRUE(a.getBoolean("y"));
	c = LuaTable();
	EXPECT_TRUE(c.isEmpty());
	EXPECT_TRUE(LuaTable(nullptr).isEmpty());

	// LuaStackRestore puts the stack back when the test ends; pushTable of an empty handle and of
	// null each push nil, so both top slots read nil.
	lua::LuaStackRestore restore(&state);
	LuaState::pushTable(state.getLuaState(), &c);
	LuaState::pushTable(state.getLuaState(), nullptr);
	EXPECT_TRUE(state.isNil(-1));
	EXPECT_TRUE(state.isNil(-2));
}

TEST(LuaTable, HandlesKeepTheTableAliveAfterScriptsDropIt)
{
	LuaState state;
	run(state, "t = { v = 'kept' }");
	LuaTable t = state.globals().getTable("t");
	// The handle's registry reference keeps the table alive after the global is cleared and a full
	// collection has run.
	run(state, "t = nil\ncollectgarbage('collect')");
	EXPECT_EQ("kept", t.getString("v"));
}

TEST(LuaTable, GettersFollowTheirConversionRules)
{
	LuaState state;
	// Each key tests one conversion: a number read as a string, a numeric string read as a number,
	// false and 0 read as booleans, a subtable, and integer keys read by index.
	run(state, "t = { n = 5, s = '2.5', w = 'word', b = false, z = 0, sub = {}, [3] = 'three', [4] = 7 }");
	LuaTable t = state.globals().getTable("t");
	// Recorded so the end of the test can check that neither the getters nor the failed getTable
	// calls leave values on the stack.
	int top = state.top();

	EXPECT_EQ("5", t.getString("n"));
	EXPECT_EQ("word", t.getString("w"));
	// A table value and a missing key both read as the empty string instead of raising.
	EXPECT_EQ("", t.getString("sub"));
	EXPECT_EQ("", t.getString("missing"));
	EXPECT_EQ("three", t.getString(3));
	EXPECT_EQ(2.5f, t.getNumber("s"));
	// A string that is not numeric reads as 0.
	EXPECT_EQ(0.0f, t.getNumber("w"));
	EXPECT_EQ(7.0f, t.getNumber(4));
	EXPECT_EQ(5.0f, t.getNumber(std::string("n")));
	EXPECT_FALSE(t.getBoolean("b"));
	EXPECT_FALSE(t.getBoolean("missing"));
	// Only false and nil read as false, so the number 0 is true, as in Lua.
	EXPECT_TRUE(t.getBoolean("z"));
	EXPECT_TRUE(t.isNumber("s"));
	EXPECT_FALSE(t.isNumber("w"));
	EXPECT_TRUE(t.isString("n"));
	EXPECT_TRUE(t.isTable("sub"));
	EXPECT_TRUE(t.isBoolean("b"));
	EXPECT_TRUE(t.isNil("missing"));
	EXPECT_FALSE(t.isNil("n"));

	// getTable raises LuaException when the value is not a table, and the message names the key
	// and both type names.
	EXPECT_EQ("Tried to get value 4 from table, but type was NUMBER instead of TABLE", luaError([&] { t.getTable(4); }));
	EXPECT_EQ("Tried to get value missing from table, but type was NIL instead of TABLE", luaError([&] { t.getTable("missing"); }));
	EXPECT_EQ(top, state.top());
}

TEST(LuaTable, SettersAndRemove)
{
	LuaState state;
	LuaTable t(&state);
	LuaTable sub(&state);
	// The std::string overload keeps the embedded NUL, so all 3 bytes are stored, as the size
	// check below shows.
	t.setString("s", std::string("a\0b", 3));
	t.setString(1, "one");
	t.setNumber(2, 2.5f);
	t.setBoolean(std::string("flag"), true);
	t.setTable("sub", sub);
	t.setTable(3, sub);
	EXPECT_EQ(3u, t.getString("s").size());
	EXPECT_EQ("one", t.getString(1));
	EXPECT_EQ(2.5f, t.getNumber(2));
	EXPECT_TRUE(t.getBoolean("flag"));
	EXPECT_TRUE(t.isTable(3));
	// Setting an empty handle or a null pointer stores nil, which removes the key.
	t.setTable("sub", LuaTable());
	EXPECT_TRUE(t.isNil("sub"));
	t.setTable("sub", static_cast<const LuaTable*>(nullptr));
	EXPECT_TRUE(t.isNil("sub"));
	t.remove(1);
	t.remove("flag");
	// The keys set were s, 1, 2, flag, sub and 3. Setting sub to nil and removing 1 and flag
	// leaves s, 2 and 3, which is 3 pairs.
	EXPECT_EQ(3, t.size());
}

TEST(LuaTable, SizeCountsAllPairs)
{
	LuaState state;
	// size counts the array and hash parts together: two array entries plus x give 3.
	run(state, "t = {1, 2, x = 3}");
	EXPECT_EQ(3, state.globals().getTable("t").size());
}

TEST(LuaTable, TextLayoutOfNestedTables)
{
	// Each value is written at the given indent through savedValue. Array items share one line,
	// joined by commas, and other keys get a line each. The closing brace takes the caller's
	// indent. A hole or a function value ends the array run, so a later index is written in the
	// [n] = form. Keys that are not bare names, such as 'my key' and 'end', are bracketed and
	// quoted.
	const struct
	{
		const char* table;
		int indent;
		const char* text;
	} cases[] = {
		{"{10, 20, 30}", 0, "{\n    10,20,30,\n}"},
		{"{10, 20, 30}", 4, "{\n        10,20,30,\n    }"},
		{"{[2] = 5}", 0, "{\n    [2] = 5,\n}"},
		{"{}", 0, "{\n\n}"},
		{"{}", 8, "{\n\n        }"},
		{"{1, 2, x = 3}", 0, "{\n    1,2,\n    x = 3,\n}"},
		{"{1, nil, 3}", 0, "{\n    1,\n    [3] = 3,\n}"},
		{"{1, print, 3}", 0, "{\n    1,\n    [3] = 3,\n}"},
		{"{['my key'] = 1}", 0, "{\n    [\"my key\"] = 1,\n}"},
		{"{['end'] = true}", 0, "{\n    [\"end\"] = true,\n}"},
		{"{[true] = 'yes'}", 0, "{\n    [true] = \"yes\",\n}"},
		{"{[1.5] = 2}", 0, "{\n    [1.5] = 2,\n}"},
		{"{{}}", 0, "{\n    {\n\n    },\n}"},
		{"{1, 2, {a = true}}", 0, "{\n    1,2,{\n        a = true,\n    },\n}"},
		{"{f = print}", 0, "{\n\n}"},
		{"{_G = 1}", 0, "{\n}"},
		{"{[print] = 1}", 0, "{\n\n}"},
	};
	for (const auto& c : cases)
	{
		LuaState state;
		run(state, std::string("v = ") + c.table);
		EXPECT_EQ(c.text, savedValue(state, "v", c.indent)) << c.table;
	}
}

TEST(LuaTable, TopLevelTextHoldsOneLinePerBareNamedField)
{
	// At top level each field with a bare-name key becomes one assignment line, so the text runs
	// as a chunk. Bracketed keys, function values, this and _G are dropped, and an empty table
	// still writes one line feed.
	const struct
	{
		const char* table;
		const char* text;
	} cases[] = {
		{"{score = 5}", "score = 5\n"},
		{"{levels = {1, 2, {a = true}}}", "levels = {\n    1,2,{\n        a = true,\n    },\n}\n"},
		{"{['my key'] = 1, ['end'] = 2, [1] = 3, [true] = 4, ok = 'x'}", "ok = \"x\"\n"},
		{"{f = print, n = 1}", "n = 1\n"},
		{"{this = 1, _G = 2, x = false}", "x = false\n"},
		{"{}", "\n"},
	};
	for (const auto& c : cases)
	{
		LuaState state;
		run(state, std::string("v = ") + c.table);
		EXPECT_EQ(c.text, saved(state.globals().getTable("v"))) << c.table;
	}
}

TEST(LuaTable, NumberTextIsShortestThatReadsBack)
{
	// Each float gets the shortest decimal that reads back to the same float: 1/3 needs eight
	// digits, 0.33333334, while 0.1 reads back from "0.1". NaN and the infinities are written as
	// the expressions 0/0, 1/0 and -1/0.
	const struct
	{
		float value;
		const char* text;
	} cases[] = {
		{0.5f, "0.5"},
		{3.0f, "3"},
		{0.1f, "0.1"},
		{1234567.0f, "1234567"},
		{16777216.0f, "16777216"},
		{1e20f, "1e+20"},
		{1.0f / 3.0f, "0.33333334"},
		{-2.25f, "-2.25"},
		{123456.0f, "123456"},
		{std::numeric_limits<float>::quiet_NaN(), "0/0"},
		{std::numeric_limits<float>::infinity(), "1/0"},
		{-std::numeric_limits<float>::infinity(), "-1/0"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.text, LuaTable::numberToText(c.value)) << c.value;
}

TEST(LuaTable, StringsAreQuotedWithEscapes)
{
	EXPECT_EQ("\"plain\"", LuaTable::quoteString("plain", 5));
	// The byte count lets NULs through. Quote, backslash, \n and \r get escapes, and other control
	// bytes and 0x7f become decimal escapes. Bytes above 0x7f pass unchanged. Escapes are padded
	// to three digits, so byte 1 followed by '2' becomes \0012 and the 2 is not read as part of
	// the escape.
	EXPECT_EQ("\"a\\\"b\\\\c\\nd\\re\\000f\\0012\\127\xc3\xa9\"", LuaTable::quoteString("a\"b\\c\nd\re\0f\0012\x7f\xc3\xa9", 16));
}

TEST(LuaTable, SavedTextReadsBackUnchanged)
{
	LuaState state;
	LuaTable t(&state);
	std::string allBytes;
	// All 256 byte values go into one string, so every escape quoteString makes must read back to
	// the same byte.
	for (int c = 0; c < 256; ++c)
		allBytes += static_cast<char>(c);
	t.setString("bytes", allBytes);
	t.setString("quoted", "say \"hi\"\\ \n\r\t]]");
	t.setNumber("score", 1234567);
	t.setNumber("tenth", 0.1f);
	t.setNumber("third", 1.0f / 3.0f);
	// The largest finite float, a subnormal (1e-40) and the non-finite values test the edges of
	// numberToText.
	t.setNumber("big", 3.4028235e38f);
	t.setNumber("tiny", 1e-40f);
	t.setNumber("nan", std::numeric_limits<float>::quiet_NaN());
	t.setNumber("inf", std::numeric_limits<float>::infinity());
	t.setNumber("ninf", -std::numeric_limits<float>::infinity());
	t.setBoolean("yes", true);
	t.setBoolean("no", false);
	LuaTable nested(&state);
	// 16777215 is 2^24 - 1, the largest odd integer a float holds exactly.
	nested.setNumber(1, 16777215);
	nested.setString(2, "x");
	nested.setString("odd key\n", "v");
	// Index 10 after 1 and 2 leaves a gap, so it has to come back under its own key.
	nested.setNumber(10, 99);
	t.setTable("nested", nested);

	std::string text = saved(t);
	LuaTable back = luatest::load(state, text);

	EXPECT_EQ(allBytes, back.getString("bytes"));
	EXPECT_EQ("say \"hi\"\\ \n\r\t]]", back.getString("quoted"));
	EXPECT_EQ(1234567.0f, back.getNumber("score"));
	EXPECT_EQ(0.1f, back.getNumber("tenth"));
	EXPECT_EQ(1.0f / 3.0f, back.getNumber("third"));
	EXPECT_EQ(3.4028235e38f, back.getNumber("big"));
	EXPECT_EQ(1e-40f, back.getNumber("tiny"));
	EXPECT_TRUE(std::isnan(back.getNumber("nan")));
	EXPECT_EQ(std::numeric_limits<float>::infinity(), back.getNumber("inf"));
	EXPECT_EQ(-std::numeric_limits<float>::infinity(), back.getNumber("ninf"));
	EXPECT_TRUE(back.getBoolean("yes"));
	EXPECT_TRUE(back.isBoolean("no"));
	EXPECT_FALSE(back.getBoolean("no"));
	LuaTable nestedBack = back.getTable("nested");
	EXPECT_EQ(16777215.0f, nestedBack.getNumber(1));
	EXPECT_EQ("x", nestedBack.getString(2));
	EXPECT_EQ("v", nestedBack.getString("odd key\n"));
	EXPECT_EQ(99.0f, nestedBack.getNumber(10));
	EXPECT_EQ(t.size(), back.size());
	// The text is stable: writing what was read gives the same lines (in some order).
	EXPECT_EQ(text.size(), saved(back).size());
}

TEST(LuaTable, SavedTextPassesTheStockCompilerAndTheFloatInterpreter)
{
	LuaState state;
	run(state,
		"v = { score = 1234567, tenth = 0.1, s = 'a\"b\\\\c\\n\\0d', list = {1, 2, {x = 1/0, y = -1/0}, 'z'},\n"
		"      map = { ['end'] = 1, ['with space'] = 2, [true] = 3, [2.5] = 4 }, flag = true }");
	std::string text = saved(state.globals().getTable("v"));
	luatest::TempFile file(text);

	std::string output;
	// luac5.1 is checked only when command -v finds it; the interpreter check below always runs.
	int status = testbundle::run("command -v luac5.1 >/dev/null", &output);
	if (status == 0)
	{
		EXPECT_EQ(0, testbundle::run("luac5.1 -p '" + file.path() + "'", &output)) << output << "\n"
																				   << text;
	}
	// The interpreter named by FLINDOR_LUA_INTERPRETER runs the file and prints chosen globals.
	// The 0.100000001 shows its numbers are floats, and inf shows that 1/0 was evaluated.
	ASSERT_EQ(0, testbundle::run(std::string("'") + FLINDOR_LUA_INTERPRETER + "' -e \"dofile('" + file.path() + "') print(score, tenth, list[3].x, map['with space'], map[2.5], s == 'a\\\"b\\\\\\\\c\\\\n\\\\0d')\"", &output)) << output;
	EXPECT_EQ("1234567\t0.100000001\tinf\t2\t4\ttrue\n", output) << text;
}

TEST(LuaTable, SelfContainingTablesAreNotWalkedTwice)
{
	LuaState state;
	// t holds itself directly and through list[1], and list holds itself through back. Each entry
	// that leads back to a table it sits in is left out of the text.
	run(state, "t = { x = 1 }\nt.self = t\nt.list = { t, 2 }\nt.list.back = t.list");
	LuaTable t = state.globals().getTable("t");
	std::string text = saved(t);
	EXPECT_NE(std::string::npos, text.find("x = 1\n"));
	EXPECT_EQ(std::string::npos, text.find("self"));
	EXPECT_EQ(std::string::npos, text.find("back"));
	// The cyclic entry at position 1 is left out, so 2 keeps its position.
	EXPECT_NE(std::string::npos, text.find("list = {\n    [2] = 2,\n}")) << text;
	LuaTable back = luatest::load(state, text);
	EXPECT_EQ(2.0f, back.getTable("list").getNumber(2));

	RecordingVisitor visitor;
	// traverse leaves out the same cyclic entries, so no event mentions self.
	t.traverse(visitor);
	for (const std::string& e : visitor.events)
		EXPECT_EQ(std::string::npos, e.find("self")) << e;
}

TEST(LuaTable, DeepNestingIsCutAndStillReadsBack)
{
	LuaState state;
	// Builds a chain 300 levels deep under n. The text stops at LuaTable::maxDepth(), so the chain
	// read back holds maxDepth() - 1 subtables below the root.
	run(state, "t = {}\nlocal c = t\nfor i = 1, 300 do c.n = { depth = i }; c = c.n end");
	LuaTable t = state.globals().getTable("t");
	std::string text = saved(t);
	LuaTable back = luatest::load(state, text);
	int depth = 0;
	LuaTable c = back;
	while (c.isTable("n"))
	{
		c = c.getTable("n");
		++depth;
	}
	EXPECT_EQ(LuaTable::maxDepth() - 1, depth);

	RecordingVisitor visitor;
	t.traverse(visitor);
	int opened = 0;
	for (const std::string& e : visitor.events)
		opened += e.compare(0, 4, "open") == 0;
	EXPECT_EQ(LuaTable::maxDepth() - 1, opened);
}

TEST(LuaTable, SavedTextLogsTablesLeftOutBeyondTheCap)
{
	LuaState state;
	// The chain starts under list[1] and uses a key that needs brackets, so the logged path shows
	// both the index and the quoted-key forms.
	run(state, "t = { list = { {} } }\nlocal c = t.list[1]\nfor i = 1, 70 do c['my key'] = { depth = i }; c = c['my key'] end");
	LogCapture log;
	std::string text = saved(state.globals().getTable("t"));
	EXPECT_EQ(std::string::npos, text.find("depth = 70"));
	std::string path = "list[1]";
	// list and list[1] take the first two levels, so the ["my key"] segments run from level 3 up
	// to maxDepth(). The fixed 64 in the message ties this test to maxDepth() returning 64.
	for (int i = 3; i <= LuaTable::maxDepth(); ++i)
		path += "[\"my key\"]";
	const auto warnings = log.withTag("LuaTable");
	// Only one warning is logged, for the first table past the cap, not one for each deeper level.
	ASSERT_EQ(1u, warnings.size());
	EXPECT_EQ(lang::log::WARNING, warnings[0].priority);
	EXPECT_EQ("Table " + path + " is nested deeper than 64 levels: left out of the saved text", warnings[0].message);
}

TEST(LuaTable, TraverseReportsEntriesByKind)
{
	LuaState state;
	// w shows that function values and the _G entry are skipped, and that the number key -3.7 is
	// reported as index -3.
	run(state, "t = { 'a', 2.5, true, { n = 1 } }\nu = { s = 'x' }\nw = { f = print, _G = _G, [-3.7] = 1 }");
	RecordingVisitor visitor;
	state.globals().getTable("t").traverse(visitor);
	// Array entries arrive as index events. A subtable arrives as open with a null key, then its
	// fields, then close, all between start and end.
	EXPECT_EQ((std::vector<std::string>{"start", "[1]=s:a", "[2]=n:2.5", "[3]=b:true", "open (index)", "n=n:1", "close", "end"}),
		visitor.events);

	RecordingVisitor named;
	state.globals().getTable("u").traverse(named);
	EXPECT_EQ((std::vector<std::string>{"start", "s=s:x", "end"}), named.events);

	RecordingVisitor skipped;
	state.globals().getTable("w").traverse(skipped);
	EXPECT_EQ((std::vector<std::string>{"start", "[-3]=n:1", "end"}), skipped.events);
}

TEST(LuaTable, TraverseRejectsKeysThatAreNeitherNamesNorNumbers)
{
	LuaState state;
	run(state, "t = { [true] = 1 }");
	RecordingVisitor visitor;
	int top = state.top();
	// A boolean key has neither a name nor an index form, so traverse raises, and the stack must
	// still be back at its starting height.
	std::string message = luaError([&] { state.globals().getTable("t").traverse(visitor); });
	EXPECT_EQ(0u, message.find("Excepted type NUMBER at stack position ")) << message;
	EXPECT_NE(std::string::npos, message.find("but found BOOLEAN")) << message;
	EXPECT_EQ(top, state.top());
}

TEST(LuaTable, ReadKeepsFieldsAssignedBeforeAFailure)
{
	LuaState state;
	LuaTable t(&state);
	EXPECT_THROW(luatest::load(state, "a = = 1"), LuaException);
	// The second statement fails at run time (nil + 1) after a = 1 has run, so read keeps a and
	// never reaches c.
	const std::string text = "a = 1\nb = nil + 1\nc = 3";
	io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
	EXPECT_THROW(t.read(in), LuaException);
	EXPECT_EQ(1.0f, t.getNumber("a"));
	EXPECT_TRUE(t.isNil("c"));
}

TEST(LuaTable, SavedTextStopsAtItsLimitWhileItIsMade)
{
	LuaState state;
	// One subtable under two keys on each of 40 levels: 2^40 copies of the leaf.
	run(state, "shared = {leaf = 'x'}\nfor i = 1, 40 do shared = {a = shared, b = shared} end\n"
			   "holder = {shared = shared}\nsmall = {name = 'n', list = {1, 2, 3}}\nempty = {}");
	// The exact text of small sets the budget: its own size fits, and one byte less fails.
	const std::string small = saved(state.globals().getTable("small"));
	const struct
	{
		const char* table;
		size_t limit;
		bool fits;
	} cases[] = {
		{"small", small.size(), true},
		{"small", small.size() - 1, false},
		{"small", 0, false},
		{"empty", 0, false}, // even its one line feed is too much
		{"holder", 1 << 20, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.table) + " at " + std::to_string(c.limit));
		const LuaTable table = state.globals().getTable(c.table);
		lang::Ptr<io::ByteArrayOutputStream> out = new io::ByteArrayOutputStream();
		const int top = state.top();
		if (c.fits)
		{
			// The third argument is the nested flag, false for top-level text, and the last is the
			// byte limit.
			table.write(*out, 0, false, c.limit);
			EXPECT_EQ(small, std::string(out->data().begin(), out->data().end()));
			continue;
		}
		try
		{
			table.write(*out, 0, false, c.limit);
			ADD_FAILURE() << "text past its limit was written";
		}
		catch (const io::IOException& e)
		{
			EXPECT_EQ("The table text is longer than " + std::to_string(c.limit) + " bytes", std::string(e.what()));
		}
		// When the limit is passed, write throws IOException before any byte reaches the stream.
		EXPECT_EQ(0u, out->data().size()) << "nothing reaches the stream";
		EXPECT_EQ(top, state.top());
	}
}
