#ifndef TESTS_FLINDOR_FLINDORTESTSUPPORT_H
#define TESTS_FLINDOR_FLINDORTESTSUPPORT_H

// Support of the game's tests: a recording OS interface, an application
// on the bundle's "data_ipad" folder, a log catcher,
// fixed test keys with their settings file, and scratch bundle and
// documents roots.

#include "TestBundle.h"

#include <framework/App.h>
#include <framework/OSInterface.h>
#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lang/log.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <mutex>
#include <string>
#include <vector>

namespace flindortest
{

/** An OS interface that records what the game asks of the host. */
class FakeOS : public framework::OSInterface
{
public:
	std::vector<std::string> calls;
	bool fullscreen = false;
	bool captured = false;

	void loadShaders(const std::string&, bool) override {}
	std::string getDefaultDataPath() override { return ""; }
	void setResolution(int width, int height) override
	{
		calls.push_back("setResolution " + std::to_string(width) + "x" + std::to_string(height));
	}
	void setOrientation(gr::Context::OrientationType) override {}
	void allowSleep(bool allow) override { calls.push_back(std::string("allowSleep ") + (allow ? "true" : "false")); }
	bool isSilentProfile() override { return false; }
	void startUpdate() override {}
	void stopUpdate() override {}
	void setFullscreen(bool value) override { fullscreen = value; }
	bool isFullscreen() const override { return fullscreen; }
	bool captureMouse(bool capture) override { return captured = capture; }
	bool isMouseCaptured() const override { return captured; }
	bool setMousePosition(int, int) override { return false; }
	void setCursor(const std::string&) override {}
};

/** Keeps every log event while it lives. */
/** An application whose data files lie in the bundle's "data_ipad" folder; its frame does nothing. */
class TestApp : public framework::App
{
public:
	explicit TestApp(framework::OSInterface* os) :
		framework::App(os)
	{
		setDataPath("data_ipad");
	}
	void update(float, gr::Context*, int) override {}
};

class LogCatcher : public lang::log::Listener
{
public:
	LogCatcher() { lang::log::addListener(this); }
	~LogCatcher() override { lang::log::removeListener(this); }

	void onLogEvent(const lang::log::Event& event) override
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_events.push_back(event);
	}

	std::vector<lang::log::Event> events()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_events;
	}

	/** True when an event of the priority has the text in its message. */
	bool has(int priority, const std::string& text)
	{
		for (const lang::log::Event& e : events())
		{
			if (e.priority == priority && e.message.find(text) != std::string::npos)
				return true;
		}
		return false;
	}

	std::string text()
	{
		std::string all;
		for (const lang::log::Event& e : events())
			all += std::string(lang::log::priorityToString(e.priority)) + " " + e.tag + ": " + e.message + "\n";
		return all;
	}

private:
	std::mutex m_mutex;
	std::vector<lang::log::Event> m_events;
};

const char* const BUNDLE_KEY_HEX = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* const PERSISTENT_KEY_HEX = "f0e1d2c3b4a5968778695a4b3c2d1e0fff00ee11dd22cc33bb44aa5599668877";
const char* const DEVICE_ID = "test-device-identifier";

inline std::vector<unsigned char> keyBytes(const std::string& hex)
{
	std::vector<unsigned char> bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return bytes;
}

/** A settings file with the test keys, in the folder. */
inline std::string writeTestSettings(const std::string& folder)
{
	const std::string path = folder + "/test-settings.json";
	testbundle::writeFile(path, std::string("{\"bundleKey\": \"") + BUNDLE_KEY_HEX + "\", \"persistentKey\": \"" + PERSISTENT_KEY_HEX + "\", \"analyticsKey\": \"TESTKEY\"}\n");
	return path;
}

/** Runs Lua text with the table as its globals. */
inline void runIn(lua::LuaState* state, lua::LuaTable& environment, const std::string& text)
{
	io::ByteArrayInputStream in(text.data(), int(text.size()));
	state->compile(in, "test", &environment);
}

} // namespace flindortest

#endif // TESTS_FLINDOR_FLINDORTESTSUPPORT_H
