#ifndef DRAW_MASKEDIMAGE_H
#define DRAW_MASKEDIMAGE_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float4.h>

#include <vector>

namespace game
{
class Sprite;
}

namespace gr
{
class Context;
class Image;
class Shader;
}

namespace draw
{

/**
 * A batch of objects drawn as a material picture cut out by the shape of
 * their sprites: one quad per object whose corners follow the sprite's
 * rectangle through the context's render state, whose first texture
 * coordinates sample the material fixed to the world (it does not move or
 * turn with the object) and whose second ones sample the sprite in its
 * sheet. The shader shows the material's colour with its alpha times the
 * mask's alpha times the render state's alpha factor: on OpenGL ES 2.0 the
 * effect "2d-sprite-alpha-masked", on ES 1.1 "sprite-straightalpha" with
 * the mask on the second texture unit.
 *
 * Material pictures repeat over the world, so their images must have sides
 * that are powers of two (GL repeats only those on every driver).
 *
 * A batch holds one material and one mask sheet: adding an object with
 * another draws the pending batch first, so z order holds and images never
 * mix. Main thread only.
 */
class MaskedImage : public lang::Object
{
public:
	/** The shader by the context's platform, loaded from the context's shader folder. */
	explicit MaskedImage(gr::Context* context);
	~MaskedImage() override;

	/**
	 * Adds the quad of mask at (x, y) world pixels with the material image,
	 * unless it lies wholly off screen; a sprite without sheet image or an
	 * image without texture adds nothing.
	 */
	void add(float x, float y, gr::Image* image, const game::Sprite* mask);

	/** Draws the batch in one primitive and empties it; an empty batch does nothing. */
	void render();

	/** Vertices waiting (six per quad). */
	int pendingVertices() const { return int(m_positions.size()); }

	/** The shader used (null when the platform has none). */
	gr::Shader* shader() const { return m_shader.get(); }

private:
	void clear();

	gr::Context* m_context;
	lang::Ptr<gr::Shader> m_shader;
	lang::Ptr<gr::Image> m_image;
	lang::Ptr<gr::Image> m_mask;
	std::vector<math::float4> m_positions;
	std::vector<math::float4> m_materialCoordinates;
	std::vector<math::float4> m_maskCoordinates;

	MaskedImage(const MaskedImage&) = delete;
	MaskedImage& operator=(const MaskedImage&) = delete;
};

} // draw

#endif // DRAW_MASKEDIMAGE_H
