#ifndef GAME_RESOURCES_H
#define GAME_RESOURCES_H

#include <audio/AudioConfiguration.h>
#include <game/Anchor.h>
#include <game/AudioService.h>
#include <game/FontRegistry.h>
#include <game/LoadQueue.h>
#include <game/SpriteProvider.h>
#include <game/SpriteRegistry.h>
#include <game/TextRegistry.h>
#include <gr/Rect.h>
#include <io/PathName.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace audio
{
class AudioClip;
class AudioInput;
class AudioOutput;
}

namespace gr
{
class Context;
}

namespace game
{

class CompoSprite;
class CompoSpriteSet;
class IFont;
class Sprite;
class SpriteSheet;
class TextGroupSet;

/**
 * The game's resources by name: sprite sheets, composite sprite sets, fonts,
 * text group sets and audio clips, with the audio output and input, the
 * current font, language and clip rectangle, a registry from every sprite
 * and composite name to its holder, and a queue of pending loads.
 *
 * A facade over one class per concern: the sprite registry (sheets,
 * composite sets, names, drawing by name), the fonts, the texts and the
 * language, the audio service and the load queue. It keeps the resource
 * root, the clip rectangle and the file-name rules itself.
 *
 * Files are keyed by their base name (no folder, no extension); audio clips
 * and fonts made elsewhere by the name given. Unknown names in lookups,
 * draws and releases are no errors. A loader that fails leaves every map,
 * the registry and the current font as they were.
 */
class Resources : public lang::Object, public SpriteProvider
{
public:
	/** Kinds of registry entries. */
	using SpriteKind = SpriteRegistry::Kind;
	static constexpr SpriteKind SPRITE_SHEET_SPRITE = SpriteRegistry::SPRITE_SHEET_SPRITE;
	static constexpr SpriteKind COMPO_SPRITE = SpriteRegistry::COMPO_SPRITE;

	/** Kinds of queued loads. */
	using QueueKind = LoadQueue::Kind;
	static constexpr QueueKind QUEUE_SPRITESHEET = LoadQueue::QUEUE_SPRITESHEET;
	static constexpr QueueKind QUEUE_COMPOSPRITESET = LoadQueue::QUEUE_COMPOSPRITESET;
	static constexpr QueueKind QUEUE_BITMAPFONT = LoadQueue::QUEUE_BITMAPFONT;
	static constexpr QueueKind QUEUE_TEXTGROUPSET = LoadQueue::QUEUE_TEXTGROUPSET;
	static constexpr QueueKind QUEUE_AUDIO = LoadQueue::QUEUE_AUDIO;

	/** One registry entry: the holder's key, and the sprite or composite (owned by the holder). */
	using SpriteEntry = SpriteRegistry::Entry;
	using QueueEntry = LoadQueue::Entry;

	explicit Resources(gr::Context* context);
	~Resources() override;

	/**
	 * The resource root: every file name given to a create operation is
	 * joined to it, and must stay inside it (no absolute name, no "..", no
	 * symbolic link leading out). The images that sprite sheets and bitmap
	 * fonts name stay inside it as well, once symbolic links are resolved.
	 */
	void setPath(const std::string& path);
	const io::PathName& getPath() const { return m_path; }

	/** Stores the rectangle and writes it into the context's 2-D render state. */
	void setClipRect(const gr::Rect& rect);
	const gr::Rect& getClipRect() const { return m_clipRect; }

	void useLocale(const std::string& locale) { m_texts.useLocale(locale); }
	const std::string& getLocale() const { return m_texts.getLocale(); }

	// loading: each returns the stored object (the map holds the reference)
	SpriteSheet* createSpriteSheet(const std::string& file, bool reload);
	CompoSpriteSet* createCompoSpriteSet(const std::string& file, bool reload);
	IFont* createBitmapFont(const std::string& file, bool reload);
	TextGroupSet* createTextGroupSet(const std::string& file, bool reload);

	/**
	 * A platform font stored under name (as given); colour as game::SystemFont
	 * takes it. Replacing the current font clears it.
	 */
	IFont* createSystemFont(const std::string& name, const std::string& fontName, int size, int colour, bool reload);

	/** Stores a sheet built elsewhere under key (shared: the map takes a reference). */
	void addSpriteSheet(const std::string& key, SpriteSheet* sheet);

	/**
	 * Captures the screen into the image of the sheet stored under name, or
	 * into a new sheet with one sprite of that name covering the capture.
	 */
	void captureSprite(const std::string& name);

	// audio
	audio::AudioOutput* createAudioOutput(const audio::AudioConfiguration& configuration);
	audio::AudioInput* createAudioInput(const audio::AudioConfiguration& configuration);
	void createAudio(const std::string& name, const std::string& file, bool stream);
	void createCompositeAudio(const std::string& name, std::vector<lang::Ptr<audio::AudioClip>> clips);
	audio::AudioClip* getAudioClip(const std::string& name) const;
	int playAudio(const std::string& name, float volume, bool loop, int track);
	void stopAudio(const std::string& name);
	void stopAllAudio();
	bool isAudioPlaying(const std::string& name);
	bool isAudioPlaying(int id);
	void setMasterVolume(float volume);
	float getMasterVolume();
	void startAudioOutput();
	void stopAudioOutput();
	void startAudioInput();
	void stopAudioInput();
	audio::AudioOutput* getAudioOutput() const { return m_audio.getOutput(); }
	audio::AudioInput* getAudioInput() const { return m_audio.getInput(); }

	// the load queue
	void queueCreateSpriteSheet(const std::string& name);
	void queueCreateCompoSpriteSet(const std::string& name);
	int queueSize() const { return m_queue.size(); }
	/** Removes the oldest entry and performs it; nothing when the queue is empty. */
	void loadQueued();
	void loadAllQueued();
	const std::vector<QueueEntry>& getQueue() const { return m_queue.getEntries(); }

	// releasing (by base name; unknown keys do nothing)
	void releaseSpriteSheet(const std::string& name);
	void releaseCompoSpriteSet(const std::string& name);
	/** Releasing the current font clears it (text operations then raise "No font is set ..."). */
	void releaseFont(const std::string& name);
	void releaseTextGroupSet(const std::string& name);

	// fonts and texts
	/** Makes the font stored under name (as given) current; an unknown name changes nothing. */
	void useFont(const std::string& name);
	IFont* getCurrentFont() const { return m_fonts.getCurrentFont(); }
	const std::string& getCurrentFontName() const { return m_fonts.getCurrentFontName(); }
	IFont* getFont(const std::string& name) const;

	/** The text of key in the current locale; the key itself when no set has that name. */
	std::string getString(const std::string& set, const std::string& key);
	/** Releases every language of the set and loads one; an unknown set does nothing. */
	void loadLocale(const std::string& set, const std::string& language);
	TextGroupSet* getTextGroupSet(const std::string& name) const;

	void drawString(const std::string& set, const std::string& key, float x, float y, Anchor anchor);
	int getStringWidth(const std::string& text, int first, int count);
	int getFontMaxAscending();
	int getFontMaxDescending();
	int getFontLeading();
	int getFontTracking();
	int getFontHeight();

	// sprites by name
	Sprite* getSprite(const std::string& name) override;
	CompoSprite* getCompoSprite(const std::string& name) const;
	SpriteSheet* getSpriteSheet(const std::string& key) const;
	CompoSpriteSet* getCompoSpriteSet(const std::string& key) const;
	SpriteSheet* findSpriteSheet(const std::string& spriteName) const;
	CompoSpriteSet* findCompoSpriteSet(const std::string& name) const;
	void drawSprite(const std::string& name, float x, float y, Anchor anchor);
	void drawSprite(const std::string& name, float x, float y, float w, float h, Anchor anchor);
	int getSpriteWidth(const std::string& name) const;
	int getSpriteHeight(const std::string& name) const;
	int getSpritePivotX(const std::string& name) const;
	int getSpritePivotY(const std::string& name) const;

	/** The registry entry of a name, or null. */
	const SpriteEntry* getSpriteEntry(const std::string& name) const;

	gr::Context* getContext() const { return m_context; }

private:
	gr::Context* m_context;
	gr::Rect m_clipRect;
	io::PathName m_path;
	// the parts, torn down in the reverse order: queue, sprites, fonts, texts, audio
	AudioService m_audio;
	TextRegistry m_texts;
	FontRegistry m_fonts;
	SpriteRegistry m_sprites;
	LoadQueue m_queue;

	/**
	 * The bundle path of a file name: the root joined with it.
	 * @exception io::IOException when the file-name rule (io::refuseFileName)
	 * refuses the name, or the file lies outside the root once symbolic
	 * links are resolved; the message names the name.
	 */
	std::string resourcePath(const std::string& file) const;

	Resources(const Resources&) = delete;
	Resources& operator=(const Resources&) = delete;
};

} // game

#endif // GAME_RESOURCES_H
