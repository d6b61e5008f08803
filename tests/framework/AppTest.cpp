/*
 * Tests the framework App base class on its own, without a controller: key names, configuration
 * defaults, the single application object, touch tracking, key flags, activation and path
 * building. PlainApp is the smallest concrete App, and PathOS is an OSInterface that does nothing
 * except return a default data path each case sets, so App::path can be checked. Constructing an
 * App makes it the object App::get returns, and deleting or destroying it clears that, so each
 * test leaves no application object behind.
 */
#include "Recording.h"

#include <framework/App.h>
#include <framework/OSInterface.h>
#include <gtest/gtest.h>

using framework::App;
using framework::TouchEvent;

namespace
{

/** An OS interface whose default data path the test sets. */
class PathOS : public framework::OSInterface
{
public:
	// getDefaultDataPath returns this, and App::path puts it before the data folder.
	std::string dataPath;

	void loadShaders(const std::string&, bool) override {}
	std::string getDefaultDataPath() override { return dataPath; }
	void setResolution(int, int) override {}
	void setOrientation(gr::Context::OrientationType) override {}
	void allowSleep(bool) override {}
	bool isSilentProfile() override { return false; }
	void startUpdate() override {}
	void stopUpdate() override {}
	void setFullscreen(bool) override {}
	bool isFullscreen() const override { return true; }
	bool captureMouse(bool) override { return true; }
	bool isMouseCaptured() const override { return false; }
	bool setMousePosition(int, int) override { return false; }
	void setCursor(const std::string&) override {}
};

class PlainApp : public App
{
public:
	explicit PlainApp(framework::OSInterface* os = nullptr) :
		App(os)
	{}
	void update(float, gr::Context*, int) override {}
};

// Lists each touch's id and x in list order, which is enough to see which entry an event changed.
std::vector<std::pair<int, int>> idsAndX(const App& app)
{
	std::vector<std::pair<int, int>> out;
	for (const TouchEvent& t : app.touches())
		out.push_back(std::make_pair(t.id, t.x));
	return out;
}

} // namespace

TEST(App, KeyNamesCoverAll91Codes)
{
	// Indexed by key code: each code from 0 to 90 has a name.
	const char* expected[91] = {
		"NONE", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
		"T", "U", "V", "W", "X", "Y", "Z", "PAGEDOWN", "PAGEUP", "HOME", "END", "INSERT", "DELETE", "RETURN",
		"SHIFT", "CONTROL", "TAB", "SPACE", "BACKSPACE", "PAUSE", "ESCAPE", "F1", "F2", "F3", "F4", "F5", "F6",
		"F7", "F8", "F9", "F10", "F11", "F12", "LEFT", "RIGHT", "UP", "DOWN", "LBUTTON", "MBUTTON", "RBUTTON",
		"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "MULTIPLY", "ADD", "SUBTRACT", "DIVIDE", "LEFTSOFT",
		"RIGHTSOFT", "MIDDLE", "ASTERISK", "HASH", "CLEAR", "EDIT", "SEND", "VOLUME_UP", "VOLUME_DOWN",
		"KEY_GAMING_A", "KEY_GAMING_B", "KEY_BACK", "KEY_MENU", "KEY_ALT", "DASH", "KEY_ZOOM"};
	for (int k = 0; k < 91; ++k)
		EXPECT_STREQ(expected[k], App::toString(App::KeyType(k))) << "code " << k;
	// Codes outside 0 to 90 give an empty string.
	EXPECT_STREQ("", App::toString(App::KeyType(91)));
	EXPECT_STREQ("", App::toString(App::KeyType(-1)));

	// The codes the game relies on by name.
	EXPECT_STREQ("SHIFT", App::toString(App::KEY_SHIFT));
	EXPECT_STREQ("CONTROL", App::toString(App::KEY_CONTROL));
	EXPECT_STREQ("LBUTTON", App::toString(App::KEY_LBUTTON));
	EXPECT_STREQ("VOLUME_UP", App::toString(App::KEY_VOLUME_UP));
	EXPECT_STREQ("VOLUME_DOWN", App::toString(App::KEY_VOLUME_DOWN));
	EXPECT_STREQ("KEY_BACK", App::toString(App::KEY_BACK));
	EXPECT_STREQ("KEY_MENU", App::toString(App::KEY_MENU));
}

TEST(App, ConfigurationDefaults)
{
	const App::Configuration c;
	EXPECT_EQ("", c.name);
	EXPECT_EQ(0, c.width);
	EXPECT_EQ(0, c.height);
	EXPECT_EQ(16, c.bits);
	EXPECT_TRUE(c.fullscreen);
	EXPECT_TRUE(c.showCursor);
	EXPECT_FALSE(c.depthbuffer);
	EXPECT_FALSE(c.stencilbuffer);
	EXPECT_FALSE(c.captureMouse);
	EXPECT_EQ(0, c.iconResourceID);
	EXPECT_FALSE(c.debugMemoryAllocs);
	EXPECT_EQ(gr::Context::ORIENTATION_PORTRAIT, c.orientation);
	EXPECT_TRUE(c.autoOrientations.empty());
	EXPECT_EQ(60, c.framerate);
	EXPECT_TRUE(c.renderer.empty());
	EXPECT_FALSE(c.singleton);
}

TEST(App, SingleApplicationObject)
{
	EXPECT_FALSE(App::initialized());
	// With no application object there is nothing to delete, and get still returns null.
	App::deleteApp(); // none: only clears
	EXPECT_EQ(nullptr, App::get());

	PathOS os;
	// The constructor registers the object, so no separate setup call is needed.
	App* app = new PlainApp(&os);
	EXPECT_EQ(app, App::get());
	EXPECT_TRUE(App::initialized());
	EXPECT_EQ(&os, app->os());
	EXPECT_FALSE(app->quitRequested());
	EXPECT_EQ(0, app->exitCode());
	for (int k = 0; k < App::KEY_COUNT; ++k)
		EXPECT_FALSE(app->isKeyDown(App::KeyType(k)));

	// deleteApp deletes the registered object and clears the registration.
	App::deleteApp();
	EXPECT_FALSE(App::initialized());
	EXPECT_EQ(nullptr, App::get());
}

TEST(App, DestructorClearsTheApplicationObject)
{
	shelltest::Calls calls;
	{
		// The app lives on the stack, so only its destructor runs to clear the registration.
		shelltest::RecordingApp app(nullptr, &calls);
		EXPECT_TRUE(App::initialized());
	}
	EXPECT_FALSE(App::initialized());
	EXPECT_EQ(1, calls.count("~App"));
}

TEST(App, TouchListRules)
{
	PlainApp app;
	app.touchBegan(TouchEvent{1, 10, 0});
	app.touchBegan(TouchEvent{2, 20, 0});
	// Beginning an id that is already down adds a second entry instead of replacing the first.
	app.touchBegan(TouchEvent{1, 30, 0}); // same id again

	// Unknown ids change nothing.
	app.touchMoved(TouchEvent{7, 99, 99});
	app.touchEnded(TouchEvent{7, 99, 99});
	EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {1, 30}}), idsAndX(app));

	// Moved and ended act on the first listed touch of the id.
	app.touchMoved(TouchEvent{1, 11, 5});
	EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 11}, {2, 20}, {1, 30}}), idsAndX(app));
	EXPECT_EQ(5, app.touches()[0].y);
	// Ending id 1 removes only the first entry.
	app.touchEnded(TouchEvent{1, 0, 0});
	EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 20}, {1, 30}}), idsAndX(app));

	app.touchCancel();
	EXPECT_TRUE(app.touches().empty());
}

TEST(App, ActivateClearsKeysAndTouchesEitherWay)
{
	for (bool active : {true, false})
	{
		shelltest::Calls calls;
		shelltest::RecordingApp app(nullptr, &calls);
		app.setKeyDown(App::KEY_LBUTTON, true);
		app.setKeyDown(App::KEY_A, true);
		app.setKeyDown(App::KEY_ZOOM, true);
		app.touchBegan(TouchEvent{1, 1, 1});
		calls.clear();

		// Either direction clears every key flag and every touch.
		app.activate(active);

		// The touch list is emptied through the virtual touchCancel.
		EXPECT_EQ((std::vector<std::string>{shelltest::fmt("activate %d", int(active)), "touchCancel"}), calls.lines);
		for (int k = 0; k < App::KEY_COUNT; ++k)
			EXPECT_FALSE(app.isKeyDown(App::KeyType(k))) << k;
		EXPECT_TRUE(app.touches().empty());
	}
}

TEST(App, KeyFlagsOutsideTheTableAreIgnored)
{
	PlainApp app;
	// 91 and -3 are outside the table: setting them is ignored and reading them gives false.
	app.setKeyDown(App::KeyType(91), true);
	app.setKeyDown(App::KeyType(-3), true);
	EXPECT_FALSE(app.isKeyDown(App::KeyType(91)));
	EXPECT_FALSE(app.isKeyDown(App::KeyType(-3)));
	app.setKeyDown(App::KEY_9, true);
	EXPECT_TRUE(app.isKeyDown(App::KEY_9));
	EXPECT_FALSE(app.isKeyDown(App::KEY_8));
}

TEST(App, BaseBehaviour)
{
	PlainApp app;
	// The base versions return true, and quit records the exit code.
	EXPECT_TRUE(app.setControlsPresent(false));
	EXPECT_TRUE(app.activateAudio(false));
	EXPECT_TRUE(app.safeToQuit());
	app.quit(7);
	EXPECT_TRUE(app.quitRequested());
	EXPECT_EQ(7, app.exitCode());
}

TEST(App, PathJoinsDefaultDataPathDataFolderAndName)
{
	struct Case
	{
		const char* defaultPath;
		const char* dataPath;
		const char* name;
		const char* expected;
	};
	// The joins collapse a leading or trailing slash, and a '..' step is resolved, so '../x.txt'
	// under data_ipad gives x.txt.
	const Case cases[] = {
		{"", "", "a.png", "a.png"},
		{"", "data_ipad", "images/a.png", "data_ipad/images/a.png"},
		{"", "data_ipad/", "/levels/1.lua", "data_ipad/levels/1.lua"},
		{"/opt/game", "data_ipad", "x.txt", "/opt/game/data_ipad/x.txt"},
		{"", "data_ipad", "../x.txt", "x.txt"},
	};
	for (const Case& c : cases)
	{
		PathOS os;
		os.dataPath = c.defaultPath;
		PlainApp app(&os);
		app.setDataPath(c.dataPath);
		EXPECT_EQ(c.expected, app.path(c.name)) << c.defaultPath << " | " << c.dataPath << " | " << c.name;
	}
}
