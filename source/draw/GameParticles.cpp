/*
 * Forwards the game table's particle calls to the particle system. Game and level particles are
 * drawn through a view built from the physics world's scale and top-left corner, and only while
 * the in-game flag is on; menu particles ignore that flag.
 */
#include "draw/GameParticles.h"

#include "physics/PhysicsWorld.h"

#include <lang/Format.h>
#include <lua/LuaArguments.h>
#include <lua/ScriptError.h>

#include <cmath>

namespace draw
{

GameParticles::GameParticles(Particles& particles, gr::Context* context, const physics::PhysicsWorld& world) :
	m_particles(particles),
	m_context(context),
	m_world(world),
	m_inGameParticlesEnabled(true)
{
}

Particles::View GameParticles::view() const
{
	const b2Vec2 topLeft = m_world.topLeft();
	return Particles::View{m_world.worldScale(), topLeft.x, topLeft.y};
}

void GameParticles::drawLevelParticles(float layer)
{
	// The layer number is floored, so 2.7 draws layer 2 and -0.5 draws layer -1.
	if (m_inGameParticlesEnabled)
		m_particles.drawLevelParticles(m_context, lua::toInteger(std::floor(layer)), view());
}

void GameParticles::drawMenuParticles()
{
	m_particles.drawMenuParticles(m_context);
}

void GameParticles::updateMenuParticles(float dt)
{
	// A NaN or infinite step is rejected before it reaches the particle update.
	if (!std::isfinite(dt))
		lua::scriptError(m_particles.luaState(), lang::Format("updateMenuParticlesNative: the time step {0} is not finite", dt));
	m_particles.updateMenuParticles(dt, m_context);
}

void GameParticles::enableInGameParticles(bool enabled)
{
	m_inGameParticlesEnabled = enabled;
}

void GameParticles::drawGameParticles()
{
	if (m_inGameParticlesEnabled)
		m_particles.draw(m_context, view());
}

} // namespace draw
