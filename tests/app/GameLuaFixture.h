#ifndef TESTS_FLINDOR_GAMELUAFIXTURE_H
#define TESTS_FLINDOR_GAMELUAFIXTURE_H

// The fixture of the tests that drive a game object without the application
// class: scratch documents and bundle roots, the test device identifier, a
// recording OS interface and context, an application on "data_ipad", the
// resources and the script state. createGame makes the game object.

#include "FakeContext.h"
#include "FlindorTestSupport.h"

#include "GameLua.h"
#include "files/DeviceIdentity.h"
#include "files/GameSettings.h"
#include "input/GameInput.h"

#include <game/Resources.h>
#include <io/detail/detail.h>
#include <lang/Ptr.h>
#include <lua/LuaState.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace flindortest
{

/**
 * Each test in a scratch folder root named after it, with the documents root
 * root/documents and the bundle root root/bundle (holding an empty
 * data_ipad). Everything is released after the test, the game first.
 */
class GameLuaFixture : public testing::Test
{
protected:
	void SetUp() override
	{
		root = testbundle::scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
		documents = root + "/documents";
		bundle = root + "/bundle";
		std::filesystem::create_directories(documents);
		std::filesystem::create_directories(bundle + "/data_ipad");
		io::detail::setAppdataPath(documents);
		io::detail::setBundlePath(bundle);
		files::setUniqueIDSource([] { return std::string(DEVICE_ID); });
		state = new lua::LuaState();
		input.reset(new input::GameInput(state.get()));
		app.reset(new TestApp(&os));
		resources.reset(new game::Resources(&context));
	}

	void TearDown() override
	{
		game = nullptr;
		resources.reset();
		app.reset();
		input.reset();
		state = nullptr;
		files::setUniqueIDSource(nullptr);
	}

	/** The game object on the settings, kept in game. */
	GameLua& createGame(const files::GameSettings& settings)
	{
		game = new GameLua(app.get(), input.get(), resources.get(), state.get(), &context, settings);
		return *game;
	}

	/** Runs Lua text with the game table as its globals. */
	void run(const std::string& text) { runIn(state.get(), *game, text); }

	std::string root;
	std::string documents;
	std::string bundle;
	FakeOS os;
	/** Held by a pointer: a scene guard keeps a reference to its context. */
	lang::Ptr<gr::test::FakeContext> contextPtr = new gr::test::FakeContext(1024, 768);
	gr::test::FakeContext& context = *contextPtr;
	lang::Ptr<lua::LuaState> state;
	/** The input the game publishes (the application's, in the program). */
	std::unique_ptr<input::GameInput> input;
	std::unique_ptr<TestApp> app;
	std::unique_ptr<game::Resources> resources;
	lang::Ptr<GameLua> game;
};

} // namespace flindortest

#endif // TESTS_FLINDOR_GAMELUAFIXTURE_H
