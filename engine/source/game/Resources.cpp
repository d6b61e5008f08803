#include <game/Resources.h>
#include <game/BitmapFont.h>
#include <game/CompoSprite.h>
#include <game/CompoSpriteSet.h>
#include <game/IFont.h>
#include <game/Sprite.h>
#include <game/SystemFont.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>
#include "QX4F.h"
#include <audio/AudioClip.h>
#include <audio/AudioInput.h>
#include <audio/AudioOutput.h>
#include <audio/AudioReader.h>
#include <audio/CompositeAudioClip.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <io/BundleInputStream.h>
#include <io/FileFormat.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <algorithm>

namespace game
{

namespace
{

/** The key of a file: its base name, without folder and extension. */
std::string baseName(const std::string& file)
{
	return io::PathName(file).basename();
}

[[noreturn]] void throwException(const char* message)
{
	lang::throwError(lang::Exception(lang::Format(message)));
}

} // namespace

Resources::Resources(gr::Context* context) :
	m_context(context),
	m_clipRect(-10000, -10000, 10000, 10000),
	m_currentFont(nullptr),
	m_locale("en_EN")
{
}

Resources::~Resources()
{
	m_currentFont = nullptr;
	m_sprites.clear();
	m_queue.clear();
	m_compoSpriteSets.clear();
	m_spriteSheets.clear();
	m_fonts.clear();
	m_textGroupSets.clear();
	m_audioClips.clear();
	m_audioInput = nullptr;
	m_audioOutput = nullptr;
}

void Resources::setPath(const std::string& path)
{
	m_path = io::PathName(path);
}

std::string Resources::resourcePath(const std::string& file) const
{
	return io::PathName(m_path.fullPath(), file).fullPath();
}

void Resources::setClipRect(const gr::Rect& rect)
{
	m_clipRect = rect;
	gr::Rect& clip = m_context->getRenderState2D().clipRect;
	clip.setLeft(rect.left);
	clip.setTop(rect.top);
	clip.setRight(rect.right);
	clip.setBottom(rect.bottom);
}

// ---------------------------------------------------------------------------
// The sprite registry
// ---------------------------------------------------------------------------

void Resources::enterSheet(const std::string& key, SpriteSheet* sheet)
{
	for (const auto& item : sheet->getSprites())
		m_sprites[item.first] = SpriteEntry{SPRITE_SHEET_SPRITE, key, item.second.get()};
}

void Resources::removeSheet(SpriteSheet* sheet)
{
	// every name of the sheet leaves, whichever holder it points to now
	for (const auto& item : sheet->getSprites())
		m_sprites.erase(item.first);
}

void Resources::enterCompoSpriteSet(const std::string& key, CompoSpriteSet* set)
{
	for (const auto& item : set->getCompoSprites())
		m_sprites[item.first] = SpriteEntry{COMPO_SPRITE, key, item.second.get()};
}

void Resources::removeCompoSpriteSet(CompoSpriteSet* set)
{
	for (const auto& item : set->getCompoSprites())
		m_sprites.erase(item.first);
}

const Resources::SpriteEntry* Resources::getSpriteEntry(const std::string& name) const
{
	auto it = m_sprites.find(name);
	return it == m_sprites.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

SpriteSheet* Resources::createSpriteSheet(const std::string& file, bool reload)
{
	const std::string key = baseName(file);
	auto it = m_spriteSheets.find(key);
	if (!reload && it != m_spriteSheets.end())
		return it->second.get();

	lang::Ptr<SpriteSheet> sheet = new SpriteSheet(m_context, resourcePath(file));
	addSpriteSheet(key, sheet.get());
	return sheet.get();
}

void Resources::addSpriteSheet(const std::string& key, SpriteSheet* sheet)
{
	lang::Ptr<SpriteSheet> keep = sheet;
	auto it = m_spriteSheets.find(key);
	if (it != m_spriteSheets.end())
		removeSheet(it->second.get());
	enterSheet(key, sheet);
	m_spriteSheets[key] = keep;
}

CompoSpriteSet* Resources::createCompoSpriteSet(const std::string& file, bool reload)
{
	const std::string key = baseName(file);
	auto it = m_compoSpriteSets.find(key);
	if (!reload && it != m_compoSpriteSets.end())
		return it->second.get();

	lang::Ptr<io::ByteArrayInputStream> data = qx4f::readBundleFile(resourcePath(file));
	lang::Ptr<CompoSpriteSet> set = new CompoSpriteSet(*data, this);
	it = m_compoSpriteSets.find(key);
	if (it != m_compoSpriteSets.end())
		removeCompoSpriteSet(it->second.get());
	enterCompoSpriteSet(key, set.get());
	m_compoSpriteSets[key] = set;
	return set.get();
}

void Resources::storeFont(const std::string& key, IFont* font)
{
	lang::Ptr<IFont> keep = font;
	auto it = m_fonts.find(key);
	if (it != m_fonts.end() && it->second.get() == m_currentFont)
	{
		// the font in use is replaced: no stale pointer stays current
		m_currentFont = nullptr;
		m_currentFontName.clear();
	}
	m_fonts[key] = keep;
}

IFont* Resources::createBitmapFont(const std::string& file, bool reload)
{
	const std::string key = baseName(file);
	auto it = m_fonts.find(key);
	if (!reload && it != m_fonts.end())
		return it->second.get();

	lang::Ptr<IFont> font = new BitmapFont(m_context, resourcePath(file));
	storeFont(key, font.get());
	return font.get();
}

IFont* Resources::createSystemFont(const std::string& name, const std::string& fontName, int size, int colour, bool reload)
{
	auto it = m_fonts.find(name);
	if (!reload && it != m_fonts.end())
		return it->second.get();

	lang::Ptr<IFont> font = new SystemFont(m_context, fontName, size, colour, 0);
	storeFont(name, font.get());
	return font.get();
}

TextGroupSet* Resources::createTextGroupSet(const std::string& file, bool reload)
{
	const std::string key = baseName(file);
	auto it = m_textGroupSets.find(key);
	if (!reload && it != m_textGroupSets.end())
		return it->second.get();

	lang::Ptr<TextGroupSet> set = new TextGroupSet(resourcePath(file));
	set->loadLocaleCodes();
	m_textGroupSets[key] = set;
	return set.get();
}

void Resources::captureSprite(const std::string& name)
{
	auto it = m_spriteSheets.find(name);
	if (it != m_spriteSheets.end() && it->second->getImage())
	{
		m_context->capture(it->second->getImage());
		return;
	}
	lang::Ptr<gr::Image> image = m_context->capture(static_cast<gr::Image*>(nullptr));
	lang::Ptr<SpriteSheet> sheet = new SpriteSheet(image.get());
	sheet->createSprite(name, 0, 0, image->width(), image->height(), 0, 0);
	addSpriteSheet(name, sheet.get());
}

// ---------------------------------------------------------------------------
// Audio
// ---------------------------------------------------------------------------

audio::AudioOutput* Resources::createAudioOutput(const audio::AudioConfiguration& configuration)
{
	m_audioOutput = nullptr;
	m_audioOutput = new audio::AudioOutput(configuration);
	return m_audioOutput.get();
}

audio::AudioInput* Resources::createAudioInput(const audio::AudioConfiguration& configuration)
{
	m_audioInput = nullptr;
	m_audioInput = new audio::AudioInput(configuration);
	return m_audioInput.get();
}

void Resources::storeAudioClip(const std::string& name, audio::AudioClip* clip)
{
	lang::Ptr<audio::AudioClip> keep = clip;
	auto it = m_audioClips.find(name);
	if (it != m_audioClips.end() && m_audioOutput)
		m_audioOutput->stopClip(it->second.get());
	m_audioClips[name] = keep;
}

void Resources::createAudio(const std::string& name, const std::string& file, bool stream)
{
	if (!m_audioOutput)
		throwException("Trying to create audio but no audio output has been created");

	lang::Ptr<io::InputStream> in = new io::BundleInputStream(resourcePath(file));
	const io::FileFormat format = io::guessFileFormat(file);
	lang::Ptr<audio::AudioClip> clip;
	if (stream)
	{
		clip = new audio::AudioClip(m_audioOutput.get(), in, format);
	}
	else
	{
		lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(in, format);
		std::vector<char> data;
		int size = 0;
		if (reader->dataSize() >= 0)
		{
			data.resize(size_t(reader->dataSize()));
			size = data.empty() ? 0 : std::max(0, reader->readData(data.data(), 0, int(data.size())));
		}
		else
		{
			const int piece = 4096;
			for (;;)
			{
				if (int(data.size()) - size < piece)
					data.resize(std::max(data.size() * 2, data.size() + size_t(piece)));
				const int got = std::max(0, reader->readData(data.data() + size, size, piece));
				size += got;
				if (got < piece)
					break;
			}
		}
		data.resize(size_t(size));
		const audio::AudioConfiguration configuration(reader->channels(), reader->bitsPerSample(), reader->sampleRate());
		clip = new audio::AudioClip(m_audioOutput.get(), data.data(), size, configuration);
	}
	storeAudioClip(name, clip.get());
}

void Resources::createCompositeAudio(const std::string& name, std::vector<lang::Ptr<audio::AudioClip>> clips)
{
	lang::Ptr<audio::AudioClip> clip = new audio::CompositeAudioClip(m_audioOutput.get(), clips);
	storeAudioClip(name, clip.get());
}

audio::AudioClip* Resources::getAudioClip(const std::string& name) const
{
	auto it = m_audioClips.find(name);
	return it == m_audioClips.end() ? nullptr : it->second.get();
}

int Resources::playAudio(const std::string& name, float volume, bool loop, int track)
{
	if (!m_audioOutput)
		throwException("Trying to play audio clip but no audio output has been created");
	audio::AudioClip* clip = getAudioClip(name);
	if (!clip)
		return -1;
	return m_audioOutput->playClip(clip, volume, loop, track);
}

void Resources::stopAudio(const std::string& name)
{
	if (!m_audioOutput)
		throwException("Trying to stop audio clip but no audio output has been created");
	if (audio::AudioClip* clip = getAudioClip(name))
		m_audioOutput->stopClip(clip);
}

void Resources::stopAllAudio()
{
	if (!m_audioOutput)
		throwException("Trying to stop all audio clips but no audio output has been created");
	m_audioOutput->stopClips();
}

bool Resources::isAudioPlaying(const std::string& name)
{
	audio::AudioClip* clip = getAudioClip(name);
	return m_audioOutput && clip && m_audioOutput->isClipPlaying(clip);
}

bool Resources::isAudioPlaying(int id)
{
	return m_audioOutput && m_audioOutput->isClipPlaying(id);
}

void Resources::setMasterVolume(float volume)
{
	if (m_audioOutput)
		m_audioOutput->setMasterVolume(volume);
}

float Resources::getMasterVolume()
{
	return m_audioOutput ? m_audioOutput->getMasterVolume() : 0.0f;
}

void Resources::startAudioOutput()
{
	if (!m_audioOutput)
		throwException("Trying to start audio output but no audio output has been created");
	m_audioOutput->startOutput();
}

void Resources::stopAudioOutput()
{
	if (m_audioOutput)
		m_audioOutput->stopOutput();
}

void Resources::startAudioInput()
{
	if (!m_audioInput)
		throwException("Trying to start audio input but no audio input has been created");
	m_audioInput->startInput();
}

void Resources::stopAudioInput()
{
	if (m_audioInput)
		m_audioInput->stopInput();
}

// ---------------------------------------------------------------------------
// The load queue
// ---------------------------------------------------------------------------

void Resources::queue(const std::string& name, int kind)
{
	for (const QueueEntry& e : m_queue)
	{
		if (e.name == name)
			return;
	}
	m_queue.push_back(QueueEntry{name, std::string(), kind});
}

void Resources::queueCreateSpriteSheet(const std::string& name)
{
	queue(name, QUEUE_SPRITESHEET);
}

void Resources::queueCreateCompoSpriteSet(const std::string& name)
{
	queue(name, QUEUE_COMPOSPRITESET);
}

void Resources::loadQueued()
{
	if (m_queue.empty())
		return;
	const QueueEntry entry = m_queue.front();
	m_queue.erase(m_queue.begin());
	switch (entry.kind)
	{
	case QUEUE_SPRITESHEET: createSpriteSheet(entry.name, false); break;
	case QUEUE_COMPOSPRITESET: createCompoSpriteSet(entry.name, false); break;
	case QUEUE_BITMAPFONT: createBitmapFont(entry.name, false); break;
	case QUEUE_TEXTGROUPSET: createTextGroupSet(entry.name, false); break;
	case QUEUE_AUDIO: createAudio(entry.name, entry.path, true); break;
	default: break;
	}
}

void Resources::loadAllQueued()
{
	while (!m_queue.empty())
		loadQueued();
}

// ---------------------------------------------------------------------------
// Releasing
// ---------------------------------------------------------------------------

void Resources::releaseSpriteSheet(const std::string& name)
{
	auto it = m_spriteSheets.find(baseName(name));
	if (it == m_spriteSheets.end())
		return;
	removeSheet(it->second.get());
	m_spriteSheets.erase(it);
}

void Resources::releaseCompoSpriteSet(const std::string& name)
{
	auto it = m_compoSpriteSets.find(baseName(name));
	if (it == m_compoSpriteSets.end())
		return;
	removeCompoSpriteSet(it->second.get());
	m_compoSpriteSets.erase(it);
}

void Resources::releaseFont(const std::string& name)
{
	auto it = m_fonts.find(baseName(name));
	if (it == m_fonts.end())
		return;
	if (it->second.get() == m_currentFont)
	{
		m_currentFont = nullptr;
		m_currentFontName.clear();
	}
	m_fonts.erase(it);
}

void Resources::releaseTextGroupSet(const std::string& name)
{
	m_textGroupSets.erase(baseName(name));
}

// ---------------------------------------------------------------------------
// Fonts and texts
// ---------------------------------------------------------------------------

void Resources::useFont(const std::string& name)
{
	auto it = m_fonts.find(name);
	if (it == m_fonts.end())
		return;
	m_currentFont = it->second.get();
	m_currentFontName = name;
}

IFont* Resources::getFont(const std::string& name) const
{
	auto it = m_fonts.find(name);
	return it == m_fonts.end() ? nullptr : it->second.get();
}

TextGroupSet* Resources::getTextGroupSet(const std::string& name) const
{
	auto it = m_textGroupSets.find(name);
	return it == m_textGroupSets.end() ? nullptr : it->second.get();
}

std::string Resources::getString(const std::string& set, const std::string& key)
{
	TextGroupSet* texts = getTextGroupSet(set);
	if (!texts)
		return key;
	return texts->getTextGroup(m_locale)->get(key);
}

void Resources::loadLocale(const std::string& set, const std::string& language)
{
	TextGroupSet* texts = getTextGroupSet(set);
	if (!texts)
		return;
	texts->releaseTextGroup("ALL");
	texts->loadTextGroup(language);
}

IFont* Resources::currentFont(const char* what) const
{
	if (!m_currentFont)
		throwException(what);
	return m_currentFont;
}

void Resources::drawString(const std::string& set, const std::string& key, float x, float y, Anchor anchor)
{
	IFont* font = currentFont("No font is set while trying to draw string");
	font->drawString(m_context, getString(set, key), x, y, anchor);
}

int Resources::getStringWidth(const std::string& text, int first, int count)
{
	return currentFont("No font is set while trying to get string width")->getStringWidth(text, first, count);
}

int Resources::getFontMaxAscending()
{
	return currentFont("No font is set while trying to get font max ascending")->getMaxAscending();
}

int Resources::getFontMaxDescending()
{
	return currentFont("No font is set while trying to get font max descending")->getMaxDescending();
}

int Resources::getFontLeading()
{
	return currentFont("No font is set while trying to get font leading")->getLeading();
}

int Resources::getFontTracking()
{
	return currentFont("No font is set while trying to get font tracking")->getTracking();
}

int Resources::getFontHeight()
{
	IFont* font = currentFont("No font is set while trying to get font height!");
	return font->getMaxAscending() + font->getMaxDescending();
}

// ---------------------------------------------------------------------------
// Sprites by name
// ---------------------------------------------------------------------------

Sprite* Resources::getSprite(const std::string& name)
{
	const SpriteEntry* e = getSpriteEntry(name);
	return e && e->kind == SPRITE_SHEET_SPRITE ? static_cast<Sprite*>(e->object) : nullptr;
}

CompoSprite* Resources::getCompoSprite(const std::string& name) const
{
	const SpriteEntry* e = getSpriteEntry(name);
	return e && e->kind == COMPO_SPRITE ? static_cast<CompoSprite*>(e->object) : nullptr;
}

SpriteSheet* Resources::getSpriteSheet(const std::string& key) const
{
	auto it = m_spriteSheets.find(key);
	return it == m_spriteSheets.end() ? nullptr : it->second.get();
}

CompoSpriteSet* Resources::getCompoSpriteSet(const std::string& key) const
{
	auto it = m_compoSpriteSets.find(key);
	return it == m_compoSpriteSets.end() ? nullptr : it->second.get();
}

SpriteSheet* Resources::findSpriteSheet(const std::string& spriteName) const
{
	const SpriteEntry* e = getSpriteEntry(spriteName);
	return e && e->kind == SPRITE_SHEET_SPRITE ? getSpriteSheet(e->owner) : nullptr;
}

CompoSpriteSet* Resources::findCompoSpriteSet(const std::string& name) const
{
	const SpriteEntry* e = getSpriteEntry(name);
	return e && e->kind == COMPO_SPRITE ? getCompoSpriteSet(e->owner) : nullptr;
}

void Resources::drawSprite(const std::string& name, float x, float y, Anchor anchor)
{
	const SpriteEntry* e = getSpriteEntry(name);
	if (!e)
		return;
	if (e->kind == COMPO_SPRITE)
		static_cast<CompoSprite*>(e->object)->draw(m_context, x, y, anchor);
	else if (e->kind == SPRITE_SHEET_SPRITE)
		static_cast<Sprite*>(e->object)->draw(m_context, x, y, anchor);
}

void Resources::drawSprite(const std::string& name, float x, float y, float w, float h, Anchor anchor)
{
	const SpriteEntry* e = getSpriteEntry(name);
	if (!e)
		return;
	if (e->kind == COMPO_SPRITE)
		static_cast<CompoSprite*>(e->object)->draw(m_context, x, y, anchor);
	else if (e->kind == SPRITE_SHEET_SPRITE)
		static_cast<Sprite*>(e->object)->draw(m_context, x, y, w, h, anchor);
}

int Resources::getSpriteWidth(const std::string& name) const
{
	const SpriteEntry* e = getSpriteEntry(name);
	if (!e)
		return 0;
	return e->kind == COMPO_SPRITE ? static_cast<CompoSprite*>(e->object)->getWidth() : static_cast<Sprite*>(e->object)->getWidth();
}

int Resources::getSpriteHeight(const std::string& name) const
{
	const SpriteEntry* e = getSpriteEntry(name);
	if (!e)
		return 0;
	return e->kind == COMPO_SPRITE ? static_cast<CompoSprite*>(e->object)->getHeight() : static_cast<Sprite*>(e->object)->getHeight();
}

int Resources::getSpritePivotX(const std::string& name) const
{
	const SpriteEntry* e = getSpriteEntry(name);
	if (!e)
		return 0;
	return e->kind == COMPO_SPRITE ? static_cast<CompoSprite*>(e->object)->getPivotX() : static_cast<Sprite*>(e->object)->getPivotX();
}

int Resources::getSpritePivotY(const std::string& name) const
{
	const SpriteEntry* e = getSpriteEntry(name);
	if (!e)
		return 0;
	return e->kind == COMPO_SPRITE ? static_cast<CompoSprite*>(e->object)->getPivotY() : static_cast<Sprite*>(e->object)->getPivotY();
}

} // game
