/*
 * Holds sprite sheets and composite sprite sets by key, plus one name table. The table maps each
 * sprite or composite name to an Entry holding its owner's key and a variant pointer to the
 * object. Adding under a key removes the old holder's names, enters the new holder's names, then
 * stores the holder. Releasing removes the names and then the holder. All lookups, drawing and
 * measuring go through the name table, so sheets and sets share one namespace and a later holder's
 * name overwrites an earlier entry. Holders are kept by lang::Ptr, while the table keeps raw
 * pointers into them.
 */
#include <game/SpriteRegistry.h>
#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include "QX4F.h"
#include <gr/Context.h>
#include <gr/Image.h>

namespace game
{

namespace
{

/** The entry's object when it is a T, else null (also for no entry). */
template<class T>
T* held(const SpriteRegistry::Entry* entry)
{
	// std::get_if returns null when the variant holds the other type.
	T* const* object = entry ? std::get_if<T*>(&entry->object) : nullptr;
	return object ? *object : nullptr;
}

/** What measure reads of the entry's sprite or composite; 0 for no entry. */
template<class Measure>
int measured(const SpriteRegistry::Entry* entry, Measure measure)
{
	// std::visit calls measure on whichever pointer type the entry holds.
	return entry ? std::visit(measure, entry->object) : 0;
}

} // namespace

SpriteRegistry::SpriteRegistry(gr::Context* context) :
	m_context(context)
{
}

SpriteRegistry::~SpriteRegistry()
{
	// The name table is emptied before the holders it points into are released.
	m_entries.clear();
	m_compoSpriteSets.clear();
	m_spriteSheets.clear();
}

// ---------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------

void SpriteRegistry::enterSheet(const std::string& key, SpriteSheet* sheet)
{
	for (const auto& item : sheet->getSprites())
		m_entries[item.first] = Entry{key, item.second.get()};
}

void SpriteRegistry::removeSheet(SpriteSheet* sheet)
{
	// every name of the sheet leaves, whichever holder it points to now
	for (const auto& item : sheet->getSprites())
		m_entries.erase(item.first);
}

void SpriteRegistry::enterCompoSpriteSet(const std::string& key, CompoSpriteSet* set)
{
	for (const auto& item : set->getCompoSprites())
		m_entries[item.first] = Entry{key, item.second.get()};
}

void SpriteRegistry::removeCompoSpriteSet(CompoSpriteSet* set)
{
	for (const auto& item : set->getCompoSprites())
		m_entries.erase(item.first);
}

const SpriteRegistry::Entry* SpriteRegistry::getEntry(const std::string& name) const
{
	auto it = m_entries.find(name);
	return it == m_entries.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Loading and releasing
// ---------------------------------------------------------------------------

SpriteSheet* SpriteRegistry::loadSpriteSheet(const std::string& key, const std::string& path, const std::string& folder, bool reload)
{
	auto it = m_spriteSheets.find(key);
	// Without reload, an existing key is returned as it is, and path and folder are not used.
	if (!reload && it != m_spriteSheets.end())
		return it->second.get();

	// The new sheet is built before the old one is touched. If building it throws, the registry is
	// left as it was.
	lang::Ptr<SpriteSheet> sheet = new SpriteSheet(m_context, path, folder);
	addSpriteSheet(key, sheet.get());
	return sheet.get();
}

void SpriteRegistry::addSpriteSheet(const std::string& key, SpriteSheet* sheet)
{
	// Taking a reference first keeps sheet alive when it is the very sheet already stored under
	// key.
	lang::Ptr<SpriteSheet> keep = sheet;
	auto it = m_spriteSheets.find(key);
	if (it != m_spriteSheets.end())
		removeSheet(it->second.get());
	enterSheet(key, sheet);
	m_spriteSheets[key] = keep;
}

CompoSpriteSet* SpriteRegistry::loadCompoSpriteSet(const std::string& key, const std::string& path, bool reload)
{
	auto it = m_compoSpriteSets.find(key);
	if (!reload && it != m_compoSpriteSets.end())
		return it->second.get();

	// The file is read and parsed before the old set under key is removed. The set receives this
	// registry as well as the data.
	lang::Ptr<io::ByteArrayInputStream> data = qx4f::readBundleFile(path);
	lang::Ptr<CompoSpriteSet> set = new CompoSpriteSet(*data, this);
	// The key is looked up again after construction, since the constructor was handed this
	// registry.
	it = m_compoSpriteSets.find(key);
	if (it != m_compoSpriteSets.end())
		removeCompoSpriteSet(it->second.get());
	enterCompoSpriteSet(key, set.get());
	m_compoSpriteSets[key] = set;
	return set.get();
}

void SpriteRegistry::captureSprite(const std::string& name)
{
	auto it = m_spriteSheets.find(name);
	// name is used as a sheet key here. A loaded sheet that has an image is captured into that
	// same image.
	if (it != m_spriteSheets.end() && it->second->getImage())
	{
		m_context->capture(it->second->getImage());
		return;
	}
	// Otherwise the context supplies a new image. It is wrapped in a sheet holding one sprite that
	// covers the whole image, registered with name as both key and sprite name.
	lang::Ptr<gr::Image> image = m_context->capture(static_cast<gr::Image*>(nullptr));
	lang::Ptr<SpriteSheet> sheet = new SpriteSheet(image.get());
	sheet->createSprite(name, 0, 0, image->width(), image->height(), 0, 0);
	addSpriteSheet(name, sheet.get());
}

void SpriteRegistry::releaseSpriteSheet(const std::string& key)
{
	auto it = m_spriteSheets.find(key);
	if (it == m_spriteSheets.end())
		return;
	// The sheet's names leave the table before the map drops its reference to the sheet.
	removeSheet(it->second.get());
	m_spriteSheets.erase(it);
}

void SpriteRegistry::releaseCompoSpriteSet(const std::string& key)
{
	auto it = m_compoSpriteSets.find(key);
	if (it == m_compoSpriteSets.end())
		return;
	removeCompoSpriteSet(it->second.get());
	m_compoSpriteSets.erase(it);
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

Sprite* SpriteRegistry::getSprite(const std::string& name)
{
	// This returns null for absent names and for names of composites.
	return held<Sprite>(getEntry(name));
}

CompoSprite* SpriteRegistry::getCompoSprite(const std::string& name) const
{
	return held<CompoSprite>(getEntry(name));
}

SpriteSheet* SpriteRegistry::getSpriteSheet(const std::string& key) const
{
	auto it = m_spriteSheets.find(key);
	return it == m_spriteSheets.end() ? nullptr : it->second.get();
}

CompoSpriteSet* SpriteRegistry::getCompoSpriteSet(const std::string& key) const
{
	auto it = m_compoSpriteSets.find(key);
	return it == m_compoSpriteSets.end() ? nullptr : it->second.get();
}

SpriteSheet* SpriteRegistry::findSpriteSheet(const std::string& spriteName) const
{
	const Entry* e = getEntry(spriteName);
	// The entry's owner key finds the sheet. A composite's name gives null.
	return held<Sprite>(e) ? getSpriteSheet(e->owner) : nullptr;
}

CompoSpriteSet* SpriteRegistry::findCompoSpriteSet(const std::string& name) const
{
	const Entry* e = getEntry(name);
	// A plain sprite's name gives null, even when a set under that key exists.
	return held<CompoSprite>(e) ? getCompoSpriteSet(e->owner) : nullptr;
}

// ---------------------------------------------------------------------------
// Drawing and measuring by name
// ---------------------------------------------------------------------------

void SpriteRegistry::drawSprite(const std::string& name, float x, float y, Anchor anchor) const
{
	const Entry* e = getEntry(name);
	if (e)
		std::visit([&](auto* object) { object->draw(m_context, x, y, anchor); }, e->object);
}

void SpriteRegistry::drawSprite(const std::string& name, float x, float y, float w, float h, Anchor anchor) const
{
	const Entry* e = getEntry(name);
	// Composites have no stretched draw, so w and h are ignored for them.
	if (Sprite* sprite = held<Sprite>(e))
		sprite->draw(m_context, x, y, w, h, anchor);
	else if (CompoSprite* composite = held<CompoSprite>(e))
		composite->draw(m_context, x, y, anchor);
}

int SpriteRegistry::getSpriteWidth(const std::string& name) const
{
	// For example, an unregistered name measures 0.
	return measured(getEntry(name), [](auto* object) { return object->getWidth(); });
}

int SpriteRegistry::getSpriteHeight(const std::string& name) const
{
	return measured(getEntry(name), [](auto* object) { return object->getHeight(); });
}

int SpriteRegistry::getSpritePivotX(const std::string& name) const
{
	// The pivot is read from whichever kind of object the name holds.
	return measured(getEntry(name), [](auto* object) { return object->getPivotX(); });
}

int SpriteRegistry::getSpritePivotY(const std::string& name) const
{
	return measured(getEntry(name), [](auto* object) { return object->getPivotY(); });
}

} // game
