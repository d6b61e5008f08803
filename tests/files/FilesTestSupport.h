#ifndef TESTS_FILES_FILESTESTSUPPORT_H
#define TESTS_FILES_FILESTESTSUPPORT_H

// Temporary folders, whole-file reads and writes, and the command-line tools
// (openssl, tools/bundle) that the cipher and bundle tests compare against.

#include "TempFolder.h"

#include <lang/log.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace files_test
{

typedef std::vector<unsigned char> Bytes;

/** A fresh folder, removed with its contents at the end of the scope. */
class TempDir : public testsupport::TempFolder
{
public:
	TempDir() :
		testsupport::TempFolder("flindor-files")
	{}
};

inline Bytes readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	EXPECT_TRUE(in.good()) << path;
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	EXPECT_TRUE(out.good()) << path;
}

inline Bytes bytesOf(const std::string& text)
{
	return Bytes(text.begin(), text.end());
}

inline std::string textOf(const Bytes& bytes)
{
	return std::string(bytes.begin(), bytes.end());
}

inline std::string hexOf(const Bytes& bytes)
{
	static const char* digits = "0123456789abcdef";
	std::string hex;
	for (unsigned char b : bytes)
	{
		hex += digits[b >> 4];
		hex += digits[b & 15];
	}
	return hex;
}

/** Runs a shell command; its exit status (0 on success). */
inline int run(const std::string& command)
{
	int status = std::system(command.c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/** The path of a tool under tools/bundle (run through its #!/usr/bin/python3 line). */
inline std::string bundleTool(const std::string& name)
{
	return std::string(FLINDOR_SOURCE_DIR) + "/tools/bundle/" + name;
}

/** A settings file holding the two keys, for the tools. */
inline void writeSettings(const std::string& path, const Bytes& bundleKey, const Bytes& persistentKey)
{
	std::ofstream(path) << "{\"bundleKey\": \"" << hexOf(bundleKey) << "\", \"persistentKey\": \""
						<< hexOf(persistentKey) << "\", \"analyticsKey\": \"TEST\"}\n";
}

/** Collects every log line while it lives. */
class LogCapture : public lang::log::Listener
{
public:
	LogCapture() { lang::log::addListener(this); }
	~LogCapture() override { lang::log::removeListener(this); }

	void onLogEvent(const lang::log::Event& event) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_text += event.message + "\n";
	}

	std::string text()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_text;
	}

private:
	std::mutex m_mutex;
	std::string m_text;
};

} // files_test

#endif
