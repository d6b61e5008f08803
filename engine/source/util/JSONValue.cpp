/*
 * Holds one JSON value of a tagged type and writes it out as compact JSON text. append and set
 * turn a null value into an array or dictionary and leave any other type unchanged. Dictionaries
 * keep their members in insertion order and find keys by a linear scan. dictionaryToJSON and
 * dictionaryItemToJSON call each other through nested dictionaries and arrays, all writing into
 * one output string.
 */
#include <util/JSONValue.h>
#include <cmath>
#include <cstdio>

namespace util
{

JSONValue::JSONValue() :
	m_type(TYPE_NULL),
	m_bool(false),
	m_number(0)
{}
JSONValue::JSONValue(bool value) :
	m_type(TYPE_BOOL),
	m_bool(value),
	m_number(0)
{}
JSONValue::JSONValue(double value) :
	m_type(TYPE_NUMBER),
	m_bool(false),
	m_number(value)
{}
// The int is stored in the same double as any number, so appendNumber writes it out too.
JSONValue::JSONValue(int value) :
	m_type(TYPE_NUMBER),
	m_bool(false),
	m_number(value)
{}
// A null pointer becomes the empty string.
JSONValue::JSONValue(const char* value) :
	m_type(TYPE_STRING),
	m_bool(false),
	m_number(0),
	m_string(value ? value : "")
{}
JSONValue::JSONValue(const std::string& value) :
	m_type(TYPE_STRING),
	m_bool(false),
	m_number(0),
	m_string(value)
{}

JSONValue JSONValue::array()
{
	JSONValue v;
	v.m_type = TYPE_ARRAY;
	return v;
}

JSONValue JSONValue::dictionary()
{
	JSONValue v;
	v.m_type = TYPE_DICTIONARY;
	return v;
}

JSONValue& JSONValue::append(const JSONValue& value)
{
	if (m_type == TYPE_NULL)
		m_type = TYPE_ARRAY;
	if (m_type == TYPE_ARRAY)
		m_array.push_back(value);
	return *this;
}

JSONValue& JSONValue::set(const std::string& key, const JSONValue& value)
{
	if (m_type == TYPE_NULL)
		m_type = TYPE_DICTIONARY;
	if (m_type != TYPE_DICTIONARY)
		return *this;
	// An existing key is replaced where it stands, so a key never appears twice and keeps its
	// first position; a new key goes to the end.
	for (auto& member : m_dictionary)
	{
		if (member.first == key)
		{
			member.second = value;
			return *this;
		}
	}
	m_dictionary.emplace_back(key, value);
	return *this;
}

const JSONValue* JSONValue::find(const std::string& key) const
{
	if (m_type != TYPE_DICTIONARY)
		return nullptr;
	for (const auto& member : m_dictionary)
	{
		if (member.first == key)
			return &member.second;
	}
	return nullptr;
}

namespace
{

void appendQuoted(const std::string& text, std::string& out)
{
	out += '"';
	for (unsigned char c : text)
	{
		switch (c)
		{
		case '"': out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		case '\b': out += "\\b"; break;
		case '\f': out += "\\f"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '\t': out += "\\t"; break;
		default:
			if (c < 0x20)
			{
				char buf[8];
				snprintf(buf, sizeof(buf), "\\u%04x", c);
				out += buf;
			}
			else
			{
				out += static_cast<char>(c);
			}
		}
	}
	out += '"';
}

void appendNumber(double value, std::string& out)
{
	if (!std::isfinite(value))
	{
		// JSON has no notation for infinities and NaN.
		out += "null";
		return;
	}
	char buf[32];
	// Whole numbers below 1e15 print without decimals, e.g. 3.0 gives 3 and -42.0 gives -42;
	// others get 17 significant digits, so 0.1 gives 0.10000000000000001, which reads back as the
	// same double.
	if (value == std::floor(value) && std::fabs(value) < 1e15)
		snprintf(buf, sizeof(buf), "%.0f", value);
	else
		snprintf(buf, sizeof(buf), "%.17g", value);
	out += buf;
}

} // namespace

std::string dictionaryToJSON(const JSONValue& dictionary)
{
	std::string out;
	dictionaryToJSON(dictionary, out);
	return out;
}

void dictionaryToJSON(const JSONValue& dictionary, std::string& out)
{
	// A value that is not a dictionary is written as a plain value, so the output is not always an
	// object.
	if (dictionary.type() != JSONValue::TYPE_DICTIONARY)
	{
		dictionaryItemToJSON(dictionary, out);
		return;
	}
	out += '{';
	bool first = true;
	for (const auto& member : dictionary.dictionaryValue())
	{
		if (!first)
			out += ',';
		first = false;
		appendQuoted(member.first, out);
		out += ':';
		dictionaryItemToJSON(member.second, out);
	}
	out += '}';
}

void dictionaryItemToJSON(const JSONValue& item, std::string& out)
{
	switch (item.type())
	{
	case JSONValue::TYPE_DICTIONARY:
		dictionaryToJSON(item, out);
		break;
	case JSONValue::TYPE_STRING:
		appendQuoted(item.stringValue(), out);
		break;
	case JSONValue::TYPE_NUMBER:
		appendNumber(item.numberValue(), out);
		break;
	case JSONValue::TYPE_BOOL:
		out += item.boolValue() ? "true" : "false";
		break;
	case JSONValue::TYPE_NULL:
		out += "null";
		break;
	case JSONValue::TYPE_ARRAY:
	{
		out += '[';
		bool first = true;
		for (const JSONValue& element : item.arrayValue())
		{
			if (!first)
				out += ',';
			first = false;
			dictionaryItemToJSON(element, out);
		}
		out += ']';
		break;
	}
	}
}

} // util
