/*
 * Gives the game table's methods for services this platform lacks their fixed answers: empty
 * bodies, a constant false, the NFC flag forced off, and an update check that runs an empty
 * procedure on a thread held in m_thread.
 */
#include "platform/OtherPlatformMethods.h"

#include <lang/Debug.h>
#include <lang/Functor.h>
#include <lua/LuaTable.h>

namespace platform
{

OtherPlatformMethods::OtherPlatformMethods(lua::LuaTable& game) :
	m_game(game)
{
}

OtherPlatformMethods::~OtherPlatformMethods()
{
	// A check still running ends before the procedure's object goes.
	m_thread = nullptr;
}

void OtherPlatformMethods::doNothing()
{
}

void OtherPlatformMethods::enableMotion(bool)
{
}

bool OtherPlatformMethods::isMotionEnabled()
{
	return false;
}

void OtherPlatformMethods::toggleNFC(bool)
{
	// Written false whichever flag the script passes, so the game table never shows NFC as on
	// after this call.
	m_game.setBoolean("nfcEnabled", false);
	lang::Debug::printf("toggleNFC called, but NFC not in build \n");
}

bool OtherPlatformMethods::doesMouseClickSetsTouchCount()
{
	return false;
}

void OtherPlatformMethods::noUpdateCheck()
{
}

void OtherPlatformMethods::checkForUpdates()
{
	// Replacing the thread joins the previous one.
	m_thread = new lang::Thread(lang::Functor(&OtherPlatformMethods::noUpdateCheck, this), true);
}

void OtherPlatformMethods::callVersionUpdater()
{
}

void OtherPlatformMethods::goToTaskSwitcherLua()
{
}

} // namespace platform
