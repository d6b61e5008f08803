#ifndef GAME_SPRITEREGISTRY_H
#define GAME_SPRITEREGISTRY_H

#include <game/Anchor.h>
#include <game/SpriteProvider.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>

namespace gr
{
class Context;
}

namespace game
{

class CompoSprite;
class CompoSpriteSet;
class Sprite;
class SpriteSheet;

/**
 * Sprite sheets and composite sprite sets by key, and a registry from every
 * sprite and composite name to its holder, so that callers draw and measure
 * by name alone.
 *
 * A name belongs to the holder stored last that has it. Replacing or
 * releasing a holder removes all its names from the registry, whichever
 * holder a name points to by then. A load that fails changes nothing: the
 * new holder is stored only once it was read completely. Unknown names and
 * keys are no errors (null, 0, nothing drawn, nothing done).
 */
class SpriteRegistry : public SpriteProvider
{
public:
	/** Kinds of registry entries. */
	enum Kind
	{
		SPRITE_SHEET_SPRITE = 1,
		COMPO_SPRITE = 2,
	};

	/**
	 * One registry entry: the holder's key, and the sprite of a sheet or the
	 * composite of a set (owned by the holder).
	 */
	class Entry
	{
	public:
		std::string owner;
		std::variant<Sprite*, CompoSprite*> object;

		/** The kind of holder, told by the alternative the entry holds. */
		Kind kind() const { return std::holds_alternative<CompoSprite*>(object) ? COMPO_SPRITE : SPRITE_SHEET_SPRITE; }
	};

	/** Sheets are read, captured and drawn with context (not owned). */
	explicit SpriteRegistry(gr::Context* context);

	/** Drops the registry, then the composite sets, then the sheets. */
	~SpriteRegistry();

	/**
	 * The sheet under key when there is one and reload is false; else reads
	 * the sheet file path, whose image must lie inside the bundle folder
	 * folder, and stores it under key.
	 */
	SpriteSheet* loadSpriteSheet(const std::string& key, const std::string& path, const std::string& folder, bool reload);

	/**
	 * The set under key when there is one and reload is false; else reads the
	 * bundle file path whole and stores the composite set read from it under
	 * key. Entry sprites are looked up in this registry.
	 */
	CompoSpriteSet* loadCompoSpriteSet(const std::string& key, const std::string& path, bool reload);

	/** Stores a sheet built elsewhere under key (shared: the map takes a reference). */
	void addSpriteSheet(const std::string& key, SpriteSheet* sheet);

	/**
	 * Captures the screen into the image of the sheet stored under name, or
	 * into a new sheet with one sprite of that name covering the capture.
	 */
	void captureSprite(const std::string& name);

	void releaseSpriteSheet(const std::string& key);
	void releaseCompoSpriteSet(const std::string& key);

	/** The sprite of a sheet registered under name, or null (also for a composite of that name). */
	Sprite* getSprite(const std::string& name) override;
	CompoSprite* getCompoSprite(const std::string& name) const;
	SpriteSheet* getSpriteSheet(const std::string& key) const;
	CompoSpriteSet* getCompoSpriteSet(const std::string& key) const;
	/** The sheet holding the sprite registered under spriteName, or null. */
	SpriteSheet* findSpriteSheet(const std::string& spriteName) const;
	/** The set holding the composite registered under name, or null. */
	CompoSpriteSet* findCompoSpriteSet(const std::string& name) const;

	/** The registry entry of a name, or null. */
	const Entry* getEntry(const std::string& name) const;

	void drawSprite(const std::string& name, float x, float y, Anchor anchor) const;
	/** Sprites are stretched to w by h; composites keep their own size. */
	void drawSprite(const std::string& name, float x, float y, float w, float h, Anchor anchor) const;

	/** Sizes and pivots of sprites and composites; 0 for unknown names. */
	int getSpriteWidth(const std::string& name) const;
	int getSpriteHeight(const std::string& name) const;
	int getSpritePivotX(const std::string& name) const;
	int getSpritePivotY(const std::string& name) const;

private:
	gr::Context* m_context;
	std::map<std::string, lang::Ptr<SpriteSheet>> m_spriteSheets;
	std::map<std::string, lang::Ptr<CompoSpriteSet>> m_compoSpriteSets;
	std::unordered_map<std::string, Entry> m_entries;

	void enterSheet(const std::string& key, SpriteSheet* sheet);
	void removeSheet(SpriteSheet* sheet);
	void enterCompoSpriteSet(const std::string& key, CompoSpriteSet* set);
	void removeCompoSpriteSet(CompoSpriteSet* set);

	SpriteRegistry(const SpriteRegistry&) = delete;
	SpriteRegistry& operator=(const SpriteRegistry&) = delete;
};

} // game

#endif // GAME_SPRITEREGISTRY_H
