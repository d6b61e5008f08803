#ifndef UTIL_JSONOBJECT_H
#define UTIL_JSONOBJECT_H

struct cJSON;

namespace util
{

/**
 * Read-only view of a parsed JSON document with typed member lookups.
 * An object made from text owns its tree; the objects returned by
 * getObject() are non-owning views into it (valid while the owner lives).
 * Never throws: text that does not parse gives a null object whose lookups
 * return the defaults. Member names match ignoring letter case.
 */
class JSONObject
{
public:
	/** Parses text (null text gives a null object); the object owns the tree. */
	explicit JSONObject(const char* text);

	/** A non-owning view copies freely; copying an owning object gives a non-owning view. */
	JSONObject(const JSONObject& other);
	JSONObject& operator=(const JSONObject& other);

	~JSONObject();

	/** True when there is no node (parse failure or missing member). */
	bool isNull() const;

	/** The integer value of a number member, else defaultValue. */
	int getInt(const char* name, int defaultValue) const;

	/** The text of a string member (pointing into the tree), else null. */
	const char* getString(const char* name) const;

	/** Non-owning view of a member (null view when absent). */
	JSONObject getObject(const char* name) const;

	/** A null object owning nothing. */
	static const JSONObject nullObject;

private:
	constexpr explicit JSONObject(cJSON* node, bool owns) :
		m_node(node),
		m_owns(owns)
	{}

	cJSON* m_node;
	bool m_owns;
};

} // util

#endif
