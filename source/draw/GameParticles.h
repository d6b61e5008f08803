#ifndef DRAW_GAMEPARTICLES_H
#define DRAW_GAMEPARTICLES_H

#include "draw/Particles.h"

namespace gr
{
class Context;
}

namespace physics
{
class PhysicsWorld;
}

namespace draw
{

/**
 * The particle system as the game table's methods reach it: the game and
 * level particles drawn through the physics world's camera unless the
 * script switched them off ("enableInGameParticlesNative"), and the menu
 * particles on the screen. Main thread only.
 */
class GameParticles
{
public:
	/** Over the particle system, the context it draws on and the world whose camera it follows. */
	GameParticles(Particles& particles, gr::Context* context, const physics::PhysicsWorld& world);

	// Script methods
	/** "drawLevelParticlesNative": the level particles of the layer (the number's floor), unless switched off. */
	void drawLevelParticles(float layer);
	/** "drawMenuParticlesNative" */
	void drawMenuParticles();
	/** "updateMenuParticlesNative": a script error for a time step that is not finite. */
	void updateMenuParticles(float dt);
	/** "enableInGameParticlesNative" */
	void enableInGameParticles(bool enabled);

	/** The game particles through the camera, unless switched off (the game's drawing, after the objects). */
	void drawGameParticles();

	/** True unless "enableInGameParticlesNative" switched the game and level particles off. */
	bool inGameParticlesEnabled() const { return m_inGameParticlesEnabled; }

	/** The camera through which the game and level particles are drawn. */
	Particles::View view() const;

private:
	Particles& m_particles;
	gr::Context* m_context;
	const physics::PhysicsWorld& m_world;
	bool m_inGameParticlesEnabled;

	GameParticles(const GameParticles&) = delete;
	GameParticles& operator=(const GameParticles&) = delete;
};

} // namespace draw

#endif // DRAW_GAMEPARTICLES_H
