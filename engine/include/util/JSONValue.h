#ifndef UTIL_JSONVALUE_H
#define UTIL_JSONVALUE_H

#include <string>
#include <utility>
#include <vector>

namespace util
{

/**
 * A small dictionary/value tree (null, boolean, number, string, array,
 * dictionary) that can be written as JSON text, for instance a
 * remote-notification payload. Dictionary keys keep their insertion order.
 */
class JSONValue
{
public:
	enum Type
	{
		TYPE_NULL,
		TYPE_BOOL,
		TYPE_NUMBER,
		TYPE_STRING,
		TYPE_ARRAY,
		TYPE_DICTIONARY,
	};

	typedef std::vector<JSONValue> Array;
	typedef std::vector<std::pair<std::string, JSONValue>> Dictionary;

	/** null. */
	JSONValue();
	JSONValue(bool value);
	JSONValue(double value);
	JSONValue(int value);
	JSONValue(const char* value);
	JSONValue(const std::string& value);

	static JSONValue array();
	static JSONValue dictionary();

	Type type() const { return m_type; }
	bool boolValue() const { return m_bool; }
	double numberValue() const { return m_number; }
	const std::string& stringValue() const { return m_string; }
	const Array& arrayValue() const { return m_array; }
	const Dictionary& dictionaryValue() const { return m_dictionary; }

	/** Appends an element (the value becomes an array when it was null). */
	JSONValue& append(const JSONValue& value);

	/** Sets a member, replacing an existing one of that key (the value becomes a dictionary when it was null). */
	JSONValue& set(const std::string& key, const JSONValue& value);

	/** The member of that key, or null when absent or not a dictionary. */
	const JSONValue* find(const std::string& key) const;

private:
	Type m_type;
	bool m_bool;
	double m_number;
	std::string m_string;
	Array m_array;
	Dictionary m_dictionary;
};

/** JSON text of a dictionary (or any value). */
std::string dictionaryToJSON(const JSONValue& dictionary);

/** Appends the JSON text of a dictionary to out. */
void dictionaryToJSON(const JSONValue& dictionary, std::string& out);

/** Appends the JSON text of any value to out. */
void dictionaryItemToJSON(const JSONValue& item, std::string& out);

} // util

#endif
