// Shared pieces of the libFuzzer targets: a scratch folder, whole-file
// writes, a minimal 7z writer (one stored entry) so that fuzzed text reaches
// the readers behind the archive, and bounds on a fuzzed Lua chunk's time and
// memory.

#ifndef TESTS_FUZZ_FUZZSUPPORT_H
#define TESTS_FUZZ_FUZZSUPPORT_H

#include <lua/LuaState.h>

#include <lauxlib.h>
#include <lua.h>
#include <zlib.h>

#include <stdlib.h>
#include <unistd.h>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz
{

typedef std::vector<unsigned char> Bytes;

/** A folder of this process under /tmp, made once. */
inline const std::string& scratchFolder()
{
	static const std::string dir = [] {
		char pattern[] = "/tmp/flindor-fuzz.XXXXXX";
		const char* made = mkdtemp(pattern);
		if (!made)
			abort();
		return std::string(made);
	}();
	return dir;
}

inline void writeFile(const std::string& path, const void* data, size_t size)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (!f)
		abort();
	if (size > 0 && fwrite(data, 1, size, f) != size)
		abort();
	fclose(f);
}

namespace detail
{

/** A 7z NUMBER: one byte below 0x80, else 0xFF and eight bytes. */
inline void putNumber(Bytes& out, uint64_t n)
{
	if (n < 0x80)
	{
		out.push_back(static_cast<unsigned char>(n));
		return;
	}
	out.push_back(0xFF);
	for (int i = 0; i < 8; ++i)
		out.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

inline void putLe(Bytes& out, uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

} // namespace detail

/**
 * A 7z archive (plain header) of one entry named name (ASCII) holding data
 * as it is (the Copy method), with its CRC.
 */
inline Bytes sevenZipStored(const std::string& name, const unsigned char* data, size_t size)
{
	using detail::putLe;
	using detail::putNumber;
	Bytes header;
	header.push_back(0x01); // Header
	header.push_back(0x04); // MainStreamsInfo
	header.push_back(0x06); // PackInfo
	putNumber(header, 0);
	putNumber(header, 1);
	header.push_back(0x09);
	putNumber(header, size);
	header.push_back(0x00);
	header.push_back(0x07); // UnpackInfo: one folder of one Copy coder
	header.push_back(0x0B);
	putNumber(header, 1);
	header.push_back(0x00);
	putNumber(header, 1);
	header.push_back(0x01);
	header.push_back(0x00);
	header.push_back(0x0C);
	putNumber(header, size);
	header.push_back(0x00);
	header.push_back(0x08); // SubStreamsInfo: the entry's CRC
	header.push_back(0x0A);
	header.push_back(0x01);
	putLe(header, crc32(0, data, static_cast<uInt>(size)), 4);
	header.push_back(0x00);
	header.push_back(0x00);
	header.push_back(0x05); // FilesInfo
	putNumber(header, 1);
	Bytes utf16;
	for (char c : name)
	{
		utf16.push_back(static_cast<unsigned char>(c));
		utf16.push_back(0);
	}
	utf16.push_back(0);
	utf16.push_back(0);
	header.push_back(0x11);
	putNumber(header, utf16.size() + 1);
	header.push_back(0x00);
	header.insert(header.end(), utf16.begin(), utf16.end());
	header.push_back(0x00);
	header.push_back(0x00);

	Bytes tail;
	putLe(tail, size, 8);
	putLe(tail, header.size(), 8);
	putLe(tail, crc32(0, header.data(), static_cast<uInt>(header.size())), 4);
	Bytes archive = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
	putLe(archive, crc32(0, tail.data(), static_cast<uInt>(tail.size())), 4);
	archive.insert(archive.end(), tail.begin(), tail.end());
	archive.insert(archive.end(), data, data + size);
	archive.insert(archive.end(), header.begin(), header.end());
	return archive;
}

/**
 * For an input that starts with the 7z signature, the start header's two
 * CRCs made right again (random mutations almost never keep them right), so
 * the input reaches the header parser.
 */
inline void fixSevenZipCrcs(Bytes& archive)
{
	static const unsigned char SIGNATURE[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
	const size_t size = archive.size();
	if (size < 32 || !std::equal(SIGNATURE, SIGNATURE + 6, archive.begin()))
		return;
	auto le64 = [&](size_t at) {
		uint64_t v = 0;
		for (int i = 7; i >= 0; --i)
			v = v << 8 | archive[at + i];
		return v;
	};
	auto put32 = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; ++i)
			archive[at + i] = static_cast<unsigned char>(v >> (8 * i));
	};
	const uint64_t offset = le64(12);
	const uint64_t length = le64(20);
	if (offset <= size - 32 && length <= size - 32 - offset)
		put32(28, static_cast<uint32_t>(crc32(0, &archive[32 + offset], static_cast<uInt>(length))));
	put32(8, static_cast<uint32_t>(crc32(0, &archive[12], 20)));
}

/**
 * Bounds for the chunks a target runs: table text is a Lua program, and
 * "while true do end" or ("x"):rep(1e9) are valid ones. The fuzzer is after
 * faults of the readers, so a chunk that runs past an instruction budget or
 * allocates past a memory budget is stopped with a script error.
 */
class ScriptBudget
{
public:
	static const long INSTRUCTIONS = 20000000;
	static const long MEMORY = 128L << 20;

	explicit ScriptBudget(lua::LuaState& state) :
		m_L(state.getLuaState())
	{
		m_innerAlloc = lua_getallocf(m_L, &m_innerData);
		lua_setallocf(m_L, &ScriptBudget::alloc, this);
		current() = this;
		lua_sethook(m_L, &ScriptBudget::hook, LUA_MASKCOUNT, STEP);
	}

	~ScriptBudget()
	{
		lua_sethook(m_L, nullptr, 0, 0);
		lua_setallocf(m_L, m_innerAlloc, m_innerData);
		current() = nullptr;
	}

private:
	static const int STEP = 10000;

	lua_State* m_L;
	lua_Alloc m_innerAlloc;
	void* m_innerData;
	long m_steps = 0;
	long m_used = 0;

	static ScriptBudget*& current()
	{
		static ScriptBudget* budget = nullptr;
		return budget;
	}

	static void hook(lua_State* L, lua_Debug*)
	{
		ScriptBudget* budget = current();
		if (budget && ++budget->m_steps > INSTRUCTIONS / STEP)
			luaL_error(L, "fuzz: instruction budget spent");
	}

	static void* alloc(void* ud, void* ptr, size_t osize, size_t nsize)
	{
		ScriptBudget* budget = static_cast<ScriptBudget*>(ud);
		if (nsize > osize && budget->m_used + long(nsize - osize) > MEMORY)
			return nullptr; // the interpreter reports "not enough memory"
		void* result = budget->m_innerAlloc(budget->m_innerData, ptr, osize, nsize);
		if (result || nsize == 0)
			budget->m_used += long(nsize) - long(osize);
		return result;
	}
};

} // namespace fuzz

#endif // TESTS_FUZZ_FUZZSUPPORT_H
