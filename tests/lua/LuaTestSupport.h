#ifndef TESTS_LUA_LUATESTSUPPORT_H
#define TESTS_LUA_LUATESTSUPPORT_H

#include "TestBundle.h"

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace luatest
{

/** The message of the script error fn raises; "" when it raises none. */
inline std::string luaError(const std::function<void()>& fn)
{
	try
	{
		fn();
	}
	catch (const lua::LuaException& e)
	{
		return e.what();
	}
	return std::string();
}

inline bool startsWith(const std::string& text, const std::string& prefix)
{
	return text.compare(0, prefix.size(), prefix) == 0;
}

/** Runs Lua source as a chunk named name. */
inline void run(lua::LuaState& state, const std::string& code, const std::string& name = "test.lua", lua::LuaTable* env = nullptr)
{
	io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
	state.compile(in, name, env);
}

/** The saved text of a table. */
inline std::string saved(const lua::LuaTable& table, int indent = 0, bool nested = false)
{
	io::ByteArrayOutputStream out;
	table.write(out, indent, nested);
	return std::string(out.data().begin(), out.data().end());
}

/** The text of the value of a global, written as a value at the given indent. */
inline std::string savedValue(lua::LuaState& state, const char* global, int indent = 0)
{
	io::ByteArrayOutputStream out;
	state.globals().pushMember(global);
	state.globals().writeValue(out, -1, indent);
	state.pop(1);
	return std::string(out.data().begin(), out.data().end());
}

/** Reads saved text into a new table. */
inline lua::LuaTable load(lua::LuaState& state, const std::string& text)
{
	lua::LuaTable table(&state);
	io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
	table.read(in);
	return table;
}

/** A temporary file holding text; removed with the object. */
class TempFile
{
public:
	explicit TempFile(const std::string& text, const char* suffix = ".lua")
	{
		char pattern[] = "/tmp/flindor-lua-XXXXXX";
		int fd = mkstemp(pattern);
		if (fd >= 0)
			close(fd);
		m_path = std::string(pattern) + suffix;
		std::rename(pattern, m_path.c_str());
		std::ofstream(m_path, std::ios::binary) << text;
	}
	~TempFile() { std::remove(m_path.c_str()); }
	const std::string& path() const { return m_path; }

private:
	std::string m_path;
};

} // luatest

#endif
