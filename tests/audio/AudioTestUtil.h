#ifndef TESTS_AUDIO_AUDIOTESTUTIL_H
#define TESTS_AUDIO_AUDIOTESTUTIL_H

#include <audio/AudioClip.h>
#include <audio/AudioConfiguration.h>
#include <lang/Ptr.h>
#include <lang/log.h>
#include "Waits.h"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace audiotest
{

typedef std::vector<uint8_t> Bytes;

inline void putU16(Bytes& b, unsigned v)
{
	b.push_back(uint8_t(v));
	b.push_back(uint8_t(v >> 8));
}

inline void putU32(Bytes& b, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b.push_back(uint8_t(v >> (8 * i)));
}

inline void putTag(Bytes& b, const char* tag)
{
	b.insert(b.end(), tag, tag + 4);
}

/** A chunk with its header; the size field may differ from the body (for broken files). */
inline Bytes chunk(const char* tag, const Bytes& body, int64_t sizeField = -1)
{
	Bytes b;
	putTag(b, tag);
	putU32(b, sizeField < 0 ? uint32_t(body.size()) : uint32_t(sizeField));
	b.insert(b.end(), body.begin(), body.end());
	return b;
}

/** A "fmt " body of 16 bytes (or more, padded with zeros). */
inline Bytes fmtBody(unsigned format, unsigned channels, unsigned rate, unsigned bits, size_t size = 16)
{
	Bytes b;
	putU16(b, format);
	putU16(b, channels);
	putU32(b, rate);
	putU32(b, rate * channels * bits / 8);
	putU16(b, channels * bits / 8);
	putU16(b, bits);
	b.resize(size, 0);
	return b;
}

/** "RIFF" size "WAVE" followed by the chunks. */
inline Bytes riff(const std::vector<Bytes>& chunks)
{
	Bytes body;
	for (const Bytes& c : chunks)
		body.insert(body.end(), c.begin(), c.end());
	Bytes b;
	putTag(b, "RIFF");
	putU32(b, uint32_t(body.size() + 4));
	putTag(b, "WAVE");
	b.insert(b.end(), body.begin(), body.end());
	return b;
}

/** Little-endian bytes of 16-bit samples. */
inline Bytes pcm16(const std::vector<int16_t>& samples)
{
	Bytes b;
	for (int16_t s : samples)
		putU16(b, uint16_t(s));
	return b;
}

inline std::vector<int16_t> samples16(const uint8_t* data, size_t bytes)
{
	std::vector<int16_t> s(bytes / 2);
	for (size_t i = 0; i < s.size(); ++i)
		s[i] = int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
	return s;
}

/** A raw PCM clip holding a copy of the samples. */
inline lang::Ptr<audio::AudioClip> clip16(const std::vector<int16_t>& samples, int channels, int rate = 8000)
{
	Bytes b = pcm16(samples);
	return new audio::AudioClip(nullptr, b.data(), int(b.size()), audio::AudioConfiguration(channels, 16, rate));
}

inline lang::Ptr<audio::AudioClip> clip8(const Bytes& bytes, int channels, int rate = 8000)
{
	return new audio::AudioClip(nullptr, bytes.data(), int(bytes.size()), audio::AudioConfiguration(channels, 8, rate));
}

/** Where and how often TracedClip objects were destroyed. */
struct DestructionTrace
{
	std::mutex mutex;
	int count = 0;
	std::thread::id thread;

	int destroyed()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return count;
	}
	std::thread::id lastThread()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return thread;
	}
};

/** A raw PCM clip that records the thread its destructor runs on. */
class TracedClip : public audio::AudioClip
{
public:
	TracedClip(const std::vector<int16_t>& samples, int channels, DestructionTrace& trace, int rate = 8000) :
		audio::AudioClip(nullptr, pcm16(samples).data(), int(samples.size() * 2), audio::AudioConfiguration(channels, 16, rate)),
		m_trace(trace)
	{}
	~TracedClip() override
	{
		std::lock_guard<std::mutex> lock(m_trace.mutex);
		++m_trace.count;
		m_trace.thread = std::this_thread::get_id();
	}

private:
	DestructionTrace& m_trace;
};

/** Deterministic samples within +-amplitude, never 0 (so a clip can be found in silence). */
inline std::vector<int16_t> noise(size_t count, int amplitude, uint32_t seed = 12345)
{
	std::vector<int16_t> s(count);
	uint32_t x = seed;
	for (size_t i = 0; i < count; ++i)
	{
		x = x * 1664525u + 1013904223u;
		int v = int((x >> 8) % uint32_t(2 * amplitude + 1)) - amplitude;
		s[i] = int16_t(v == 0 ? 1 : v);
	}
	return s;
}

inline Bytes readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/** A scratch folder of this test process (tests may run in parallel), removed with its files at exit. */
inline std::string scratchDir()
{
	struct Folder
	{
		std::string path;
		Folder()
		{
			std::string tests = std::string(FLINDOR_BINARY_DIR) + "/tests";
			mkdir(tests.c_str(), 0755);
			path = tests + "/audio_scratch_" + std::to_string(getpid());
			mkdir(path.c_str(), 0755);
		}
		~Folder()
		{
			if (DIR* d = opendir(path.c_str()))
			{
				while (dirent* e = readdir(d))
					if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
						unlink((path + "/" + e->d_name).c_str());
				closedir(d);
			}
			rmdir(path.c_str());
		}
	};
	static Folder folder;
	return folder.path;
}

/**
 * Makes name.mp3 in the scratch folder: sox synthesises the sound (without
 * dither, so every run makes the same file) and lame encodes it; the mpg123
 * tool's decoding of it goes into decoded. Returns the path, or "" on failure.
 */
inline std::string makeMp3(const std::string& name, const std::string& soxFormat, const std::string& synth,
	const std::string& lameOptions, Bytes& decoded)
{
	const std::string base = scratchDir() + "/" + name;
	const std::string cmd = "sox -q -D -n " + soxFormat + " '" + base + ".wav' synth " + synth + " && lame --quiet " + lameOptions + " '" +
		base + ".wav' '" + base + ".mp3' && mpg123 -q -s '" + base + ".mp3' > '" + base + ".raw'";
	if (std::system(cmd.c_str()) != 0)
		return std::string();
	decoded = readFile(base + ".raw");
	return base + ".mp3";
}

/** The PCM bytes of a WAV file's "data" chunk (any fmt tag), with its channel count. */
inline bool wavData(const Bytes& file, Bytes& data, int& channels)
{
	if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0)
		return false;
	size_t pos = 12;
	channels = 0;
	while (pos + 8 <= file.size())
	{
		uint32_t size = uint32_t(file[pos + 4]) | (uint32_t(file[pos + 5]) << 8) | (uint32_t(file[pos + 6]) << 16) |
			(uint32_t(file[pos + 7]) << 24);
		if (std::memcmp(&file[pos], "fmt ", 4) == 0 && pos + 12 <= file.size())
			channels = file[pos + 10] | (file[pos + 11] << 8);
		if (std::memcmp(&file[pos], "data", 4) == 0)
		{
			size_t end = std::min<size_t>(file.size(), pos + 8 + size);
			data.assign(file.begin() + long(pos + 8), file.begin() + long(end));
			return true;
		}
		pos += 8 + size + (size & 1);
	}
	return false;
}

/** Waits until pred holds or the timeout passes (testwait::LIMIT_MS for an event of another thread); returns pred's last value. */
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!pred())
	{
		if (std::chrono::steady_clock::now() > end)
			return pred();
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

/** Name of the variable that marks a test run as a child of another test. */
inline const char* childMarker()
{
	return "FLINDOR_AUDIO_CHILD";
}

/**
 * Runs one test of this program in a new process (so OpenAL reads a fresh
 * configuration), with extra environment variables. Returns its exit status
 * (-1 when it could not run or died of a signal).
 */
inline int runChildTest(const std::string& testName, const std::vector<std::string>& env)
{
	std::vector<std::string> envStrings;
	for (char** e = environ; *e; ++e)
	{
		std::string kv(*e);
		bool replaced = false;
		for (const std::string& add : env)
			if (kv.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0)
				replaced = true;
		if (!replaced && kv.rfind("GTEST_OUTPUT=", 0) != 0)
			envStrings.push_back(kv);
	}
	for (const std::string& add : env)
		envStrings.push_back(add);
	envStrings.push_back(std::string(childMarker()) + "=1");

	std::vector<char*> envp;
	for (std::string& s : envStrings)
		envp.push_back(&s[0]);
	envp.push_back(nullptr);

	std::string exe = "/proc/self/exe";
	std::string filter = "--gtest_filter=" + testName;
	char* argv[] = {&exe[0], &filter[0], nullptr};
	pid_t pid = 0;
	if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0)
		return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool isChild()
{
	return std::getenv(childMarker()) != nullptr;
}

} // audiotest

#endif
