#ifndef DRAW_OBJECTDRAWER_H
#define DRAW_OBJECTDRAWER_H

#include "draw/WorldView.h"

#include <string>

namespace game
{
class Resources;
}

namespace gr
{
class Context;
}

namespace physics
{
class PhysicsWorld;
struct RenderObjectData;
}

namespace draw
{

class MaskedImage;
class Trajectories;

/**
 * Draws the level objects of the physics world every frame, in ascending z
 * order and in creation order within a z order, at 20 pixels per physics
 * unit through the context's render state, which it leaves changed:
 * - the trajectories of the last shots beneath the first projectile or
 *   marked object (object parameter 1) in drawing order, once a frame;
 * - each object turned by its interpolated angle about its sprite's pivot,
 *   scaled by its drawing scale, mirrored (object parameter 8) or upright
 *   (object parameter 10);
 * - objects with a material texture through the masked batch, which is
 *   drawn after the last object of its z order, above the plain objects of
 *   that z order.
 * An object of drawing scale 0 is not drawn. It also keeps the sprite and
 * texture of the objects ("setSprite", "setTexture").
 */
class ObjectDrawer
{
public:
	ObjectDrawer(gr::Context* context, game::Resources* resources, physics::PhysicsWorld& world, Trajectories& trajectories,
		MaskedImage& masked);

	/** The level objects and the trajectories (the game particles are the game's to draw after them). */
	void drawGame(const WorldView& view);

	/** One object with its sprite or composite sprite; ignoreScale draws it at scale 1. */
	void drawCompoOrNormalSprite(const physics::RenderObjectData& object, const WorldView& view, bool ignoreScale);

	/**
	 * Script method setSprite(object, sprite): a composite of that name
	 * (from a loaded composite set) or else the sprite of that name (none
	 * when it is not loaded, which draws nothing). An unknown object changes
	 * nothing.
	 */
	void setSprite(const std::string& object, const std::string& sprite);

	/**
	 * Script method setTexture(object, sheet): the object's material becomes
	 * the image of the loaded sprite sheet. An unknown object or a sheet that
	 * is not loaded changes nothing (logged); an image whose sides are not
	 * powers of two (a material repeats) is a script error.
	 */
	void setTexture(const std::string& object, const std::string& sheet);

private:
	gr::Context* m_context;
	game::Resources* m_resources;
	physics::PhysicsWorld& m_world;
	Trajectories& m_trajectories;
	MaskedImage& m_masked;
};

} // draw

#endif // DRAW_OBJECTDRAWER_H
