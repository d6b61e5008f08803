/*
 * Builds a sprite sheet from a bundle file and keeps its sprites by name. When qx4f::readHeader
 * returns false, the data is parsed as one bare sheet record. Otherwise it goes to
 * qx4f::forEachChunk with the SPRT tag, which accepts only version 1, and readSheet parses the
 * chunk body. readSheet loads the sheet image into m_image and calls createSprite once per record,
 * which fills m_sprites for getSprite.
 */
#include <game/SpriteSheet.h>
#include "QX4F.h"
#include <gr/Context.h>

namespace game
{

namespace
{

/** image UTF, int16 count, records: name UTF, int16 x, y, width, height, pivotX, pivotY. */
void readSheet(SpriteSheet* sheet, lang::Ptr<gr::Image>& image, gr::Context* context, io::DataInputStream& in,
	const std::string& fileName, const std::string& folder)
{
	const std::string imageName = in.readUTF();
	// The image path is built by qx4f::imagePath from the sheet file name, the image name stored
	// in the data and the folder; the result is written straight into the caller's m_image.
	image = context->createImagefromBundle(qx4f::imagePath(fileName, imageName, folder));
	// The record count is read as a short; zero or a negative value makes the loop read no
	// records.
	const int count = in.readShort();
	for (int i = 0; i < count; ++i)
	{
		const std::string name = in.readUTF();
		const int x = in.readShort();
		const int y = in.readShort();
		const int width = in.readShort();
		const int height = in.readShort();
		const int pivotX = in.readShort();
		const int pivotY = in.readShort();
		sheet->createSprite(name, x, y, width, height, pivotX, pivotY);
	}
}

} // namespace

SpriteSheet::SpriteSheet(gr::Context* context, const std::string& fileName, const std::string& folder)
{
	lang::Ptr<io::ByteArrayInputStream> data = qx4f::readBundleFile(fileName);
	io::DataInputStream in(*data);
	if (!qx4f::readHeader(in, fileName))
	{
		readSheet(this, m_image, context, in, fileName, folder);
		return;
	}
	qx4f::forEachChunk(
		in, fileName, qx4f::TAG_SPRT,
		[](int version) { return version == 1; },
		[&](int) {
			readSheet(this, m_image, context, in, fileName, folder);
			return true;
		});
}

SpriteSheet::SpriteSheet(gr::Image* image) :
	m_image(image)
{
}

SpriteSheet::~SpriteSheet()
{
	// Sprites held elsewhere (level objects, particles) outlive the sheet.
	for (auto& entry : m_sprites)
		entry.second->m_sheet = nullptr;
}

Sprite* SpriteSheet::createSprite(const std::string& name, int x, int y, int width, int height, int pivotX, int pivotY)
{
	// A name that is already present is overwritten in m_sprites by the new sprite.
	lang::Ptr<Sprite> sprite = new Sprite(this, name, x, y, width, height, pivotX, pivotY);
	m_sprites[name] = sprite;
	return sprite.get();
}

Sprite* SpriteSheet::getSprite(const std::string& name) const
{
	auto it = m_sprites.find(name);
	// An unknown name gives null rather than throwing.
	return it == m_sprites.end() ? nullptr : it->second.get();
}

} // game
