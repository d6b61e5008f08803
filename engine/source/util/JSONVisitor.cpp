/*
 * Walks a cJSON tree depth first and reports each item to a JSONVisitor under its member name,
 * with start and end calls around the children of objects and arrays. The text overload parses the
 * text and keeps the tree in a TreeHolder, which deletes it on every exit, a visitor's exception
 * included. It then visits the root's children, not the root itself.
 */
#include <util/JSONVisitor.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <cjson/cJSON.h>

namespace util
{

void traverseJSON(const cJSON* first, JSONVisitor& visitor)
{
	for (const cJSON* item = first; item; item = item->next)
	{
		// Array elements have no member name, so name is null for them.
		const char* name = item->string;
		if (cJSON_IsBool(item))
		{
			visitor.visit(name, cJSON_IsTrue(item) != 0);
		}
		else if (cJSON_IsNull(item))
		{
			visitor.visit(name);
		}
		else if (cJSON_IsNumber(item))
		{
			visitor.visit(name, item->valuedouble);
		}
		else if (cJSON_IsString(item))
		{
			visitor.visit(name, static_cast<const char*>(item->valuestring));
		}
		else if (cJSON_IsObject(item))
		{
			visitor.startObject(name);
			traverseJSON(item->child, visitor);
			visitor.endObject();
		}
		else if (cJSON_IsArray(item))
		{
			visitor.startArray(name);
			traverseJSON(item->child, visitor);
			visitor.endArray();
		}
	}
}

namespace
{

struct TreeHolder
{
	cJSON* root;
	~TreeHolder() { cJSON_Delete(root); }
};

} // namespace

void traverseJSON(const char* text, JSONVisitor& visitor)
{
	if (!text)
		return;
	// The error position comes back through the parse call itself, so
	// parsing on several threads at once reports each position correctly.
	const char* end = nullptr;
	TreeHolder tree = {cJSON_ParseWithOpts(text, &end, 0)};
	if (!tree.root)
		throw lang::Exception(lang::Format("JSON parsing failed here: {0}", end ? end : text));
	traverseJSON(tree.root->child, visitor);
}

} // util
