#ifndef FRAMEWORK_APP_H
#define FRAMEWORK_APP_H

#include <framework/TouchEvent.h>
#include <gr/Context.h>
#include <io/PathName.h>
#include <cstdint>
#include <string>
#include <vector>

namespace framework
{

class OSInterface;

/**
 * The application object: the game is one subclass of App, created by the
 * game's hook framework::init and driven by the host (frames, keys, touches,
 * orientation and resolution changes, activation, URLs).
 *
 * Exactly one exists between framework::init and App::deleteApp; App::get()
 * reaches it. Main thread only.
 */
class App
{
public:
	/** Key codes: they index the key flags and the name table. */
	enum KeyType
	{
		KEY_NONE = 0,
		KEY_A,
		KEY_B,
		KEY_C,
		KEY_D,
		KEY_E,
		KEY_F,
		KEY_G,
		KEY_H,
		KEY_I,
		KEY_J,
		KEY_K,
		KEY_L,
		KEY_M,
		KEY_N,
		KEY_O,
		KEY_P,
		KEY_Q,
		KEY_R,
		KEY_S,
		KEY_T,
		KEY_U,
		KEY_V,
		KEY_W,
		KEY_X,
		KEY_Y,
		KEY_Z,
		KEY_PAGEDOWN = 27,
		KEY_PAGEUP,
		KEY_HOME,
		KEY_END,
		KEY_INSERT,
		KEY_DELETE,
		KEY_RETURN,
		KEY_SHIFT = 34,
		KEY_CONTROL,
		KEY_TAB,
		KEY_SPACE,
		KEY_BACKSPACE,
		KEY_PAUSE,
		KEY_ESCAPE = 40,
		KEY_F1,
		KEY_F2,
		KEY_F3,
		KEY_F4,
		KEY_F5,
		KEY_F6,
		KEY_F7,
		KEY_F8,
		KEY_F9,
		KEY_F10,
		KEY_F11,
		KEY_F12,
		KEY_LEFT = 53,
		KEY_RIGHT,
		KEY_UP,
		KEY_DOWN,
		KEY_LBUTTON = 57,
		KEY_MBUTTON,
		KEY_RBUTTON,
		KEY_0 = 60,
		KEY_1,
		KEY_2,
		KEY_3,
		KEY_4,
		KEY_5,
		KEY_6,
		KEY_7,
		KEY_8,
		KEY_9,
		KEY_MULTIPLY = 70,
		KEY_ADD,
		KEY_SUBTRACT,
		KEY_DIVIDE,
		KEY_LEFTSOFT,
		KEY_RIGHTSOFT,
		KEY_MIDDLE,
		KEY_ASTERISK,
		KEY_HASH,
		KEY_CLEAR,
		KEY_EDIT = 80,
		KEY_SEND,
		KEY_VOLUME_UP,
		KEY_VOLUME_DOWN,
		KEY_GAMING_A,
		KEY_GAMING_B,
		KEY_BACK,
		KEY_MENU,
		KEY_ALT,
		KEY_DASH,
		KEY_ZOOM = 90,
		/** Number of key codes. */
		KEY_COUNT
	};

	/** Start-up parameters, filled by the host and the game's hook framework::configure. */
	class Configuration
	{
	public:
		std::string name;
		/** Set by the host before configure; not read afterwards. */
		int width;
		int height;
		/** Colour depth: 32 selects an RGBA8 surface, any other value RGB565. */
		int bits;
		bool fullscreen;
		bool showCursor;
		/** Adds a 16-bit depth buffer. */
		bool depthbuffer;
		bool stencilbuffer;
		bool captureMouse;
		int iconResourceID;
		bool debugMemoryAllocs;
		/** Start orientation of the context. */
		gr::Context::OrientationType orientation;
		/** Allowed orientations, in preference order. */
		std::vector<gr::Context::OrientationType> autoOrientations;
		/** Frames per second of the frame loop. */
		int framerate;
		std::string publisher;
		std::string product;
		std::string dllPath;
		/** Renderers to try, in order. */
		std::vector<gr::Context::PlatformType> renderer;
		bool singleton;

		Configuration();
	};

	/** Stores os (borrowed) and registers this object as the application object. */
	explicit App(OSInterface* os);

	/** Clears the application object. */
	virtual ~App();

	/** One frame: the time step in seconds, the context and a constant the host passes (3). */
	virtual void update(float dt, gr::Context* context, int flags) = 0;

	virtual void keyDown(KeyType key);
	virtual void keyUp(KeyType key);

	/** The modifier flags of keyboardKey. */
	enum KeyModifier
	{
		MODIFIER_CONTROL = 1 << 0,
		MODIFIER_SHIFT = 1 << 1,
		MODIFIER_ALT = 1 << 2,
		MODIFIER_META = 1 << 3,
	};

	/** The X keysym of Escape, the key that always reaches the game as KEY_BACK. */
	static constexpr uint32_t KEYSYM_ESCAPE = 0xff1b;

	/**
	 * A key of the keyboard pressed, repeated or released, before it becomes
	 * a KeyType: keysym is its X keysym (0 when it has none), modifiers the
	 * KeyModifier flags held. True when the application took the key for
	 * something else: a press (or repeat) then does not reach keyDown; a
	 * release still reaches keyUp when the key is down. Returns false.
	 */
	virtual bool keyboardKey(uint32_t keysym, bool pressed, uint32_t modifiers);
	/** Text typed (UTF-8) while wantsTextInput() holds. Nothing here. */
	virtual void textInput(const std::string& text);
	/** True while the application takes typed text: the host turns text input on for it. Returns false. */
	virtual bool wantsTextInput() const;
	virtual void orientationChanged();
	virtual void resolutionChanged();
	virtual void mouseMove(int x, int y);
	virtual void motion(double x, double y);
	/** Returns true. */
	virtual bool setControlsPresent(bool present);
	virtual void mouseWheel(int delta);
	/** Appends the touch to the live list. */
	virtual void touchBegan(const TouchEvent& touch);
	/** Replaces the first listed touch with the same id; nothing when none has it. */
	virtual void touchMoved(const TouchEvent& touch);
	/** Removes the first listed touch with the same id; nothing when none has it. */
	virtual void touchEnded(const TouchEvent& touch);
	/** Empties the touch list. */
	virtual void touchCancel();
	/** Clears every key flag, then calls touchCancel(); the argument is not used here. */
	virtual void activate(bool active);
	virtual void loadFromUrl(const std::string& url);
	/** Returns true. */
	virtual bool activateAudio(bool active);
	/** Returns true. */
	virtual bool safeToQuit() const;
	virtual void softQuit();
	virtual void setMouseAvailable(bool available);

	/** The application object, or null. */
	static App* get() { return sm_app; }

	/** True while an application object exists. */
	static bool initialized() { return sm_app != nullptr; }

	/** Deletes the application object (when there is one) and clears it. */
	static void deleteApp();

	/** The key's name ("NONE", "A", ..., "KEY_ZOOM"); "" for a code outside 0-90. */
	static const char* toString(KeyType key);

	/** The key's flag (false for a code outside 0-90). */
	bool isKeyDown(KeyType key) const;

	/** Writes the key's flag (ignored for a code outside 0-90). */
	void setKeyDown(KeyType key, bool down);

	/** The live touches, in the order they began. */
	const std::vector<TouchEvent>& touches() const { return m_touches; }

	/** The application's data folder below the host's default data path. */
	void setDataPath(const std::string& path);

	/** The full path of a data file: default data path, data folder, name. */
	std::string path(const std::string& name) const;

	/** Records a quit request and its exit code; the host ends its run after the current frame. */
	void quit(int exitCode);

	bool quitRequested() const { return m_quitRequested; }
	int exitCode() const { return m_exitCode; }

	/** The host interface (borrowed). */
	OSInterface* os() const { return m_os; }

	const io::PathName& dataPath() const { return m_dataPath; }

protected:
	OSInterface* m_os;
	io::PathName m_dataPath;
	bool m_keyDown[KEY_COUNT];
	bool m_quitRequested;
	int m_exitCode;
	std::vector<TouchEvent> m_touches;

private:
	static App* sm_app;

	App(const App&) = delete;
	App& operator=(const App&) = delete;
};

/** Names of the key codes, indexed by App::KeyType. */
extern const char* const s_keysz[App::KEY_COUNT];

/**
 * The game's start-up configuration hook: called once by the host after it
 * filled width, height and orientation, before the window, view and context exist.
 */
void configure(App::Configuration& config, OSInterface& os);

/** The game's creation hook: returns the new application object built on os and context. */
App* init(OSInterface* os, gr::Context* context);

} // framework

#endif // FRAMEWORK_APP_H
