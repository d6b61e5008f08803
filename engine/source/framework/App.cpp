/*
 * Base of the application. It gives every event hook a default that does nothing, and it keeps
 * key-down state indexed by KeyType, the list of active touches, the data path and a quit request.
 * The constructor registers the object as sm_app and the destructor clears it; deleteApp deletes
 * whatever is registered. Key names come from s_keysz by index, and the static_asserts tie that
 * table to the enum.
 */
#include <framework/App.h>
#include <framework/OSInterface.h>

#include <algorithm>

namespace framework
{

// These checks stop the build if the enum values and the name table's positions drift apart at the
// keys checked.
static_assert(App::KEY_PAGEDOWN == 27 && App::KEY_RETURN == 33 && App::KEY_ESCAPE == 40, "key codes");
static_assert(App::KEY_F12 == 52 && App::KEY_DOWN == 56 && App::KEY_LBUTTON == 57, "key codes");
static_assert(App::KEY_9 == 69 && App::KEY_CLEAR == 79 && App::KEY_DASH == 89, "key codes");
static_assert(App::KEY_COUNT == 91, "91 key codes");

// Indexed by KeyType value; toString reads from it only after a bounds check.
const char* const s_keysz[App::KEY_COUNT] = {
	"NONE",
	"A",
	"B",
	"C",
	"D",
	"E",
	"F",
	"G",
	"H",
	"I",
	"J",
	"K",
	"L",
	"M",
	"N",
	"O",
	"P",
	"Q",
	"R",
	"S",
	"T",
	"U",
	"V",
	"W",
	"X",
	"Y",
	"Z",
	"PAGEDOWN",
	"PAGEUP",
	"HOME",
	"END",
	"INSERT",
	"DELETE",
	"RETURN",
	"SHIFT",
	"CONTROL",
	"TAB",
	"SPACE",
	"BACKSPACE",
	"PAUSE",
	"ESCAPE",
	"F1",
	"F2",
	"F3",
	"F4",
	"F5",
	"F6",
	"F7",
	"F8",
	"F9",
	"F10",
	"F11",
	"F12",
	"LEFT",
	"RIGHT",
	"UP",
	"DOWN",
	"LBUTTON",
	"MBUTTON",
	"RBUTTON",
	"0",
	"1",
	"2",
	"3",
	"4",
	"5",
	"6",
	"7",
	"8",
	"9",
	"MULTIPLY",
	"ADD",
	"SUBTRACT",
	"DIVIDE",
	"LEFTSOFT",
	"RIGHTSOFT",
	"MIDDLE",
	"ASTERISK",
	"HASH",
	"CLEAR",
	"EDIT",
	"SEND",
	"VOLUME_UP",
	"VOLUME_DOWN",
	"KEY_GAMING_A",
	"KEY_GAMING_B",
	"KEY_BACK",
	"KEY_MENU",
	"KEY_ALT",
	"DASH",
	"KEY_ZOOM",
};

App* App::sm_app = nullptr;

App::Configuration::Configuration() :
	width(0),
	height(0),
	bits(16),
	fullscreen(true),
	showCursor(true),
	depthbuffer(false),
	stencilbuffer(false),
	captureMouse(false),
	iconResourceID(0),
	debugMemoryAllocs(false),
	orientation(gr::Context::ORIENTATION_PORTRAIT),
	framerate(60),
	singleton(false)
{
}

App::App(OSInterface* os) :
	m_os(os),
	m_dataPath(std::string()),
	m_quitRequested(false),
	m_exitCode(0)
{
	std::fill(m_keyDown, m_keyDown + KEY_COUNT, false);
	// The most recently constructed App becomes sm_app, replacing any earlier one.
	sm_app = this;
}

App::~App()
{
	sm_app = nullptr;
}

void App::keyDown(KeyType)
{
}

void App::keyUp(KeyType)
{
}

void App::orientationChanged()
{
}

void App::resolutionChanged()
{
}

void App::mouseMove(int, int)
{
}

void App::motion(double, double)
{
}

bool App::setControlsPresent(bool)
{
	return true;
}

void App::mouseWheel(int)
{
}

void App::touchBegan(const TouchEvent& touch)
{
	// A touch is appended without checking its id, so a repeated begin leaves two entries for that
	// id.
	m_touches.push_back(touch);
}

void App::touchMoved(const TouchEvent& touch)
{
	// Touches are matched by id; a move for an id that is not in the list is ignored.
	for (TouchEvent& t : m_touches)
	{
		if (t.id == touch.id)
		{
			t = touch;
			return;
		}
	}
}

void App::touchEnded(const TouchEvent& touch)
{
	// Only the first entry with the id is removed; an unknown id changes nothing.
	for (auto it = m_touches.begin(); it != m_touches.end(); ++it)
	{
		if (it->id == touch.id)
		{
			m_touches.erase(it);
			return;
		}
	}
}

void App::touchCancel()
{
	m_touches.clear();
}

void App::activate(bool)
{
	// Activating or deactivating clears every key and touch, so nothing stays held across a pause.
	std::fill(m_keyDown, m_keyDown + KEY_COUNT, false);
	touchCancel();
}

void App::loadFromUrl(const std::string&)
{
}

bool App::activateAudio(bool)
{
	return true;
}

bool App::safeToQuit() const
{
	return true;
}

void App::softQuit()
{
}

bool App::keyboardKey(uint32_t, bool, uint32_t)
{
	return false;
}

void App::textInput(const std::string&)
{
}

bool App::wantsTextInput() const
{
	return false;
}

void App::setMouseAvailable(bool)
{
}

void App::deleteApp()
{
	// The destructor already clears sm_app; the reset after delete also covers the case where
	// nothing was registered.
	App* app = sm_app;
	if (app)
		delete app;
	sm_app = nullptr;
}

const char* App::toString(KeyType key)
{
	const int k = int(key);
	// Out-of-range keys get an empty name instead of a read past the table.
	return (k >= 0 && k < KEY_COUNT) ? s_keysz[k] : "";
}

bool App::isKeyDown(KeyType key) const
{
	const int k = int(key);
	return k >= 0 && k < KEY_COUNT && m_keyDown[k];
}

void App::setKeyDown(KeyType key, bool down)
{
	const int k = int(key);
	if (k >= 0 && k < KEY_COUNT)
		m_keyDown[k] = down;
}

void App::setDataPath(const std::string& path)
{
	m_dataPath = io::PathName(path);
}

std::string App::path(const std::string& name) const
{
	// The OS default data path, then the set data path, then the name are joined through
	// io::PathName; without an OS the first part is empty.
	const io::PathName folder(m_os ? m_os->getDefaultDataPath() : std::string(), m_dataPath.fullPath());
	return io::PathName(folder.fullPath(), io::PathName(name).fullPath()).fullPath();
}

void App::quit(int exitCode)
{
	// Only records the request and its exit code; nothing here stops the application.
	m_quitRequested = true;
	m_exitCode = exitCode;
}

} // framework
