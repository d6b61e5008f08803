/*
 * Builds JSON text from a visitor walk over a table. Each visit turns a scalar into its JSON text
 * and records it in the innermost open Container. openTable pushes a new Container, and closeTable
 * renders it and adds the result to its parent as one member. Each Container keeps named and
 * indexed members apart, with an order list saying which kind came next, so render can merge them
 * back in visit order. A running byte count throws an IOException as soon as the text must exceed
 * m_maxBytes, and end closes any open tables and renders the root into m_text.
 */
#include <lua/JSONExporter.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>

namespace lua
{

namespace
{

const char* const TAG = "JSONExporter";

} // namespace

JSONExporter::JSONExporter() :
	JSONExporter(SIZE_MAX)
{
}

JSONExporter::JSONExporter(size_t maxBytes) :
	m_maxBytes(maxBytes),
	m_bytes(0)
{
	// The root container stays at the bottom of the stack for the exporter's whole life:
	// closeTable never pops it and path skips it.
	m_stack.push_back(Container{{}, {}, {}, false, std::string(), -1});
}

JSONExporter::~JSONExporter() {}

std::string JSONExporter::backslashEscape(const char* text)
{
	std::string out;
	if (!text)
		return out;
	// Bytes are read as unsigned so that bytes of 128 and above pass through unchanged, and only
	// those below 32 take an escape.
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
	{
		unsigned char c = *p;
		switch (c)
		{
		case '\\': out += "\\\\"; break;
		case '"': out += "\\\""; break;
		case '/': out += "\\/"; break;
		case 8: out += "\\b"; break;
		case 9: out += "\\t"; break;
		case 10: out += "\\n"; break;
		case 12: out += "\\f"; break;
		case 13: out += "\\r"; break;
		default:
			if (c < 32)
			{
				char escape[8];
				std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
				out += escape;
			}
			else
			{
				out += static_cast<char>(c);
			}
			break;
		}
	}
	return out;
}

std::string JSONExporter::numberText(double value)
{
	// JSON has no NaN or infinity.
	if (!std::isfinite(value))
		return "null";
	char buffer[64];
	// %.16g keeps up to 16 significant digits and drops trailing zeros, so 0.1 prints as 0.1, 3.0
	// as 3 and 1e20 as 1e+20.
	std::snprintf(buffer, sizeof(buffer), "%.16g", value);
	return buffer;
}

void JSONExporter::count(size_t bytes)
{
	// Never more than the member adds to the text: past the limit the text is surely too long.
	m_stack.back().bytes += bytes;
	// m_bytes covers the members of every open container; closeTable subtracts a child's share
	// before its rendered text is added, so nothing is counted twice.
	m_bytes += bytes;
	if (m_bytes > m_maxBytes)
		tooLong();
}

void JSONExporter::tooLong() const
{
	throw io::IOException(lang::Format("The JSON text is longer than {0} bytes", m_maxBytes));
}

void JSONExporter::add(const char* key, const std::string& text)
{
	Container& current = m_stack.back();
	// A null key is stored as an empty name; key "a" with text "1" counts 6 bytes, the size of
	// "a":1 and its separator.
	current.named.emplace_back(key ? key : "", text);
	current.order.push_back(true);
	count(text.size() + current.named.back().first.size() + 4); // "name": and a comma or brace
}

void JSONExporter::add(int index, const std::string& text)
{
	Container& current = m_stack.back();
	// The index itself counts nothing, since in an array it is not written.
	current.indexed.emplace_back(index, text);
	current.order.push_back(false);
	count(text.size() + 1); // a comma or bracket
}

void JSONExporter::visit(const char* key, const char* value)
{
	add(key, "\"" + backslashEscape(value) + "\"");
}

void JSONExporter::visit(const char* key, double value)
{
	add(key, numberText(value));
}

void JSONExporter::visit(const char* key, bool value)
{
	add(key, value ? "true" : "false");
}

void JSONExporter::visit(const char*)
{
}

void JSONExporter::visit(int index, const char* value)
{
	add(index, "\"" + backslashEscape(value) + "\"");
}

void JSONExporter::visit(int index, double value)
{
	add(index, numberText(value));
}

void JSONExporter::visit(int index, bool value)
{
	add(index, value ? "true" : "false");
}

void JSONExporter::visit(int)
{
}

void JSONExporter::open(bool hasName, const char* key, int index)
{
	// Named children keep index -1; unnamed ones keep their position, which path shows and
	// closeTable uses as the key in the parent.
	m_stack.push_back(Container{{}, {}, {}, hasName, key ? key : "", index});
}

void JSONExporter::openTable(const char* key)
{
	// Without a name the position is unknown: taken as the next one.
	if (key)
	{
		open(true, key, -1);
	}
	else
	{
		const Container& current = m_stack.back();
		// With indexes 1 and 4 already present the next is 5; an empty container gives 1.
		int next = 1;
		for (const auto& entry : current.indexed)
			next = std::max(next, entry.first + 1);
		open(false, nullptr, next);
	}
}

void JSONExporter::openTable(int index)
{
	open(false, nullptr, index);
}

void JSONExporter::closeTable()
{
	// The root cannot be closed, so extra calls are ignored.
	if (m_stack.size() < 2)
		return;
	// Taken before the pop, so the path still names the child in warnings from render.
	const std::string where = path();
	Container child = std::move(m_stack.back());
	m_stack.pop_back();
	// The child's members now count as its text.
	m_bytes -= child.bytes;
	std::string text = render(child, where);
	if (child.hasName)
		add(child.name.c_str(), text);
	else
		add(child.index, text);
}

void JSONExporter::start()
{
}

void JSONExporter::end()
{
	while (m_stack.size() > 1)
		closeTable();
	m_text = render(m_stack.back(), path());
	// The text is cleared before the throw so that no over-long text stays in m_text.
	if (m_text.size() > m_maxBytes)
	{
		m_text.clear();
		tooLong();
	}
}

std::string JSONExporter::path() const
{
	std::string text;
	for (size_t i = 1; i < m_stack.size(); ++i)
	{
		const Container& c = m_stack[i];
		if (c.hasName)
		{
			if (!text.empty())
				text += '.';
			text += c.name;
		}
		else
		{
			// Positions take no dot: a table named items holding an unnamed table at 2 shows as
			// items[2].
			text += "[" + std::to_string(c.index) + "]";
		}
	}
	return text.empty() ? "(the exported table)" : text;
}

std::string JSONExporter::render(const Container& container, const std::string& path)
{
	// An empty table renders as {}, as no member shows whether it is an array.
	if (container.order.empty())
		return "{}";

	// One member per key: a name and an index (or two indexes, 1 and 1.5)
	// that give the same key keep the first entry; the others are logged.
	std::vector<const std::pair<std::string, std::string>*> named;
	std::vector<const std::pair<int, std::string>*> indexed;
	std::vector<bool> order;
	{
		std::set<std::string> keys;
		size_t nextNamed = 0;
		size_t nextIndexed = 0;
		for (bool isNamed : container.order)
		{
			const std::pair<std::string, std::string>* name = isNamed ? &container.named[nextNamed++] : nullptr;
			const std::pair<int, std::string>* index = isNamed ? nullptr : &container.indexed[nextIndexed++];
			const std::string key = name ? name->first : std::to_string(index->first);
			// An index becomes its decimal text, so index 3 and name "3" share one key.
			if (!keys.insert(key).second)
			{
				LANG_LOG_WARNING(TAG, "Table %s has the key \"%s\" more than once: only its first value is exported", path.c_str(), key.c_str());
				continue;
			}
			if (name)
				named.push_back(name);
			else
				indexed.push_back(index);
			order.push_back(isNamed);
		}
	}

	if (named.empty())
	{
		// Only indexes: an array in index order when they are positive and not too sparse.
		int highest = 0;
		bool array = true;
		for (const auto* entry : indexed)
		{
			if (entry->first < 1)
			{
				array = false;
				break;
			}
			highest = std::max(highest, entry->first);
		}
		size_t count = indexed.size();
		// Indexes 1, 2 and 5 give highest 5 <= 6 and the array [a,b,null,null,e]; indexes 1 and 10
		// give 10 > 4 and an object.
		if (array && static_cast<size_t>(highest) <= 2 * count)
		{
			// Missing positions stay null pointers and print as null.
			std::vector<const std::string*> slots(static_cast<size_t>(highest), nullptr);
			for (const auto* entry : indexed)
				slots[static_cast<size_t>(entry->first - 1)] = &entry->second;
			std::string out = "[";
			for (size_t i = 0; i < slots.size(); ++i)
			{
				if (i > 0)
					out += ",";
				out += slots[i] ? *slots[i] : std::string("null");
			}
			out += "]";
			return out;
		}
	}

	// Names, or names and indexes: an object, the indexes written as names.
	std::string out = "{";
	// Both lists are walked in step with order, which holds only the members kept by the duplicate
	// check.
	size_t nextNamed = 0;
	size_t nextIndexed = 0;
	for (size_t i = 0; i < order.size(); ++i)
	{
		if (i > 0)
			out += ",";
		if (order[i])
		{
			const auto& entry = *named[nextNamed++];
			out += "\"" + backslashEscape(entry.first.c_str()) + "\":" + entry.second;
		}
		else
		{
			const auto& entry = *indexed[nextIndexed++];
			// Indexes need no escaping, as their text has only digits and a minus sign.
			out += "\"" + std::to_string(entry.first) + "\":" + entry.second;
		}
	}
	out += "}";
	return out;
}

} // lua
