#ifndef GAME_SPRITESHEET_H
#define GAME_SPRITESHEET_H

#include <game/Sprite.h>
#include <gr/Image.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <map>
#include <string>

namespace gr
{
class Context;
}

namespace game
{

/**
 * An image and named rectangles of it. Read from a QX4F data file ("SPRT"
 * chunks) or the older layout without container, or built around an
 * existing image. The sheet owns its sprites.
 */
class SpriteSheet : public lang::Object
{
public:
	/**
	 * Reads the bundle file fileName and loads the image it names (relative
	 * to the data file's folder) with gr::Context::createImagefromBundle.
	 * The image must lie inside folder (a bundle path, the bundle root when
	 * empty) once symbolic links are resolved.
	 * @exception io::IOException for a missing file, "Malformed QX4F file: {0}",
	 * "Invalid UTF-8 data in {0}.", "Unexpected end of file in {0}." and an
	 * image outside folder (naming the image and the file); failures of
	 * image loading pass through.
	 */
	SpriteSheet(gr::Context* context, const std::string& fileName, const std::string& folder = std::string());

	/** An empty sheet around image (a counted reference is taken). */
	explicit SpriteSheet(gr::Image* image);

	~SpriteSheet() override;

	/** Makes a sprite of this sheet and stores it under its name, replacing (and releasing) one of that name. */
	Sprite* createSprite(const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY);

	/** The sprite of exactly that name, or null. */
	Sprite* getSprite(const std::string& name) const;

	gr::Image* getImage() const { return m_image.get(); }

	/** Sprites by name, in name order. */
	const std::map<std::string, lang::Ptr<Sprite>>& getSprites() const { return m_sprites; }

private:
	lang::Ptr<gr::Image> m_image;
	std::map<std::string, lang::Ptr<Sprite>> m_sprites;

	SpriteSheet(const SpriteSheet&) = delete;
	SpriteSheet& operator=(const SpriteSheet&) = delete;
};

} // game

#endif // GAME_SPRITESHEET_H
