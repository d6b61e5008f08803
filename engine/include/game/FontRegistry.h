#ifndef GAME_FONTREGISTRY_H
#define GAME_FONTREGISTRY_H

#include <lang/Ptr.h>
#include <map>
#include <string>

namespace gr
{
class Context;
}

namespace game
{

class IFont;

/**
 * Bitmap and system fonts by key, the current font and the metrics of the
 * current font.
 *
 * The current font is a plain pointer into the map: releasing or replacing
 * the font in use clears it, so the text operations then raise their "No
 * font is set ..." errors instead of reaching a dead font. A load that
 * fails leaves the map and the current font as they were.
 */
class FontRegistry
{
public:
	/** Fonts are made with context (not owned). */
	explicit FontRegistry(gr::Context* context);
	~FontRegistry();

	/**
	 * The font under key when there is one and reload is false; else reads
	 * the bitmap font file path, whose image must lie inside the bundle
	 * folder folder, and stores it under key.
	 */
	IFont* loadBitmapFont(const std::string& key, const std::string& path, const std::string& folder, bool reload);

	/**
	 * The font under name when there is one and reload is false; else a
	 * platform font (colour as game::SystemFont takes it) stored under name.
	 */
	IFont* createSystemFont(const std::string& name, const std::string& fontName, int size, int colour, bool reload);

	/** The font under key leaves; an unknown key does nothing. */
	void releaseFont(const std::string& key);

	/** Makes the font stored under name current; an unknown name changes nothing. */
	void useFont(const std::string& name);
	IFont* getCurrentFont() const { return m_currentFont; }
	const std::string& getCurrentFontName() const { return m_currentFontName; }
	IFont* getFont(const std::string& name) const;

	/**
	 * The current font.
	 * @exception lang::Exception with message when there is none.
	 */
	IFont* requireCurrentFont(const char* message) const;

	// metrics of the current font; each raises its own "No font is set ..." without one
	int getStringWidth(const std::string& text, int first, int count) const;
	int getFontMaxAscending() const;
	int getFontMaxDescending() const;
	int getFontLeading() const;
	int getFontTracking() const;
	/** Max ascending plus max descending. */
	int getFontHeight() const;

private:
	gr::Context* m_context;
	std::map<std::string, lang::Ptr<IFont>> m_fonts;
	IFont* m_currentFont;
	std::string m_currentFontName;

	void storeFont(const std::string& key, IFont* font);
	void clearCurrentFont();

	FontRegistry(const FontRegistry&) = delete;
	FontRegistry& operator=(const FontRegistry&) = delete;
};

} // game

#endif // GAME_FONTREGISTRY_H
