#ifndef TESTS_COMMON_TESTBUNDLE_H
#define TESTS_COMMON_TESTBUNDLE_H

// Bundle folders for the tests that run the game: the settings file, the
// shaders and the game's scripts, each script packed as the build packs it
// (a 7z archive with the one Lua file, enciphered with
// `openssl enc -aes-256-cbc -nosalt -K <bundle key> -iv 0`).
//
// sampleBundle() is the build's own bundle when the build made one, else a
// bundle packed here from data/ once per test process. makeBundle() packs
// one with some scripts replaced, for tests of other start-ups.
//
// Header only; needs the `7z` and `openssl` programs.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testbundle
{

/** Runs a shell command; returns its exit status, its output in *output. */
inline int run(const std::string& command, std::string* output = nullptr)
{
	std::string text;
	FILE* pipe = popen((command + " 2>&1").c_str(), "r");
	if (!pipe)
		return -1;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		text.append(buffer, n);
	const int status = pclose(pipe);
	if (output)
		*output = text;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quote(const std::string& text)
{
	std::string q = "'";
	for (char c : text)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

inline std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream out(path, std::ios::binary);
	out << text;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

/** The 64 hexadecimal digits of a key member ("bundleKey", "persistentKey") of a settings file. */
inline std::string keyFromSettings(const std::string& settingsFile, const std::string& member)
{
	const std::string text = readFile(settingsFile);
	const size_t name = text.find("\"" + member + "\"");
	const size_t open = name == std::string::npos ? name : text.find('"', text.find(':', name));
	const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
	if (close == std::string::npos || close - open - 1 != 64)
		throw std::runtime_error("no " + member + " in " + settingsFile);
	return text.substr(open + 1, 64);
}

/** Packs Lua text into the enciphered bundle file out under the key (hex). */
inline void packLua(const std::string& luaText, const std::string& out, const std::string& hexKey)
{
	namespace fs = std::filesystem;
	char tmpl[] = "/tmp/flindor-pack-XXXXXX";
	if (!mkdtemp(tmpl))
		throw std::runtime_error("mkdtemp failed");
	const std::string work = tmpl;
	const std::string name = fs::path(out).filename().string();
	writeFile(work + "/" + name, luaText);
	fs::create_directories(fs::path(out).parent_path());
	std::string output;
	const int status = run("cd " + quote(work) + " && 7z a -bd -t7z -m0=lzma entry.7z " + quote(name) +
			" >/dev/null && openssl enc -aes-256-cbc -nosalt -K " + hexKey + " -iv 0 -in entry.7z -out " + quote(out),
		&output);
	fs::remove_all(work);
	if (status != 0)
		throw std::runtime_error("packing " + out + " failed: " + output);
}

/**
 * A bundle root at root: the settings file, data/shaders and every script
 * of data/scripts, where replaced names a script's path below the script
 * folder and its new text ("" leaves the script out).
 */
inline void makeBundle(const std::string& root, const std::map<std::string, std::string>& replaced = {},
	const std::string& settingsFile = std::string(FLINDOR_SOURCE_DIR) + "/data/flindor-settings.json")
{
	namespace fs = std::filesystem;
	const fs::path source(FLINDOR_SOURCE_DIR "/data");
	fs::create_directories(fs::path(root) / "data_ipad" / "shaders");
	fs::copy_file(settingsFile, fs::path(root) / "flindor-settings.json", fs::copy_options::overwrite_existing);
	for (const fs::directory_entry& e : fs::directory_iterator(source / "shaders"))
		fs::copy_file(e.path(), fs::path(root) / "data_ipad" / "shaders" / e.path().filename(),
			fs::copy_options::overwrite_existing);
	const std::string key = keyFromSettings(settingsFile, "bundleKey");
	std::map<std::string, std::string> scripts;
	for (const fs::directory_entry& e : fs::recursive_directory_iterator(source / "scripts"))
	{
		if (e.is_regular_file() && e.path().extension() == ".lua")
			scripts[fs::relative(e.path(), source / "scripts").string()] = readFile(e.path().string());
	}
	for (const auto& r : replaced)
		scripts[r.first] = r.second;
	for (const auto& s : scripts)
	{
		if (!s.second.empty())
			packLua(s.second, (fs::path(root) / "data_ipad" / "scripts" / s.first).string(), key);
	}
}

/** A fresh folder for this process below the build's test folder, removed at exit. */
inline std::string scratchFolder(const std::string& name)
{
	namespace fs = std::filesystem;
	static const std::string base = [] {
		const std::string dir = std::string(FLINDOR_BINARY_DIR) + "/tests/scratch-" + std::to_string(getpid());
		fs::remove_all(dir);
		fs::create_directories(dir);
		std::atexit([] { fs::remove_all(std::string(FLINDOR_BINARY_DIR) + "/tests/scratch-" + std::to_string(getpid())); });
		return dir;
	}();
	const std::string dir = base + "/" + name;
	fs::create_directories(dir);
	return dir;
}

/** The sample game's bundle root: the build's own when it has one, else one packed here. */
inline const std::string& sampleBundle()
{
	static const std::string root = [] {
		const std::string built = std::string(FLINDOR_BINARY_DIR) + "/bundle";
		if (std::filesystem::exists(built + "/flindor-settings.json") &&
			std::filesystem::exists(built + "/data_ipad/scripts/gamelogic.lua"))
			return built;
		const std::string own = scratchFolder("sample-bundle");
		makeBundle(own);
		return own;
	}();
	return root;
}

} // namespace testbundle

#endif // TESTS_COMMON_TESTBUNDLE_H
