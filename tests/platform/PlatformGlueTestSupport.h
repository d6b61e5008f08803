#ifndef TESTS_PLATFORM_PLATFORMGLUETESTSUPPORT_H
#define TESTS_PLATFORM_PLATFORMGLUETESTSUPPORT_H

// A game object carrying the purchase and Game Center glue with their
// script methods, over scratch documents and bundle roots, with a scripted
// alert presenter and an empty main queue.

#include "../pf/ServiceTestSupport.h"
#include "platform/GameCenterGlue.h"
#include "platform/PlatformMethods.h"
#include "platform/PurchaseGlue.h"

#include <io/ByteArrayInputStream.h>
#include <io/detail/detail.h>
#include <lua/LuaObject.h>
#include <lua/LuaState.h>
#include <pf/AlertPresenter.h>
#include <pf/MainQueue.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace platformtest
{

/** The game object's table with the glue's script methods under their script names. */
class TestGame : public lua::LuaObject
{
public:
	explicit TestGame(lua::LuaState* state) :
		lua::LuaObject(state),
		purchases(*this),
		gameCenter(*this)
	{
		platform::MethodParts parts;
		parts.purchases = &purchases;
		parts.gameCenter = &gameCenter;
		platform::registerMethods(*this, parts);
	}

	/** Runs Lua text with this table as its globals. */
	void run(const std::string& text)
	{
		io::ByteArrayInputStream in(text.data(), int(text.size()));
		luaState()->compile(in, "test", this);
	}

	platform::PurchaseGlue purchases;
	platform::GameCenterGlue gameCenter;
};

/** Scratch roots, a scripted presenter, an empty queue and a script state for each test. */
class GlueTest : public pftest::ServiceTest
{
protected:
	lang::Ptr<lua::LuaState> state;

	void SetUp() override
	{
		pftest::ServiceTest::SetUp();
		state = new lua::LuaState();
	}

	/** "title|message" of each alert shown. */
	std::string alertTexts() const
	{
		std::string all;
		for (const auto& s : alerts.shown())
			all += s.alert.title + "|" + s.alert.message + ";";
		return all;
	}
};

} // namespace platformtest

#endif // TESTS_PLATFORM_PLATFORMGLUETESTSUPPORT_H
