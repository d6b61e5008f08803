#ifndef DRAW_AIMGUIDE_H
#define DRAW_AIMGUIDE_H

#include <lua/LuaTable.h>

namespace game
{
class Resources;
}

namespace gr
{
class Context;
}

namespace draw
{

/**
 * The aim guide: dots "AIMGLASS_DOT" along the flight a body launched from
 * the rubber band with a velocity would take, step by fixed physics step,
 * each dot shrinking to nothing over 3 s of flight. The dots march along
 * the path with the script's animation phase.
 */
class AimGuide
{
public:
	/** The fixed physics step (1/30 s). */
	static constexpr float STEP = 0.033333335f;
	/** Seconds of flight shown. */
	static constexpr float DURATION = 3.0f;
	/** Seconds of flight between two dots. */
	static constexpr float SPACING = 0.2f;

	/**
	 * game is the game's table: it holds "rubberBandPos" (with "x" and "y"),
	 * "physicsToWorld" and "g_aim_glass_animation".
	 */
	AimGuide(gr::Context* context, game::Resources* resources, const lua::LuaTable& game);

	/**
	 * Draws the dots for the launch velocity (vx, vy), limited to the speed
	 * of maxTranslation per step, under the gravity gy (world units, y
	 * down), through the current render state, whose scale and translation
	 * it restores afterwards.
	 */
	void draw(float vx, float vy, float gravityY, float maxTranslation);

private:
	gr::Context* m_context;
	game::Resources* m_resources;
	lua::LuaTable m_game;
};

} // draw

#endif // DRAW_AIMGUIDE_H
