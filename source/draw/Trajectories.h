#ifndef DRAW_TRAJECTORIES_H
#define DRAW_TRAJECTORIES_H

#include <math/float2.h>

#include <vector>

namespace game
{
class Resources;
}

namespace lua
{
class LuaState;
}

namespace draw
{

/**
 * The dots and puffs of the last shots: two generations (the current shot
 * and the one before) of three trajectories, each a list of points and a
 * list of puffs, in world pixels. Starting a new trajectory switches the
 * generation and empties the new one, so the previous shot stays visible
 * until the next start.
 */
class Trajectories
{
public:
	/** Trajectories per generation (script indexes 1..3). */
	static const int PER_GENERATION = 3;
	/** Lists of points (and of puffs) over both generations. */
	static const int LISTS = 2 * PER_GENERATION;

	/** Errors of the script methods are raised on state. */
	explicit Trajectories(lua::LuaState* state);

	/** Script method: switches the generation (base 0 becomes 3, 3 becomes 0) and empties the new one. */
	void startNewTrajectory();

	/** Empties every list of both generations (a new level). */
	void clear();
	/** Script method: appends (x, y) to point list k (1..3) of the current generation; another k is a script error. */
	void addToTrajectory(float k, float x, float y);

	/** Script method: appends (x, y) to puff list k (1..3) of the current generation; another k is a script error. */
	void addPuffToTrajectory(float k, float x, float y);

	/**
	 * Draws the six lists in order 0..5 through the current render state:
	 * the points of each cycle through "TRAIL_WHITE_1", "TRAIL_WHITE_2",
	 * "TRAIL_WHITE_3" (the cycle restarts with each list), then its puffs
	 * with "SHOT_SPECIAL"; anchor (VPIVOT, HPIVOT).
	 */
	void draw(game::Resources& resources) const;

	/** 0 or PER_GENERATION: list k of the current generation is base + k - 1. */
	int base() const { return m_base; }
	const std::vector<math::float2>& points(int list) const { return m_points[list]; }
	const std::vector<math::float2>& puffs(int list) const { return m_puffs[list]; }

private:
	/** The list number of script index k; a script error when k is not 1..3. */
	int listOf(const char* method, float k) const;

	lua::LuaState* m_state;
	std::vector<math::float2> m_points[LISTS];
	std::vector<math::float2> m_puffs[LISTS];
	int m_base;
};

} // draw

#endif // DRAW_TRAJECTORIES_H
