#ifndef GAME_SYSTEMFONT_H
#define GAME_SYSTEMFONT_H

#include <game/IFont.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace gr
{
class Context;
}

namespace game
{

class SystemFontRasterizer;

/**
 * A font of the platform's installed fonts, for texts and languages that no
 * bitmap font covers. A whole string is rendered at a time into an image (a
 * label); labels are kept in the shared LabelPool, so a text is rendered once
 * per font, size, colour and style and later draws are one image draw.
 *
 * Ranges (first, count) are in code points, for drawing and measuring alike.
 * Main thread only.
 */
class SystemFont : public IFont
{
public:
	/**
	 * The installed font named fontName (its exact PostScript or full name)
	 * at size pixels. colour holds red in bits 0-7, green 8-15, blue 16-23 and
	 * alpha 24-31. Only style 0 (normal) is available.
	 * @exception lang::Exception "Font {0} is not available." for an unknown name,
	 *   "Style {0} is not available for font {1}." for another style.
	 */
	SystemFont(gr::Context* context, const std::string& fontName, int size, int colour, int style);
	~SystemFont() override;

	/** The whole text (first 0, count 2147483647). */
	void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) override;

	/**
	 * Draws count code points from first with the top-left corner of the
	 * label at (x, y) moved by the anchor: VCENTER moves down by half the
	 * leading, BOTTOM up by the leading, BASELINE up by leading - descender;
	 * HCENTER moves left by half the width, RIGHT by the width. An empty range,
	 * a text that measures 0 x 0 and a label wider or higher than 8192 pixels
	 * draw nothing.
	 */
	void drawString(gr::Context* context, const std::string& text, int first, int count, float x, float y, Anchor anchor) override;

	/** The text unchanged. */
	std::string filter(const std::string& text) const override;

	/** Always true. */
	bool isCharacterSupported(int code) const override;

	/** Width of count code points from first, truncated to whole pixels. */
	int getStringWidth(const std::string& text, int first, int count) const override;

	int getMaxAscending() const override;
	int getMaxDescending() const override;
	int getLeading() const override;

	/** 0. */
	int getTracking() const override;

	/** The names of the installed fonts, listed on the first call in a stable order. */
	static std::vector<std::string> getAvailableFontNames();

	/**
	 * Replaces the platform rasteriser used by fonts made from now on (tests
	 * put a fake here); null goes back to FreeType with the system's font
	 * configuration. The list of available names is taken again.
	 */
	static void setRasterizer(SystemFontRasterizer* rasterizer);

	/** The rasteriser in use; made on first use. */
	static SystemFontRasterizer* getRasterizer();

	/** Number of live fonts; when it drops to 0 the label pool is emptied. */
	static int liveFonts();

	class Impl;

private:
	lang::Ptr<Impl> m_impl;

	SystemFont(const SystemFont&) = delete;
	SystemFont& operator=(const SystemFont&) = delete;
};

} // game

#endif // GAME_SYSTEMFONT_H
