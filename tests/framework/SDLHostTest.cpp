// End-to-end runs of the SDL host with a small recording game, headless
// (SDL's offscreen driver with Mesa), on both renderers.

#include "Recording.h"
#include "SDLTestEvents.h"
#include "TestBundle.h"

#include <framework/AppController.h>
#include <framework/linux/SDLHost.h>
#include <gr/GraphicsException.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>

using framework::App;
using framework::HostOptions;
using framework::SDLHost;
using sdltest::currentWindowID;
using sdltest::push;
using shelltest::Calls;
using shelltest::fmt;
using shelltest::RecordingApp;
// A log or a filtered part of it, compared whole so a failure shows every line.
typedef std::vector<std::string> Lines;

namespace
{

// The game hooks are plain functions with no user data, so the test reaches them through these
// globals; SetUp resets each one before every test.
Calls* g_calls = nullptr;
// The renderer list configureHook puts in the game's configuration; a test sets it before run.
std::vector<gr::Context::PlatformType> g_renderers;
// Counted in onUpdate, so the first update is frame 1.
int g_frame = 0;
/** Runs at the start of each frame, with the frame's number (1, 2, ...). */
void (*g_onFrame)(int frame) = nullptr;
// Filled by initHook; the renderer tests compare its start with the version text they expect.
std::string g_glVersion;
/** A pixel of the back buffer read after the frame's clear (RGBA). */
unsigned char g_pixel[4];
// -1 until initHook runs; the GLES2 runs expect 1 and the GLES1 runs 0.
int g_contextPlatform = -1;
// Set in initHook and valid only while run is in progress.
RecordingApp* g_app = nullptr;

// Fixes the game to the two landscapes; RotateKeyTurnsTheScreen relies on that.
void configureHook(App::Configuration& config, framework::OSInterface&)
{
	g_calls->add("configure");
	config.autoOrientations = {gr::Context::ORIENTATION_LANDSCAPE_LEFT, gr::Context::ORIENTATION_LANDSCAPE_RIGHT};
	config.renderer = g_renderers;
}

// Logs the context size, e.g. "init 1024x768", then reads the GL version string through SDL's
// loader. A missing entry point or a null answer leaves the string empty.
App* initHook(framework::OSInterface* os, gr::Context* context)
{
	g_calls->add(fmt("init %dx%d", context->width(), context->height()));
	typedef const unsigned char* (*GetString)(unsigned int);
	GetString getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
	const unsigned char* version = getString ? getString(0x1F02) : nullptr;
	g_glVersion = version ? reinterpret_cast<const char*>(version) : "";
	g_contextPlatform = int(context->platform());
	// The host deletes the app, which logs "~App".
	RecordingApp* app = new RecordingApp(os, g_calls);
	g_app = app;
	// Captureless, since onUpdate is a plain function pointer; frame state lives in the globals.
	app->onUpdate = [](RecordingApp* a) {
		++g_frame;
		// The real window and GL context work: clear and present through the context.
		a->lastContext->clear(0xFF102030, true, false, false);
		typedef void (*ReadPixels)(int, int, int, int, unsigned int, unsigned int, void*);
		ReadPixels readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
		if (readPixels)
			readPixels(5, 5, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, g_pixel);
		a->lastContext->present();
		if (g_onFrame)
			g_onFrame(g_frame);
	};
	return app;
}

void pushWindowEvent(Uint8 what)
{
	// Addressed to the host's current window so the host treats it as its own.
	push(sdltest::windowEvent(currentWindowID(), what));
}

class SDLHostTest : public ::testing::Test
{
protected:
	Calls calls;
	HostOptions options;

	void SetUp() override
	{
		// The hooks below write into this fixture's log.
		g_calls = &calls;
		g_renderers = {gr::Context::PLATFORM_GLES2};
		g_frame = 0;
		g_onFrame = nullptr;
		g_glVersion.clear();
		g_contextPlatform = -1;
		std::fill(g_pixel, g_pixel + 4, 0);
		// Defaults for every test: no visible window, a fixed 60 Hz step and three frames; tests
		// override them before run.
		options.headless = true;
		options.fixedStep = true;
		options.frames = 3;
	}

	void TearDown() override
	{
		g_calls = nullptr;
		g_onFrame = nullptr;
		// The app must be gone after each run, whatever the run did.
		EXPECT_FALSE(App::initialized());
	}

	int run()
	{
		// A fresh host for each call, so a test can run several times.
		SDLHost host(options, framework::GameHooks(&configureHook, &initHook));
		const int status = host.run();
		// The controller is released by the time run returns.
		EXPECT_EQ(nullptr, host.controller());
		return status;
	}

	/** The lifecycle lines of the log. */
	Lines lifecycle() const
	{
		// "activate " keeps its trailing space so that activateAudio lines are left out.
		return calls.only({"configure", "init", "activate ", "update", "loadFromUrl", "~App"});
	}
};

/** The frame's clear reached the window's back buffer (16-bit colour rounds a little). */
void expectClearColour()
{
	EXPECT_NEAR(0x10, g_pixel[0], 8);
	EXPECT_NEAR(0x20, g_pixel[1], 8);
	EXPECT_NEAR(0x30, g_pixel[2], 8);
}

// The shared expectation: configure, init, one activation, three fixed updates, then deactivation
// and deletion.
const Lines threeFrames = {
	"configure", "init 1024x768",
	"activate 1", "update 0.016667 3", "update 0.016667 3", "update 0.016667 3",
	"activate 0", "~App"};

const std::string PROGRAM = std::string(FLINDOR_BINARY_DIR) + "/source/flindor";

// The FlindorProgram tests skip when this stat fails.
bool programBuilt()
{
	struct stat st;
	return stat(PROGRAM.c_str(), &st) == 0;
}

} // namespace

TEST_F(SDLHostTest, ThreeFramesOnOpenGLES2)
{
	EXPECT_EQ(0, run());
	EXPECT_EQ(threeFrames, lifecycle());
	EXPECT_EQ(1, g_contextPlatform);
	EXPECT_EQ(0u, g_glVersion.find("OpenGL ES ")) << g_glVersion;
	expectClearColour();
}

TEST_F(SDLHostTest, ThreeFramesOnOpenGLES1)
{
	g_renderers = {gr::Context::PLATFORM_GLES1};
	EXPECT_EQ(0, run());
	EXPECT_EQ(threeFrames, lifecycle());
	EXPECT_EQ(0, g_contextPlatform);
	EXPECT_EQ(0u, g_glVersion.find("OpenGL ES-CM 1.1")) << g_glVersion;
	expectClearColour();
}

TEST_F(SDLHostTest, RendererOptionOverridesTheList)
{
	g_renderers = {gr::Context::PLATFORM_GLES2};
	// The option wins over the game's list.
	options.renderer = gr::Context::PLATFORM_GLES1;
	EXPECT_EQ(0, run());
	EXPECT_EQ(0, g_contextPlatform);
}

TEST_F(SDLHostTest, UnusableEntriesArePassedOver)
{
	// 7 is neither GLES1 nor GLES2, so the host goes on to GLES1.
	g_renderers = {gr::Context::PlatformType(7), gr::Context::PLATFORM_GLES1};
	EXPECT_EQ(0, run());
	EXPECT_EQ(0, g_contextPlatform);
}

TEST_F(SDLHostTest, ExhaustedRendererListFailsBeforeInit)
{
	// Both a list whose only entry is unusable and an empty list must fail.
	for (const std::vector<gr::Context::PlatformType>& list : {std::vector<gr::Context::PlatformType>{gr::Context::PlatformType(5)},
			 std::vector<gr::Context::PlatformType>{}})
	{
		calls.clear();
		g_renderers = list;
		try
		{
			run();
			ADD_FAILURE() << "no exception";
		}
		catch (const gr::GraphicsException& e)
		{
			EXPECT_STREQ("No renderer was chosen", e.what());
		}
		// Only configure ran; init and the app never happened.
		EXPECT_EQ((Lines{"configure"}), lifecycle());
	}
}

TEST_F(SDLHostTest, FocusLostGainedAndQuit)
{
	// With frames 0 these runs end through the quit, close or signal that each test sends.
	options.frames = 0;
	g_onFrame = [](int frame) {
		if (frame == 2)
		{
			pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
			pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); // repeats change nothing
			pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
			pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
		}
		if (frame == 3)
			push(sdltest::quitEvent());
	};
	// Each repeated focus event is ignored: one deactivation and one activation for the pair, then
	// frame 3's quit deactivates before deletion.
	EXPECT_EQ(0, run());
	EXPECT_EQ((Lines{"configure", "init 1024x768", "activate 1", "update 0.016667 3", "update 0.016667 3",
				  "activate 0", "activate 1", "update 0.016667 3", "activate 0", "~App"}),
		lifecycle());
}

TEST_F(SDLHostTest, TheGamesQuitRequestEndsTheRunAfterItsFrameWithItsCode)
{
	// Ten frames are allowed, but the quit in frame 2 ends the run after that frame, and its code
	// becomes the status.
	options.frames = 10;
	g_onFrame = [](int frame) {
		if (frame == 2)
			g_app->quit(3);
	};
	EXPECT_EQ(3, run());
	EXPECT_EQ((Lines{"configure", "init 1024x768", "activate 1", "update 0.016667 3", "update 0.016667 3", "activate 0", "~App"}),
		lifecycle());
}

TEST_F(SDLHostTest, AQuitAskedWhileTheGamePausesEndsTheRunAtOnceWithItsCode)
{
	// The pause callback asks to quit: the inactive game gets no more frames,
	// so the run ends there; the focus that comes back later is not handled.
	options.frames = 0;
	g_onFrame = [](int frame) {
		if (frame != 2)
			return;
		// Installed in frame 2, so the first activation is not touched.
		g_app->onActivate = [](RecordingApp* app, bool active) {
			if (!active)
				app->quit(4);
		};
		pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
		pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
	};
	EXPECT_EQ(4, run());
	EXPECT_EQ((Lines{"configure", "init 1024x768", "activate 1", "update 0.016667 3", "update 0.016667 3", "activate 0", "~App"}),
		lifecycle());
}

TEST_F(SDLHostTest, MinimizedWhileRunningThenWindowClosed)
{
	options.frames = 0;
	g_onFrame = [](int frame) {
		if (frame == 1)
		{
			pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
			pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
		}
	};
	// Minimizing logs the only "activate 0"; the close that follows adds no second one.
	EXPECT_EQ(0, run());
	// Closed while inactive: the loop is stopped already, nothing more is paused.
	EXPECT_EQ((Lines{"configure", "init 1024x768", "activate 1", "update 0.016667 3", "activate 0", "~App"}), lifecycle());
}

TEST_F(SDLHostTest, SignalsEndTheRunCleanly)
{
	for (int sig : {SIGINT, SIGTERM})
	{
		calls.clear();
		g_frame = 0;
		options.frames = 0;
		// Static, because the frame hook is a captureless lambda and cannot capture sig.
		static int s_signal;
		s_signal = sig;
		g_onFrame = [](int frame) {
			if (frame == 2)
				raise(s_signal);
		};
		EXPECT_EQ(0, run());
		EXPECT_EQ((Lines{"configure", "init 1024x768", "activate 1", "update 0.016667 3", "update 0.016667 3",
					  "activate 0", "~App"}),
			lifecycle())
			<< "signal " << sig;
	}
}

TEST_F(SDLHostTest, UrlArgumentReachesTheApplicationBeforeTheFirstFrame)
{
	options.url = "flindor://level/3";
	options.frames = 1;
	// One frame is enough to show loadFromUrl landing between init and the first activation.
	EXPECT_EQ(0, run());
	EXPECT_EQ((Lines{"configure", "init 1024x768", "loadFromUrl flindor://level/3", "activate 1", "update 0.016667 3",
				  "activate 0", "~App"}),
		lifecycle());
}

TEST_F(SDLHostTest, MouseAndFingersBecomeTouches)
{
	options.frames = 2;
	g_onFrame = [](int frame) {
		if (frame != 1)
			return;
		const uint32_t window = currentWindowID();
		push(sdltest::leftButton(SDL_MOUSEBUTTONDOWN, window, 10, 20));
		// A finger at (0.5, 0.25) of the window maps to (512, 192) of the 1024 x 768 picture.
		push(sdltest::finger(SDL_FINGERDOWN, window, 3, 9, 0.5f, 0.25f));
		// Mouse events made from touches, and another window's events, are ignored.
		push(sdltest::leftButton(SDL_MOUSEBUTTONDOWN, window, 0, 0, SDL_TOUCH_MOUSEID));
		push(sdltest::finger(SDL_FINGERDOWN, window + 100, 4, 0, 0.0f, 0.0f));
		push(sdltest::mouseMotion(window, SDL_BUTTON_LMASK, 15, 25));
		push(sdltest::finger(SDL_FINGERUP, window, 3, 9, 1.0f, 1.0f));
		push(sdltest::leftButton(SDL_MOUSEBUTTONUP, window, 16, 26));
		push(sdltest::wheel(window, -2));
	};
	// The mouse becomes touch 1, with a mouseMove and a key event beside it, and the finger gets
	// the next id, 2. The touch-made click and the other window's finger leave no trace.
	EXPECT_EQ(0, run());
	EXPECT_EQ((Lines{
				  "touchBegan 1 10 20", "mouseMove 10 20", "keyDown 57",
				  "touchBegan 2 512 192",
				  "touchMoved 1 15 25", "mouseMove 15 25",
				  "touchEnded 2 1024 768",
				  "touchEnded 1 16 26", "mouseMove 16 26", "keyUp 57",
				  "mouseWheel -2"}),
		calls.only({"touchBegan", "touchMoved", "touchEnded", "mouse", "key"}));
}

TEST_F(SDLHostTest, AfterAResizeClicksAndFingersLandWhereThePictureShowsThem)
{
	options.frames = 3;
	g_onFrame = [](int frame) {
		// The window comes from the current GL context, so this works after a resize too.
		SDL_Window* window = SDL_GL_GetCurrentWindow();
		const uint32_t id = SDL_GetWindowID(window);
		if (frame == 1)
		{
			// Another shape: the 1024 x 768 picture shows as 600 x 450 between bars 100 pixels wide.
			SDL_SetWindowSize(window, 800, 450);
			return;
		}
		if (frame != 2)
			return;
		// The context keeps its 1024 x 768 picture after the resize; only the window's shape
		// changed.
		g_calls->add(fmt("picture %dx%d", g_app->lastContext->width(), g_app->lastContext->height()));
		// (133 - 100) x 1024 / 600 = 56.3 and 33 x 768 / 450 = 56.3, both logged as 56.
		push(sdltest::leftButton(SDL_MOUSEBUTTONDOWN, id, 133, 33)); // where the picture's (56, 56) is shown
		push(sdltest::leftButton(SDL_MOUSEBUTTONUP, id, 700, 450)); // the picture's bottom right corner
		// The middle of the window is the middle of the picture.
		push(sdltest::finger(SDL_FINGERDOWN, id, 3, 1, 0.5f, 0.5f));
		// 50 pixels in, on the left bar: left of the picture.
		push(sdltest::finger(SDL_FINGERUP, id, 3, 1, 0.0625f, 0.0f));
	};
	EXPECT_EQ(0, run());
	EXPECT_EQ((Lines{"picture 1024x768", "touchBegan 1 56 56", "touchEnded 1 1024 768", "touchBegan 1 512 384", "touchEnded 1 -85 0"}),
		calls.only({"picture", "touchBegan", "touchEnded"}));
}

TEST_F(SDLHostTest, KeysTheGameTakesForItselfSkipTheKeyPathAndTextInputFollowsItsWish)
{
	options.frames = 4;
	g_onFrame = [](int frame) {
		const uint32_t window = currentWindowID();
		// At the start of each frame this shows the text-input state the host set from the game's
		// wish during the frame before.
		g_calls->add(fmt("frame %d text input %d", frame, int(SDL_IsTextInputActive())));
		auto key = [window](Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat) { push(sdltest::key(type, window, sym, mod, repeat)); };
		auto text = [window](const char* utf8) { push(sdltest::textInput(window, utf8)); };
		if (frame == 1)
		{
			// The game takes every key and wants text.
			g_app->takeKeys = true;
			g_app->wantText = true;
			key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, 0);
			// A repeat is passed on to keyboardKey too, logged like the first press.
			key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, 1);
			text("A\xc3\xa9");
			key(SDL_KEYUP, SDLK_a, 0, 0);
			key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_LCTRL | KMOD_LALT, 0);
		}
		else if (frame == 2)
		{
			// Keys for the game again, and no text.
			g_app->takeKeys = false;
			g_app->wantText = false;
			key(SDL_KEYDOWN, SDLK_c, 0, 0);
			text("z");
			// The keycode 0x20ac arrives at keyboardKey as keysym 10020ac.
			key(SDL_KEYDOWN, 0x20ac, 0, 0);
		}
		else if (frame == 3)
		{
			// A key the game holds is released to it even when taken meanwhile.
			g_app->takeKeys = true;
			// C went down through the key path in frame 2, so its release still reaches keyUp
			// though keyboardKey now takes keys.
			key(SDL_KEYUP, SDLK_c, 0, 0);
		}
	};
	EXPECT_EQ(0, run());
	EXPECT_EQ((Lines{
				  "frame 1 text input 0",
				  "rawKey 61 1 2", "rawKey 61 1 2", "textInput A\xc3\xa9", "rawKey 61 0 0",
				  "rawKey ff08 1 5",
				  "frame 2 text input 1",
				  "rawKey 63 1 0", fmt("keyDown %d", int(App::KEY_C)), "rawKey 10020ac 1 0",
				  "frame 3 text input 0",
				  "rawKey 63 0 0", fmt("keyUp %d", int(App::KEY_C)),
				  "frame 4 text input 0"}),
		calls.only({"frame", "rawKey", "keyDown", "keyUp", "text"}));
}

TEST_F(SDLHostTest, ScriptedInputArrivesAtItsFrames)
{
	const std::string file = std::string(FLINDOR_BINARY_DIR) + "/tests/framework-scripted-input.txt";
	// Each line is a frame, a kind and its details. Script touch 4 shows up as touch 2, and frame
	// 9 lies past the five frames run.
	testbundle::writeFile(file, "# drag, a second finger, a key, the wheel\n"
								"0 touch 1 down 100 200\n"
								"0 key Escape down\n"
								"1 touch 1 move 110 210\n"
								"1 touch 4 down 5 6\n"
								"3 touch 1 up 120 220\n"
								"3 key Escape up\n"
								"3 key CapsLock down\n"
								"3 wheel 0 - 0 -2\n"
								"9 key A down\n");
	options.input = file;
	options.frames = 5;
	// The hook's frame numbers start at 1 and the script's at 0, hence the subtraction.
	g_onFrame = [](int frame) { g_calls->add(fmt("frame %d", frame - 1)); };
	EXPECT_EQ(0, run());
	// Frame n's events come before its update; nothing is left over from one frame to the next.
	EXPECT_EQ((Lines{
				  "touchBegan 1 100 200", "mouseMove 100 200", "keyDown 57", "keyDown 86", "frame 0",
				  "touchMoved 1 110 210", "mouseMove 110 210", "touchBegan 2 5 6", "frame 1",
				  "frame 2",
				  "touchEnded 1 120 220", "mouseMove 120 220", "keyUp 57", "keyUp 86", "mouseWheel -2", "frame 3",
				  "frame 4"}),
		calls.only({"frame", "touchBegan", "touchMoved", "touchEnded", "mouse", "key"}));
}

TEST_F(SDLHostTest, BadScriptedInputStopsTheStart)
{
	const std::string file = std::string(FLINDOR_BINARY_DIR) + "/tests/framework-bad-input.txt";
	testbundle::writeFile(file, "0 touch 1 down 100 200\n0 swipe 1 down 1 1\n");
	options.input = file;
	try
	{
		run();
		ADD_FAILURE() << "no exception";
	}
	catch (const lang::Exception& e)
	{
		EXPECT_EQ(file + ":2: unknown kind \"swipe\" (touch, key or wheel)", e.what());
	}
	// The script fails before configure, so nothing at all is logged.
	EXPECT_TRUE(calls.lines.empty());
}

TEST_F(SDLHostTest, AScreenshotThatCannotBeWrittenStopsTheStart)
{
	const std::string base = std::string(FLINDOR_BINARY_DIR) + "/tests/framework-screenshot";
	// mkdir failing because the folder exists from an earlier run does no harm here.
	mkdir(base.c_str(), 0755);
	// A folder with the screenshot's own name, so the path exists but cannot be written as a file.
	mkdir((base + "/folder.png").c_str(), 0755);
	// A plain file used below as if it were a parent folder.
	testbundle::writeFile(base + "/file", "not a folder\n");
	const struct
	{
		std::string file;
		std::string message;
	} cases[] = {
		{base + "/missing/shot.png", "Cannot write the screenshot " + base + "/missing/shot.png: the folder " + base + "/missing does not exist"},
		{base + "/file/shot.png", "Cannot write the screenshot " + base + "/file/shot.png: the folder " + base + "/file does not exist"},
		{base + "/folder.png", "Cannot write the screenshot " + base + "/folder.png: it is a folder"},
	};
	for (const auto& c : cases)
	{
		calls.clear();
		options.screenshot = c.file;
		// Thirty frames would give a screenshot a chance, yet the empty log shows the check comes
		// before configure.
		options.frames = 30;
		try
		{
			run();
			ADD_FAILURE() << "no exception for " << c.file;
		}
		catch (const lang::Exception& e)
		{
			EXPECT_EQ(c.message, e.what());
		}
		EXPECT_TRUE(calls.lines.empty()) << c.file;
	}
	// A writable folder: the run goes on and leaves the picture.
	calls.clear();
	options.screenshot = base + "/shot.png";
	options.frames = 2;
	// Removed first so that the stat below shows this run wrote the file.
	std::remove(options.screenshot.c_str());
	EXPECT_EQ(0, run());
	struct stat st;
	EXPECT_EQ(0, stat(options.screenshot.c_str(), &st));
}

TEST_F(SDLHostTest, RotateKeyTurnsTheScreen)
{
	options.frames = 2;
	g_onFrame = [](int frame) {
		if (frame != 1)
			return;
		// Portrait start: landscape left (current), upside down (not allowed), landscape right.
		for (int i = 0; i < 3; ++i)
			push(sdltest::key(SDL_KEYDOWN, currentWindowID(), SDLK_F5));
	};
	EXPECT_EQ(0, run());
	EXPECT_EQ((Lines{"resolutionChanged", "orientationChanged"}), calls.only({"resolutionChanged", "orientationChanged"}));
}

TEST_F(SDLHostTest, UnfixedFramesArePaced)
{
	// Without the fixed step the host waits between frames on the real clock.
	options.fixedStep = false;
	options.frames = 6;
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(0, run());
	const auto elapsed = std::chrono::steady_clock::now() - start;
	// Six frames at 60 per second start at least five periods apart.
	EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count(), 5 * 16667);
	EXPECT_EQ(6, g_frame);
}

TEST(FlindorProgram, ExhaustedRendererListExitsWithStatus1)
{
	if (!programBuilt())
		GTEST_SKIP() << PROGRAM << " is not built";
	// SDL's dummy video driver has no OpenGL: no renderer of the list can start.
	const std::string command = "SDL_VIDEODRIVER=dummy '" + PROGRAM + "' --frames 3 --fixed-step --documents '" +
		std::string(FLINDOR_BINARY_DIR) + "/tests/framework-documents-no-renderer'";
	std::string output;
	EXPECT_EQ(1, testbundle::run(command, &output)) << output;
	// The error reaches the output through main's log line, with the exit status 1 checked above.
	EXPECT_NE(std::string::npos, output.find("[ERROR] (main): No renderer was chosen\n")) << output;
}

TEST(FlindorProgram, BadScriptedInputExitsWithStatus1)
{
	if (!programBuilt())
		GTEST_SKIP() << PROGRAM << " is not built";
	const std::string file = std::string(FLINDOR_BINARY_DIR) + "/tests/framework-backwards-input.txt";
	testbundle::writeFile(file, "4 key Space down\n3 key Space up\n");
	const std::string command = "'" + PROGRAM + "' --headless --frames 3 --fixed-step --input '" + file + "' --documents '" +
		std::string(FLINDOR_BINARY_DIR) + "/tests/framework-documents-bad-input'";
	std::string output;
	EXPECT_EQ(1, testbundle::run(command, &output)) << output;
	EXPECT_NE(std::string::npos, output.find("[ERROR] (main): " + file + ":2: frame 3 comes after frame 4 (frames must not go back)\n")) << output;
}

TEST(FlindorProgram, ThreeFramesHeadlessOnEachRendererExitWith0)
{
	if (!programBuilt())
		GTEST_SKIP() << PROGRAM << " is not built";
	for (const char* renderer : {"es1", "es2"})
	{
		const std::string documents = std::string(FLINDOR_BINARY_DIR) + "/tests/framework-documents-three-frames";
		// Removed first so that the stat at the end shows this run saved the settings.
		std::remove((documents + "/settings.lua").c_str());
		const std::string command = "'" + PROGRAM + "' --headless --frames 3 --fixed-step --renderer " + renderer +
			" --data " + testbundle::quote(testbundle::sampleBundle()) + " --documents '" + documents + "'";
		std::string output;
		EXPECT_EQ(0, testbundle::run(command, &output)) << renderer << "\n"
														<< output;
		EXPECT_EQ(std::string::npos, output.find("[ERROR]")) << output;
		// renderer[2] is the digit of "es1" or "es2"; es1 expects renderer 0 in the log and es2
		// renderer 1.
		const std::string chosen = std::string("[INFO] (GLView): Renderer ") + (renderer[2] == '1' ? "0" : "1") + ": OpenGL ES";
		EXPECT_NE(std::string::npos, output.find(chosen)) << output;
		// The game's application object was deleted after its three frames (its game saved its settings).
		struct stat saved;
		EXPECT_EQ(0, stat((documents + "/settings.lua").c_str(), &saved)) << output;
	}
}
