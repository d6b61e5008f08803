#ifndef TESTS_GAME_GAMETESTSUPPORT_H
#define TESTS_GAME_GAMETESTSUPPORT_H

// Support of the game resource tests.
//
// The data files come from tests/game/make_fixtures.py (which uses the
// writer tool tools/qx4f/qx4f.py). They are made once per content of the two
// scripts into FLINDOR_BINARY_DIR/tests/game-fixtures/<hash> and shared by
// every test process (CTest runs each test in its own process); the
// directory becomes the bundle root. Hand-built byte strings go into a
// scratch folder of the process below it ("scratch-<pid>"), removed at exit.

#include "FakeContext.h"
#include "QX4FBytes.h"
#include "TestBundle.h"

#include <gtest/gtest.h>
#include <io/detail/detail.h>
#include <io/IOException.h>
#include <lang/Exception.h>

#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace gametest
{

inline std::string readText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

inline std::string python()
{
	// Debian's interpreter has Pillow (python3-pil); another python3 on PATH may not
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string toolPath()
{
	return std::string(FLINDOR_SOURCE_DIR) + "/tools/qx4f/qx4f.py";
}

/** Runs a shell command; returns its exit status and its output in *output. */
using testbundle::run;

/** The fixture folder, made on first use. */
inline const std::string& fixtureDir()
{
	static const std::string dir = [] {
		namespace fs = std::filesystem;
		const std::string script = std::string(FLINDOR_SOURCE_DIR) + "/tests/game/make_fixtures.py";
		const size_t hash = std::hash<std::string>()(readText(script) + readText(toolPath()));
		char name[32];
		std::snprintf(name, sizeof(name), "%016zx", hash);
		const fs::path base = fs::path(FLINDOR_BINARY_DIR) / "tests" / "game-fixtures";
		const fs::path final = base / name;
		if (fs::exists(final / ".done"))
			return final.string();

		fs::create_directories(base);
		const fs::path tmp = base / (std::string("tmp-") + std::to_string(getpid()));
		fs::remove_all(tmp);
		std::string output;
		const int status = run(python() + " '" + script + "' '" + tmp.string() + "'", &output);
		if (status != 0)
		{
			fs::remove_all(tmp);
			ADD_FAILURE() << "make_fixtures.py failed: " << output;
			std::abort();
		}
		std::ofstream(tmp / ".done") << "done\n";
		std::error_code ec;
		fs::rename(tmp, final, ec);
		if (ec)
			fs::remove_all(tmp); // another process was first
		return final.string();
	}();
	return dir;
}

/** A scratch folder of this process below the bundle root; removed at exit. */
inline const std::string& scratchName()
{
	static const std::string name = [] {
		const std::string n = "scratch-" + std::to_string(getpid());
		std::filesystem::create_directories(fixtureDir() + "/" + n);
		std::atexit([] {
			std::error_code ec;
			std::filesystem::remove_all(fixtureDir() + "/scratch-" + std::to_string(getpid()), ec);
		});
		return n;
	}();
	return name;
}

/** Writes bytes to a scratch file; returns its bundle path ("scratch-<pid>/name"). */
inline std::string writeScratch(const std::string& name, const std::string& bytes)
{
	const std::string rel = scratchName() + "/" + name;
	std::ofstream(fixtureDir() + "/" + rel, std::ios::binary) << bytes;
	return rel;
}

/** Big-endian byte builder for hand-made files. */
using Bytes = testsupport::Bytes;

/** Points the bundle root at the fixtures. */
class Environment : public ::testing::Environment
{
public:
	void SetUp() override { io::detail::setBundlePath(fixtureDir()); }
};

/** Runs f and returns the message of the lang::Exception it raises ("" when none). */
template<class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	return std::string();
}

/** The "Image::drawUV" lines of the log, without their texture coordinates: "name x y w h". */
inline std::vector<std::string> draws(const gr::test::CallLog& log)
{
	std::vector<std::string> out;
	for (const std::string& line : log.matching("Image::drawUV "))
	{
		std::istringstream in(line.substr(14));
		std::string name, x, y, w, h;
		in >> name >> x >> y >> w >> h;
		out.push_back(name + " " + x + " " + y + " " + w + " " + h);
	}
	return out;
}

} // gametest

#endif // TESTS_GAME_GAMETESTSUPPORT_H
