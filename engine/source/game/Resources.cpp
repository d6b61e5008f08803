/*
 * A facade that turns file names into paths under a root folder and forwards loading, lookup,
 * drawing and audio calls to its sprite registry, fonts, texts and audio members. Loaded files are
 * keyed by base name. That lets the release calls take either the original file name or the key.
 * Every file path goes through resourcePath, which joins it to the root set by setPath and refuses
 * names that are rejected or that resolve outside that root. A queue holds deferred loads, and
 * each loadQueued call performs one of them.
 */
#include <game/Resources.h>
#include <game/IFont.h>
#include <audio/AudioClip.h>
#include <gr/Context.h>
#include <gr/RenderState2D.h>
#include <io/FileNames.h>
#include <io/IOException.h>
#include <io/detail/detail.h>
#include <utility>

namespace game
{

namespace
{

/** The key of a file: its base name, without folder and extension. */
std::string baseName(const std::string& file)
{
	// For example, "sprites/hero.qx4f" gives the key "hero".
	return io::PathName(file).basename();
}

} // namespace

Resources::Resources(gr::Context* context) :
	m_context(context),
	m_clipRect(-10000, -10000, 10000, 10000),
	m_fonts(context),
	m_sprites(context)
{
}

Resources::~Resources()
{
}

void Resources::setPath(const std::string& path)
{
	m_path = io::PathName(path);
}

std::string Resources::resourcePath(const std::string& file) const
{
	// A non-empty result is the reason the name was rejected; it goes into the exception message
	// together with the name.
	const std::string refused = io::refuseFileName(file);
	if (!refused.empty())
		throw io::IOException(lang::Format("{0}: \"{1}\"", refused, file));
	// For example, root "data" and file "ui/hero.qx4f" give "data/ui/hero.qx4f".
	const std::string path = io::PathName(m_path.fullPath(), file).fullPath();
	// Nor may a symbolic link inside the root lead out of it.
	const std::string bundle = io::detail::bundlePath();
	const std::string outside =
		io::refuseOutsideFolder(io::PathName(bundle, path).fullPath(), io::PathName(bundle, m_path.fullPath()).fullPath());
	if (!outside.empty())
		throw io::IOException(lang::Format("Refused \"{0}\": {1}", file, outside));
	return path;
}

void Resources::setClipRect(const gr::Rect& rect)
{
	m_clipRect = rect;
	// Each edge is written into the context's live 2D render state, so later draws are clipped to
	// it. m_clipRect keeps a copy of the rectangle.
	gr::Rect& clip = m_context->getRenderState2D().clipRect;
	clip.setLeft(rect.left);
	clip.setTop(rect.top);
	clip.setRight(rect.right);
	clip.setBottom(rect.bottom);
}

// ---------------------------------------------------------------------------
// Loading and releasing: files by base name, read from the root
// ---------------------------------------------------------------------------

SpriteSheet* Resources::createSpriteSheet(const std::string& file, bool reload)
{
	// the image the sheet names stays inside the root as well
	return m_sprites.loadSpriteSheet(baseName(file), resourcePath(file), m_path.fullPath(), reload);
}

// Unlike sprite sheets and fonts, no folder is passed here for confining named images.
CompoSpriteSet* Resources::createCompoSpriteSet(const std::string& file, bool reload)
{
	return m_sprites.loadCompoSpriteSet(baseName(file), resourcePath(file), reload);
}

IFont* Resources::createBitmapFont(const std::string& file, bool reload)
{
	// The root is passed so that images named by the font file must also lie inside it.
	return m_fonts.loadBitmapFont(baseName(file), resourcePath(file), m_path.fullPath(), reload);
}

IFont* Resources::createSystemFont(const std::string& name, const std::string& fontName, int size, int colour, bool reload)
{
	// System fonts read no file, so they skip resourcePath. Their key is the name exactly as
	// given, not a base name.
	return m_fonts.createSystemFont(name, fontName, size, colour, reload);
}

TextGroupSet* Resources::createTextGroupSet(const std::string& file, bool reload)
{
	// Text group sets are keyed by base name like the other files, so "texts/menu.qx4f" is found
	// and released as "menu".
	return m_texts.loadTextGroupSet(baseName(file), resourcePath(file), reload);
}

void Resources::addSpriteSheet(const std::string& key, SpriteSheet* sheet)
{
	// The key is used exactly as given. A sheet added under a key that is already loaded replaces
	// that sheet's sprite names in the registry.
	m_sprites.addSpriteSheet(key, sheet);
}

void Resources::captureSprite(const std::string& name)
{
	// name serves both as the sheet key and as the sprite name; see SpriteRegistry::captureSprite.
	m_sprites.captureSprite(name);
}

void Resources::releaseSpriteSheet(const std::string& name)
{
	// Passing through baseName means a caller can release with the same file name it loaded with.
	m_sprites.releaseSpriteSheet(baseName(name));
}

void Resources::releaseCompoSpriteSet(const std::string& name)
{
	m_sprites.releaseCompoSpriteSet(baseName(name));
}

void Resources::releaseFont(const std::string& name)
{
	m_fonts.releaseFont(baseName(name));
}

void Resources::releaseTextGroupSet(const std::string& name)
{
	m_texts.releaseTextGroupSet(baseName(name));
}

// ---------------------------------------------------------------------------
// Audio
// ---------------------------------------------------------------------------

audio::AudioOutput* Resources::createAudioOutput(const audio::AudioConfiguration& configuration)
{
	return m_audio.createOutput(configuration);
}

audio::AudioInput* Resources::createAudioInput(const audio::AudioConfiguration& configuration)
{
	return m_audio.createInput(configuration);
}

// The clip is registered under the given name rather than a base name, so audio lookups use that
// name.
void Resources::createAudio(const std::string& name, const std::string& file, bool stream)
{
	// the format is told by the name given, not by the root it is joined to
	m_audio.createClip(name, resourcePath(file), io::guessFileFormat(file), stream);
}

void Resources::createCompositeAudio(const std::string& name, std::vector<lang::Ptr<audio::AudioClip>> clips)
{
	// The clip list is moved through rather than copied.
	m_audio.createCompositeClip(name, std::move(clips));
}

audio::AudioClip* Resources::getAudioClip(const std::string& name) const
{
	return m_audio.getClip(name);
}

int Resources::playAudio(const std::string& name, float volume, bool loop, int track)
{
	return m_audio.playClip(name, volume, loop, track);
}

void Resources::stopAudio(const std::string& name)
{
	m_audio.stopClip(name);
}

void Resources::stopAllAudio()
{
	m_audio.stopAllClips();
}

bool Resources::isAudioPlaying(const std::string& name)
{
	return m_audio.isPlaying(name);
}

bool Resources::isAudioPlaying(int id)
{
	return m_audio.isPlaying(id);
}

void Resources::setMasterVolume(float volume)
{
	m_audio.setMasterVolume(volume);
}

float Resources::getMasterVolume()
{
	return m_audio.getMasterVolume();
}

void Resources::startAudioOutput()
{
	m_audio.startOutput();
}

void Resources::stopAudioOutput()
{
	m_audio.stopOutput();
}

void Resources::startAudioInput()
{
	m_audio.startInput();
}

void Resources::stopAudioInput()
{
	m_audio.stopInput();
}

// ---------------------------------------------------------------------------
// The load queue
// ---------------------------------------------------------------------------

void Resources::queueCreateSpriteSheet(const std::string& name)
{
	// Queued entries carry an empty path. The name itself is the file later given to
	// createSpriteSheet.
	m_queue.push(name, std::string(), QUEUE_SPRITESHEET);
}

void Resources::queueCreateCompoSpriteSet(const std::string& name)
{
	m_queue.push(name, std::string(), QUEUE_COMPOSPRITESET);
}

void Resources::loadQueued()
{
	// the entry leaves the queue before it is performed, so a failed load is not retried
	QueueEntry entry;
	// pop returns false on an empty queue, which makes the call a no-op.
	if (!m_queue.pop(entry))
		return;
	switch (entry.kind)
	{
	// Queued loads pass reload=false, so a key that is already loaded is returned without reading
	// its file again.
	case QUEUE_SPRITESHEET: createSpriteSheet(entry.name, false); break;
	case QUEUE_COMPOSPRITESET: createCompoSpriteSet(entry.name, false); break;
	case QUEUE_BITMAPFONT: createBitmapFont(entry.name, false); break;
	case QUEUE_TEXTGROUPSET: createTextGroupSet(entry.name, false); break;
	// Audio entries are the only ones that use the entry's path, and they are always created as
	// streamed clips.
	case QUEUE_AUDIO: createAudio(entry.name, entry.path, true); break;
	// Entries of any other kind are dropped without effect.
	default: break;
	}
}

void Resources::loadAllQueued()
{
	// If a load throws, the loop stops. The failed entry has already left the queue, and the
	// entries after it stay queued.
	while (!m_queue.empty())
		loadQueued();
}

// ---------------------------------------------------------------------------
// Fonts and texts
// ---------------------------------------------------------------------------

void Resources::useFont(const std::string& name)
{
	// The name given here is the one a system font was created under, or the key of a loaded
	// bitmap font.
	m_fonts.useFont(name);
}

IFont* Resources::getFont(const std::string& name) const
{
	return m_fonts.getFont(name);
}

TextGroupSet* Resources::getTextGroupSet(const std::string& name) const
{
	return m_texts.getTextGroupSet(name);
}

std::string Resources::getString(const std::string& set, const std::string& key)
{
	return m_texts.getString(set, key);
}

void Resources::loadLocale(const std::string& set, const std::string& language)
{
	m_texts.loadLocale(set, language);
}

void Resources::drawString(const std::string& set, const std::string& key, float x, float y, Anchor anchor)
{
	// the missing font is reported before the text is looked up
	IFont* font = m_fonts.requireCurrentFont("No font is set while trying to draw string");
	// The text is drawn with the current font at the context's current state, including the clip
	// rectangle.
	font->drawString(m_context, m_texts.getString(set, key), x, y, anchor);
}

int Resources::getStringWidth(const std::string& text, int first, int count)
{
	// first and count select the part of text to measure with the current font.
	return m_fonts.getStringWidth(text, first, count);
}

int Resources::getFontMaxAscending()
{
	return m_fonts.getFontMaxAscending();
}

int Resources::getFontMaxDescending()
{
	return m_fonts.getFontMaxDescending();
}

int Resources::getFontLeading()
{
	return m_fonts.getFontLeading();
}

int Resources::getFontTracking()
{
	return m_fonts.getFontTracking();
}

int Resources::getFontHeight()
{
	return m_fonts.getFontHeight();
}

// ---------------------------------------------------------------------------
// Sprites by name
// ---------------------------------------------------------------------------

Sprite* Resources::getSprite(const std::string& name)
{
	// This returns null both for unknown names and for names that belong to a composite sprite.
	return m_sprites.getSprite(name);
}

CompoSprite* Resources::getCompoSprite(const std::string& name) const
{
	// This returns null for names that belong to a plain sprite.
	return m_sprites.getCompoSprite(name);
}

SpriteSheet* Resources::getSpriteSheet(const std::string& key) const
{
	return m_sprites.getSpriteSheet(key);
}

CompoSpriteSet* Resources::getCompoSpriteSet(const std::string& key) const
{
	return m_sprites.getCompoSpriteSet(key);
}

SpriteSheet* Resources::findSpriteSheet(const std::string& spriteName) const
{
	// The argument is a sprite name, not a sheet key; the registry maps the name to its owner's
	// key.
	return m_sprites.findSpriteSheet(spriteName);
}

CompoSpriteSet* Resources::findCompoSpriteSet(const std::string& name) const
{
	return m_sprites.findCompoSpriteSet(name);
}

void Resources::drawSprite(const std::string& name, float x, float y, Anchor anchor)
{
	// A composite can be drawn under the same name as a sprite, because names share one table.
	m_sprites.drawSprite(name, x, y, anchor);
}

void Resources::drawSprite(const std::string& name, float x, float y, float w, float h, Anchor anchor)
{
	// Composite sprites ignore w and h and draw at their own size.
	m_sprites.drawSprite(name, x, y, w, h, anchor);
}

int Resources::getSpriteWidth(const std::string& name) const
{
	// This returns 0 for names that are not registered.
	return m_sprites.getSpriteWidth(name);
}

int Resources::getSpriteHeight(const std::string& name) const
{
	return m_sprites.getSpriteHeight(name);
}

int Resources::getSpritePivotX(const std::string& name) const
{
	return m_sprites.getSpritePivotX(name);
}

int Resources::getSpritePivotY(const std::string& name) const
{
	return m_sprites.getSpritePivotY(name);
}

const Resources::SpriteEntry* Resources::getSpriteEntry(const std::string& name) const
{
	// The returned entry lives inside the registry's name table. Keep it only until the holder of
	// that name is released or replaced.
	return m_sprites.getEntry(name);
}

} // game
