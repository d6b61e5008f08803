#ifndef TESTS_IO_ARCHIVE_FIXTURES_H
#define TESTS_IO_ARCHIVE_FIXTURES_H

// Archive fixtures made by the real tools (tests/io/make_archive_fixtures.py),
// generated once per build tree into a folder named after the script's
// contents, so several test processes share one generation.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace archive_fixtures
{

inline std::vector<char> readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		throw std::runtime_error("cannot read " + path);
	return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** The folder holding the fixtures; made on first use. */
inline const std::string& dir()
{
	static const std::string path = [] {
		const std::string script = std::string(FLINDOR_SOURCE_DIR) + "/tests/io/make_archive_fixtures.py";
		std::vector<char> text = readFile(script);
		size_t hash = std::hash<std::string>()(std::string(text.begin(), text.end()));
		std::ostringstream name;
		name << FLINDOR_BINARY_DIR << "/tests/archive-fixtures-" << std::hex << hash;
		const std::string done = name.str() + "/.done";
		struct stat st;
		if (stat(done.c_str(), &st) == 0)
			return name.str();
		// Generate beside the target, then move it in whole: a concurrent
		// generation that wins the rename is just as good.
		std::string parent = std::string(FLINDOR_BINARY_DIR) + "/tests";
		mkdir(parent.c_str(), 0755);
		std::string tmpl = parent + "/archive-fixtures-tmp-XXXXXX";
		std::vector<char> buf(tmpl.begin(), tmpl.end());
		buf.push_back(0);
		if (!mkdtemp(buf.data()))
			throw std::runtime_error("mkdtemp failed");
		std::string tmp = buf.data();
		std::string cmd = "python3 '" + script + "' '" + tmp + "'";
		if (std::system(cmd.c_str()) != 0)
			throw std::runtime_error("fixture script failed: " + cmd);
		std::ofstream(tmp + "/.done") << "ok\n";
		if (rename(tmp.c_str(), name.str().c_str()) != 0)
			std::system(("rm -rf '" + tmp + "'").c_str());
		return name.str();
	}();
	return path;
}

inline std::string path(const std::string& name)
{
	return dir() + "/" + name;
}

} // archive_fixtures

#endif
