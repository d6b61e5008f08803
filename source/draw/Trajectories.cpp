/*
 * Keeps the trail dots and puffs of two shot generations in six lists. The script methods reach
 * them through listOf, which maps index 1..3 onto the current generation's half.
 * startNewTrajectory flips m_base and empties only that new half, and draw walks all six lists, so
 * both generations show.
 */
#include "draw/Trajectories.h"

#include "draw/RenderStates.h"

#include <game/Anchor.h>
#include <game/Resources.h>

#include <cmath>
#include <lua/ScriptError.h>

namespace draw
{

namespace
{

const char* const TRAIL_SPRITES[] = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3"};
const char* const PUFF_SPRITE = "SHOT_SPECIAL";

} // namespace

Trajectories::Trajectories(lua::LuaState* state) :
	m_state(state),
	m_base(0)
{
}

void Trajectories::startNewTrajectory()
{
	// Base 0 becomes 3 (lists 3..5) and 3 becomes 0 (lists 0..2); the other half keeps the
	// previous shot so it is still drawn.
	m_base = m_base == 0 ? PER_GENERATION : 0;
	for (int i = m_base; i < m_base + PER_GENERATION; ++i)
	{
		m_points[i].clear();
		m_puffs[i].clear();
	}
}

void Trajectories::clear()
{
	for (int i = 0; i < LISTS; ++i)
	{
		m_points[i].clear();
		m_puffs[i].clear();
	}
}

int Trajectories::listOf(const char* method, float k) const
{
	// Truncation goes toward zero: k = 2.7 gives 2, while k = 0.5 gives 0 and is refused; with
	// base 3, k = 2 maps to list 4.
	const int index = truncate(k);
	if (index < 1 || index > PER_GENERATION)
		lua::scriptError(m_state, lang::Format("{0}: trajectory {1} is not 1 to {2}", method, double(k), PER_GENERATION));
	return m_base + index - 1;
}

void Trajectories::addToTrajectory(float k, float x, float y)
{
	m_points[listOf("addToTrajectory", k)].push_back(math::float2(x, y));
}

void Trajectories::addPuffToTrajectory(float k, float x, float y)
{
	m_puffs[listOf("addPuffToTrajectory", k)].push_back(math::float2(x, y));
}

void Trajectories::draw(game::Resources& resources) const
{
	const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
	for (int list = 0; list < LISTS; ++list)
	{
		// The frame restarts at 0 for each list, so every trajectory begins with the first trail
		// sprite.
		int frame = 0;
		for (const math::float2& p : m_points[list])
		{
			resources.drawSprite(TRAIL_SPRITES[frame], p.x, p.y, anchor);
			// This counts through TRAIL_SPRITES by PER_GENERATION, which works only while both are
			// 3: frames go 0, 1, 2, 0, ...
			frame = (frame + 1) % PER_GENERATION;
		}
		for (const math::float2& p : m_puffs[list])
			resources.drawSprite(PUFF_SPRITE, p.x, p.y, anchor);
	}
}

} // draw
