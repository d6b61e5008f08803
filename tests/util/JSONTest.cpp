/*
 * Tests util's JSON code. JSONObject gives case-insensitive typed lookups with defaults.
 * traverseJSON walks a document through a JSONVisitor and throws lang::Exception with the unparsed
 * rest. dictionaryToJSON and dictionaryItemToJSON write JSONValue trees as text. Recorder turns
 * each visitor callback into one line, so a whole walk compares as a vector of strings. The writer
 * tests read their own output back through it.
 */
#include <util/JSONObject.h>
#include <util/JSONValue.h>
#include <util/JSONVisitor.h>
#include <lang/Exception.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace util;

namespace
{

/** Records every visit as one line. */
class Recorder : public JSONVisitor
{
public:
	std::vector<std::string> events;

	// Array elements have no name; a null name is shown as "<null>".
	static std::string n(const char* name) { return name ? name : "<null>"; }
	void visit(const char* name, const char* value) override { events.push_back("string " + n(name) + " " + value); }
	void visit(const char* name, double value) override
	{
		char buf[64];
		// %g keeps up to six significant digits, so 2.5 prints as "2.5" and 3 as "3".
		snprintf(buf, sizeof(buf), "%g", value);
		events.push_back("number " + n(name) + " " + buf);
	}
	void visit(const char* name, bool value) override { events.push_back("bool " + n(name) + (value ? " true" : " false")); }
	void visit(const char* name) override { events.push_back("null " + n(name)); }
	void startObject(const char* name) override { events.push_back("startObject " + n(name)); }
	void endObject() override { events.push_back("endObject"); }
	void startArray(const char* name) override { events.push_back("startArray " + n(name)); }
	void endArray() override { events.push_back("endArray"); }
};

std::vector<std::string> walk(const char* text)
{
	Recorder r;
	// Any exception from traverseJSON passes through walk; parseError catches lang::Exception and
	// returns its message, or "(no exception)".
	traverseJSON(text, r);
	return r.events;
}

std::string parseError(const char* text)
{
	try
	{
		walk(text);
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	return "(no exception)";
}

} // namespace

TEST(JSONObject, TypedLookups)
{
	const JSONObject number("{\"a\": 5, \"s\": \"text\", \"o\": {\"x\": -3}, \"big\": 1e20}");
	ASSERT_FALSE(number.isNull());
	EXPECT_EQ(5, number.getInt("A", 0)); // names match ignoring case
	EXPECT_EQ(5, number.getInt("a", 0));
	EXPECT_EQ(9, number.getInt("missing", 9));
	// A string value gives the default, just as a missing name does, and getString gives null for
	// a number.
	EXPECT_EQ(7, number.getInt("s", 7));
	EXPECT_STREQ("text", number.getString("s"));
	EXPECT_EQ(nullptr, number.getString("a"));
	EXPECT_EQ(nullptr, number.getString("missing"));
	EXPECT_EQ(-3, number.getObject("o").getInt("x", 0));
	EXPECT_TRUE(number.getObject("missing").isNull());
	// Lookups chain on a null object without failing and keep giving null objects.
	EXPECT_TRUE(number.getObject("missing").getObject("deeper").isNull());
	// 1e20 is clamped to the largest int, 2147483647.
	EXPECT_EQ(2147483647, number.getInt("big", 0)); // saturated, not undefined

	const JSONObject text("{\"a\": \"5\"}");
	EXPECT_EQ(7, text.getInt("a", 7));
}

TEST(JSONObject, UnparsableTextGivesANullObject)
{
	// The cases include a null pointer; each one gives a null object whose lookups all return
	// their defaults.
	for (const char* bad : {"{\"a\": ", "", "nonsense", static_cast<const char*>(nullptr)})
	{
		const JSONObject o(bad);
		EXPECT_TRUE(o.isNull());
		EXPECT_EQ(3, o.getInt("a", 3));
		EXPECT_EQ(nullptr, o.getString("a"));
		EXPECT_TRUE(o.getObject("a").isNull());
	}
	EXPECT_TRUE(JSONObject::nullObject.isNull());
}

TEST(JSONObject, ViewsOutliveCopiesButNotTheOwner)
{
	JSONObject owner("{\"o\": {\"k\": \"v\"}}");
	// The view and its copies are used only while owner is still alive, as the test's name
	// requires.
	JSONObject view = owner.getObject("o");
	JSONObject copy(view);
	JSONObject assigned = JSONObject::nullObject;
	assigned = copy;
	EXPECT_STREQ("v", assigned.getString("k"));
}

TEST(traverseJSON, ArrayRootReportsElementsWithoutNames)
{
	EXPECT_EQ((std::vector<std::string>{"number <null> 1", "string <null> x", "null <null>"}), walk("[1, \"x\", null]"));
}

TEST(traverseJSON, NestedObjectsAndArraysInDocumentOrder)
{
	EXPECT_EQ((std::vector<std::string>{
				  "startObject o", "bool b true", "endObject", "startArray l", "endArray",
				  "number n 2.5", "bool f false", "startArray m", "number <null> 1", "startObject <null>", "null z", "endObject", "endArray"}),
		walk("{\"o\": {\"b\": true}, \"l\": [], \"n\": 2.5, \"f\": false, \"m\": [1, {\"z\": null}]}"));
}

TEST(traverseJSON, ScalarRootAndNullText)
{
	// A scalar root and null text both give no callbacks, and escape sequences in strings are
	// decoded.
	EXPECT_TRUE(walk("42").empty());
	EXPECT_TRUE(walk(nullptr).empty());
	EXPECT_EQ((std::vector<std::string>{"string s a\"b\\c\n"}), walk("{\"s\": \"a\\\"b\\\\c\\n\"}"));
}

TEST(traverseJSON, ParseFailureQuotesTheRest)
{
	// The message is a fixed prefix followed by the text from the failure point to the end.
	EXPECT_EQ("JSON parsing failed here: }", parseError("{\"a\": }"));
	EXPECT_EQ("JSON parsing failed here: x, 2]", parseError("[1, x, 2]"));
	// Braces and backslashes in the rest are quoted literally.
	EXPECT_EQ("JSON parsing failed here: \\{0}]", parseError("[\"a\", \\{0}]"));
}

TEST(traverseJSON, ParseFailuresOnSeveralThreadsReportTheirOwnPositions)
{
	auto run = [](const char* text, const char* expected, bool* ok) {
		*ok = true;
		// Each thread parses 300 times and must always see its own failure position. A failure
		// position shared between threads would mix up the two messages.
		for (int i = 0; i < 300; ++i)
			*ok = *ok && parseError(text) == expected;
	};
	bool ok1 = false, ok2 = false;
	std::thread t1(run, "[1, 2, 3, oops]", "JSON parsing failed here: oops]", &ok1);
	std::thread t2(run, "{\"k\": [true, bad]}", "JSON parsing failed here: bad]}", &ok2);
	t1.join();
	t2.join();
	EXPECT_TRUE(ok1);
	EXPECT_TRUE(ok2);
}

TEST(JSONWriter, Dictionaries)
{
	EXPECT_EQ("{}", dictionaryToJSON(JSONValue::dictionary()));

	JSONValue one;
	one.set("k", "s");
	EXPECT_EQ("{\"k\":\"s\"}", dictionaryToJSON(one));

	JSONValue payload = JSONValue::dictionary();
	JSONValue aps;
	aps.set("alert", "Play \"now\"\\ \n\t\x01");
	aps.set("badge", 3);
	aps.set("sound", JSONValue());
	payload.set("aps", aps);
	payload.set("flags", JSONValue::array().append(true).append(false).append(1.5).append(-2));
	payload.set("empty", JSONValue::array());
	payload.set("q\"k", "v");
	const std::string json = dictionaryToJSON(payload);
	EXPECT_EQ("{\"aps\":{\"alert\":\"Play \\\"now\\\"\\\\ \\n\\t\\u0001\",\"badge\":3,\"sound\":null},"
			  "\"flags\":[true,false,1.5,-2],\"empty\":[],\"q\\\"k\":\"v\"}",
		json);

	// What is written reads back as the same values.
	Recorder r;
	traverseJSON(json.c_str(), r);
	EXPECT_EQ((std::vector<std::string>{
				  "startObject aps", "string alert Play \"now\"\\ \n\t\x01", "number badge 3", "null sound", "endObject",
				  "startArray flags", "bool <null> true", "bool <null> false", "number <null> 1.5", "number <null> -2", "endArray",
				  "startArray empty", "endArray", "string q\"k v"}),
		r.events);
}

TEST(JSONWriter, ItemsAndAppending)
{
	std::string out = "x=";
	// The item is appended to the existing text, and the UTF-8 bytes are written unescaped.
	dictionaryItemToJSON(JSONValue("\xC3\xA9"), out);
	EXPECT_EQ("x=\"\xC3\xA9\"", out);

	struct Case
	{
		JSONValue value;
		const char* json;
	};
	// Numbers are written with 17 significant digits (0.1 becomes 0.10000000000000001). The sign
	// of -0 is kept, and whole values print without a fraction.
	const Case cases[] = {
		{JSONValue(), "null"},
		{JSONValue(true), "true"},
		{JSONValue(0.1), "0.10000000000000001"},
		{JSONValue(1e300), "1.0000000000000001e+300"},
		{JSONValue(-0.0), "-0"},
		{JSONValue(12345678901234.0), "12345678901234"},
	};
	for (const Case& c : cases)
	{
		std::string s;
		dictionaryItemToJSON(c.value, s);
		EXPECT_EQ(c.json, s);
	}
}

TEST(JSONValue, SetReplacesAndFinds)
{
	JSONValue d;
	// set returns the value, so calls chain. Setting "a" again replaces its value in place, so the
	// size stays 2 and the order stays a, then b.
	d.set("a", 1).set("b", 2).set("a", 3);
	ASSERT_EQ(2u, d.dictionaryValue().size());
	ASSERT_NE(nullptr, d.find("a"));
	EXPECT_EQ(3, d.find("a")->numberValue());
	EXPECT_EQ(nullptr, d.find("c"));
	EXPECT_EQ("{\"a\":3,\"b\":2}", dictionaryToJSON(d));
}
