// The game object: its table of native methods, its own small methods, and
// the game's files (bundle tables and scripts, persistent tables with their
// keys, plain tables, JSON).

#include "FakeContext.h"
#include "FlindorTestSupport.h"
#include "GameLuaFixture.h"

#include "GameLua.h"
#include "GameMethods.h"
#include "GameParts.h"
#include "ScriptFiles.h"
#include "draw/GameParticles.h"
#include "draw/Particles.h"
#include "draw/Trajectories.h"
#include "files/Cipher.h"
#include "files/DeviceIdentity.h"
#include "files/GameFiles.h"
#include "files/GameSettings.h"
#include "frame/FrameStep.h"
#include "physics/PhysicsWorld.h"
#include "platform/GameCenterGlue.h"
#include "platform/GameCenter.h"

#include <framework/App.h>
#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <io/IOException.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <pf/GameCenterService.h>
#include <pf/MainQueue.h>
#include <pf/detail/StoreCatalogue.h>

#include <gtest/gtest.h>
#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

using namespace flindortest;

namespace
{

/** FNV-1a (64 bits) over the names in order, each followed by a line feed. */
uint64_t digestOfNames(const std::vector<GameMethod>& methods)
{
	// The start value and the multiplier are the standard 64-bit FNV-1a offset basis and prime.
	// Each byte is first XORed in and then multiplied, and the unsigned product wraps modulo 2^64.
	uint64_t digest = 0xcbf29ce484222325ull;
	for (const GameMethod& method : methods)
	{
		// Signed chars are cast to uint8_t first, so a byte above 0x7F adds its own value and not
		// a sign-extended one.
		for (const char* c = method.name; *c; ++c)
			digest = (digest ^ uint8_t(*c)) * 0x100000001b3ull;
		// A line feed after each name keeps the boundaries between names, so the pair "ab", "c"
		// and the pair "a", "bc" give different digests.
		digest = (digest ^ uint8_t('\n')) * 0x100000001b3ull;
	}
	return digest;
}

/** The table as runs of one layer's rows: "app 9, input 1, ...". */
std::string runsOf(const std::vector<GameMethod>& methods)
{
	std::string runs;
	// Rows are grouped into runs of the same layer, one after another. A layer that comes back
	// later starts a new run, so "input 1" can appear several times. For the rows app, app, input
	// the result is "app 2, input 1".
	for (size_t i = 0; i < methods.size();)
	{
		// end starts at i, so the first comparison always matches. Every run is therefore at least
		// one row long and i always moves forward.
		size_t end = i;
		while (end < methods.size() && std::string(methods[end].layer) == methods[i].layer)
			++end;
		runs += (runs.empty() ? "" : ", ") + std::string(methods[i].layer) + " " + std::to_string(end - i);
		i = end;
	}
	return runs;
}

/** One line per method: its position, name and layer. */
std::string listing(const std::vector<GameMethod>& methods)
{
	std::string text;
	for (size_t i = 0; i < methods.size(); ++i)
		text += std::to_string(i + 1) + " " + methods[i].name + " (" + methods[i].layer + ")\n";
	return text;
}

/** The names in the folder that begin with the prefix. */
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
	std::vector<std::string> names;
	// The directory order is unspecified, so the names are sorted below. That keeps the
	// comparisons with whole vectors, as at the end of
	// ASaveThatCannotBeCommittedRaisesToTheScript, stable.
	for (const auto& entry : std::filesystem::directory_iterator(folder))
	{
		const std::string name = entry.path().filename().string();
		// compare of the first prefix.size() characters works as a prefix test. An empty prefix
		// matches every name, which is how the whole folder is listed.
		if (name.compare(0, prefix.size(), prefix) == 0)
			names.push_back(name);
	}
	std::sort(names.begin(), names.end());
	return names;
}

class GameLuaTest : public GameLuaFixture
{
protected:
	void SetUp() override
	{
		GameLuaFixture::SetUp();
		// The settings file goes into this test's scratch root and is read once. Every makeGame
		// call in the test, including the repeated ones inside loops, builds its game on these
		// same keys.
		settings = files::GameSettings::load(writeTestSettings(root));
	}

	// The new game replaces the one held in the fixture's game member. Tests that need a fresh
	// game per case rely on this, after setting game to nullptr first.
	GameLua& makeGame() { return createGame(settings); }

	/** Packs Lua text as the bundle file at the data-folder name. */
	void pack(const std::string& name, const std::string& text)
	{
		// Bundle files are enciphered under the bundle key, the same key the settings file names.
		// The foreign-key case in BundleTableFilesLoad uses PERSISTENT_KEY_HEX here instead.
		testbundle::packLua(text, bundle + "/data_ipad/" + name, BUNDLE_KEY_HEX);
	}

	/** Writes a persistent file enciphered under the key. */
	void writePersistent(const std::string& name, const std::string& text, const std::vector<unsigned char>& key)
	{
		std::vector<unsigned char> cipher;
		// This ASSERT sits inside a void helper, so a failure ends only this helper; the calling
		// test body goes on.
		ASSERT_TRUE(files::encrypt(key, std::vector<unsigned char>(text.begin(), text.end()), cipher));
		testbundle::writeFile(documents + "/" + name, std::string(cipher.begin(), cipher.end()));
	}

	/** The persistent file's text deciphered under the key ("" when it does not decipher). */
	std::string readPersistent(const std::string& name, const std::vector<unsigned char>& key)
	{
		const std::string bytes = testbundle::readFile(documents + "/" + name);
		std::vector<unsigned char> plain;
		// A file that does not decipher yields "", so the callers' find checks then fail visibly
		// and do not match stale text.
		if (!files::decrypt(key, std::vector<unsigned char>(bytes.begin(), bytes.end()), plain))
			return "";
		return std::string(plain.begin(), plain.end());
	}

	std::vector<unsigned char> deviceKey() const
	{
		// The identifier is the same one the fixture's unique-ID source returns. A file enciphered
		// under this key is therefore one the game treats as written on this device.
		return files::GameFiles::deriveDeviceKey(keyBytes(BUNDLE_KEY_HEX), DEVICE_ID);
	}

	files::GameSettings settings;
};

TEST_F(GameLuaTest, TheTableHoldsExactlyTheGamesNativeMethods)
{
	std::set<std::string> expected;
	for (const GameMethod& method : gameMethods())
		expected.insert(method.name);
	// The set drops repeated names, so equal sizes prove the rows carry distinct names before the
	// game's table is compared with them.
	ASSERT_EQ(size_t(GameLua::METHOD_COUNT), expected.size()) << "a name repeats in the table";

	makeGame();
	std::set<std::string> natives;
	lua_State* L = state->getLuaState();
	// The game's table is reached through its registry reference and pushed on the stack. lua_next
	// then walks it, with a nil first key to start the walk.
	lua_rawgeti(L, LUA_REGISTRYINDEX, game->registryReference());
	lua_pushnil(L);
	while (lua_next(L, -2))
	{
		// Only C functions are collected. Numbers, tables and strings the game publishes in the
		// same table do not disturb the comparison.
		if (lua_iscfunction(L, -1))
		{
			EXPECT_EQ(LUA_TSTRING, lua_type(L, -2));
			natives.insert(lua_tostring(L, -2));
		}
		// Only the value is popped. The key stays on the stack because lua_next needs it to find
		// the following entry.
		lua_pop(L, 1);
	}
	// This pops the game table, so the stack is back to its height before the walk.
	lua_pop(L, 1);
	EXPECT_EQ(expected, natives);
	EXPECT_EQ(1u, natives.count("drawAimglassNative"));
	EXPECT_EQ(1u, natives.count("checkInstalledAppsOnline"));
}

// The order of the methods is part of the scripts' interface. It is pinned
// twice over: which layer's rows come where (readable: a run moved or
// resized shows here), and a digest of all the names in order (complete:
// it also sees two rows swapped inside a layer's list). A change to either
// is a change of the interface.
TEST(GameMethodsTest, TheTableKeepsTheOrderTheScriptsKnow)
{
	const std::vector<GameMethod> methods = gameMethods();
	// The exported count, the header constant and the built list must all agree before the order
	// checks mean anything.
	ASSERT_EQ(153, GameLua::METHOD_COUNT);
	ASSERT_EQ(153, GAME_METHOD_COUNT);
	ASSERT_EQ(153u, methods.size());
	EXPECT_EQ(std::string("requestExit"), methods.front().name);
	EXPECT_EQ(std::string("showProductInStore"), methods.back().name);
	// Each entry is a layer and the length of its run. Moving, growing or shrinking a run changes
	// this string, while a swap inside one run shows only in the digest below.
	EXPECT_EQ("app 9, input 1, platform 1, input 1, platform 2, draw 1, physics 6, draw 5, physics 18, input 1, "
			  "physics 2, app 1, draw 2, physics 1, draw 1, app 10, draw 6, physics 1, draw 2, physics 1, draw 3, "
			  "app 1, physics 3, draw 4, app 1, draw 1, platform 1, app 2, platform 38, physics 6, app 1, "
			  "physics 1, app 2, physics 1, platform 10, app 2, platform 4",
		runsOf(methods));
	// The full numbered listing is printed on failure, so a changed order can be read off directly
	// instead of from a bare digest.
	EXPECT_EQ(0xe5a080442a3e03a3ull, digestOfNames(methods)) << listing(methods);
}

TEST(GameMethodsTest, OnlyTheRowsOfThePartsGivenAreRegistered)
{
	lang::Ptr<lua::LuaState> state = new lua::LuaState();
	lua::LuaObject table(state.get());
	draw::Trajectories trajectories(state.get());
	// A GameParts with only the trajectories set registers just the rows of that part. The
	// expected count of 3 matches the three trajectory calls run below.
	GameParts parts;
	parts.draw.trajectories = &trajectories;
	EXPECT_EQ(3, registerGameMethods(table, parts));
	runIn(state.get(), table, "startNewTrajectory(); addToTrajectory(1, 5, 6); addPuffToTrajectory(1, 7, 8)");
	size_t points = 0;
	size_t puffs = 0;
	// Points and puffs may land in any of the LISTS lists, so they are summed over all of them.
	// The sums show each call reached the object exactly once.
	for (int list = 0; list < draw::Trajectories::LISTS; ++list)
	{
		points += trajectories.points(list).size();
		puffs += trajectories.puffs(list).size();
	}
	EXPECT_EQ(1u, points);
	EXPECT_EQ(1u, puffs);
	EXPECT_TRUE(table.isNil("createBox")) << "the physics was not given";
	// With no parts given, no row is registered and the count is zero.
	EXPECT_EQ(0, registerGameMethods(table, GameParts()));
}

TEST_F(GameLuaTest, PhysicsMethodsReachTheWorldAndCollisionsReachTheScript)
{
	makeGame();
	// P is made moving toward K, which stands 1.15 to its side, so a single step at 40 per second
	// brings them into contact. K's strength is set in the objects table the script keeps.
	run("objects.world = {}\n"
		"scoreTable = {blocks = {score = 0}}\n"
		"deadBlocks = {}\n"
		"hits = {}\n"
		"function projectileCollision(p, k, impact, score) hits[#hits + 1] = p .. k .. impact .. ',' .. score end\n"
		"createBox('P', '', 0, 0, 1, 1, 2, 0, 0, true, true, 0)\n"
		"createBox('K', '', 1.15, 0, 1, 1, 0, 0, 0, true, false, 0)\n"
		"objects.world.K.strength = 5\n"
		"setVelocity('P', 40, 0)");
	// One physics step of a thirtieth of a second runs the contact. The collision callbacks then
	// fill hits and deadBlocks through the script.
	game->physicsWorld().step(1.0f / 30.0f, 10, 10);
	// The script asserts that exactly one collision report arrived. It also asserts that the
	// struck block was moved into deadBlocks as the same table object.
	run("_G.assert(hits[1] == 'PK8,5' and #hits == 1, hits[1])\n"
		"_G.assert(deadBlocks.K == objects.world.K)");

	run("setWorldScale(2) setMaxWorldScale(3)");
	// setWorldScale sets zoom and previousZoom to the same value, so no easing toward a new zoom
	// follows. The physics world takes the scale as well.
	EXPECT_EQ(2.0f, input->zoom().zoom);
	EXPECT_EQ(2.0f, input->zoom().previousZoom);
	EXPECT_EQ(3.0f, input->zoom().maxWorldScale);
	EXPECT_EQ(2.0f, game->physicsWorld().worldScale());
}

TEST_F(GameLuaTest, DrawingMethodsReachTheirPartsThroughTheWorldsView)
{
	makeGame();
	for (const char* name : {"hills", "AIMGLASS_DOT"})
	{
		// Each sprite sheet's texture is named after its sprite, so the fake context's
		// "Image::drawUV <name> " log lines show which sprite was drawn.
		lang::Ptr<gr::Image> image = context.createImage(4, 4, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC);
		static_cast<gr::test::FakeImage*>(image.get())->fakeTexture()->setName(name);
		lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.get());
		sheet->createSprite(name, 0, 0, 4, 4, 2, 2);
		resources->addSpriteSheet(name, sheet.get());
	}
	const auto drawsOf = [&](const std::string& name) {
		std::vector<std::string> out;
		for (const std::string& line : context.log.matching("Image::drawUV " + name + " "))
			out.push_back(line.substr(15 + name.size()));
		return out;
	};

	// The theme comes from the definitions; drawing the background clears with the sky.
	pack("themes.lua", "day = {skyColor = {r = 300, g = -5, b = 128}, bgLayers = {{'far', 'hills'}}}");
	// The themes table must be loaded before setTheme can find "day". The last argument true is
	// the same one the C++ calls in this file pass for bundle files.
	game->files().loadLuaFile("themes.lua", "themes", true);
	run("setTheme('day') drawBackgroundNative()");
	// Each channel is clamped to 0..255, so r 300 becomes FF, g -5 becomes 00 and b 128 is 80,
	// which gives 0xFF0080.
	EXPECT_EQ(0xFF0080u, game->getBGColor());

	// The objects draw through the camera the physics keeps.
	context.log.clear();
	// In-game particles are switched off, so the only hills draw is the box. The top-left of 5 and
	// a scale of 2 must show up in the render state.
	run("objects.world = {}\n"
		"createBox('b', 'hills', 1, 2, 1, 1, 0, 0, 0, true, false, 0)\n"
		"enableInGameParticlesNative(false) setTopLeft(5, 0) setWorldScale(2) drawGameNative()");
	ASSERT_EQ(1u, drawsOf("hills").size());
	// The box's draw must begin with the screen coordinates 18 and 38, derived from its world
	// position, the top-left and the scale.
	EXPECT_EQ(0u, drawsOf("hills")[0].find("18 38 ")) << drawsOf("hills")[0];
	// The 2D render state carries the camera: x is the negated top-left and scaleX the world
	// scale.
	EXPECT_EQ(-5.0f, context.getRenderState2D().x);
	EXPECT_EQ(2.0f, context.getRenderState2D().scaleX);

	// The aim guide limits the launch speed by the physics' largest translation per step.
	run("rubberBandPos = {x = 0, y = 0} physicsToWorld = 1 g_aim_glass_animation = 0");
	// Two caps on the translation per step give two different dot spacings. A cap that never
	// reached the aim guide would give the same positions for both.
	for (float cap : {2.0f, 4.0f})
	{
		context.log.clear();
		run("setMaxTranslation(" + std::to_string(cap) + ") drawAimglassNative(100, 0)");
		const std::vector<std::string> dots = drawsOf("AIMGLASS_DOT");
		// The aim guide always draws 15 dots. dots[1] is the second dot, and its first number plus
		// 2 is compared with the expected spacing for the cap.
		ASSERT_EQ(15u, dots.size());
		const float f = 1.0f - 0.2f / 3.0f;
		EXPECT_NEAR((cap == 2.0f ? 12.0f : 20.0f) / f, std::stof(dots[1]) + 2.0f, 1e-3f) << cap;
	}

	run("setLevelLimits(-10.5, 20, 300.9, 0)");
	// The limits are truncated toward zero: -10.5 becomes -10 and 300.9 becomes 300.
	EXPECT_EQ(-10, game->frameStep().levelLimits().left);
	EXPECT_EQ(300, game->frameStep().levelLimits().right);
	EXPECT_EQ(20, game->frameStep().levelLimits().top);

	// Both limit methods bound the game particles, which draw after the objects unless switched off.
	run("particleTable = {particles = {dust = {sprites = {'hills'}, lifeTime = 10, minScaleBegin = 1, maxScaleBegin = 1}}}\n"
		"setParticleSystemLimits(0, 100)");
	draw::Particles& particles = game->particles();
	// With particle limits of 0 to 100, the particle at x 50 is kept and the one at x 150 is
	// dropped, which leaves one.
	particles.addParticles("dust", 1, 50, -5, 0, 0, 0, 1, false);
	particles.addParticles("dust", 1, 150, -5, 0, 0, 0, 1, false);
	EXPECT_EQ(1u, particles.gameParticles().size());
	// setLevelLimits widens the same particle bound to 200, so a particle at 150 is now kept and
	// there are two.
	run("setLevelLimits(0, 0, 200, 0)");
	particles.addParticles("dust", 1, 150, -5, 0, 0, 0, 1, false);
	EXPECT_EQ(2u, particles.gameParticles().size());
	context.log.clear();
	run("enableInGameParticlesNative(true) drawGameNative()");
	// The box draws first and then the two game particles, which share its sprite sheet, for three
	// hills draws in all.
	EXPECT_EQ(3u, drawsOf("hills").size()) << "the box, then the two particles";
	context.log.clear();
	run("enableInGameParticlesNative(false) drawGameNative()");
	EXPECT_EQ(1u, drawsOf("hills").size());
}

TEST_F(GameLuaTest, ANewGamePublishesItsTables)
{
	makeGame();
	EXPECT_FLOAT_EQ(1024.0f, game->getNumber("screenWidth"));
	EXPECT_FLOAT_EQ(768.0f, game->getNumber("screenHeight"));
	// A zoomCoolingTime of -1 in a new game's multitouchZoom table is pinned here.
	EXPECT_FLOAT_EQ(-1.0f, game->getTable("multitouchZoom").getNumber("zoomCoolingTime"));
	for (const char* table : {"keyPressed", "keyReleased", "keyHold", "cursor", "multitouchSweep", "clippedText", "objects",
			 "highscores", "settings", "bi_data"})
		EXPECT_TRUE(game->isTable(table)) << table;
	// The published device identifier has a fixed length of 40 characters for the fixture's
	// identifier.
	EXPECT_EQ(40u, game->getString("uniqueDeviceId").size());
	// A new game's background is opaque white, all 32 bits set.
	EXPECT_EQ(0xFFFFFFFFu, game->getBGColor());
}

TEST_F(GameLuaTest, SetBGColorClampsAndTruncatesEachChannel)
{
	struct Case
	{
		const char* call;
		uint32_t colour;
	} const cases[] = {
		{"setBGColor(300, -5, 128.9)", 0xFF0080},
		{"setBGColor(0, 0, 0)", 0x000000},
		{"setBGColor(255, 255, 255)", 0xFFFFFF},
		{"setBGColor(0x20, 0x60, 0xA0)", 0x2060A0},
		{"setBGColor(254.99, 1.5, 0.99)", 0xFE0100},
		{"setBGColor(0/0, 1/0, -1/0)", 0x00FF00},
	};
	makeGame();
	for (const Case& c : cases)
	{
		run(c.call);
		EXPECT_EQ(c.colour, game->getBGColor()) << c.call;
	}
	// Too few arguments and a string where a number is expected both raise. The string '1' is not
	// coerced to a number.
	EXPECT_THROW(run("setBGColor(1, 2)"), lua::LuaException);
	EXPECT_THROW(run("setBGColor('1', 2, 3)"), lua::LuaException);
}

TEST_F(GameLuaTest, PrintLogsTheTextAsItIs)
{
	makeGame();
	LogCatcher log;
	// Printf-style sequences must reach the log unchanged, so print passes its text through
	// without formatting it.
	run("print('100%d %s %n')");
	EXPECT_TRUE(log.has(lang::log::DEBUG, "100%d %s %n")) << log.text();
}

TEST_F(GameLuaTest, HostMethodsReachTheOSInterfaceAndRefuseImpossibleSizes)
{
	makeGame();
	// setResolution truncates 800.9 to 800. setGameOn(true) asks the host not to sleep and
	// setGameOn(false) allows it again, which gives the three recorded calls in order.
	run("setResolution(800.9, 600); setGameOn(true); setGameOn(false); setFullScreenMode(true); captureMouse(true)"
		"; full = isInFullScreenMode(); captured = isMouseCaptured(); setIsMultitouchMouseWheelSimulationEnabled(true)"
		"; enableSmoothZooming(false); touchCount = doesMouseClickSetsTouchCount()");
	EXPECT_EQ((std::vector<std::string>{"setResolution 800x600", "allowSleep false", "allowSleep true"}), os.calls);
	EXPECT_TRUE(game->getBoolean("full"));
	EXPECT_TRUE(game->getBoolean("captured"));
	EXPECT_TRUE(input->zoom().multitouchWheelSimulation);
	EXPECT_FALSE(input->zoom().smoothZooming);
	// doesMouseClickSetsTouchCount returns a real false, not nil.
	EXPECT_TRUE(game->isBoolean("touchCount") && !game->getBoolean("touchCount"));
	// A zero width, a negative height and a width of 100000 are each refused. The error carries
	// the Lua call stack.
	for (const char* call : {"setResolution(0, 600)", "setResolution(800, -1)", "setResolution(100000, 600)"})
	{
		try
		{
			run(call);
			ADD_FAILURE() << call;
		}
		catch (const lua::LuaException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find("Call stack")) << e.what();
		}
	}
	// The refused sizes never reach the OS interface: the three calls from the first run are all
	// there are.
	EXPECT_EQ(3u, os.calls.size());
}

TEST_F(GameLuaTest, CheckForLuaFileTellsWhetherTheDataFileExists)
{
	pack("scripts/there.lua", "x = 1");
	makeGame();
	run("there = checkForLuaFile('scripts/there.lua'); missing = checkForLuaFile('scripts/missing.lua')");
	EXPECT_TRUE(game->getBoolean("there"));
	// A missing file gives false, not nil.
	EXPECT_TRUE(game->isBoolean("missing") && !game->getBoolean("missing"));
}

TEST_F(GameLuaTest, BundleTableFilesLoadIntoNamedTablesOrTheGameTable)
{
	pack("scripts/stars.lua", "level1 = {1, 2, 3}\nname = \"stars\"\n");
	makeGame();
	LogCatcher log;
	// The file's globals go into the named table, so name and level1 land in starTable and the
	// game table gets no name.
	run("loadLuaFile('scripts/stars.lua', 'starTable')");
	EXPECT_EQ("stars", game->getTable("starTable").getString("name"));
	EXPECT_FLOAT_EQ(3.0f, game->getTable("starTable").getTable("level1").getNumber(3));
	EXPECT_TRUE(game->isNil("name"));

	// From C++, an empty table name makes the file's fields land directly in the game table.
	game->files().loadLuaFile("scripts/stars.lua", "", false);
	EXPECT_EQ("stars", game->getString("name")) << "an empty table name reads into the game table";

	// A missing file is logged as a warning, and the target name stays nil instead of becoming an
	// empty table.
	run("loadLuaFile('scripts/missing.lua', 'other')");
	EXPECT_TRUE(game->isNil("other"));
	EXPECT_TRUE(log.has(lang::log::WARNING, "Unable to load lua file scripts/missing.lua")) << log.text();

	// A file under another key does not decipher: logged, nothing loaded.
	testbundle::packLua("y = 1", bundle + "/data_ipad/scripts/foreign.lua", PERSISTENT_KEY_HEX);
	// A file enciphered under another key is treated like a missing one: the same warning and
	// nothing published.
	run("loadLuaFile('scripts/foreign.lua', 'foreign')");
	EXPECT_TRUE(game->isNil("foreign"));
	EXPECT_TRUE(log.has(lang::log::WARNING, "Unable to load lua file scripts/foreign.lua")) << log.text();
}

TEST_F(GameLuaTest, LoadLuaFileToObjectGivesTheTableTheGame)
{
	pack("scripts/object.lua", "width = gamelua.screenWidth\nkind = \"object\"\n");
	makeGame();
	// The file runs into holder.loaded. Its gamelua global reads screenWidth from the game, so
	// width is 1024.
	run("holder = {}; loadLuaFileToObject('scripts/object.lua', holder, 'loaded')");
	const lua::LuaTable loaded = game->getTable("holder").getTable("loaded");
	EXPECT_FLOAT_EQ(1024.0f, loaded.getNumber("width"));
	EXPECT_EQ("object", loaded.getString("kind"));
	// gamelua inside the loaded table is the game table itself, the same object this names.
	run("same = holder.loaded.gamelua == this");
	EXPECT_TRUE(game->getBoolean("same"));

	// The method takes exactly three arguments: a string, a table and a name. Two or four
	// arguments, a number as the table or a number as the file name all raise.
	for (const char* call : {"loadLuaFileToObject('scripts/object.lua', holder)",
			 "loadLuaFileToObject('scripts/object.lua', holder, 'a', 'b')", "loadLuaFileToObject('scripts/object.lua', 5, 'a')",
			 "loadLuaFileToObject(1, holder, 'a')"})
		EXPECT_THROW(run(call), lua::LuaException) << call;
}

TEST_F(GameLuaTest, TheGameLogicRunsWithTheGameTableAsItsGlobals)
{
	pack("scripts/gamelogic.lua",
		"function updateValues() valuesUpdated = screenWidth end\n"
		"function gamePaused() paused = true end\n"
		"function gameResumed() paused = false end\n"
		"function update(dt, realDt) steps = (steps or 0) + 1; lastDt = dt; lastRealDt = realDt end\n");
	makeGame();
	// activate(false) before any game logic is loaded calls no script, so paused stays nil.
	game->activate(false);
	EXPECT_TRUE(game->isNil("paused")) << "no pause before the game logic runs";
	// Loading the game logic runs updateValues once, which is why valuesUpdated already holds
	// screenWidth.
	game->files().compile("scripts/gamelogic.lua");
	ASSERT_TRUE(game->files().isScriptLoaded()) << game->files().compileFailure();
	EXPECT_FLOAT_EQ(1024.0f, game->getNumber("valuesUpdated"));
	// Once the logic is loaded, activate(false) calls gamePaused and activate(true) calls
	// gameResumed.
	game->activate(false);
	EXPECT_TRUE(game->getBoolean("paused"));
	game->activate(true);
	EXPECT_FALSE(game->getBoolean("paused"));

	framework::TouchEvent touch;
	touch.id = 7;
	touch.x = 10;
	touch.y = 20;
	// The touches go in through the application, which feeds the input object the game reads. Two
	// touches, one with a negative id, should give a touchcount of 2.
	app->touchBegan(touch);
	touch.id = -3;
	touch.x = 30;
	app->touchBegan(touch);
	input->zoom().zoom = 2.0f;
	input->zoom().previousZoom = 1.0f;
	// One update calls the script's update once, with the same dt as both game and real time here.
	game->update(0.25f);
	EXPECT_FLOAT_EQ(1.0f, game->getNumber("steps"));
	EXPECT_FLOAT_EQ(0.25f, game->getNumber("lastDt"));
	EXPECT_FLOAT_EQ(0.25f, game->getNumber("lastRealDt"));
	EXPECT_FLOAT_EQ(2.0f, game->getNumber("touchcount"));
	// Touches are published under their id turned into a string key, "7" and "-3", not under array
	// positions.
	EXPECT_FLOAT_EQ(10.0f, game->getTable("touches").getTable("7").getNumber("x"));
	EXPECT_FLOAT_EQ(20.0f, game->getTable("touches").getTable("7").getNumber("y"));
	EXPECT_FLOAT_EQ(30.0f, game->getTable("touches").getTable("-3").getNumber("x"));
	// With zoom 2 and previousZoom 1, the published zoomLevel moves by half the gap each frame
	// while they differ, so it reads 0.5 first and 1 after the next update.
	EXPECT_FLOAT_EQ(0.5f, game->getNumber("zoomLevel"));
	game->update(0.25f);
	EXPECT_FLOAT_EQ(1.0f, game->getNumber("zoomLevel")) << "half the difference on every frame while they differ";
}

TEST_F(GameLuaTest, PlatformOutcomesReachTheScriptsAtTheNextFrameAndAFailingCallbackIsLogged)
{
	LogCatcher log;
	// Outcomes still queued by earlier tests are drained first, so only this test's purchases and
	// sign-in reach the script.
	while (pf::MainQueue::pending() > 0)
		pf::MainQueue::poll();
	// A store catalogue with one product is written where the store code reads it, so the first
	// purchase has a product to find.
	testbundle::writeFile(documents + "/" + pf::detail::StoreCatalogue::FILE_NAME,
		"{\"products\": [{\"id\": \"org.flindor.game.growpodsmall\", \"title\": \"Grow pod\", \"price\": \"1\"}]}");
	// A shared Game Center service is installed before the game is made; it is cleared only after
	// the game is released below.
	pf::GameCenterService::setShared(new pf::GameCenterService());
	makeGame();
	run("heard = ''\n"
		"function update() end\n"
		"function bought(id, status, err) heard = heard .. id .. ',' .. status .. ',' .. err .. ';' end\n"
		"function hideLoadingInitGameCenter() heard = heard .. 'signedIn;' end\n"
		"iapBuyItem('org.flindor.game.growpodsmall', 'bought')\n"
		"iapBuyItem('', 'bought')\n");
	{
		platform::GameCenter bridge(nullptr, &game->gameCenter(), &context);
		// Running firstInit signs in through the bridge, but nothing reaches the script until the
		// game's next update.
		bridge.firstInit();
		EXPECT_EQ("", game->getString("heard"));
		game->update(0.1f);
		// Both purchase outcomes arrive at the first update, in the order they were asked for. The
		// one with an empty id reports its own status and error code.
		EXPECT_EQ("org.flindor.game.growpodsmall,1,0;,2,5;", game->getString("heard"));
		// The sign-in reached the game, whose script has no enableGameCenter: logged, and the game goes on.
		EXPECT_TRUE(game->getBoolean("gameCenterEnabled"));
		EXPECT_TRUE(log.has(lang::log::ERROR, "Script error in a platform callback"));
		// Two more updates let the later platform results fill the gameCenter table.
		game->update(0.1f);
		game->update(0.1f);
		EXPECT_TRUE(game->getTable("gameCenter").isTable("leaderboards"));
		EXPECT_FALSE(game->getTable("gameCenter").getTable("achievements").getBoolean("loading"));
	}
	// The game is released before the shared service is cleared.
	game = nullptr;
	pf::GameCenterService::setShared(nullptr);
}

TEST_F(GameLuaTest, AGameLogicThatFailsIsNotLoaded)
{
	pack("scripts/broken.lua", "function updateValues() _G.error('no values') end\n");
	makeGame();
	for (const char* file : {"scripts/broken.lua", "scripts/missing.lua"})
	{
		// Both a file whose updateValues raises and a missing file leave no script loaded and
		// record a failure text.
		game->files().compile(file);
		EXPECT_FALSE(game->files().isScriptLoaded()) << file;
		EXPECT_FALSE(game->files().compileFailure().empty()) << file;
	}
	// The failure text of the broken file keeps the script's own error message and the Lua call
	// stack.
	game->files().compile("scripts/broken.lua");
	EXPECT_NE(std::string::npos, game->files().compileFailure().find("no values")) << game->files().compileFailure();
	EXPECT_NE(std::string::npos, game->files().compileFailure().find("Call stack")) << game->files().compileFailure();
}

TEST_F(GameLuaTest, AMissingPersistentFileGivesAnEmptyTable)
{
	makeGame();
	// A persistent table whose file does not exist is published as an empty table, not nil.
	for (const char* table : {"highscores", "settings", "bi_data"})
		EXPECT_EQ(0, game->getTable(table).size()) << table;
	EXPECT_EQ(0, game->files().loadPersistentFile("nothing.lua").size());
}

TEST_F(GameLuaTest, AFileUnderTheDeviceKeyLoadsAndIsRewrittenUnderThePersistentKey)
{
	// A settings file enciphered under the device key is read on start.
	writePersistent("settings.lua", "volume = 0.25\nname = \"player\"\n", deviceKey());
	makeGame();
	EXPECT_FLOAT_EQ(0.25f, game->getTable("settings").getNumber("volume"));
	EXPECT_EQ("player", game->getTable("settings").getString("name"));

	// Releasing the game writes the persistent tables. The settings file is rewritten under the
	// persistent key, and the device key no longer reads it.
	game = nullptr; // saves "bi_data.lua" and "settings.lua"
	const std::string text = readPersistent("settings.lua", keyBytes(PERSISTENT_KEY_HEX));
	EXPECT_NE(std::string::npos, text.find("volume = 0.25")) << text;
	EXPECT_NE(std::string::npos, text.find("name = \"player\"")) << text;
	EXPECT_TRUE(std::filesystem::exists(documents + "/bi_data.lua"));
	// Any leftover name of the form "settings.lua." would be a temporary file from the save's
	// write-then-rename.
	EXPECT_TRUE(namesStartingWith(documents, "settings.lua.").empty()) << "a temporary file was left";
}

TEST_F(GameLuaTest, TheDeviceKeyIsTheIdentifierXorTheBundleKey)
{
	const std::vector<unsigned char> bundleKey = keyBytes(BUNDLE_KEY_HEX);
	// Each byte below the identifier's length is that character XORed with the bundle key's byte
	// at the same position, as the expected values show. The key is always 32 bytes long.
	const std::vector<unsigned char> shortKey = files::GameFiles::deriveDeviceKey(bundleKey, "AB");
	ASSERT_EQ(32u, shortKey.size());
	EXPECT_EQ('A' ^ 0x00, shortKey[0]);
	EXPECT_EQ('B' ^ 0x01, shortKey[1]);
	for (size_t i = 2; i < 32; ++i)
		EXPECT_EQ(0, shortKey[i]) << "past a short identifier the key stays zero";
	const std::string longID(40, 'x');
	const std::vector<unsigned char> longKey = files::GameFiles::deriveDeviceKey(bundleKey, longID);
	ASSERT_EQ(32u, longKey.size());
	// With a 40-character identifier only the first 32 characters reach the key, so the last byte
	// pairs the 32nd 'x' with the key's byte 31.
	EXPECT_EQ('x' ^ 0x1f, longKey[31]);
}

TEST_F(GameLuaTest, ASavedFileDeciphersWithOpensslAndRunsInTheFloatInterpreter)
{
	makeGame();
	// The saved table has a fraction that must round-trip exactly, a string with a quote and a
	// line feed, and a nested table.
	run("highscores.best = 0.1; highscores.name = 'a\"b\\n'; highscores.levels = {1, 2.5, {deep = true}}"
		"; saveLuaFile('highscores.lua', 'highscores', true)");
	const std::string plain = root + "/highscores-plain.lua";
	std::string output;
	// The OpenSSL command line deciphers the save as AES-256-CBC with the persistent key, a zero
	// IV and no salt header, which pins the file's format.
	ASSERT_EQ(0, testbundle::run(std::string("openssl enc -d -aes-256-cbc -nosalt -K ") + PERSISTENT_KEY_HEX + " -iv 0 -in " + testbundle::quote(documents + "/highscores.lua") + " -out " + testbundle::quote(plain), &output))
		<< output;
	const std::string check = root + "/check.lua";
	testbundle::writeFile(check,
		"local t = {}\n"
		"local chunk = assert(loadfile([[" +
			plain +
			"]]))\n"
			"setfenv(chunk, t)\n"
			"chunk()\n"
			"assert(t.best == 0.1, 'best')\n"
			"assert(t.name == 'a\"b\\n', 'name')\n"
			"assert(t.levels[2] == 2.5 and t.levels[3].deep == true, 'levels')\n"
			"print('checked')\n");
	// A separate Lua interpreter with float numbers runs the deciphered text inside an empty
	// environment. This checks that every value reads back exactly, 0.1 included.
	ASSERT_EQ(0, testbundle::run(std::string("'") + FLINDOR_LUA_INTERPRETER + "' " + testbundle::quote(check), &output))
		<< output << testbundle::readFile(plain);
	EXPECT_EQ("checked\n", output);
}

TEST_F(GameLuaTest, ASaveWithoutItsTableKeepsTheOldFile)
{
	testbundle::writeFile(documents + "/settings.lua", "the old save");
	testbundle::writeFile(documents + "/bi_data.lua", "the old data");
	makeGame();
	LogCatcher log;
	// settings is set to nil and bi_data to a number, so neither is a table. Each save is skipped
	// with a warning, and the plain save of the missing table writes nothing.
	run("settings = nil; bi_data = 5; saveLuaFile('settings.lua', 'settings', true); saveLuaFile('plain.lua', 'nothing', false)");
	EXPECT_EQ("the old save", testbundle::readFile(documents + "/settings.lua"));
	EXPECT_FALSE(std::filesystem::exists(bundle + "/data_ipad/plain.lua"));
	EXPECT_TRUE(log.has(lang::log::WARNING, "Not saving settings.lua")) << log.text();
	// The destructor's saves also skip the tables that are not tables, so both old files keep
	// their text.
	game = nullptr; // the destructor's saves find no tables either
	EXPECT_EQ("the old save", testbundle::readFile(documents + "/settings.lua"));
	EXPECT_EQ("the old data", testbundle::readFile(documents + "/bi_data.lua"));
}

TEST_F(GameLuaTest, APlainSaveWritesTableTextIntoTheDataFolder)
{
	makeGame();
	// A plain save writes readable table text straight into the bundle's data folder, without
	// enciphering it.
	run("level = {name = 'one', count = 3}; saveLuaFile('one.lua', 'level', false)");
	const std::string text = testbundle::readFile(bundle + "/data_ipad/one.lua");
	EXPECT_NE(std::string::npos, text.find("name = \"one\"")) << text;
	EXPECT_NE(std::string::npos, text.find("count = 3")) << text;
	EXPECT_TRUE(namesStartingWith(bundle + "/data_ipad", "one.lua.").empty()) << "a temporary file was left";
	// No folder is made for a save: the write fails and leaves nothing behind.
	EXPECT_THROW(run("saveLuaFile('levels/two.lua', 'level', false)"), io::IOException);
	EXPECT_FALSE(std::filesystem::exists(bundle + "/data_ipad/levels"));
}

TEST_F(GameLuaTest, ASaveThatDoesNotReadIsMovedAsideBeforeItIsSavedOver)
{
	// A save the game wrote, to damage in the ways a save gets damaged.
	std::vector<unsigned char> good;
	{
		// good is a save written under the persistent key. The other cases damage it or replace it
		// in different ways.
		const std::string text = "volume = 0.75\nlevels = {1, 2, 3}\n";
		ASSERT_TRUE(files::encrypt(keyBytes(PERSISTENT_KEY_HEX), std::vector<unsigned char>(text.begin(), text.end()), good));
	}
	std::vector<unsigned char> otherKey;
	{
		const std::string text = "volume = 0.75\n";
		ASSERT_TRUE(files::encrypt(keyBytes("0f0e0d0c0b0a09080706050403020100ffeeddccbbaa99887766554433221100"), std::vector<unsigned char>(text.begin(), text.end()), otherKey));
	}
	std::vector<unsigned char> flipped = good;
	// One bit flipped 20 bytes from the end corrupts the ciphertext of the good save.
	flipped[flipped.size() - 20] ^= 0x04;
	// Dropping the last five bytes makes the ciphertext length fit no whole number of blocks.
	const std::vector<unsigned char> truncated(good.begin(), good.end() - 5);
	std::vector<unsigned char> handEdited;
	{
		// The doubled comma deciphers fine but fails to parse as table text.
		const std::string text = "volume = 0.75\nlevels = {1, 2,, 3}\n";
		ASSERT_TRUE(files::encrypt(keyBytes(PERSISTENT_KEY_HEX), std::vector<unsigned char>(text.begin(), text.end()), handEdited));
	}
	const std::string plainText = "volume = 0.75\n";
	const struct
	{
		const char* what;
		std::vector<unsigned char> bytes;
		const char* reason;
		// The byScript cases save twice from the script before the exit save. This shows the
		// unreadable file is moved aside only once, before the first save over it.
		bool byScript; // saved over by the script (a won level) rather than at exit
	} cases[] = {
		{"another key", otherKey, "", false},
		{"a flipped bit", flipped, "", true},
		{"truncated", truncated, "deciphers under no key", false},
		{"hand-edited", handEdited, "its text does not read", true},
		{"plain text", std::vector<unsigned char>(plainText.begin(), plainText.end()), "deciphers under no key", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Each case starts from an empty documents folder, so aside files from an earlier case
		// cannot be counted.
		std::filesystem::remove_all(documents);
		std::filesystem::create_directories(documents);
		const std::string file = c.byScript ? "highscores.lua" : "settings.lua";
		const std::string table = c.byScript ? "highscores" : "settings";
		const std::string original(c.bytes.begin(), c.bytes.end());
		testbundle::writeFile(documents + "/" + file, original);
		LogCatcher log;
		makeGame();
		// The damaged save reads as an empty table, so the game starts with no settings.
		EXPECT_EQ(0, game->getTable(table).size()) << "a save that does not read reads as empty";
		run(table + ".volume = 0.5");
		if (c.byScript)
			run("saveLuaFile('" + file + "', '" + table + "', true); saveLuaFile('" + file + "', '" + table + "', true)");
		game = nullptr; // the exit's saves

		const std::vector<std::string> aside = namesStartingWith(documents, file + ".unreadable-");
		ASSERT_EQ(1u, aside.size()) << "moved aside once, before the first save over it";
		// The aside name adds ".unreadable-" (12 characters) and a timestamp of 16 characters, 28
		// in all, to the file name.
		EXPECT_EQ(file.size() + 28, aside[0].size()) << aside[0]; // <name>.unreadable-20240518T101502Z
		EXPECT_EQ(original, testbundle::readFile(documents + "/" + aside[0])) << "kept whole";
		EXPECT_NE(std::string::npos, readPersistent(file, keyBytes(PERSISTENT_KEY_HEX)).find("volume = 0.5"));
		int errors = 0;
		for (const lang::log::Event& e : log.events())
		{
			if (e.priority != lang::log::ERROR)
				continue;
			++errors;
			// Each error names the file's path, the reason it could not be read and the name it
			// was moved to. The loop also checks that neither key's hex text is in the message.
			EXPECT_NE(std::string::npos, e.message.find(documents + "/" + file + " could not be read (")) << e.message;
			EXPECT_NE(std::string::npos, e.message.find(c.reason)) << e.message;
			EXPECT_NE(std::string::npos, e.message.find(aside[0])) << e.message;
			for (const char* key : {PERSISTENT_KEY_HEX, BUNDLE_KEY_HEX})
				EXPECT_EQ(std::string::npos, e.message.find(key)) << "a key never reaches the log";
		}
		// Exactly one error is logged per damaged file, however many saves follow.
		EXPECT_EQ(1, errors) << log.text();
	}

	// A save that reads is simply replaced.
	std::filesystem::remove_all(documents);
	std::filesystem::create_directories(documents);
	// The good save reads back, so nothing is moved aside when the exit writes over it.
	testbundle::writeFile(documents + "/settings.lua", std::string(good.begin(), good.end()));
	makeGame();
	EXPECT_FLOAT_EQ(0.75f, game->getTable("settings").getNumber("volume"));
	game = nullptr;
	EXPECT_TRUE(namesStartingWith(documents, "settings.lua.").empty());
}

TEST_F(GameLuaTest, ASaveThatCannotBeCommittedRaisesToTheScript)
{
	// A folder under the save's name: the final rename cannot replace it.
	std::filesystem::create_directories(documents + "/highscores.lua");
	// Folders stand where both saves would be renamed to, so the final rename fails.
	std::filesystem::create_directories(documents + "/settings.lua");
	makeGame();
	try
	{
		run("highscores.best = 3; saveLuaFile('highscores.lua', 'highscores', true)");
		ADD_FAILURE() << "the failed save was reported as success";
	}
	catch (const io::IOException& e)
	{
		// The script's save raises an IOException whose message holds the path and the system's
		// reason.
		EXPECT_EQ("Cannot save " + documents + "/highscores.lua: Is a directory", std::string(e.what()));
	}
	LogCatcher log;
	// At exit the settings save fails the same way. There the failure is logged, and nothing is
	// raised out of the destructor.
	game = nullptr; // the exit's save of "settings.lua" fails the same way: logged
	EXPECT_TRUE(log.has(lang::log::ERROR, "Cannot save " + documents + "/settings.lua: Is a directory")) << log.text();
	EXPECT_TRUE(std::filesystem::is_directory(documents + "/highscores.lua"));
	// Only the three names are left: no temporary file survives either failed rename. The folders
	// stay in place.
	EXPECT_EQ((std::vector<std::string>{"bi_data.lua", "highscores.lua", "settings.lua"}), namesStartingWith(documents, ""));
}

TEST_F(GameLuaTest, TableTextThatRunsForeverFailsLikeABrokenFile)
{
	// Guards the test itself: without the limit the reads below never end.
	alarm(120);
	// The settings text loops forever, and the bi_data text runs a billion iterations. Both must
	// be stopped by the instruction limit and read as empty tables.
	writePersistent("settings.lua", "while true do end\n", keyBytes(PERSISTENT_KEY_HEX));
	writePersistent("bi_data.lua", "local t = {}\nfor i = 1, 1e9 do t[i % 7] = i end\n", keyBytes(PERSISTENT_KEY_HEX));
	pack("scripts/endless.lua", "x = 1\nwhile true do end\n");
	pack("scripts/levelend.lua", "repeat local a = 1 until false\n");
	LogCatcher log;
	makeGame();
	EXPECT_EQ(0, game->getTable("settings").size());
	EXPECT_EQ(0, game->getTable("bi_data").size());
	// The warning names the limit of 50000000 instructions.
	EXPECT_TRUE(log.has(lang::log::WARNING, "runs more than 50000000 instructions")) << log.text();

	// Bundle files that never end fail the same way. The named table stays nil, and the target's
	// field is never set.
	run("loadLuaFile('scripts/endless.lua', 'endless')");
	EXPECT_TRUE(game->isNil("endless"));
	EXPECT_TRUE(log.has(lang::log::WARNING, "Unable to load lua file scripts/endless.lua")) << log.text();
	run("target = {}; loadLuaFileToObject('scripts/levelend.lua', target, 'field')");
	EXPECT_TRUE(game->getTable("target").isNil("field"));
	// The alarm is cancelled once the endless reads are past.
	alarm(0);

	// Real table text is far below the limit, and the game goes on reading files.
	pack("scripts/real.lua", "a = {}\nfor i = 1, 100000 do a[i] = i * 2 end\n");
	// 100000 iterations are far below the instruction limit, so the file reads fully: a[100000] is
	// 200000.
	run("loadLuaFile('scripts/real.lua', 'real')");
	EXPECT_FLOAT_EQ(200000.0f, game->getTable("real").getTable("a").getNumber(100000));
}

TEST_F(GameLuaTest, APersistentSaveIsNoLargerThanTheReaderTakes)
{
	// The largest text whose enciphered file the reader still takes, one byte more, and far more.
	const size_t fits = files::largestPlainSize(files::GameFiles::MAX_PERSISTENT_FILE_SIZE);
	// fits is the largest plain size whose ciphertext is exactly the reader's limit. One byte more
	// goes past the limit.
	ASSERT_EQ(size_t(files::GameFiles::MAX_PERSISTENT_FILE_SIZE), files::cipherSize(fits));
	ASSERT_LT(size_t(files::GameFiles::MAX_PERSISTENT_FILE_SIZE), files::cipherSize(fits + 1));
	// The saved text is the field name, equals sign, quotes and line feed around the string, 7
	// bytes. A string of n - 7 characters therefore gives a text of exactly n bytes.
	const std::string line = "s = \"\"\n"; // the text of the one field around its string
	makeGame();
	run("highscores.best = 3; saveLuaFile('highscores.lua', 'highscores', true)");
	const std::string old = testbundle::readFile(documents + "/highscores.lua");
	const struct
	{
		const char* what;
		size_t text;
	} tooLarge[] = {
		{"one byte past the limit", fits + 1},
		{"66 MB", size_t(66) << 20}, // the 69 MB file that used to be written and then refused
	};
	for (const auto& c : tooLarge)
	{
		SCOPED_TRACE(c.what);
		run("highscores = {}");
		// The string is set from C++, so the script does not have to build it.
		game->getTable("highscores").setString("s", std::string(c.text - line.size(), 'x'));
		try
		{
			run("saveLuaFile('highscores.lua', 'highscores', true)");
			ADD_FAILURE() << "a save the reader refuses was taken";
		}
		catch (const io::IOException& e)
		{
			// The refusal names the file and the largest text size the game reads back.
			EXPECT_EQ("Cannot save " + documents + "/highscores.lua: The table text is longer than " + std::to_string(fits) +
					" bytes, more than the game reads back",
				std::string(e.what()));
		}
		// A refused save leaves the earlier file byte for byte.
		EXPECT_EQ(old, testbundle::readFile(documents + "/highscores.lua")) << "the old file stays";
	}

	// Exactly at the limit: saved, and read back whole.
	run("highscores = {}");
	// At exactly fits bytes of text the file is exactly MAX_PERSISTENT_FILE_SIZE bytes long, and
	// the reader takes it back whole.
	game->getTable("highscores").setString("s", std::string(fits - line.size(), 'x'));
	run("saveLuaFile('highscores.lua', 'highscores', true)");
	EXPECT_EQ(size_t(files::GameFiles::MAX_PERSISTENT_FILE_SIZE), std::filesystem::file_size(documents + "/highscores.lua"));
	std::string failure;
	// Reading it back reports no failure. Because it reads, nothing is moved aside.
	const lua::LuaTable back = game->files().gameFiles().loadPersistent("highscores.lua", &failure);
	EXPECT_EQ("", failure);
	EXPECT_EQ(fits - line.size(), back.getString("s").size());
	EXPECT_TRUE(namesStartingWith(documents, "highscores.lua.").empty()) << "it read: nothing is moved aside";
}

TEST_F(GameLuaTest, ASaveOfSharedSubtablesStopsAtTheLimitAndTheGameGoesOn)
{
	makeGame();
	run("highscores.best = 3; saveLuaFile('highscores.lua', 'highscores', true)");
	const std::string old = testbundle::readFile(documents + "/highscores.lua");
	// 2^40 paths to the leaf: the text doubles with each level.
	run("local t = {leaf = 'x'} for i = 1, 40 do t = {a = t, b = t} end; highscores.shared = t"
		"; objects.world = {}; objects.joints = t");
	// The plain saves and the levels stop the same way at their larger limit (the writer's own test covers the limit).
	const char* const saves[] = {
		"saveLuaFile('highscores.lua', 'highscores', true)",
		"json = exportLuaTableAsJSON('highscores')",
	};
	// The nested table has 2^40 paths to its leaf, so writing it out as text doubles with each
	// level. The persistent save and the JSON export both stop with "text is longer than" instead
	// of running out of memory.
	for (const char* save : saves)
	{
		try
		{
			run(save);
			ADD_FAILURE() << save << " returned";
		}
		catch (const io::IOException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find("text is longer than")) << save << ": " << e.what();
		}
	}
	EXPECT_EQ(old, testbundle::readFile(documents + "/highscores.lua"));
	// The failed export raises before json is assigned, so json stays nil.
	EXPECT_TRUE(game->isNil("json"));

	// The game goes on saving what fits.
	run("highscores.shared = nil; highscores.best = 4; saveLuaFile('highscores.lua', 'highscores', true)");
	EXPECT_NE(std::string::npos, readPersistent("highscores.lua", keyBytes(PERSISTENT_KEY_HEX)).find("best = 4"));
}

TEST_F(GameLuaTest, ASaveItsReaderCouldNotCompileIsRefusedAndTheOldFileStays)
{
	makeGame();
	run("highscores.best = 3; saveLuaFile('highscores.lua', 'highscores', true)"
		"; plain = {best = 3}; saveLuaFile('plain.lua', 'plain', false)");
	const std::string oldSave = testbundle::readFile(documents + "/highscores.lua");
	const std::string oldPlain = testbundle::readFile(bundle + "/data_ipad/plain.lua");
	// Each is far below the size limit, but past one of the parser's own.
	const struct
	{
		// Each case stays far below the size limit but breaks a limit of the Lua parser. The
		// writer must compile the text before replacing anything.
		const char* what;
		const char* table;
		const char* reason;
	} cases[] = {
		{"distinct numbers", "big = {} for i = 1, 270000 do big[i] = i + 0.5 end", "constant table overflow"},
		{"distinct strings", "big = {} for i = 1, 265000 do big[i] = 's' .. i end", "constant table overflow"},
		// Items of a list wait in registers until fifty are stored.
		{"deep lists",
			"local function list(depth) local t = {} for i = 1, 49 do t[i] = i end"
			" if depth > 1 then t[50] = list(depth - 1) end return t end; big = list(6)",
			"function or expression too complex"},
	};
	const char* const saves[] = {
		"saveLuaFile('highscores.lua', 'highscores', true)",
		"saveLuaFile('plain.lua', 'plain', false)",
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// The same big table is put in both the persistent and the plain table, so both kinds of
		// save are checked.
		run(std::string(c.table) + "; highscores.big = big; plain.big = big");
		for (const char* save : saves)
		{
			try
			{
				run(save);
				ADD_FAILURE() << save << " returned";
			}
			catch (const io::IOException& e)
			{
				const std::string message = e.what();
				// The refusal says the text would not read back and quotes the parser's own
				// reason.
				EXPECT_NE(std::string::npos, message.find("would not read back")) << save << ": " << message;
				EXPECT_NE(std::string::npos, message.find(c.reason)) << save << ": " << message;
			}
		}
		// Compared whole, not printed: the text of a written save is megabytes.
		EXPECT_TRUE(oldSave == testbundle::readFile(documents + "/highscores.lua")) << "the persistent save was replaced";
		EXPECT_TRUE(oldPlain == testbundle::readFile(bundle + "/data_ipad/plain.lua")) << "the plain save was replaced";
	}

	// What reads back is saved, and the next start reads it.
	run("highscores.big = nil; highscores.list = {} for i = 1, 20000 do highscores.list[i] = i + 0.5 end"
		"; saveLuaFile('highscores.lua', 'highscores', true)");
	// 20000 fractional numbers are below the constant limit. After a restart the saved list is
	// read back.
	game = nullptr;
	LogCatcher log;
	makeGame();
	EXPECT_FLOAT_EQ(20000.5f, game->getTable("highscores").getTable("list").getNumber(20000)) << log.text();
}

TEST_F(GameLuaTest, TableTextReachesNoStringMethods)
{
	// The settings text calls a string method, so reading it fails and settings loses name.
	// bi_data has no such call and reads normally.
	writePersistent("settings.lua", "volume = 0.5\nname = (\"ab\"):upper()\n", keyBytes(PERSISTENT_KEY_HEX));
	writePersistent("bi_data.lua", "launches = 2\n", keyBytes(PERSISTENT_KEY_HEX));
	pack("scripts/strings.lua", "n = #(\"abc\"):rep(2)\n");
	pack("scripts/plain.lua", "n = #\"abc\" .. \"d\"\n");
	pack("levels/strings.lua", "world = {}\nmark = (\"x\"):rep(3)\n");
	pack("levels/plain.lua", "world = {}\nmark = \"plain\"\n");
	LogCatcher log;
	makeGame();
	EXPECT_TRUE(game->getTable("settings").isNil("name"));
	EXPECT_FLOAT_EQ(2.0f, game->getTable("bi_data").getNumber("launches"));
	run("up = ('abc'):upper()");
	// Taking the methods away from table text must not take them from the game's own scripts.
	EXPECT_EQ("ABC", game->getString("up")) << "the game's scripts keep their string methods";

	run("loadLuaFile('scripts/strings.lua', 'strings'); holder = {}; loadLuaFileToObject('scripts/strings.lua', holder, 'x')"
		"; loadLuaFile('scripts/plain.lua', 'plain')");
	// scripts/strings.lua fails as a named table file, so strings stays nil. plain.lua joins with
	// no method and gives "3d".
	EXPECT_TRUE(game->isNil("strings"));
	EXPECT_EQ("3d", game->getTable("plain").getString("n"));
	// Code read into a native object's table or the game table itself sees
	// the game's globals, string library included, and keeps its methods.
	EXPECT_FLOAT_EQ(6.0f, game->getTable("holder").getTable("x").getNumber("n"));
	// Read into the game table itself, the same file sees the game's string library and gives 6.
	run("loadLuaFile('scripts/strings.lua', '')");
	EXPECT_FLOAT_EQ(6.0f, game->getNumber("n"));
	// The level that calls a string method fails with a warning, so the plain level's mark stays
	// published.
	run("scriptPath = 'defs'; loadLevel('levels/plain'); loadLevel('levels/strings')");
	EXPECT_EQ("plain", game->getTable("loadedObjects").getString("mark")) << "the level that calls a string method fails";
	EXPECT_TRUE(log.has(lang::log::WARNING, "levels/strings.lua")) << log.text();
	run("up = ('abc'):lower() .. _G.string.format('%d', 5)");
	EXPECT_EQ("abc5", game->getString("up"));

	// Read as empty: moved aside before the next save.
	game = nullptr;
	// The settings that read as empty are moved aside at the exit's save.
	EXPECT_EQ(1u, namesStartingWith(documents, "settings.lua.unreadable-").size());
}

TEST_F(GameLuaTest, ASlowPatternInTableTextFailsAtOnce)
{
	// Guards the test itself: with the string methods in reach the read below takes ages.
	alarm(120);
	// The pattern of 26 optional "a*" against 26 a's with no b backtracks combinatorially. With
	// string methods available it would run far past the alarm.
	const std::string slow = "x = (\"a\"):rep(26):find((\"a*\"):rep(26) .. \"b\")\n";
	writePersistent("settings.lua", slow, keyBytes(PERSISTENT_KEY_HEX));
	pack("scripts/slow.lua", slow);
	pack("levels/slow.lua", "world = {}\n" + slow);
	makeGame();
	EXPECT_EQ(0, game->getTable("settings").size());
	run("loadLuaFile('scripts/slow.lua', 'slow'); scriptPath = 'defs'; loadLevel('levels/slow')");
	EXPECT_TRUE(game->isNil("slow"));
	// The level either publishes nothing or publishes no x.
	EXPECT_TRUE(game->isNil("loadedObjects") || game->getTable("loadedObjects").isNil("x"));
	alarm(0);
}

TEST_F(GameLuaTest, TableTextThatGrowsOrComparesLongStringsFailsInBoundedMemoryAndTime)
{
	// Guards the test itself: without the bounds the reads below ask for
	// gigabytes or run for hours.
	alarm(120);
	const struct
	{
		const char* what;
		std::string text;
		const char* failure;
	} cases[] = {
		// Each join is one instruction: 8 GiB after a hundred of them.
		{"growing", "s = \"a\" for i = 1, 33 do s = s .. s end\n", "not enough memory"},
		// Each comparison of two 4 MiB strings is one instruction too.
		{"comparing",
			"s = \"a\" for i = 1, 22 do s = s .. s end\nlocal u = s .. \"b\"\nfor i = 1, 10000000 do local _ = s < u end\n",
			"runs longer than"},
	};
	// The time limit is lowered to half a second so the comparing case fails quickly. It is set
	// back at the end so later tests see the default.
	files::GameFiles::setTableTextTimeLimit(0.5);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// volume is assigned before the failing part, so the warning shows the load failed
		// partway.
		writePersistent("settings.lua", "volume = 0.5\n" + c.text, keyBytes(PERSISTENT_KEY_HEX));
		pack("levels/big.lua", "world = {}\n" + c.text);
		LogCatcher log;
		makeGame();
		// What the text assigned before it failed stays, as with any broken text.
		EXPECT_TRUE(log.has(lang::log::WARNING, "Load failed: settings.lua")) << log.text();
		EXPECT_TRUE(log.has(lang::log::WARNING, c.failure)) << log.text();
		run("scriptPath = 'defs'; loadLevel('levels/big')");
		// The level with the same text fails too: loadedObjects either does not exist or has no s.
		EXPECT_TRUE(game->isNil("loadedObjects") || game->getTable("loadedObjects").isNil("s"));
		EXPECT_TRUE(log.has(lang::log::WARNING, "levels/big.lua")) << log.text();
		run("t = ('ab'):rep(2)");
		EXPECT_EQ("abab", game->getString("t")) << "the game goes on with its string methods";
		// Each case needs a fresh game, so it starts again from the file on disk.
		game = nullptr;
	}
	files::GameFiles::setTableTextTimeLimit(files::GameFiles::MAX_TABLE_TEXT_SECONDS);
	alarm(0);
}

TEST_F(GameLuaTest, FileNamesFromScriptsCannotLeaveTheirFolder)
{
	pack("scripts/there.lua", "x = 1");
	testbundle::writeFile(root + "/outside.lua", "x = 1");
	makeGame();
	run("t = {a = 1}");
	const char* const calls[] = {
		"saveLuaFile(%s, 't', true)",
		"saveLuaFile(%s, 't', false)",
		"checkForLuaFile(%s)",
		"loadLuaFile(%s, 'loaded')",
		"loadLuaFileToObject(%s, t, 'loaded')",
		"createDirectory(%s)",
		"checkDirectory(%s)",
	};
	const char* const names[] = {
		"'../x'", "'../../x'", "'../outside.lua'", "'../../../../../../../../etc/passwd'", "'/etc/passwd'",
		"'scripts/../../x'", "'a//b'", "'scripts/'", "''", "'a\\\\b'", "'scripts/there.lua\\0.txt'", "'a\\0b'"};
	for (const char* call : calls)
	{
		// The method name is the text before the parenthesis. It must open the error message.
		const std::string method(call, std::string(call).find('('));
		for (const char* name : names)
		{
			std::string code = call;
			// The single %s is replaced by the quoted name. In the Lua text '\\\\' becomes one
			// backslash, and '\\0' becomes a NUL byte inside the name.
			code.replace(code.find("%s"), 2, name);
			try
			{
				run(code);
				ADD_FAILURE() << code << " returned";
			}
			catch (const lua::LuaException& e)
			{
				const std::string message = e.what();
				// Every refusal starts with "<method>: a file name cannot ", so it is raised
				// before the file system is touched.
				EXPECT_EQ(0u, message.find(method + ": a file name cannot ")) << code << ": " << message;
				EXPECT_NE(std::string::npos, message.find("Call stack")) << code << ": " << message;
			}
		}
	}
	// None of the escaping names created a file above the test's folders.
	EXPECT_FALSE(std::filesystem::exists(root + "/x"));
	EXPECT_FALSE(std::filesystem::exists(bundle + "/x"));
	EXPECT_FALSE(std::filesystem::exists(documents + "/../x"));
	EXPECT_TRUE(game->isNil("loaded"));
	EXPECT_TRUE(game->getTable("t").isNil("loaded"));

	// Names inside their folder work as before.
	run("there = checkForLuaFile('scripts/there.lua'); saveLuaFile('mine.lua', 't', true); createDirectory('saves')"
		"; folder = checkDirectory('saves')");
	// Names inside their folder still work: a bundle check, a persistent save and a folder
	// creation.
	EXPECT_TRUE(game->getBoolean("there"));
	EXPECT_TRUE(std::filesystem::exists(documents + "/mine.lua"));
	EXPECT_FALSE(game->getBoolean("folder"));
}

TEST_F(GameLuaTest, TablesCrossAsJSON)
{
	makeGame();
	run("data = {a = 1, list = {true, 'x'}}; json = exportLuaTableAsJSON('data'); none = exportLuaTableAsJSON('missing')"
		"; target = {}; importJSONToLuaTable('{\"b\": 2, \"c\": [1, 2]}', 'target'); importJSONToLuaTable('{broken', 'target')"
		"; importJSONToLuaTable('{\"b\": 3}', 'missing')");
	const std::string json = game->getString("json");
	// The export is compact JSON with no spaces; arrays keep their order.
	EXPECT_NE(std::string::npos, json.find("\"a\":1")) << json;
	EXPECT_NE(std::string::npos, json.find("\"list\":[true,\"x\"]")) << json;
	// Exporting a table that does not exist gives an empty string.
	EXPECT_EQ("", game->getString("none"));
	// The broken JSON leaves target as the first import filled it. Importing into a name that
	// holds no table creates nothing.
	EXPECT_FLOAT_EQ(2.0f, game->getTable("target").getNumber("b"));
	EXPECT_FLOAT_EQ(2.0f, game->getTable("target").getTable("c").getNumber(2));
	EXPECT_TRUE(game->isNil("missing"));
	run("checked = checkDirectory('x'); createDirectory('x')");
	// checkDirectory returns a real false for a missing folder.
	EXPECT_TRUE(game->isBoolean("checked") && !game->getBoolean("checked"));
}

TEST_F(GameLuaTest, PrintGlobalsLogsTheFieldsThatAreNoFunctions)
{
	makeGame();
	LogCatcher log;
	run("checkForUpdates(); checkForUpdates(); printGlobals()");
	// printGlobals logs field names and values but leaves out the native methods.
	EXPECT_TRUE(log.has(lang::log::DEBUG, "Name: screenWidth")) << log.text();
	EXPECT_TRUE(log.has(lang::log::DEBUG, "Name: keyPressed")) << log.text();
	EXPECT_TRUE(log.has(lang::log::DEBUG, "Number: 0.000000")) << "the object's own slot [0]\n"
															   << log.text();
	EXPECT_FALSE(log.has(lang::log::DEBUG, "Name: setBGColor")) << log.text();
}

TEST_F(GameLuaTest, ParticleMethodsReachTheParticleSystem)
{
	makeGame();
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC).get());
	sheet->createSprite("dot", 0, 0, 8, 8, 4, 4);
	resources->addSpriteSheet("dots", sheet.get());
	run("particleTable = { particles = { dot = { sprites = { 'dot' }, lifeTime = 1, minScaleBegin = 1, maxScaleBegin = 1 } } }"
		"; function update() end; function removeBlocks() end"
		"; _G.particles.addParticles('dot', 10, 0, -1, 0, 0, 0, 2, true)"
		"; _G.particles.addParticles('dot', 1, 0, -1, 0, 0, 0, 0, true)");
	// The first call adds ten level particles and the second adds none, so ten are counted.
	ASSERT_EQ(10u, game->particles().levelParticles().size());

	run("drawLevelParticlesNative(1.5); drawLevelParticlesNative(2)");
	// Two draws at different values together draw the ten particles once each.
	EXPECT_EQ(10, context.log.count("Image::drawUV"));
	run("enableInGameParticlesNative(false); drawLevelParticlesNative(1); drawLevelParticlesNative(2)");
	// With in-game particles switched off, level particle draws add nothing.
	EXPECT_EQ(10, context.log.count("Image::drawUV")) << "switched off";
	EXPECT_FALSE(game->gameParticles().inGameParticlesEnabled());

	run("setMenuParticlesScale(2); drawMenuParticlesNative()");
	// The menu particles draw at the set scale.
	EXPECT_EQ(2.0f, game->particles().getMenuScale());
	EXPECT_EQ(11, context.log.count("Image::drawUV"));
	// A menu scale of 100 and a NaN time step are refused.
	EXPECT_THROW(run("setMenuParticlesScale(100)"), lua::LuaException);
	EXPECT_THROW(run("updateMenuParticlesNative(0/0)"), lua::LuaException);
	run("updateMenuParticlesNative(2)");
	EXPECT_TRUE(game->particles().menuParticles().empty());

	// The frame ages the game and level particles while the physics is enabled.
	game->update(5.0f);
	// A 5-second update with the physics off does not age the particles.
	EXPECT_EQ(10u, game->particles().levelParticles().size());
	run("setPhysicsEnabled(true)");
	game->update(0.5f);
	// With the physics on, 0.5 seconds is still under the lifetime of 1. The next 0.75 seconds
	// makes 1.25 in all, and every particle expires.
	EXPECT_EQ(10u, game->particles().levelParticles().size());
	game->update(0.75f);
	EXPECT_TRUE(game->particles().levelParticles().empty());
}

TEST_F(GameLuaTest, OneDynamicHandlerIsStoredUnderAFreeName)
{
	makeGame();
	game->setString("imagePath", "images");
	// A name that already holds a native method is refused.
	EXPECT_THROW(run("createDynamicHandler('print')"), lua::LuaException) << "the name holds a method";
	run("createDynamicHandler('assets')");
	ASSERT_TRUE(game->isTable("assets"));
	run("assets.setselector(function() return 'hd' end); assets.addreq{ menu = { sheets = { 'm' } } }"
		"; assets.queueload('menu')");
	ASSERT_EQ(1, resources->queueSize());
	// The queued file name joins imagePath, the selector's answer and the sheet name: "images",
	// "hd" and "m" give "images/hd/m.dat".
	EXPECT_EQ("images/hd/m.dat", resources->getQueue()[0].name);
	try
	{
		run("createDynamicHandler('more')");
		ADD_FAILURE() << "a second handler was made";
	}
	catch (const lua::LuaException& e)
	{
		// Only one handler may exist. The second call raises and leaves its name nil.
		EXPECT_EQ(0u, std::string(e.what()).find("Dynamic asset handler already initialized")) << e.what();
	}
	EXPECT_TRUE(game->isNil("more"));
}

} // namespace

// Levels: the definition tables and the level file, and the editor's save.

namespace
{

/** The debug lines of the log that start with one of the prefixes, without their line ends. */
std::vector<std::string> debugLines(LogCatcher& log, const std::vector<std::string>& prefixes)
{
	std::vector<std::string> lines;
	// Each message is checked against every prefix in turn. Only DEBUG messages count, and
	// trailing line feeds are removed so the lines compare as written.
	for (const lang::log::Event& e : log.events())
	{
		for (const std::string& prefix : prefixes)
		{
			if (e.priority == lang::log::DEBUG && e.message.compare(0, prefix.size(), prefix) == 0)
			{
				std::string line = e.message;
				while (!line.empty() && line.back() == '\n')
					line.pop_back();
				lines.push_back(line);
			}
		}
	}
	return lines;
}

} // namespace

TEST_F(GameLuaTest, LoadLevelReadsTheDefinitionsInOrderThenTheLevel)
{
	pack("defs/materials.lua", "wood = {density = 0.5}\n");
	pack("defs/blocks_wood.lua", "planks = {{definition = 'plank', w = 2}, {definition = 'beam', w = 4}}\n");
	pack("defs/groups.lua", "castle = {'plank'}\n");
	pack("levels/one.lua", "filename = 'one.lua'\nworld = {a = {x = 1, y = 2, definition = 'plank'}}\n");
	makeGame();
	LogCatcher log;
	// setMaxTranslation is called before loadLevel so the check below shows whether loading resets
	// the value.
	run("scriptPath = 'defs'; setMaxTranslation(5); loadLevel('levels/one')");

	const std::vector<std::string> expected = {"Loading materials...", "Loading damageFactors...", "Loading targets...",
		"Loading levelgoals...", "Loading scoreobjects...", "Loading projectiles...", "Loading hazard blocks...",
		"Loading wood blocks...", "Loading steel blocks...", "Loading glass blocks...", "Loading misc blocks...",
		"Loading static blocks...", "Loading static fragile blocks...", "Loading decoration blocks...", "Loading themes...",
		"Loading groups...", "Removing physics objects...", "Loading level from file..."};
	// The definition files are read in this fixed order, then the physics objects are removed, and
	// only then is the level file read.
	EXPECT_EQ(expected, debugLines(log, {"Loading", "Removing"}));
	// A missing definition file is logged and skipped, and loading goes on.
	EXPECT_TRUE(log.has(lang::log::WARNING, "Unable to load lua file defs/targets.lua")) << "a missing file is logged and skipped";

	const lua::LuaTable blockTable = game->getTable("blockTable");
	// blockTable holds a Ground block that comes with no definition file, along with the packed
	// materials, blocks and groups.
	EXPECT_EQ("immovable", blockTable.getTable("blocks").getTable("Ground").getString("material"));
	EXPECT_EQ("box", blockTable.getTable("blocks").getTable("Ground").getString("type"));
	EXPECT_EQ("planks", blockTable.getTable("blocks").getTable("beam").getString("group"));
	// beam is the second entry of the planks list, so its index is 2 and its group is "planks".
	EXPECT_FLOAT_EQ(2.0f, blockTable.getTable("blocks").getTable("beam").getNumber("index"));
	EXPECT_FLOAT_EQ(0.5f, blockTable.getTable("materials").getTable("wood").getNumber("density"));
	EXPECT_EQ("plank", blockTable.getTable("groups").getTable("castle").getString(1));
	EXPECT_FLOAT_EQ(2.0f, game->getTable("loadedObjects").getTable("world").getTable("a").getNumber("y"));
	// Loading sets the maximum translation to 2, replacing the 5 set before. The squared value
	// follows at 4.
	EXPECT_FLOAT_EQ(2.0f, b2_maxTranslation);
	EXPECT_FLOAT_EQ(4.0f, b2_maxTranslationSquared);
	// The world no longer reports a level loading once loadLevel returns.
	EXPECT_FALSE(game->physicsWorld().isLevelLoading());
}

TEST_F(GameLuaTest, ALevelFileThatNamesAnotherLevelIsNotPublished)
{
	// A level without a filename field is accepted.
	pack("levels/one.lua", "world = {}\nmark = 'one'\n"); // no "filename": accepted
	pack("levels/two.lua", "filename = 'one.lua'\nmark = 'two'\n");
	makeGame();
	run("scriptPath = 'defs'; loadLevel('levels/one')");
	EXPECT_EQ("one", game->getTable("loadedObjects").getString("mark"));

	LogCatcher log;
	run("createBox('box', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 0); loadLevel('levels/two')");
	// A level whose filename field names another file is refused and logs "Unable to load level.".
	EXPECT_EQ(1u, debugLines(log, {"Unable to load level."}).size());
	EXPECT_EQ("one", game->getTable("loadedObjects").getString("mark")) << "the previous level stays";
	// The box made before the refused load is gone: the world is emptied even though the level
	// fails.
	EXPECT_TRUE(game->physicsWorld().objects().empty());
	EXPECT_EQ(0, game->physicsWorld().world().GetBodyCount()) << "the world is emptied even when the level fails";

	run("createBox('box', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 0); loadLevel('levels/missing')");
	// A missing level is refused the same way and also empties the world.
	EXPECT_EQ(2u, debugLines(log, {"Unable to load level."}).size());
	EXPECT_EQ(0, game->physicsWorld().world().GetBodyCount());
}

TEST_F(GameLuaTest, ALevelChangeEmptiesTheTrajectoriesAndParticles)
{
	pack("levels/one.lua", "world = {}\n");
	makeGame();
	lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, gr::Context::USAGE_STATIC).get());
	sheet->createSprite("dot", 0, 0, 8, 8, 4, 4);
	resources->addSpriteSheet("dots", sheet.get());
	run("particleTable = { particles = { dot = { sprites = { 'dot' }, lifeTime = 1, minScaleBegin = 1, maxScaleBegin = 1 } } }"
		"; _G.particles.addParticles('dot', 4, 0, -1, 0, 0, 0, 2, true)"
		"; startNewTrajectory(); addToTrajectory(1, 5, 5); addPuffToTrajectory(2, 6, 6)"
		"; startNewTrajectory(); addToTrajectory(3, 7, 7)");
	ASSERT_EQ(4u, game->particles().levelParticles().size());

	// Loading a level clears the level particles and every trajectory list.
	run("scriptPath = 'defs'; loadLevel('levels/one')");
	EXPECT_TRUE(game->particles().levelParticles().empty());
	for (int list = 0; list < draw::Trajectories::LISTS; ++list)
	{
		EXPECT_TRUE(game->trajectories().points(list).empty()) << list;
		EXPECT_TRUE(game->trajectories().puffs(list).empty()) << list;
	}
}

TEST_F(GameLuaTest, SavedLevelsRunInTheFloatInterpreterAndLoadBackIntoTheSameObjects)
{
	makeGame();
	// The objects include a non-number physicsToWorld, extra fields on guard and a note that is no
	// object. These test what the level writer keeps.
	run("objects.theme = 'sky'; objects.physicsToWorld = 'not a number'; objects.counts = {stars = 3}"
		"; objects.doNotWaitForMovingObjects = true; objects.world = {"
		"  guard = {x = 1.5, y = -2.25, angle = 0.1, name = 'guard', definition = 'plank', startNumber = 2, respawn = true,"
		"    strength = 9, sprite = 'x'},"
		"  wall = {x = 3, y = 4, angle = 0, name = 'wall', definition = 'beam'},"
		"  note = 'not an object'}"
		"; saveLevel('edited')");
	const std::string path = documents + "/levels/edited.lua";
	// Edited levels are written under documents/levels, never into the bundle's data folder.
	ASSERT_TRUE(std::filesystem::exists(path));
	EXPECT_FALSE(std::filesystem::exists(bundle + "/data_ipad/edited.lua")) << "never into the data folder";

	const std::string check = root + "/check-level.lua";
	// The check asserts that the non-number physicsToWorld was dropped and that only the level
	// fields of each object were kept.
	testbundle::writeFile(check,
		"local t = {}\n"
		"local chunk = assert(loadfile([[" +
			path +
			"]]))\n"
			"setfenv(chunk, t)\n"
			"chunk()\n"
			"assert(t.theme == 'sky' and t.physicsToWorld == nil and t.counts.stars == 3, 'fields')\n"
			"assert(t.doNotWaitForMovingObjects == true, 'flag')\n"
			"local g = t.world.guard\n"
			"assert(g.x == 1.5 and g.y == -2.25 and g.angle == 0.1 and g.name == 'guard', 'guard')\n"
			"assert(g.definition == 'plank' and g.startNumber == 2 and g.respawn == true, 'guard extras')\n"
			"assert(g.strength == nil and g.sprite == nil, 'only the level fields')\n"
			"assert(t.world.wall.startNumber == nil and t.world.note == nil, 'wall')\n"
			"print('checked')\n");
	std::string output;
	ASSERT_EQ(0, testbundle::run(std::string("'") + FLINDOR_LUA_INTERPRETER + "' " + testbundle::quote(check), &output))
		<< output << testbundle::readFile(path);
	EXPECT_EQ("checked\n", output);

	// Packed as a level, it loads back into the objects it was saved from.
	pack("levels/edited.lua", testbundle::readFile(path));
	// The saved text, packed as a bundle level, loads back with guard's y and definition and
	// wall's y.
	run("loadLevel('levels/edited')");
	const lua::LuaTable guard = game->getTable("loadedObjects").getTable("world").getTable("guard");
	EXPECT_FLOAT_EQ(-2.25f, guard.getNumber("y"));
	EXPECT_EQ("plank", guard.getString("definition"));
	EXPECT_FLOAT_EQ(4.0f, game->getTable("loadedObjects").getTable("world").getTable("wall").getNumber("y"));

	// Without a world an empty one is written.
	run("objects.world = nil; saveLevel('bare')");
	// With no world, the saved level still has an empty world table.
	const std::string bare = testbundle::readFile(documents + "/levels/bare.lua");
	EXPECT_NE(std::string::npos, bare.find("world = {")) << bare;
}

TEST_F(GameLuaTest, LevelNamesCannotLeaveTheirFolder)
{
	makeGame();
	// A parent path, an absolute path, a subfolder, a backslash and ".." are all refused for
	// saveLevel. Each error names the method and carries the call stack.
	for (const char* name : {"../escape", "/tmp/escape", "sub/escape", "sub\\\\escape", ".."})
	{
		const std::string code = std::string("saveLevel('") + name + "')";
		try
		{
			run(code);
			ADD_FAILURE() << code << " returned";
		}
		catch (const lua::LuaException& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find("saveLevel")) << e.what();
			EXPECT_NE(std::string::npos, std::string(e.what()).find("Call stack")) << e.what();
		}
	}
	EXPECT_FALSE(std::filesystem::exists(root + "/escape.lua"));
	EXPECT_FALSE(std::filesystem::exists("/tmp/escape.lua"));
	// The refused names created no file and no subfolder.
	EXPECT_FALSE(std::filesystem::exists(documents + "/levels/sub"));
	// loadLevel refuses a parent path, an absolute path and an empty name.
	EXPECT_THROW(run("loadLevel('../../escape')"), lua::LuaException);
	EXPECT_THROW(run("loadLevel('/etc/passwd')"), lua::LuaException);
	EXPECT_THROW(run("loadLevel('')"), lua::LuaException);
}

TEST_F(GameLuaTest, AFrameWithPhysicsStepsTheWorldBeforeTheScriptsUpdate)
{
	makeGame();
	run("order = ''\n"
		"function removeBlocks() order = order .. 'r' end\n"
		"function update() order = order .. 'u' end\n"
		"createCircle('ball', '', 0, 0, 0.5, 1, 0, 0, true, false, 0)\n");
	game->update(0.05f);
	// With physics off, a frame calls only update.
	EXPECT_EQ("u", game->getString("order")) << "physics is off at first";
	run("setPhysicsEnabled(true)");
	game->update(0.04f);
	game->update(0.04f);
	// With physics on, each frame calls removeBlocks and then update, so the three frames give
	// "u", then "ru" twice.
	EXPECT_EQ("ururu", game->getString("order"));
	EXPECT_GT(game->getTable("objects").getTable("world").getTable("ball").getNumber("y"), 0.0f) << "it falls";
}

TEST_F(GameLuaTest, DeterministicPhysicsStartsEachLevelInANewWorld)
{
	makeGame();
	run("createBox('box', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 0); setGameParameters({deterministicPhysics = true})"
		"; blockCollision = function() end; projectileCollision = function() end");
	// The old world's address is kept, so a new world can be told apart from a reused one.
	const b2World* before = &game->physicsWorld().world();
	run("loadLevel('levels/none')");
	b2World& world = game->physicsWorld().world();
	// With deterministic physics, loadLevel builds a new, empty world. The test pins its force
	// clearing off and its gravity.
	EXPECT_NE(before, &world);
	EXPECT_EQ(0, world.GetBodyCount());
	EXPECT_FALSE(world.GetAutoClearForces());
	EXPECT_FLOAT_EQ(20.0f, world.GetGravity().y);
	// The new world reports its contacts like the old one.
	run("hits = 0; blockCollision = function() hits = hits + 1 end"
		"; createBox('a', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 0); createBox('b', '', 0, 0.5, 1, 1, 1, 0.5, 0, true, false, 0)"
		"; setPhysicsEnabled(true); function update() end; function removeBlocks() end");
	// Two boxes made on top of each other in the new world still reach blockCollision.
	game->update(0.04f);
	EXPECT_GT(game->getNumber("hits"), 0.0f);
}

TEST_F(GameLuaTest, AnObjectMayRemoveItselfWhenItsAnimationIsSelected)
{
	makeGame();
	run("function removeBlocks() end\n"
		"function update() end\n"
		"setPhysicsEnabled(true)\n"
		"createBox('ground', '', 0, 10, 200, 1, 0, 0.5, 0, true, false, 0)\n"
		"createBox('crate', '', 0, 8, 1, 1, 1, 0.5, 0.1, true, false, 1)\n"
		"setObjectParameter('crate', 13, 1)\n"
		"function selectObjectAnimation(name) removeObject(name) end\n");
	for (int frame = 0; frame < 3; ++frame)
		game->update(0.04f);
	// The crate removes itself from inside the callback. The frame goes on, and only the ground's
	// body is left.
	EXPECT_EQ(nullptr, game->physicsWorld().findObject("crate"));
	EXPECT_NE(nullptr, game->physicsWorld().findObject("ground"));
	EXPECT_EQ(1, game->physicsWorld().world().GetBodyCount());
}

TEST_F(GameLuaTest, TheFramesCallbacksMayRemoveObjectsMakeThemAnewOrLoadALevel)
{
	const struct
	{
		const char* callback;
		const char* setUp;
	} callbacks[] = {
		{"selectObjectAnimation", "setObjectParameter('crate', 13, 1); setObjectParameter('barrel', 13, 1)"},
		// A marked object lying over gets up.
		{"setAnimationByName", "for _, n in _G.ipairs({'crate', 'barrel'}) do\n"
							   "  setObjectParameter(n, 1, 1); setObjectParameter(n, 14, 1); setRotation(n, 3.14159)\n"
							   "end"},
	};
	const struct
	{
		const char* what;
		const char* action;
		int bodies;
	} actions[] = {
		{"remove", "removeObject(name)", 2},
		{"remove all", "for n in _G.pairs(objects.world) do removeObject(n) end", 0},
		{"load a level", "loadLevel('levels/none')", 0},
		{"make anew", "createBox(name, '', 0, 5, 1, 1, 1, 0.5, 0, true, false, 1)", 3},
		{"remove and make anew", "removeObject(name); createBox(name, '', 0, 5, 1, 1, 1, 0.5, 0, true, false, 1)", 3},
	};
	for (const auto& callback : callbacks)
	{
		for (const auto& action : actions)
		{
			SCOPED_TRACE(std::string(callback.callback) + ": " + action.what);
			// Every case starts from a fresh game, so objects and done from the last case do not
			// carry over.
			game = nullptr;
			makeGame();
			run(std::string("function removeBlocks() end\n"
							"function update() end\n"
							"function blockCollision() end\n"
							"function setAnimationByName() end\n"
							"function selectObjectAnimation() end\n"
							"setPhysicsEnabled(true)\n"
							"createBox('ground', '', 0, 10, 200, 1, 0, 0.5, 0, true, false, 0)\n"
							"createBox('crate', '', 0, 9, 1, 1, 1, 0.5, 0.1, true, false, 1)\n"
							"createBox('barrel', '', 3, 9, 1, 1, 1, 0.5, 0.1, true, false, 1)\n") +
				callback.setUp + "\n" + "function " + callback.callback + "(name)\n" + "  if name == 'crate' and not done then done = true; " +
				action.action + " end\n" + "end\n");
			for (int frame = 0; frame < 4; ++frame)
				game->update(0.04f);
			EXPECT_TRUE(game->getBoolean("done"));
			// Removing the crate leaves the ground and barrel, 2 bodies. Removing all or loading a
			// level leaves 0, and making the crate anew gives 3. The body count and the object
			// records must agree.
			EXPECT_EQ(action.bodies, game->physicsWorld().world().GetBodyCount());
			EXPECT_EQ(size_t(action.bodies), game->physicsWorld().objects().size());
		}
	}
}

TEST_F(GameLuaTest, AFinaliserThatLoadsALevelInsideANativeMethodIsSafe)
{
	const char* const methods[] = {
		"createBox('n', '', 6, 0, 1, 1, 1, 0.5, 0, true, false, 1)",
		"createBlock{name = 'n', x = 6, y = 0, w = 1, h = 1, collision = true, z_order = 1,\n"
		"  block = {materials = {m = {density = 1, friction = 0.5, restitution = 0}},\n"
		"    shapes = {q = {{x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0.5, y = 0.5}}}, fixtures = {{shape = 'q', material = 'm'}}}}",
		"createJoint{type = 3, name = 'k', end1 = 'a', end2 = 'b', motor = true}",
		"createJoint{type = 1, name = 'k', end1 = 'a', end2 = 'b'}",
	};
	for (const char* method : methods)
	{
		SCOPED_TRACE(method);
		game = nullptr;
		makeGame();
		// Every collection a whole cycle, and a finaliser that loads a level at every allocation until disarmed.
		run("createBox('a', '', 0, 0, 1, 1, 1, 0.5, 0, true, false, 1)\n"
			"createBox('b', '', 3, 0, 1, 1, 1, 0.5, 0, true, false, 1)\n"
			"_G.collectgarbage('setpause', 0)\n"
			"_G.collectgarbage('setstepmul', 1000000)\n"
			"_G.collectgarbage('collect')\n"
			"armed = true\n"
			"loads = 0\n"
			"function arm()\n"
			"  local p = _G.newproxy(true)\n"
			"  _G.getmetatable(p).__gc = function()\n"
			"    if not armed then return end\n"
			"    loads = loads + 1\n"
			"    loadLevel('levels/none')\n"
			"    arm()\n"
			"  end\n"
			"end\n");
		std::string error;
		try
		{
			// The method may finish or be refused with the error checked below.
			run(std::string("arm()\n") + method);
		}
		catch (const lua::LuaException& e)
		{
			error = e.what();
		}
		// The finaliser is disarmed and the collector's usual settings restored before anything
		// else runs.
		run("armed = false; _G.collectgarbage('setpause', 200); _G.collectgarbage('setstepmul', 200)");
		EXPECT_GT(game->getNumber("loads"), 0.0f) << "the finaliser never ran";
		if (!error.empty())
		{
			EXPECT_NE(std::string::npos, error.find("the physics world cannot change while a native method works on it")) << error;
		}
		physics::PhysicsWorld& world = game->physicsWorld();
		// Whatever happened, every body and joint has a record and every record's body maps back
		// to it.
		EXPECT_EQ(size_t(game->physicsWorld().world().GetBodyCount()), world.objects().size());
		EXPECT_EQ(size_t(game->physicsWorld().world().GetJointCount()), world.joints().joints().size());
		for (const auto& entry : world.objects())
			EXPECT_EQ(entry.second.get(), physics::PhysicsWorld::recordOf(entry.second->body)) << entry.first;
		run("setPhysicsEnabled(true); function removeBlocks() end; function update() end"
			"; createBox('ok', '', 0, -5, 1, 1, 1, 0.5, 0, true, false, 1)");
		// The world still steps afterwards: a new box falls.
		game->update(0.1f);
		EXPECT_GT(game->getTable("objects").getTable("world").getTable("ok").getNumber("y"), -5.0f);
	}
}

TEST_F(GameLuaTest, MaterialsTheWorldCannotSimulateAreLeftOutOfTheDefinitions)
{
	pack("defs/materials.lua", "wood = {density = 0.5, friction = 0.7, restitution = 0.15, strength = 30}\n"
							   "rubber = {density = 1, friction = 0.5, restitution = 1e30}\n"
							   "lead = {density = 1e30, friction = 0.5, restitution = 0}\n"
							   "ice = {density = 1, friction = -1, restitution = 0}\n");
	makeGame();
	LogCatcher log;
	// Materials whose restitution, density or friction falls outside the world's range are left
	// out with an error each. wood stays.
	run("scriptPath = 'defs'; loadLevel('levels/none')");
	const lua::LuaTable materials = game->getTable("blockTable").getTable("materials");
	EXPECT_FLOAT_EQ(0.5f, materials.getTable("wood").getNumber("density"));
	for (const char* name : {"rubber", "lead", "ice"})
		EXPECT_TRUE(materials.isNil(name)) << name;
	EXPECT_TRUE(log.has(lang::log::ERROR, "defs/materials.lua: material \"rubber\": restitution 1e+30 is out of range (0 to 1000)")) << log.text();
	EXPECT_TRUE(log.has(lang::log::ERROR, "defs/materials.lua: material \"lead\": density 1e+30 is out of range")) << log.text();
	EXPECT_TRUE(log.has(lang::log::ERROR, "defs/materials.lua: material \"ice\": friction -1 is out of range")) << log.text();
}

TEST_F(GameLuaTest, DefinitionsWhoseStrengthOrDefenceIsNotFiniteAreLeftOut)
{
	// Such a block would score an infinite or undefined number of points.
	pack("defs/materials.lua", "wood = {density = 1, friction = 0.5, restitution = 0, strength = 30, defence = 3}\n"
							   "balsa = {density = 1, friction = 0.5, restitution = 0, strength = 1/0}\n"
							   "fog = {density = 1, friction = 0.5, restitution = 0, strength = 5, defence = 0/0}\n"
							   "void = {density = 1, friction = 0.5, restitution = 0, strength = '-inf'}\n");
	// Target definitions with an infinite or NaN strength or defence are left out, as are such
	// materials. A string strength such as 'nan' or '-inf' is checked the same way.
	pack("defs/targets.lua", "targets = {{definition = 'small', strength = 22, defence = 2}, {definition = 'giant', strength = 1/0},\n"
							 "  {definition = 'ghost', defence = -1/0}, {definition = 'cloud', strength = 'nan'}}\n");
	makeGame();
	LogCatcher log;
	run("scriptPath = 'defs'; loadLevel('levels/none')");
	const lua::LuaTable blockTable = game->getTable("blockTable");
	const lua::LuaTable materials = blockTable.getTable("materials");
	EXPECT_FLOAT_EQ(30.0f, materials.getTable("wood").getNumber("strength"));
	const lua::LuaTable blocks = blockTable.getTable("blocks");
	EXPECT_FLOAT_EQ(22.0f, blocks.getTable("small").getNumber("strength"));
	const struct
	{
		const lua::LuaTable& table;
		const char* name;
		const char* error;
	} cases[] = {
		{materials, "balsa", "defs/materials.lua: material \"balsa\": strength inf is not a finite number; the material is left out"},
		{materials, "fog", "defs/materials.lua: material \"fog\": defence nan is not a finite number"},
		{materials, "void", "defs/materials.lua: material \"void\": strength -inf is not a finite number"},
		{blocks, "giant", "defs/targets.lua: definition \"giant\": strength inf is not a finite number; the definition is left out"},
		{blocks, "ghost", "defs/targets.lua: definition \"ghost\": defence -inf is not a finite number"},
		{blocks, "cloud", "defs/targets.lua: definition \"cloud\": strength nan is not a finite number"},
	};
	for (const auto& c : cases)
	{
		// Each left-out name is nil in its table, and its error names the file, the value and the
		// field.
		EXPECT_TRUE(c.table.isNil(c.name)) << c.name;
		EXPECT_TRUE(log.has(lang::log::ERROR, c.error)) << c.name << "\n"
														<< log.text();
	}
}
