#ifndef GAME_SPRITEPROVIDER_H
#define GAME_SPRITEPROVIDER_H

#include <string>

namespace game
{

class Sprite;

/** Looks sprites up by name (the composite sprite reader resolves its entries through it). */
class SpriteProvider
{
public:
	/** The sprite of that name, or null. */
	virtual Sprite* getSprite(const std::string& name) = 0;

protected:
	~SpriteProvider() {}
};

} // game

#endif // GAME_SPRITEPROVIDER_H
