/*
 * Builds a particle kind from its script table in one pass: the sprite list, the
 * lifetime-animation switch, the velocity, scale, lifetime and gravity ranges, and the emission
 * and start angles converted from degrees. The emission-area scales and offsets are the only
 * fields with their own fallbacks when their entry is not a number.
 */
#include "draw/ParticleSystemData.h"

#include <lua/LuaTable.h>

namespace draw
{

namespace
{

// pi / 180, so 90 degrees becomes about 1.5708 radians.
const float DEGREES_TO_RADIANS = 0.017453292f;

bool flag(const lua::LuaTable& table, const char* key)
{
	// A key holding anything but a boolean, even a truthy number, reads as false.
	return table.isBoolean(key) && table.getBoolean(key);
}

float numberOr(const lua::LuaTable& table, const char* key, float otherwise)
{
	return table.isNumber(key) ? table.getNumber(key) : otherwise;
}

} // namespace

ParticleSystemData ParticleSystemData::fromTable(const std::string& name, const lua::LuaTable& table)
{
	ParticleSystemData kind;
	kind.name = name;
	if (table.isTable("sprites"))
	{
		const lua::LuaTable sprites = table.getTable("sprites");
		const int count = sprites.size();
		// The sprite array is read from index 1 up to its size, since Lua arrays start at 1.
		for (int i = 1; i <= count; ++i)
			kind.sprites.push_back(sprites.getString(i));
	}
	// Only the exact string "lifeTime" turns on animation by lifetime; any other value or type
	// leaves it off.
	kind.animatedByLifetime = table.isString("animation") && table.getString("animation") == "lifeTime";
	kind.minVel = table.getNumber("minVel");
	kind.maxVel = table.getNumber("maxVel");
	kind.minAngleVel = table.getNumber("minAngleVel");
	kind.maxAngleVel = table.getNumber("maxAngleVel");
	kind.scaleBackAndForth = flag(table, "scaleBackAndForth");
	kind.minScaleBegin = table.getNumber("minScaleBegin");
	kind.maxScaleBegin = table.getNumber("maxScaleBegin");
	kind.minScaleEnd = table.getNumber("minScaleEnd");
	kind.maxScaleEnd = table.getNumber("maxScaleEnd");
	kind.lifeTime = table.getNumber("lifeTime");
	kind.gravityX = table.getNumber("gravityX");
	kind.gravityY = table.getNumber("gravityY");
	kind.minAngleEmitter = table.getNumber("minAngleEmitter") * DEGREES_TO_RADIANS;
	kind.maxAngleEmitter = table.getNumber("maxAngleEmitter") * DEGREES_TO_RADIANS;
	kind.minAngle = table.getNumber("minAngle") * DEGREES_TO_RADIANS;
	kind.maxAngle = table.getNumber("maxAngle") * DEGREES_TO_RADIANS;
	kind.ignoreLimits = flag(table, "ignoreLimits");
	kind.emitAreaScaleX = numberOr(table, "emitAreaScaleX", 1.0f);
	kind.emitAreaScaleY = numberOr(table, "emitAreaScaleY", 1.0f);
	kind.offsetX = numberOr(table, "offsetX", 0.0f);
	kind.offsetY = numberOr(table, "offsetY", 0.0f);
	return kind;
}

} // draw
