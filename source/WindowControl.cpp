/*
 * Forwards the scripts' window requests to the host's OS interface and adds the retina switch on
 * top. The switch works only when the game table's "deviceModel" is "iphone4". It sets the
 * resolution to the context's size or to half of it, either on a direct script call or on a
 * request carried in the game table for followResolutionRequest.
 */
#include "WindowControl.h"

#include "draw/Particles.h"

#include <framework/App.h>
#include <framework/OSInterface.h>
#include <gr/Context.h>
#include <lang/Debug.h>
#include <lang/Format.h>
#include <lua/LuaTable.h>
#include <lua/ScriptError.h>

WindowControl::WindowControl(framework::App* app, gr::Context* context, lua::LuaTable& game, draw::Particles& particles) :
	m_app(app),
	m_context(context),
	m_game(game),
	m_particles(particles)
{
}

void WindowControl::requestExit()
{
	m_app->quit(0);
}

void WindowControl::captureMouse(bool capture)
{
	m_app->os()->captureMouse(capture);
}

bool WindowControl::isMouseCaptured()
{
	return m_app->os()->isMouseCaptured();
}

void WindowControl::setFullScreenMode(bool fullscreen)
{
	m_app->os()->setFullscreen(fullscreen);
}

bool WindowControl::isInFullScreenMode()
{
	return m_app->os()->isFullscreen();
}

void WindowControl::setResolution(int width, int height)
{
	if (width < 1 || height < 1 || width > MAX_RESOLUTION || height > MAX_RESOLUTION)
		lua::scriptError(m_game.luaState(), lang::Format("setResolution: {0} x {1} is not a screen size (1 to {2} pixels a side)", width, height, MAX_RESOLUTION));
	m_app->os()->setResolution(width, height);
}

WindowControl::Resolution WindowControl::retinaResolution(int width, int height, bool full)
{
	// Integer halving: 640 x 960 gives 320 x 480 for half, and an odd 641 gives 320.
	return full ? Resolution{width, height} : Resolution{width / 2, height / 2};
}

bool WindowControl::hasRetinaSwitch() const
{
	return m_game.getString("deviceModel") == "iphone4";
}

void WindowControl::switchRetina(bool full)
{
	// The input is the context's size at the time of the call, not a stored original size.
	const Resolution resolution = retinaResolution(m_context->width(), m_context->height(), full);
	m_app->os()->setResolution(resolution.width, resolution.height);
}

void WindowControl::setRetinaResolution(bool retina)
{
	if (!hasRetinaSwitch())
		return;
	switchRetina(retina);
	m_particles.setMenuScale(retina ? 2.0f : 1.0f);
	lang::Debug::printf(retina ? "Retina resolution\n" : "Half retina resolution\n");
	m_game.setNumber("screenWidth", float(m_context->width()));
	m_game.setNumber("screenHeight", float(m_context->height()));
}

void WindowControl::followResolutionRequest()
{
	// A missing or non-boolean "changeResolution" counts as no request.
	if (!hasRetinaSwitch() || !m_game.isBoolean("changeResolution") || !m_game.getBoolean("changeResolution"))
		return;
	const bool full = m_game.getString("wantedResolution") == "FULL";
	switchRetina(full);
	lang::Debug::printf(full ? "Retina resolution\n" : "Half resolution\n");
	// Cleared so that a request is followed once, not every frame.
	m_game.setBoolean("changeResolution", false);
}

void WindowControl::setGameOn(bool on)
{
	// Passing true hands false to allowSleep, and passing false allows sleep again.
	m_app->os()->allowSleep(!on);
}
