#ifndef GAME_RESOURCES_H
#define GAME_RESOURCES_H

#include <audio/AudioConfiguration.h>
#include <game/Anchor.h>
#include <game/SpriteProvider.h>
#include <gr/Rect.h>
#include <io/PathName.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <map>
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
 * Files are keyed by their base name (no folder, no extension); audio clips
 * and fonts made elsewhere by the name given. Unknown names in lookups,
 * draws and releases are no errors. A loader that fails leaves every map,
 * the registry and the current font as they were.
 */
class Resources : public lang::Object, public SpriteProvider
{
public:
	/** Kinds of registry entries. */
	enum SpriteKind
	{
		SPRITE_SHEET_SPRITE = 1,
		COMPO_SPRITE = 2,
	};

	/** Kinds of queued loads. */
	enum QueueKind
	{
		QUEUE_SPRITESHEET = 0,
		QUEUE_COMPOSPRITESET = 1,
		QUEUE_BITMAPFONT = 2,
		QUEUE_TEXTGROUPSET = 3,
		QUEUE_AUDIO = 4,
	};

	/** One registry entry: the holder's kind and key, and the sprite or composite (owned by the holder). */
	class SpriteEntry
	{
	public:
		int kind;
		std::string owner;
		lang::Object* object;
	};

	class QueueEntry
	{
	public:
		std::string name;
		std::string path;
		int kind;
	};

	explicit Resources(gr::Context* context);
	~Resources() override;

	/** The resource root: every file name given to a create operation is joined to it. */
	void setPath(const std::string& path);
	const io::PathName& getPath() const { return m_path; }

	/** Stores the rectangle and writes it into the context's 2-D render state. */
	void setClipRect(const gr::Rect& rect);
	const gr::Rect& getClipRect() const { return m_clipRect; }

	void useLocale(const std::string& locale) { m_locale = locale; }
	const std::string& getLocale() const { return m_locale; }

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
	audio::AudioOutput* getAudioOutput() const { return m_audioOutput.get(); }
	audio::AudioInput* getAudioInput() const { return m_audioInput.get(); }

	// the load queue
	void queueCreateSpriteSheet(const std::string& name);
	void queueCreateCompoSpriteSet(const std::string& name);
	int queueSize() const { return int(m_queue.size()); }
	/** Removes the oldest entry and performs it; nothing when the queue is empty. */
	void loadQueued();
	void loadAllQueued();
	const std::vector<QueueEntry>& getQueue() const { return m_queue; }

	// releasing (by base name; unknown keys do nothing)
	void releaseSpriteSheet(const std::string& name);
	void releaseCompoSpriteSet(const std::string& name);
	/** Releasing the current font clears it (text operations then raise "No font is set ..."). */
	void releaseFont(const std::string& name);
	void releaseTextGroupSet(const std::string& name);

	// fonts and texts
	/** Makes the font stored under name (as given) current; an unknown name changes nothing. */
	void useFont(const std::string& name);
	IFont* getCurrentFont() const { return m_currentFont; }
	const std::string& getCurrentFontName() const { return m_currentFontName; }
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
	lang::Ptr<audio::AudioOutput> m_audioOutput;
	lang::Ptr<audio::AudioInput> m_audioInput;
	IFont* m_currentFont;
	std::string m_currentFontName;
	io::PathName m_path;
	std::string m_locale;
	std::map<std::string, lang::Ptr<TextGroupSet>> m_textGroupSets;
	std::map<std::string, lang::Ptr<SpriteSheet>> m_spriteSheets;
	std::map<std::string, lang::Ptr<CompoSpriteSet>> m_compoSpriteSets;
	std::map<std::string, lang::Ptr<IFont>> m_fonts;
	std::map<std::string, lang::Ptr<audio::AudioClip>> m_audioClips;
	std::map<std::string, SpriteEntry> m_sprites;
	std::vector<QueueEntry> m_queue;

	std::string resourcePath(const std::string& file) const;
	void enterSheet(const std::string& key, SpriteSheet* sheet);
	void removeSheet(SpriteSheet* sheet);
	void enterCompoSpriteSet(const std::string& key, CompoSpriteSet* set);
	void removeCompoSpriteSet(CompoSpriteSet* set);
	void storeFont(const std::string& key, IFont* font);
	void storeAudioClip(const std::string& name, audio::AudioClip* clip);
	IFont* currentFont(const char* what) const;
	void queue(const std::string& name, int kind);

	Resources(const Resources&) = delete;
	Resources& operator=(const Resources&) = delete;
};

} // game

#endif // GAME_RESOURCES_H
