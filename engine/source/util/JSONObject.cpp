/*
 * Wraps a parsed cJSON tree and reads typed members from it, giving a default or null when the
 * tree, the name or the member's type does not match. Only an object built from text owns and
 * deletes its tree; copies, assignments and the results of getObject point into a tree that
 * another object owns.
 */
#include <util/JSONObject.h>
#include <cjson/cJSON.h>

namespace util
{

// Constant-initialised, so it is usable from other static initialisers.
const JSONObject JSONObject::nullObject(nullptr, false);

// A null or unparsable text leaves m_node null, so isNull() is true and every getter returns its
// fallback.
JSONObject::JSONObject(const char* text) :
	m_node(text ? cJSON_Parse(text) : nullptr),
	m_owns(true)
{
}

JSONObject::JSONObject(const JSONObject& other) :
	m_node(other.m_node),
	m_owns(false)
{
}

JSONObject& JSONObject::operator=(const JSONObject& other)
{
	if (this != &other)
	{
		// An owned tree is deleted before the pointer is replaced, since from here on this object
		// only borrows.
		if (m_owns)
			cJSON_Delete(m_node);
		m_node = other.m_node;
		m_owns = false;
	}
	return *this;
}

JSONObject::~JSONObject()
{
	if (m_owns)
		cJSON_Delete(m_node);
}

bool JSONObject::isNull() const
{
	return m_node == nullptr;
}

int JSONObject::getInt(const char* name, int defaultValue) const
{
	if (!m_node || !name)
		return defaultValue;
	const cJSON* item = cJSON_GetObjectItem(m_node, name);
	if (!cJSON_IsNumber(item))
		return defaultValue;
	return item->valueint;
}

const char* JSONObject::getString(const char* name) const
{
	if (!m_node || !name)
		return nullptr;
	const cJSON* item = cJSON_GetObjectItem(m_node, name);
	if (!cJSON_IsString(item))
		return nullptr;
	return item->valuestring;
}

JSONObject JSONObject::getObject(const char* name) const
{
	if (!m_node || !name)
		return nullObject;
	// A missing member gives a null node, so the result is a new object whose isNull() is true,
	// not nullObject itself.
	return JSONObject(cJSON_GetObjectItem(m_node, name), false);
}

} // util
