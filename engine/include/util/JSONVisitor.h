#ifndef UTIL_JSONVISITOR_H
#define UTIL_JSONVISITOR_H

struct cJSON;

namespace util
{

/**
 * Receiver of util::traverseJSON. name is the member's key inside an object
 * and null for array elements.
 */
class JSONVisitor
{
public:
	virtual ~JSONVisitor() {}

	/** A string. */
	virtual void visit(const char* name, const char* value) = 0;
	/** A number. */
	virtual void visit(const char* name, double value) = 0;
	/** true or false. */
	virtual void visit(const char* name, bool value) = 0;
	/** null. */
	virtual void visit(const char* name) = 0;

	virtual void startObject(const char* name) = 0;
	virtual void endObject() = 0;
	virtual void startArray(const char* name) = 0;
	virtual void endArray() = 0;
};

/** Walks first and its following siblings depth first. */
void traverseJSON(const cJSON* first, JSONVisitor& visitor);

/**
 * Parses text and walks the children of its root item (the root itself is
 * not reported). Null text does nothing. Text that does not parse throws
 * lang::Exception "JSON parsing failed here: {0}" with the unparsed rest.
 */
void traverseJSON(const char* text, JSONVisitor& visitor);

} // util

#endif
