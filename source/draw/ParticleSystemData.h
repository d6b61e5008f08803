#ifndef DRAW_PARTICLESYSTEMDATA_H
#define DRAW_PARTICLESYSTEMDATA_H

#include <string>
#include <vector>

namespace lua
{
class LuaTable;
}

namespace draw
{

/**
 * One kind of particle, as the scripts define it in
 * particleTable.particles[name]. Angles are kept in radians; the table gives
 * the emission direction and the start rotation in degrees.
 */
class ParticleSystemData
{
public:
	std::string name;
	/** "sprites": the sprite names at 1 .. the table's entry count. */
	std::vector<std::string> sprites;
	/** "animation" = "lifeTime": the sprite steps through the list over the lifetime. */
	bool animatedByLifetime = false;
	float minVel = 0;
	float maxVel = 0;
	/** Radians per second. */
	float minAngleVel = 0;
	float maxAngleVel = 0;
	/** The scale goes from its start to its end value and back over the lifetime. */
	bool scaleBackAndForth = false;
	float minScaleBegin = 0;
	float maxScaleBegin = 0;
	float minScaleEnd = 0;
	float maxScaleEnd = 0;
	/** Seconds; a particle of a kind with 0 or less is expired at once. */
	float lifeTime = 0;
	float gravityX = 0;
	float gravityY = 0;
	/** Emission direction, radians. */
	float minAngleEmitter = 0;
	float maxAngleEmitter = 0;
	/** Start rotation, radians. */
	float minAngle = 0;
	float maxAngle = 0;
	/** Emissions of this kind are never thinned out by the list limits. */
	bool ignoreLimits = false;
	float emitAreaScaleX = 1;
	float emitAreaScaleY = 1;
	/** Offset of the emission area, in halves of its width and height. */
	float offsetX = 0;
	float offsetY = 0;

	/**
	 * The kind from its definition table. Numbers that are absent read as 0,
	 * except the emission-area scales (1) and offsets (0) when their entry is
	 * not a number; the flags are false unless given as booleans.
	 */
	static ParticleSystemData fromTable(const std::string& name, const lua::LuaTable& table);
};

} // draw

#endif // DRAW_PARTICLESYSTEMDATA_H
