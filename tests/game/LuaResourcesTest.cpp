// The script table "res" through the real (float) Lua interpreter, over the
// resource fixtures of make_fixtures.py, a recording context, the silent or
// null audio output, a fake font rasteriser and a recording URL spawner.

#include "RecordingSpawner.h"
#include "FakeContext.h"
#include "GameTestSupport.h"
#include "LabelFake.h"

#include <game/FreeTypeFontRasterizer.h>
#include <game/LabelPool.h>
#include <game/LuaResources.h>
#include <game/SystemFont.h>
#include <gr/RenderState2D.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Exception.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <pf/Launcher.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using game::LuaResources;
using game::SystemFont;
using gr::test::FakeContext;

namespace
{

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new gametest::Environment);

using testspawn::RecordingSpawner;

// Each test builds a fresh Lua state, a recording context and a LuaResources that ties the two
// together as the script table "res". The fake rasteriser stands in for platform fonts.
class ResTest : public ::testing::Test
{
protected:
	labeltest::RasterLog raster;
	lang::Ptr<lua::LuaState> state = new lua::LuaState;
	lang::Ptr<FakeContext> context = new FakeContext;
	lang::Ptr<LuaResources> res;

	void SetUp() override
	{
		// ALSOFT_DRIVERS is read by OpenAL Soft; the last argument 0 keeps any value already in
		// the environment, so audio tests run on the null driver unless told otherwise.
		setenv("ALSOFT_DRIVERS", "null", 0);
		SystemFont::setRasterizer(new labeltest::FakeRasterizer(&raster));
		res = new LuaResources(state.get(), context.get());
		// An empty path makes file names resolve from the bundle root, which the global
		// environment points at the fixture folder.
		run("res.setPath('')");
	}

	void TearDown() override
	{
		res = nullptr; // before the state
		// The labels in the process-wide pool were made through this test's context, so the pool
		// is emptied before the context goes away; the rasteriser is removed because it points at
		// raster.
		SystemFont::setRasterizer(nullptr);
		game::LabelPool::get().clear();
	}

	void run(const std::string& code)
	{
		// compile both loads and runs the chunk, as the globals read back in later tests show; any
		// Lua or resource error leaves here as a C++ exception.
		io::ByteArrayInputStream in(code.data(), int(code.size()));
		state->compile(in, "test.lua", nullptr);
	}

	/** The results of a Lua expression list, each converted with tostring and joined by blanks. */
	std::string eval(const std::string& expressions)
	{
		// The expressions go inside a table constructor, so every result of a call that returns
		// several values is kept. table.maxn counts up to the highest index, so a nil result
		// before the last one still prints as "nil". For example, "res.getSpriteBounds('box')"
		// gives "20 10".
		run("local r = {" + expressions + "}\n"
										  "local s = {}\n"
										  "for i = 1, table.maxn(r) do s[#s + 1] = tostring(r[i]) end\n"
										  "result = table.concat(s, ' ')");
		return state->globals().getString("result");
	}

	/** The message of the exception that running code raises ("" when none). */
	std::string failure(const std::string& code)
	{
		// Errors are caught through std::exception, so any error type derived from it reports its
		// text.
		try
		{
			run(code);
		}
		catch (const std::exception& e)
		{
			return e.what();
		}
		return std::string();
	}

	// The drawUV lines reduced to "name x y w h", with texture coordinates left out.
	std::vector<std::string> draws() const { return gametest::draws(context->log); }
};

// Every function-valued field of res is collected with pairs and sorted in Lua, then compared with
// the same names sorted in C++. A method added or removed fails the test.
TEST_F(ResTest, HoldsExactlyTheFortyEightMethods)
{
	run("names = {}\n"
		"for k, v in pairs(res) do if type(v) == 'function' then names[#names + 1] = k end end\n"
		"table.sort(names)\n"
		"result = table.concat(names, ' ')");
	std::vector<std::string> expected = {
		"setPath", "createSpriteSheet", "createCompoSpriteSet", "createBitmapFont", "createSystemFont",
		"createTextGroupSet", "createAudioOutput", "createAudioInput", "createAudio", "createCompositeAudio",
		"captureSprite", "releaseSpriteSheet", "releaseCompoSpriteSet", "releaseFont", "releaseTextGroupSet",
		"loadLocale", "useLocale", "useFont", "getAvailableSystemFonts", "drawSprite", "drawCompoSprite",
		"drawString", "setClipRect", "getClipRect", "getString", "playAudio", "stopAudio", "stopAllAudio",
		"isAudioPlaying", "getSpriteBounds", "getSpritePivot", "getCompoSpriteBounds", "getCompoSpriteData",
		"getStringWidth", "getFontMaxAscending", "getFontMaxDescending", "getFontLeading", "getFontTracking",
		"getFontHeight", "getLocale", "startAudioOutput", "stopAudioOutput", "startAudioInput",
		"stopAudioInput", "setMasterVolume", "setTrackVolume", "getTrackVolume", "openURL"};
	// This keeps the list literal and the count in the test's name in step, so a dropped or
	// doubled name is caught before the comparison.
	ASSERT_EQ(48u, expected.size());
	std::sort(expected.begin(), expected.end());
	std::string joined;
	for (const std::string& name : expected)
		joined += (joined.empty() ? "" : " ") + name;
	EXPECT_EQ(joined, state->globals().getString("result"));
}

// With no anchor words, the pivot (5, 5) is subtracted: (10, 20) becomes (5, 15). TOP puts y at 20
// and LEFT puts x at 10, each leaving the other axis at the pivot. RIGHT BOTTOM gives 10 - 20 =
// -10 and 20 - 10 = 10. A width with no height leaves the size at 20 x 10.
TEST_F(ResTest, DrawSpriteReadsItsOptionalArgumentsByCount)
{
	struct Case
	{
		const char* call;
		const char* drawn;
	};
	// "box" is 20 x 10 with its pivot at (5, 5)
	const Case cases[] = {
		{"res.drawSprite('box', 10, 20)", "images/sheet.png 5 15 20 10"},
		{"res:drawSprite('box', 10, 20)", "images/sheet.png 5 15 20 10"},
		{"res.drawCompoSprite('box', 10, 20)", "images/sheet.png 5 15 20 10"},
		{"res.drawSprite('box', 10, 20, 'TOP')", "images/sheet.png 5 20 20 10"},
		{"res.drawSprite('box', 10, 20, 'LEFT')", "images/sheet.png 10 15 20 10"},
		{"res.drawSprite('box', 10, 20, 'RIGHT', 'BOTTOM')", "images/sheet.png -10 10 20 10"},
		{"res.drawSprite('box', 10, 20, 'TOP', 'LEFT', 50)", "images/sheet.png 10 20 20 10"},
		{"res.drawSprite('box', 10, 20, 'TOP', 'LEFT', 50, 60)", "images/sheet.png 10 20 50 60"},
		{"res:drawSprite('box', 10, 20, 'TOP', 'LEFT', 50, 60)", "images/sheet.png 10 20 50 60"},
		{"res.drawSprite('box', 10.5, 20.25, 'TOP', 'LEFT')", "images/sheet.png 10.5 20.25 20 10"},
	};
	run("res.createSpriteSheet('sheet.qx4f')");
	// Both dot and colon calls give the same draw, so the method works whether or not res is
	// passed as the first argument.
	for (const Case& c : cases)
	{
		context->log.clear();
		run(c.call);
		EXPECT_EQ(std::vector<std::string>{c.drawn}, draws()) << c.call;
	}
	context->log.clear();
	// An unknown sprite name draws nothing and raises no error.
	run("res.drawSprite('nothing', 1, 2)");
	EXPECT_TRUE(draws().empty());
}

// The expected text is only the start of each message; messages from raw methods continue after
// "\nCall stack:\n" with a stack that is not compared.
TEST_F(ResTest, BadArgumentsRaiseTheirMessages)
{
	run("res.createSpriteSheet('sheet.qx4f')");
	struct Case
	{
		const char* call;
		const char* message; // a prefix of the message
	};
	const Case cases[] = {
		{"res.drawSprite('box', 1, 2, 'MIDDLE')", "Invalid anchor: MIDDLE"},
		{"res.drawSprite('box', 1, 2, 'top')", "Invalid anchor: top"},
		{"res.drawString('set', 'key', 1, 2)", "No font is set while trying to draw string"},
		{"res.getStringWidth('x')", "No font is set while trying to get string width"},
		{"res.getFontHeight()", "No font is set while trying to get font height!"},
		{"res.playAudio('x')", "Trying to play audio clip but no audio output has been created"},
		{"res.createAudio('tone', 'audio/tone.wav')", "Trying to create audio but no audio output has been created"},
		{"res.useFont(5)", "Excepted type STRING at stack position 1 but found NUMBER"},
		{"res.setClipRect(1, 2, 3)", "Excepted type NUMBER at stack position 4 but found "},
		{"res.createSpriteSheet()", "Excepted type STRING at stack position 1 but found "},
		{"res.createSpriteSheet('missing.qx4f')", "Failed to open "},
		// Raw methods: optional arguments go by the count, so a nil given is a type error.
		{"res.playAudio('x', nil)", "Excepted type NUMBER at stack position 2 but found NIL\nCall stack:\n"},
		{"res.playAudio('x', 1, 1)", "Excepted type BOOLEAN at stack position 3 but found NUMBER\nCall stack:\n"},
		{"res.drawSprite()", "Excepted type STRING at stack position 2 but found INVALID\nCall stack:\n"},
		{"res.drawString('set', 'key', 1, 2, 5)", "Excepted type STRING at stack position 5 but found NUMBER\nCall stack:\n"},
		{"res.createSystemFont('f', 'DejaVu Sans', 12, 255, 0, 0)", "Excepted type NUMBER at stack position 7 but found INVALID\nCall stack:\n"},
		{"res.getSpriteBounds(1, 2)", "Excepted type STRING at stack position 2 but found NUMBER\nCall stack:\n"},
	};
	for (const Case& c : cases)
	{
		const std::string message = failure(c.call);
		// A find of 0 means the message starts with the expected text; both a mismatch and npos
		// fail.
		EXPECT_EQ(0u, message.find(c.message)) << c.call << ": " << message;
	}
}

// "\\0" in the C++ source becomes "\0" in Lua, which is a NUL byte in the name, so the message
// shows the name only up to "sheet.qx4f". "\\\\" becomes one backslash in the Lua string.
TEST_F(ResTest, FileNamesStayInsideTheDataFolder)
{
	// A data folder in the scratch folder, with a sheet of its own and a
	// link to one beside the folder.
	namespace fs = std::filesystem;
	const std::string scratch = gametest::fixtureDir() + "/" + gametest::scratchName();
	fs::create_directories(scratch + "/data/images");
	for (const char* file : {"sheet.qx4f", "images/sheet.png"})
		fs::copy_file(gametest::fixtureDir() + "/" + file, scratch + "/data/" + file, fs::copy_options::overwrite_existing);
	fs::copy_file(gametest::fixtureDir() + "/sheet.qx4f", scratch + "/outside.qx4f", fs::copy_options::overwrite_existing);
	// create_symlink fails when the link already exists, so any earlier link is removed first.
	fs::remove(scratch + "/data/link.qx4f");
	// The relative target is resolved from data/, so the link points to scratch/outside.qx4f, a
	// real sheet beside the data folder.
	fs::create_symlink("../outside.qx4f", scratch + "/data/link.qx4f");
	// An audio output is made first; without one, createAudio would stop at "no audio output"
	// before its file name is checked.
	run("res.setPath('" + gametest::scratchName() + "/data')\n"
													"res.createAudioOutput(2, 16, 44100)\n"
													"res.createSpriteSheet('sheet.qx4f')");
	// The image count after the one valid sheet is loaded; any refused name that still got as far
	// as reading a sheet would raise it.
	const int images = context->log.count("createImage ");
	const struct
	{
		const char* call;
		const char* name;
		const char* why;
	} cases[] = {
		{"res.createSpriteSheet('../outside.qx4f')", "../outside.qx4f", "createSpriteSheet: a file name cannot leave its folder"},
		{"res.createSpriteSheet('images/../../outside.qx4f')", "images/../../outside.qx4f", "cannot leave its folder"},
		{"res.createSpriteSheet('link.qx4f')", "link.qx4f", "lies outside"},
		{"res.createSpriteSheet('sheet.qx4f\\0.png')", "sheet.qx4f", "createSpriteSheet: a file name cannot hold a NUL byte"},
		{"res.createCompoSpriteSet('../../comp.qx4f')", "../../comp.qx4f", "createCompoSpriteSet: a file name cannot leave its folder"},
		{"res.createBitmapFont('/fonts/font.qx4f')", "/fonts/font.qx4f", "createBitmapFont: a file name cannot be absolute"},
		{"res.createTextGroupSet('..\\\\texts.qx4f')", "texts.qx4f", "createTextGroupSet: a file name cannot hold a backslash"},
		{"res.createAudio('tone', '../../audio/tone.wav')", "../../audio/tone.wav", "createAudio: a file name cannot leave its folder"},
		{"res.createAudio('tone', '')", "\"\"", "createAudio: a file name cannot be empty"},
	};
	// Each message must give both the reason and the name that was refused.
	for (const auto& c : cases)
	{
		const std::string message = failure(c.call);
		EXPECT_NE(std::string::npos, message.find(c.why)) << c.call << ": " << message;
		EXPECT_NE(std::string::npos, message.find(c.name)) << c.call << ": " << message;
	}
	EXPECT_EQ(images, context->log.count("createImage ")) << "no refused sheet was read";
}

// The resource manager's error has to reach C++ as a lang::Exception with its own text.
// LuaException is caught first, so a wrapped error is told apart even if LuaException is a kind of
// lang::Exception.
TEST_F(ResTest, ResourceManagerExceptionsKeepTheirTypeAndText)
{
	try
	{
		run("res.getFontLeading()");
		FAIL() << "no exception";
	}
	catch (const lua::LuaException& e)
	{
		FAIL() << "became a script error: " << e.what();
	}
	catch (const lang::Exception& e)
	{
		EXPECT_STREQ("No font is set while trying to get font leading", e.what());
	}
}

// setClipRect takes x, y, width and height: right = 10.5 + 100.4 = 110.9, truncated to 110, and
// bottom = 20.5 + 50 = 70.5, truncated to 70. getClipRect gives back 10 20 and 110 - 10, 70 - 20.
TEST_F(ResTest, ClipRectIsTruncatedAfterTheAddition)
{
	EXPECT_EQ("-10000 -10000 20000 20000", eval("res.getClipRect()"));
	run("res.setClipRect(10.5, 20.5, 100.4, 50)");
	EXPECT_EQ("10 20 100 50", eval("res.getClipRect()"));
	const gr::Rect& clip = context->getRenderState2D().clipRect;
	EXPECT_EQ(10, clip.left);
	EXPECT_EQ(20, clip.top);
	EXPECT_EQ(110, clip.right);
	EXPECT_EQ(70, clip.bottom);
}

// Composite bounds are left, top, right and bottom around the pivot: "box" spans -5..15 by -5..5,
// and "pair" spans -10 - 2 to 10 + 2 by -2..2. getSpriteBounds gives only the width and the
// height, and unknown names give zeros.
TEST_F(ResTest, BoundsAndPivotsOfSpritesAndComposites)
{
	run("res.createSpriteSheet('sheet.qx4f')\n"
		"res.createCompoSpriteSet('comp.qx4f')");
	struct Case
	{
		const char* expression;
		const char* values;
	};
	const Case cases[] = {
		{"res.getCompoSpriteBounds('box')", "-5 -5 15 5"},
		{"res:getCompoSpriteBounds('box')", "-5 -5 15 5"},
		{"res.getSpriteBounds('box')", "20 10"},
		{"res:getSpriteBounds('box')", "20 10"},
		{"res.getSpritePivot('box')", "5 5"},
		{"res.getSpriteBounds('nothing')", "0 0"},
		{"res.getCompoSpriteBounds('nothing')", "0 0 0 0"},
		// "pair": two 4 x 4 dots with pivots (2, 2) at x -10 and 10
		{"res.getCompoSpriteBounds('pair')", "-12 -2 12 2"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.values, eval(c.expression)) << c.expression;
}

// Each entry of "pair" is a table of sprite name, x and y. An unknown name gives an empty table
// (next returns nil), and a plain sprite such as "box" gives a table of length 0.
TEST_F(ResTest, CompoSpriteDataListsTheEntriesAndUnknownNamesGiveAnEmptyTable)
{
	run("res.createSpriteSheet('sheet.qx4f')\n"
		"res.createCompoSpriteSet('comp.qx4f')\n"
		"local t = res.getCompoSpriteData('pair')\n"
		"local s = {}\n"
		"for i, e in ipairs(t) do s[#s + 1] = e[1] .. ',' .. e[2] .. ',' .. e[3] end\n"
		"pair = table.concat(s, ' ')\n"
		"local u = res.getCompoSpriteData('nothing')\n"
		"unknown = type(u) .. ' ' .. tostring(next(u))\n"
		"sprite = #res.getCompoSpriteData('box')");
	EXPECT_EQ("dot,-10,0 dot,10,0", state->globals().getString("pair"));
	EXPECT_EQ("table nil", state->globals().getString("unknown"));
	EXPECT_EQ(0.0f, state->globals().getNumber("sprite"));
}

// Only the boolean true makes the sheet load again: 'yes', 1 and another path with the same key
// reuse the cached sheet, and no second image is made until the true call.
TEST_F(ResTest, ReloadIsReadOnlyWhenItIsABoolean)
{
	run("res.createSpriteSheet('sheet.qx4f')");
	EXPECT_EQ(1, context->log.count("createImage images/sheet.png"));
	run("res.createSpriteSheet('sheet.qx4f', 'yes')");
	run("res.createSpriteSheet('elsewhere/sheet.qx4f', 1)"); // the same key by another path
	EXPECT_EQ(1, context->log.count("createImage images/sheet.png"));
	run("res.createSpriteSheet('sheet.qx4f', true)");
	EXPECT_EQ(2, context->log.count("createImage images/sheet.png"));
}

// Before an output exists, track volumes read 0 and are not stored. After it exists, a track
// number of 3.9 is truncated to 3, an untouched track reads 1, and an unknown clip plays as -1.
// isAudioPlaying takes a name or an id and gives false for a table, and "missing" inside "both"
// does not stop it playing.
TEST_F(ResTest, AudioByName)
{
	// no output yet: track volumes are 0 and setting one does nothing
	EXPECT_EQ("0", eval("res.getTrackVolume(3)"));
	run("res.setTrackVolume(0.5, 3)");
	EXPECT_EQ("false false", eval("res.isAudioPlaying('tone'), res.isAudioPlaying(1)"));

	run("res.createAudioOutput(2, 16, 44100)\n"
		"res.startAudioOutput()");
	EXPECT_EQ("-1", eval("res.playAudio('unknown')"));
	run("res.setTrackVolume(0.5, 3.9)");
	EXPECT_EQ("0.5 1", eval("res.getTrackVolume(3), res.getTrackVolume(2)"));

	run("res.createAudio('tone', 'audio/tone.wav')\n"
		"res.createAudio('memory', 'audio/tone.wav', false)\n"
		"res.createCompositeAudio('both', {'tone', 'missing', 'memory'})\n"
		"id = res.playAudio('tone', 0.5, true, 1)");
	EXPECT_GE(state->globals().getNumber("id"), 0.0f);
	EXPECT_EQ("true true", eval("res.isAudioPlaying(id), res.isAudioPlaying('tone')"));
	EXPECT_EQ("false false", eval("res.isAudioPlaying('memory'), res.isAudioPlaying({})"));
	EXPECT_NE("-1", eval("res.playAudio('both')"));
	run("res.stopAudio('tone')");
	EXPECT_EQ("false", eval("res.isAudioPlaying('tone')"));
	run("res.stopAllAudio()");
	EXPECT_EQ("false", eval("res.isAudioPlaying('both')"));

	EXPECT_EQ(0u, failure("res.createAudio('x', 'audio/tone.wav', 'no')").find("Excepted type BOOLEAN at stack position 3"));
	EXPECT_EQ(0u, failure("res.setTrackVolume(1, 8)").find("Audio track 8 is out of range"));
}

// Without an output, the master volume is not stored and reads 0. With one, the Lua setter, the
// C++ setter and the Resources getter all share the same value.
TEST_F(ResTest, MasterVolumeIsSilentWithoutOutput)
{
	run("res.setMasterVolume(0.25)");
	EXPECT_EQ(0.0f, res->getMasterVolume());
	run("res.createAudioOutput(2, 16, 44100)\n"
		"res.setMasterVolume(0.25)");
	EXPECT_EQ(0.25f, res->getMasterVolume());
	res->setMasterVolume(0.75f);
	EXPECT_EQ(0.75f, res->getResources()->getMasterVolume());
}

// Each value is truncated before packing as alpha << 24 | blue << 16 | green << 8 | red: 200.9,
// 16.5, 32.2 and 64.7 become 0xC8, 0x10, 0x20 and 0x40. The font is made again under the name
// "label" each round, and "noset" is no text group, so "Hi" is drawn as given.
TEST_F(ResTest, SystemFontColoursPackWithoutOverflow)
{
	struct Case
	{
		const char* arguments;
		uint32_t colour;
	};
	// c1 alpha, c2 blue, c3 green, c4 red; c1 of 128 or more keeps its bits
	const Case cases[] = {
		{"255, 0, 0, 255", 0xFF0000FFu},
		{"128, 1, 2, 3", 0x80010203u},
		{"200.9, 16.5, 32.2, 64.7", 0xC8102040u},
		{"0, 0, 0, 0", 0x00000000u},
	};
	for (const Case& c : cases)
	{
		raster.colours.clear();
		run(std::string("res.createSystemFont('label', 'Fake', 12, ") + c.arguments + ", true)\n"
																					  "res.useFont('label')\n"
																					  "res.drawString('noset', 'Hi', 1, 2)");
		ASSERT_EQ(1u, raster.colours.size()) << c.arguments;
		EXPECT_EQ(c.colour, raster.colours[0]) << c.arguments;
	}
}

// getFontHeight gives 20, the fake's 12 + 8. A loaded string drawn three ways is rendered once and
// served from the pool twice. BOTTOM moves y from 50 to 50 - 21 = 29, and HCENTER moves x by half
// the width, shifted right by one.
TEST_F(ResTest, SystemFontTextThroughTheCurrentFont)
{
	run("res.createSystemFont('ui', 'Fake', 12, 255, 255, 255, 255)\n"
		"res.useFont('ui')");
	// fake metrics: 10 per character, ascender 15, descender 5, leading 21
	EXPECT_EQ("30 15 5 21 0 20", eval("res.getStringWidth('abc'), res.getFontMaxAscending(), res.getFontMaxDescending(), "
									  "res.getFontLeading(), res.getFontTracking(), res.getFontHeight()"));

	run("res.createTextGroupSet('texts.qx4f')\n"
		"res.loadLocale('texts', 'en_EN')\n"
		"res.useLocale('en_EN')");
	const std::string hello = eval("res.getString('texts', 'hello')");
	ASSERT_FALSE(hello.empty());
	EXPECT_EQ("en_EN", eval("res.getLocale()"));
	EXPECT_EQ("plain", eval("res.getString('nothing', 'plain')"));

	context->log.clear();
	run("res.drawString('texts', 'hello', 100, 50)\n" // TOP LEFT
		"res.drawString('texts', 'hello', 100, 50, 'RIGHT')\n"
		"res.drawString('texts', 'hello', 100, 50, 'BOTTOM', 'HCENTER')");
	// The width assumes the loaded string is plain ASCII, one byte per code point and 10 pixels
	// each.
	const int width = 10 * int(hello.size());
	const std::vector<std::string> drawn = context->log.matching("Image::draw ");
	ASSERT_EQ(3u, drawn.size());
	EXPECT_EQ(0u, drawn[0].find("Image::draw  100 50 "));
	EXPECT_EQ(0u, drawn[1].find("Image::draw  " + std::to_string(100 - width) + " 50 "));
	EXPECT_EQ(0u, drawn[2].find("Image::draw  " + std::to_string(100 - (width >> 1)) + " 29 "));
	EXPECT_EQ(std::vector<std::string>{hello}, raster.rendered);

	EXPECT_EQ("Font Nope is not available.", failure("res.createSystemFont('x', 'Nope', 12, 255, 255, 255, 255)"));
	// a failed font leaves the current one in place
	EXPECT_EQ("30", eval("res.getStringWidth('abc')"));
	// Releasing the current font leaves no font set, so width queries fail again.
	run("res.releaseFont('ui')");
	EXPECT_EQ(0u, failure("res.getStringWidth('abc')").find("No font is set"));
}

TEST_F(ResTest, AvailableSystemFontsAreAListOfNames)
{
	EXPECT_EQ("Fake Other", eval("unpack(res.getAvailableSystemFonts())"));
	// Swapping the rasteriser changes the list that res reports; the FreeType one reads the test
	// fonts through a fontconfig file.
	SystemFont::setRasterizer(new game::FreeTypeFontRasterizer(FLINDOR_TEST_DATA_DIR "/fonts/fonts.conf"));
	EXPECT_EQ("DejaVuSans DejaVuSans-Bold", eval("unpack(res.getAvailableSystemFonts())"));
}

// The capture is stored as a sprite the size of the fake screen, 1024 x 768, and
// releaseSpriteSheet under the same name removes it again.
TEST_F(ResTest, CaptureSpriteMakesASpriteOfTheScreen)
{
	run("res.captureSprite('shot')");
	EXPECT_EQ("1024 768", eval("res.getSpriteBounds('shot')"));
	run("res.releaseSpriteSheet('shot')");
	EXPECT_EQ("0 0", eval("res.getSpriteBounds('shot')"));
}

TEST_F(ResTest, OpenURLGoesThroughTheLauncher)
{
	RecordingSpawner spawner;
	pf::Launcher::setSpawner(&spawner);
	// An https address is handed to the spawner and returns true; the file address returns false
	// and never reaches it.
	EXPECT_EQ("true false", eval("res.openURL('https://example.com/a b'), res.openURL('file:///etc/passwd')"));
	// The spawner is removed before the local one goes out of scope.
	pf::Launcher::setSpawner(nullptr);
	ASSERT_EQ(1u, spawner.spawned.size());
	// The address is the last argument, passed unchanged with its blank.
	EXPECT_EQ("https://example.com/a b", spawner.spawned[0].back());
}

TEST_F(ResTest, AHolderKeepsTheResourceManagerPastTheTable)
{
	run("res.createSpriteSheet('sheet.qx4f')");
	// The Resources object is counted by references, so holding it keeps sheets and sprites alive
	// after LuaResources is gone.
	lang::Ptr<game::Resources> kept = res->getResources();
	res = nullptr;
	EXPECT_EQ(20, kept->getSpriteWidth("box"));
	EXPECT_NE(nullptr, kept->getSpriteSheet("sheet"));
	kept = nullptr;
}

TEST_F(ResTest, TheTableOutlivingTheObjectFailsCleanly)
{
	// The Lua table lives on in the global "keep" after the C++ object is released, and a call
	// through it must raise an error that carries a message.
	run("keep = res");
	res = nullptr;
	EXPECT_NE("", failure("keep.getLocale()"));
}

} // namespace
