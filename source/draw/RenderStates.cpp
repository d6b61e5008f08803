/*
 * Shared helpers that write a rotation or the identity into a 2-D render state and turn script
 * numbers into ints and 0..255 colour channels.
 */
#include "draw/RenderStates.h"

#include <lua/LuaArguments.h>

#include <cmath>

namespace draw
{

void setAngle(gr::RenderState2D& state, float angle)
{
	const float c = std::cos(angle);
	const float s = std::sin(angle);
	state.angle = angle;
	state.m00 = c;
	state.m01 = s;
	state.m10 = -s;
	state.m11 = c;
}

void resetRotation(gr::RenderState2D& state)
{
	state.angle = 0.0f;
	state.m00 = 1.0f;
	state.m01 = 0.0f;
	state.m10 = -0.0f;
	state.m11 = 1.0f;
}

void setIdentity(gr::RenderState2D& state)
{
	state = gr::RenderState2D();
}

int truncate(float value)
{
	return lua::toInteger(value);
}

uint32_t channel(float value)
{
	// The negated test sends NaN, zero and negatives to 0; e.g. 300 gives 255 and 12.9 gives 12.
	if (!(value > 0.0f))
		return 0;
	return value >= 255.0f ? 255u : uint32_t(value);
}

} // draw
