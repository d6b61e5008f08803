#ifndef GAME_FREETYPEFONTRASTERIZER_H
#define GAME_FREETYPEFONTRASTERIZER_H

#include <game/SystemFontRasterizer.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

namespace game
{

/**
 * System fonts through fontconfig and FreeType.
 *
 * A font is found by its PostScript name or one of its full names, and the
 * name must match exactly (fontconfig's own matching always returns some
 * font, so it is not used for lookups). Only scalable fonts are offered.
 * Sizes are pixels (points at 72 dpi). Code points missing from a font are
 * drawn with a font that fontconfig suggests for them, when there is one.
 */
class FreeTypeFontRasterizer : public SystemFontRasterizer
{
public:
	/**
	 * Uses the fontconfig configuration in configFile, or the system's
	 * configuration when configFile is empty.
	 * @exception lang::Exception when fontconfig or FreeType cannot start or the file cannot be loaded.
	 */
	explicit FreeTypeFontRasterizer(const std::string& configFile = std::string());
	~FreeTypeFontRasterizer() override;

	Face* openFace(const std::string& fontName, int size) override;

	/** PostScript names of the installed scalable fonts, sorted by family and then by name, without repeats; listed once. */
	std::vector<std::string> fontNames() override;

	class Impl;

private:
	lang::Ptr<Impl> m_impl;

	FreeTypeFontRasterizer(const FreeTypeFontRasterizer&) = delete;
	FreeTypeFontRasterizer& operator=(const FreeTypeFontRasterizer&) = delete;
};

} // game

#endif // GAME_FREETYPEFONTRASTERIZER_H
