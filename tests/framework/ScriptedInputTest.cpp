/*
 * Tests ScriptedInput, which turns a text script of per-frame touch, key and wheel lines into
 * events and turns those events into SDL events. It also tests framework::appKeyOf. Each parse
 * runs under the file name "in.txt", so good scripts are compared as lists of rendered events and
 * bad ones by their exact messages. Error messages give the file and line, and a file that cannot
 * be loaded gives its path and the system's reason.
 */
#include <framework/App.h>
#include <framework/TouchRouter.h>
#include <framework/linux/SDLKeys.h>
#include <framework/linux/ScriptedInput.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

using framework::App;
using framework::ScriptedInput;

namespace
{

// The kinds and phases tables are indexed directly by e.kind and e.phase, so their order has to
// follow the order of those enums. The trailing "@" number is the script line the event came from.
std::string describe(const ScriptedInput::Event& e)
{
	static const char* kinds[] = {"touch", "key", "wheel"};
	static const char* phases[] = {"down", "move", "up", "-"};
	return std::to_string(e.frame) + " " + kinds[e.kind] + " " +
		(e.kind == ScriptedInput::KEY ? std::string(SDL_GetKeyName(e.key)) : std::to_string(e.finger)) + " " +
		phases[e.phase] + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " @" + std::to_string(e.line);
}

std::vector<std::string> parse(const std::string& text)
{
	std::vector<std::string> out;
	const ScriptedInput input = ScriptedInput::parse(text, "in.txt");
	for (const ScriptedInput::Event& e : input.events())
		out.push_back(describe(e));
	return out;
}

// A script that parses without throwing yields "(accepted)", so a case that should fail shows up
// as a plain string mismatch instead of a missing exception.
std::string error(const std::string& text)
{
	try
	{
		ScriptedInput::parse(text, "in.txt");
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	return "(accepted)";
}

} // namespace

TEST(ScriptedInput, GoodLines)
{
	// Line numbers count comment and blank lines, so the first event is @3. The script also covers
	// leading tabs and spaces, an explicit "+" sign, a CRLF ending, key names written in another
	// case or with "_" for a space, and a last line with no newline.
	const std::string text =
		"# a drag with one finger, a key and the wheel\n"
		"\n"
		"0 touch 0 down 100 200\n"
		"  1\ttouch 0 move   -5 +7   # off the left edge\n"
		"1 touch 3 down 0 0\r\n"
		"2 touch 0 up 1023 767\n"
		"2 key Escape down\n"
		"3 key space up 4 5\n"
		"3 key Left_Shift down\n"
		"9 wheel 0 - 0 -2\n"
		"9 wheel x y 3 1000000";
	// The last wheel line wrote "x y" for id and phase yet shows as 0 and "-", so those wheel
	// fields are not kept. 1000000 is accepted as the largest coordinate.
	EXPECT_EQ((std::vector<std::string>{
				  "0 touch 0 down 100 200 @3",
				  "1 touch 0 move -5 7 @4",
				  "1 touch 3 down 0 0 @5",
				  "2 touch 0 up 1023 767 @6",
				  "2 key Escape down 0 0 @7",
				  "3 key Space up 0 0 @8",
				  "3 key Left Shift down 0 0 @9",
				  "9 wheel 0 - 0 -2 @10",
				  "9 wheel 0 - 3 1000000 @11"}),
		parse(text));
	EXPECT_TRUE(parse("").empty());
	EXPECT_TRUE(parse("# nothing\n\n   \n").empty());
}

TEST(ScriptedInput, BadLinesNameFileAndLine)
{
	struct Case
	{
		const char* text;
		const char* message;
	};
	const Case cases[] = {
		{"0 tap 0 down 1 1", "in.txt:1: unknown kind \"tap\" (touch, key or wheel)"},
		{"\n0 touch 0 press 1 1", "in.txt:2: unknown touch phase \"press\" (down, move or up)"},
		{"0 key A move", "in.txt:1: unknown key phase \"move\" (down or up)"},
		{"0 key Esc down", "in.txt:1: unknown key name \"Esc\""},
		{"x touch 0 down 1 1", "in.txt:1: bad frame number \"x\" (0 or more)"},
		{"-1 touch 0 down 1 1", "in.txt:1: bad frame number \"-1\" (0 or more)"},
		{"99999999999 wheel 0 - 0 1", "in.txt:1: bad frame number \"99999999999\" (0 or more)"},
		{"0 touch -1 down 1 1", "in.txt:1: bad finger id \"-1\" (0 or more)"},
		{"0 touch 0 down 1.5 1", "in.txt:1: bad number \"1.5\" for x (an integer from -1000000 to 1000000)"},
		{"0 touch 0 down 1 2000000", "in.txt:1: bad number \"2000000\" for y (an integer from -1000000 to 1000000)"},
		{"0 wheel 0 - 0 one", "in.txt:1: bad number \"one\" for y (an integer from -1000000 to 1000000)"},
		{"0 touch 0 down 1 -", "in.txt:1: bad number \"-\" for y (an integer from -1000000 to 1000000)"},
		{"0 key A down 1", "in.txt:1: missing fields (frame key name phase [x y])"},
		{"0 key A", "in.txt:1: missing fields (frame key name phase [x y])"},
		{"0 touch 0 down 1", "in.txt:1: missing fields (frame touch finger phase x y)"},
		{"0 wheel 0 - 1", "in.txt:1: missing fields (frame wheel id phase x y)"},
		{"5", "in.txt:1: missing fields (frame kind id phase x y)"},
		{"0 touch 0 down 1 1 1", "in.txt:1: too many fields (frame kind id phase x y)"},
		{"5 key A down\n# later\n4 key A up", "in.txt:3: frame 4 comes after frame 5 (frames must not go back)"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.message, error(c.text)) << c.text;
	// The explicit length 13 keeps the embedded NUL, which a plain literal would cut short. The
	// parser reports the NUL instead of stopping there.
	EXPECT_EQ("in.txt:1: NUL character", error(std::string("0 key A\0 down", 13)));
}

TEST(ScriptedInput, UnreadableFileIsNamed)
{
	try
	{
		ScriptedInput::load("/nonexistent/input.txt");
		FAIL() << "no exception";
	}
	catch (const lang::Exception& e)
	{
		EXPECT_STREQ("Cannot read the input file /nonexistent/input.txt: No such file or directory", e.what());
	}
	try
	{
		ScriptedInput::load("/");
		FAIL() << "no exception";
	}
	catch (const lang::Exception& e)
	{
		// A path that exists but is a directory still fails, with the system's "Is a directory"
		// reason.
		EXPECT_STREQ("Cannot read the input file /: Is a directory", e.what());
	}
}

TEST(ScriptedInput, FingerPositionsComeBackAsTheSamePixels)
{
	// The host turns a finger's normalised position back into pixels by
	// scaling and truncating: every scripted pixel must survive the trip.
	for (int size : {1, 7, 768, 1024, 2048, 16384})
	{
		// Positions far outside the window, negative ones and the window size itself must all come
		// back unchanged, not just pixels inside the window.
		for (int p : {-1000000, -3, -1, 0, 1, 2, 100, size / 3, size - 1, size, 1000000})
		{
			ScriptedInput::Event e = {};
			e.kind = ScriptedInput::TOUCH;
			e.phase = ScriptedInput::MOVE;
			e.x = p;
			e.y = p;
			SDL_Event s;
			ScriptedInput::toSDLEvent(e, 7, size, size, &s);
			EXPECT_EQ(SDL_FINGERMOTION, s.type);
			EXPECT_EQ(p, framework::TouchRouter::toPixels(s.tfinger.x, float(size))) << p << " of " << size;
			EXPECT_EQ(p, framework::TouchRouter::toPixels(s.tfinger.y, float(size))) << p << " of " << size;
		}
	}
}

TEST(SDLKeys, KeysTheApplicationKnows)
{
	// Left and right modifier keys and both back keys fold into one App key each. Keys with no App
	// key, including SDLK_UNKNOWN, give KEY_NONE.
	const struct
	{
		SDL_Keycode sdl;
		App::KeyType app;
	} cases[] = {
		{SDLK_a, App::KEY_A},
		{SDLK_z, App::KEY_Z},
		{SDLK_0, App::KEY_0},
		{SDLK_9, App::KEY_9},
		{SDLK_F1, App::KEY_F1},
		{SDLK_F12, App::KEY_F12},
		{SDLK_ESCAPE, App::KEY_BACK},
		{SDLK_AC_BACK, App::KEY_BACK},
		{SDLK_MENU, App::KEY_MENU},
		{SDLK_VOLUMEUP, App::KEY_VOLUME_UP},
		{SDLK_VOLUMEDOWN, App::KEY_VOLUME_DOWN},
		{SDLK_KP_PLUS, App::KEY_ADD},
		{SDLK_KP_MINUS, App::KEY_SUBTRACT},
		{SDLK_RSHIFT, App::KEY_SHIFT},
		{SDLK_LCTRL, App::KEY_CONTROL},
		{SDLK_SPACE, App::KEY_SPACE},
		{SDLK_RETURN, App::KEY_RETURN},
		{SDLK_DOWN, App::KEY_DOWN},
		{SDLK_F13, App::KEY_NONE},
		{SDLK_CAPSLOCK, App::KEY_NONE},
		{SDLK_UNKNOWN, App::KEY_NONE},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.app, framework::appKeyOf(c.sdl)) << SDL_GetKeyName(c.sdl);
}
