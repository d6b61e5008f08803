#ifndef DRAW_WORLDVIEW_H
#define DRAW_WORLDVIEW_H

namespace draw
{

/** Pixels per physics unit: a position in physics units times this is a position in world pixels. */
const float PIXELS_PER_UNIT = 20.0f;

/**
 * What the drawing reads of the view on the world: the camera's top-left
 * world position, the world scale (zoom), the physics simulation scale and
 * the editing and physics switches. The game fills it from its physics
 * world before each drawing call.
 */
struct WorldView
{
	float topLeftX = 0.0f;
	float topLeftY = 0.0f;
	float worldScale = 1.0f;
	float simulationScale = 1.0f;
	bool editing = false;
	bool physicsEnabled = false;
};

} // draw

#endif // DRAW_WORLDVIEW_H
