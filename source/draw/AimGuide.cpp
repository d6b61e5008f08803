/*
 * Draws the aim dots by sampling the physics integrator's path at fixed time offsets and
 * interpolating between whole steps. Each dot is scaled down by how long into the flight it lies.
 */
#include "draw/AimGuide.h"

#include <game/Anchor.h>
#include <game/Resources.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>

#include <cmath>

namespace draw
{

AimGuide::AimGuide(gr::Context* context, game::Resources* resources, const lua::LuaTable& game) :
	m_context(context),
	m_resources(resources),
	m_game(game)
{
}

void AimGuide::draw(float vx, float vy, float gravityY, float maxTranslation)
{
	float x0 = 0.0f;
	float y0 = 0.0f;
	if (m_game.isTable("rubberBandPos"))
	{
		const lua::LuaTable band = m_game.getTable("rubberBandPos");
		x0 = band.getNumber("x");
		y0 = band.getNumber("y");
	}
	const float dt = STEP;
	// The speed cap: maxTranslation 10 with a 1/30 s step gives about 300 units per second, and a
	// faster velocity is scaled to that length while keeping its direction.
	const float vmax = maxTranslation / dt;
	const float speed = std::sqrt(vx * vx + vy * vy);
	if (speed > vmax && speed > 0.0f)
	{
		vx = vx / speed * vmax;
		vy = vy / speed * vmax;
	}
	const float k = m_game.getNumber("physicsToWorld");
	const float phase = m_game.getNumber("g_aim_glass_animation");

	// Where the body is after j whole steps (the integrator adds gravity before it moves).
	const auto at = [&](float j) {
		// After 2 steps the velocity has gained gravity once and then twice, so y moves 2 vy dt
		// plus 3 g dt², matching (4 + 2) / 2.
		return math::float2(x0 + vx * dt * j, y0 + vy * dt * j + (j * j + j) * 0.5f * gravityY * (dt * dt));
	};

	gr::RenderState2D& s = m_context->getRenderState2D();
	const float savedScaleX = s.scaleX;
	const float savedScaleY = s.scaleY;
	const float savedX = s.x;
	const float savedY = s.y;
	const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
	const float first = std::fmod(phase * SPACING, SPACING);
	for (int i = 0;; ++i)
	{
		const float t = first + float(i) * SPACING;
		if (!(t < DURATION))
			break;
		const float f = 1.0f - t / DURATION;
		// Example: t = 0.25 s is 7.5 steps, so the dot sits halfway between steps 7 and 8.
		const float n = std::floor(t / dt);
		const math::float2 a = at(n);
		const math::float2 b = at(n + 1.0f);
		const float u = t / dt - n;
		const math::float2 p(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u);
		s.x = savedX / f;
		s.y = savedY / f;
		s.scaleX = savedScaleX * f;
		s.scaleY = savedScaleY * f;
		m_resources->drawSprite("AIMGLASS_DOT", p.x * k / f, p.y * k / f, anchor);
	}
	s.scaleX = savedScaleX;
	s.scaleY = savedScaleY;
	s.x = savedX;
	s.y = savedY;
}

} // draw
