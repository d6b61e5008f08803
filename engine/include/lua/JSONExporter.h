#ifndef LUA_JSONEXPORTER_H
#define LUA_JSONEXPORTER_H

#include <lua/LuaTableVisitor.h>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lua
{

/**
 * Builds compact JSON text while lua::LuaTable::traverse walks a table.
 *
 * A table whose keys are all names becomes an object; one whose keys are
 * all positive indexes becomes an array in index order (a missing position
 * as null), unless the indexes are so sparse that an object with the
 * indexes as names is shorter; a table mixing names and indexes becomes an
 * object with the indexes as names. NaN and infinities are written as null.
 * An empty table is "{}". Keys that give the same member (1 and 1.5, or 1
 * and "1") keep the first value met; the others are left out with a
 * WARNING naming the table and the key.
 */
class JSONExporter : public LuaTableVisitor
{
public:
	/** Without a limit on the text's length. */
	JSONExporter();

	/**
	 * For a reader that takes at most maxBytes of text: the walk stops as
	 * soon as the text would pass the limit (checked while the members are
	 * gathered, so a table whose text grows without bound stops early).
	 * @exception io::IOException "The JSON text is longer than {0} bytes", from the visits and end().
	 */
	explicit JSONExporter(size_t maxBytes);

	~JSONExporter() override;

	void visit(const char* key, const char* value) override;
	void visit(const char* key, double value) override;
	void visit(const char* key, bool value) override;
	void visit(const char* key) override;
	void visit(int index, const char* value) override;
	void visit(int index, double value) override;
	void visit(int index, bool value) override;
	void visit(int index) override;
	void openTable(const char* key) override;
	void openTable(int index) override;
	void closeTable() override;
	void start() override;
	void end() override;

	/** The JSON text (complete after end()). */
	std::string getJSON() const { return m_text; }

	/** The string with JSON escapes: backslash, quote, slash, \b \t \n \f \r, other bytes below 32 as \u00xx. */
	static std::string backslashEscape(const char* text);

private:
	/** One container being written: its entries as (name or index, JSON text). */
	struct Container
	{
		std::vector<std::pair<std::string, std::string>> named;
		std::vector<std::pair<int, std::string>> indexed;
		/** Entry order: true for a named entry, false for an indexed one. */
		std::vector<bool> order;
		/** Where this container goes in its parent. */
		bool hasName;
		std::string name;
		int index;
		/** What its members count toward the limit. */
		size_t bytes = 0;
	};

	/** Counts bytes of the open container toward the limit; raises past it. */
	void count(size_t bytes);
	[[noreturn]] void tooLong() const;
	void add(const char* key, const std::string& text);
	void add(int index, const std::string& text);
	void open(bool hasName, const char* key, int index);
	/** The keys leading to the open container, as in a.b[3]; for messages. */
	std::string path() const;
	static std::string render(const Container& container, const std::string& path);
	static std::string numberText(double value);

	size_t m_maxBytes;
	/** The bytes counted in the open containers. */
	size_t m_bytes;
	std::string m_text;
	std::deque<Container> m_stack;
};

} // lua

#endif // LUA_JSONEXPORTER_H
