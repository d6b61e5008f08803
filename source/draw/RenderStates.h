#ifndef DRAW_RENDERSTATES_H
#define DRAW_RENDERSTATES_H

#include <gr/RenderState2D.h>

#include <cstdint>

namespace draw
{

/** Writes the angle (radians) with its rotation matrix: m00 = cos a, m01 = sin a, m10 = -sin a, m11 = cos a. */
void setAngle(gr::RenderState2D& state, float angle);

/** Angle 0 with the matrix (1, 0, -0, 1). */
void resetRotation(gr::RenderState2D& state);

/** The identity render state. */
void setIdentity(gr::RenderState2D& state);

/**
 * A script number as an int, truncated toward zero and saturated at the
 * int limits (NaN gives 0): coordinates from scripts never overflow.
 */
int truncate(float value);

/** A colour channel: the value truncated and clamped to 0..255 (NaN gives 0). */
uint32_t channel(float value);

} // draw

#endif // DRAW_RENDERSTATES_H
