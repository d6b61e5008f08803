#ifndef GAME_COMPOSPRITESET_H
#define GAME_COMPOSPRITESET_H

#include <game/CompoSprite.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <map>
#include <string>

namespace io
{
class InputStream;
}

namespace game
{

class SpriteProvider;

/** Composite sprites by name, read from "COMP" chunks of a QX4F data file. */
class CompoSpriteSet : public lang::Object
{
public:
	/**
	 * Reads the stream to its end; entry sprites are resolved through provider.
	 * Messages name the stream (io::InputStream::toString).
	 * @exception io::IOException "Malformed QX4F file: {0}" (also without the
	 * magic: there is no older layout), "Invalid UTF-8 data in {0}.",
	 * "Unexpected end of file in {0}.".
	 * @exception lang::Exception "Sprite \"{0}\" not loaded while loading {1}".
	 */
	CompoSpriteSet(io::InputStream& stream, SpriteProvider* provider);
	~CompoSpriteSet() override;

	/** The composite of exactly that name, or null. */
	CompoSprite* getCompoSprite(const std::string& name) const;

	/** Composites by name, in name order. */
	const std::map<std::string, lang::Ptr<CompoSprite>>& getCompoSprites() const { return m_composites; }

private:
	std::map<std::string, lang::Ptr<CompoSprite>> m_composites;

	CompoSpriteSet(const CompoSpriteSet&) = delete;
	CompoSpriteSet& operator=(const CompoSpriteSet&) = delete;
};

} // game

#endif // GAME_COMPOSPRITESET_H
