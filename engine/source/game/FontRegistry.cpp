/*
 * Keeps fonts under keys and tracks one current font, which the metric queries use. Loading
 * returns the font already stored under a key unless reload is asked for. Replacing or releasing
 * the current font clears it, so useFont must be called again before any metric query. Those
 * queries throw when no font is current.
 */
#include <game/FontRegistry.h>
#include <game/BitmapFont.h>
#include <game/IFont.h>
#include <game/SystemFont.h>
#include <lang/Exception.h>
#include <lang/Format.h>

namespace game
{

FontRegistry::FontRegistry(gr::Context* context) :
	m_context(context),
	m_currentFont(nullptr)
{
}

FontRegistry::~FontRegistry()
{
	clearCurrentFont();
	m_fonts.clear();
}

void FontRegistry::clearCurrentFont()
{
	// Runs before a font leaves the map, so no query can reach a released font through the current
	// pointer.
	m_currentFont = nullptr;
	m_currentFontName.clear();
}

void FontRegistry::storeFont(const std::string& key, IFont* font)
{
	// The reference is taken before the map slot changes hands, so the new font is owned
	// throughout.
	lang::Ptr<IFont> keep = font;
	auto it = m_fonts.find(key);
	// the font in use is replaced: no stale pointer stays current
	if (it != m_fonts.end() && it->second.get() == m_currentFont)
		clearCurrentFont();
	m_fonts[key] = keep;
}

IFont* FontRegistry::loadBitmapFont(const std::string& key, const std::string& path, const std::string& folder, bool reload)
{
	auto it = m_fonts.find(key);
	// With reload false, an existing key returns the stored font without reading any file,
	// whatever path or folder is passed.
	if (!reload && it != m_fonts.end())
		return it->second.get();

	lang::Ptr<IFont> font = new BitmapFont(m_context, path, folder);
	storeFont(key, font.get());
	return font.get();
}

IFont* FontRegistry::createSystemFont(const std::string& name, const std::string& fontName, int size, int colour, bool reload)
{
	auto it = m_fonts.find(name);
	// Same rule as for bitmap fonts: when the name is already stored and reload is false, the font
	// name, size and colour are ignored.
	if (!reload && it != m_fonts.end())
		return it->second.get();

	lang::Ptr<IFont> font = new SystemFont(m_context, fontName, size, colour, 0);
	storeFont(name, font.get());
	return font.get();
}

void FontRegistry::releaseFont(const std::string& key)
{
	auto it = m_fonts.find(key);
	if (it == m_fonts.end())
		return;
	if (it->second.get() == m_currentFont)
		clearCurrentFont();
	m_fonts.erase(it);
}

void FontRegistry::useFont(const std::string& name)
{
	auto it = m_fonts.find(name);
	// An unknown name leaves the current font as it was.
	if (it == m_fonts.end())
		return;
	m_currentFont = it->second.get();
	m_currentFontName = name;
}

IFont* FontRegistry::getFont(const std::string& name) const
{
	auto it = m_fonts.find(name);
	return it == m_fonts.end() ? nullptr : it->second.get();
}

IFont* FontRegistry::requireCurrentFont(const char* message) const
{
	if (!m_currentFont)
		lang::throwError(lang::Exception(lang::Format(message)));
	return m_currentFont;
}

int FontRegistry::getStringWidth(const std::string& text, int first, int count) const
{
	return requireCurrentFont("No font is set while trying to get string width")->getStringWidth(text, first, count);
}

int FontRegistry::getFontMaxAscending() const
{
	return requireCurrentFont("No font is set while trying to get font max ascending")->getMaxAscending();
}

int FontRegistry::getFontMaxDescending() const
{
	return requireCurrentFont("No font is set while trying to get font max descending")->getMaxDescending();
}

int FontRegistry::getFontLeading() const
{
	return requireCurrentFont("No font is set while trying to get font leading")->getLeading();
}

int FontRegistry::getFontTracking() const
{
	return requireCurrentFont("No font is set while trying to get font tracking")->getTracking();
}

int FontRegistry::getFontHeight() const
{
	const IFont* font = requireCurrentFont("No font is set while trying to get font height!");
	// Height is ascent plus descent; leading is not included.
	return font->getMaxAscending() + font->getMaxDescending();
}

} // game
