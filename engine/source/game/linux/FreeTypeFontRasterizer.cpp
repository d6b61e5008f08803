/*
 * Implements the system-font rasterizer on Linux, using fontconfig to find fonts and FreeType to
 * draw them. The constructor loads either the default fontconfig configuration or a given file,
 * and starts a FreeType library; both live in an Impl that faces share. openFace looks a name up
 * in Impl's sorted list of scalable fonts, opens the file at the requested pixel size and wraps it
 * in a FreeTypeFace. The face measures and renders UTF-8 text glyph by glyph and kerns pairs
 * within one font. For code points its font lacks, it asks fontconfig for another font, caching
 * both the opened faces and the choice made for each code point.
 */
#include <game/FreeTypeFontRasterizer.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/String.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace game
{

namespace
{

/** True when s is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). */
bool isValidUTF8(const std::string& s)
{
	const size_t n = s.size();
	size_t i = 0;
	while (i < n)
	{
		const unsigned char c = static_cast<unsigned char>(s[i]);
		if (c < 0x80)
		{
			++i;
			continue;
		}
		int len;
		uint32_t cp;
		uint32_t min;
		// The lead byte sets the sequence length, the payload bits and the smallest code point
		// that length may encode. Example: C0 80 decodes to 0, which is below 0x80, so it is
		// rejected as overlong.
		if ((c & 0xE0) == 0xC0)
		{
			len = 2;
			cp = c & 0x1F;
			min = 0x80;
		}
		else if ((c & 0xF0) == 0xE0)
		{
			len = 3;
			cp = c & 0x0F;
			min = 0x800;
		}
		else if ((c & 0xF8) == 0xF0)
		{
			len = 4;
			cp = c & 0x07;
			min = 0x10000;
		}
		else
		{
			// Stray continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up cannot start a
			// sequence.
			return false;
		}
		// A sequence cut off by the end of the string makes the text invalid.
		if (n - i < size_t(len))
			return false;
		for (int k = 1; k < len; ++k)
		{
			const unsigned char cc = static_cast<unsigned char>(s[i + k]);
			if ((cc & 0xC0) != 0x80)
				return false;
			cp = (cp << 6) | (cc & 0x3F);
		}
		// Example: ED A0 80 decodes to 0xD800, a surrogate, and is rejected.
		if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			return false;
		i += size_t(len);
	}
	return true;
}

/** 26.6 fixed point to pixels, rounded up. */
int ceil26(long v)
{
	// Example: 65 gives 2, 64 gives 1 and 0 gives 0.
	return int((v + 63) >> 6);
}

const FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT;

struct FontEntry
{
	std::string postscriptName;
	std::vector<std::string> fullNames;
	std::string family;
	std::string file;
	// Face index within the file, for files that hold more than one face.
	int index;
};

std::string patternString(FcPattern* pattern, const char* object, int n)
{
	FcChar8* value = nullptr;
	if (FcPatternGetString(pattern, object, n, &value) == FcResultMatch && value)
		return std::string(reinterpret_cast<const char*>(value));
	return std::string();
}

} // namespace

/** The fontconfig configuration and the FreeType library, shared with every face made from them. */
class FreeTypeFontRasterizer::Impl : public lang::Object
{
public:
	FcConfig* config;
	FT_Library library;
	bool listed;
	std::vector<FontEntry> fonts;
	std::vector<std::string> names;

	Impl() :
		config(nullptr),
		library(nullptr),
		listed(false)
	{}

	~Impl() override
	{
		if (library)
			FT_Done_FreeType(library);
		if (config)
			FcConfigDestroy(config);
	}

	/** Fills fonts and names from FcFontList once. */
	void list()
	{
		if (listed)
			return;
		// Only scalable fonts are listed, and each entry keeps just family, full names, PostScript
		// name, file and index.
		FcPattern* pattern = FcPatternCreate();
		FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
		FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, static_cast<char*>(nullptr));
		FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
		if (set)
		{
			for (int i = 0; i < set->nfont; ++i)
			{
				FcPattern* font = set->fonts[i];
				FontEntry entry;
				entry.postscriptName = patternString(font, FC_POSTSCRIPT_NAME, 0);
				entry.family = patternString(font, FC_FAMILY, 0);
				entry.file = patternString(font, FC_FILE, 0);
				for (int k = 0;; ++k)
				{
					FcChar8* value = nullptr;
					if (FcPatternGetString(font, FC_FULLNAME, k, &value) != FcResultMatch || !value)
						break;
					entry.fullNames.push_back(reinterpret_cast<const char*>(value));
				}
				int index = 0;
				if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
					index = 0;
				entry.index = index;
				if (entry.file.empty() || (entry.postscriptName.empty() && entry.fullNames.empty()))
					continue;
				fonts.push_back(entry);
			}
			FcFontSetDestroy(set);
		}
		if (objects)
			FcObjectSetDestroy(objects);
		if (pattern)
			FcPatternDestroy(pattern);

		// stable order whatever order fontconfig scanned the folders in
		std::sort(fonts.begin(), fonts.end(), [](const FontEntry& a, const FontEntry& b) {
			if (a.family != b.family)
				return a.family < b.family;
			if (a.postscriptName != b.postscriptName)
				return a.postscriptName < b.postscriptName;
			if (a.file != b.file)
				return a.file < b.file;
			return a.index < b.index;
		});
		for (const FontEntry& entry : fonts)
		{
			const std::string& name = entry.postscriptName.empty() ? entry.fullNames.front() : entry.postscriptName;
			// Names are kept once each, in sorted order, from the first entry that has them.
			if (std::find(names.begin(), names.end(), name) == names.end())
				names.push_back(name);
		}
		listed = true;
	}

	/** The font of that exact PostScript name, else of that exact full name; null when none. */
	const FontEntry* find(const std::string& name)
	{
		list();
		// A PostScript name match anywhere in the list wins over any full-name match.
		for (const FontEntry& entry : fonts)
		{
			if (entry.postscriptName == name)
				return &entry;
		}
		for (const FontEntry& entry : fonts)
		{
			if (std::find(entry.fullNames.begin(), entry.fullNames.end(), name) != entry.fullNames.end())
				return &entry;
		}
		return nullptr;
	}

	/** A FreeType face of the file at size pixels; null when the file cannot be opened at that size. */
	FT_Face open(const std::string& file, int index, int size)
	{
		FT_Face face = nullptr;
		if (FT_New_Face(library, file.c_str(), FT_Long(index), &face) != 0)
			return nullptr;
		// A char size of size * 64 in 26.6 units at 72 dpi makes one point equal one pixel, so
		// size is in pixels: 16 becomes 1024.
		if (FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 72, 72) != 0)
		{
			FT_Done_Face(face);
			return nullptr;
		}
		return face;
	}

	/** The file and index of a font that fontconfig prefers for code point cp near family; false when no font has it. */
	bool fallback(uint32_t cp, const std::string& family, std::string* file, int* index)
	{
		bool found = false;
		FcPattern* pattern = FcPatternCreate();
		FcCharSet* chars = FcCharSetCreate();
		if (pattern && chars)
		{
			// The pattern asks for a scalable font with cp in its character set, near the given
			// family; the config and default substitutions fill in the rest before sorting.
			FcCharSetAddChar(chars, cp);
			FcPatternAddCharSet(pattern, FC_CHARSET, chars);
			FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
			FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
			FcConfigSubstitute(config, pattern, FcMatchPattern);
			FcDefaultSubstitute(pattern);
			FcResult result = FcResultNoMatch;
			FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
			if (sorted)
			{
				// Sorted fonts are taken in fontconfig's order; the first one that really contains
				// cp, is scalable and has a file is chosen.
				for (int i = 0; i < sorted->nfont && !found; ++i)
				{
					FcPattern* font = sorted->fonts[i];
					FcCharSet* has = nullptr;
					FcBool scalable = FcFalse;
					if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !has || !FcCharSetHasChar(has, cp))
						continue;
					if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
						continue;
					*file = patternString(font, FC_FILE, 0);
					if (FcPatternGetInteger(font, FC_INDEX, 0, index) != FcResultMatch)
						*index = 0;
					found = !file->empty();
				}
				FcFontSetDestroy(sorted);
			}
		}
		if (chars)
			FcCharSetDestroy(chars);
		if (pattern)
			FcPatternDestroy(pattern);
		return found;
	}
};

namespace
{

// Draws text with one FreeType face plus fallback faces opened through m_owner, whose fontconfig
// configuration and FreeType library it uses.
class FreeTypeFace : public SystemFontRasterizer::Face
{
public:
	FreeTypeFace(FreeTypeFontRasterizer::Impl* owner, FT_Face face, const std::string& family, int size) :
		m_owner(owner),
		m_face(face),
		m_family(family),
		m_size(size)
	{}

	~FreeTypeFace() override
	{
		for (auto& f : m_fallbacks)
			FT_Done_Face(f.second);
		FT_Done_Face(m_face);
	}

	float ascender() const override { return float(m_face->size->metrics.ascender) / 64.0f; }
	// FreeType metrics are 26.6 values with the descender negative below the baseline; negating
	// gives a positive depth, e.g. -256 becomes 4.0.
	float descender() const override { return -float(m_face->size->metrics.descender) / 64.0f; }
	float leading() const override { return float(m_face->size->metrics.height) / 64.0f; }

	SystemFontRasterizer::Face::Extent measure(const std::string& text) const override
	{
		SystemFontRasterizer::Face::Extent e = {0.0f, 0.0f};
		// Empty or malformed UTF-8 measures as zero, which makes SystemFont draw nothing.
		if (text.empty() || !isValidUTF8(text))
			return e;
		const std::u32string cps = lang::string::toUTF32string(text);
		long pen = 0;
		FT_Face previous = nullptr;
		FT_UInt previousGlyph = 0;
		for (char32_t cp : cps)
		{
			FT_Face face;
			FT_UInt glyph;
			if (!glyphFor(uint32_t(cp), &face, &glyph))
				continue;
			// Width is the sum of kerning and glyph advances in 26.6 units; height is the font's
			// line height whatever the text. A negative total is clamped to 0.
			pen += kerning(previous, previousGlyph, face, glyph);
			if (FT_Load_Glyph(face, glyph, LOAD_FLAGS) == 0)
				pen += face->glyph->advance.x;
			previous = face;
			previousGlyph = glyph;
		}
		e.width = float(ceil26(std::max(pen, 0L)));
		e.height = float(ceil26(m_face->size->metrics.height));
		return e;
	}

	void render(const std::string& text, uint32_t colour, int width, int height, uint8_t* pixels, int pitch) const override
	{
		if (text.empty() || width <= 0 || height <= 0 || !pixels || !isValidUTF8(text))
			return;
		// Glyphs are first collected as one coverage byte per pixel, then turned into coloured
		// pixels in one pass.
		std::vector<uint8_t> coverage(size_t(width) * size_t(height), 0);
		const std::u32string cps = lang::string::toUTF32string(text);
		// Glyph tops are placed relative to a baseline set at the ascender, rounded to a whole
		// pixel.
		const int baseline = int(std::lround(double(m_face->size->metrics.ascender) / 64.0));
		long pen = 0;
		FT_Face previous = nullptr;
		FT_UInt previousGlyph = 0;
		for (char32_t cp : cps)
		{
			FT_Face face;
			FT_UInt glyph;
			if (!glyphFor(uint32_t(cp), &face, &glyph))
				continue;
			pen += kerning(previous, previousGlyph, face, glyph);
			previous = face;
			previousGlyph = glyph;
			if (FT_Load_Glyph(face, glyph, LOAD_FLAGS) != 0)
				continue;
			FT_GlyphSlot slot = face->glyph;
			const long advance = slot->advance.x;
			// Outline glyphs are rendered to 8-bit gray here; a glyph that fails to render still
			// advances the pen.
			if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
			{
				pen += advance;
				continue;
			}
			const FT_Bitmap& bitmap = slot->bitmap;
			// The pen is rounded to the nearest pixel: 100 in 26.6 is 1.5625 pixels and gives 2,
			// before the bitmap's left bearing is added.
			const int x0 = int((pen + 32) >> 6) + slot->bitmap_left;
			const int y0 = baseline - slot->bitmap_top;
			if (bitmap.buffer && bitmap.pitch > 0 &&
				(bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO))
			{
				for (unsigned row = 0; row < bitmap.rows; ++row)
				{
					const int y = y0 + int(row);
					if (y < 0 || y >= height)
						continue;
					const unsigned char* src = bitmap.buffer + size_t(row) * size_t(bitmap.pitch);
					for (unsigned col = 0; col < bitmap.width; ++col)
					{
						const int x = x0 + int(col);
						if (x < 0 || x >= width)
							continue;
						unsigned s;
						if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
							s = bitmap.num_grays > 1 ? unsigned(src[col]) * 255u / unsigned(bitmap.num_grays - 1) : 0u;
						else
							s = (src[col >> 3] & (0x80u >> (col & 7))) ? 255u : 0u;
						uint8_t& d = coverage[size_t(y) * size_t(width) + size_t(x)];
						// glyphs that overlap combine as coverage drawn over coverage
						d = uint8_t(s + (unsigned(d) * (255u - s) + 127u) / 255u);
					}
				}
			}
			pen += advance;
		}

		// colour holds red in the low byte and alpha in the high byte; the output bytes go R, G,
		// B, A in that order.
		const unsigned r = colour & 0xFFu;
		const unsigned g = (colour >> 8) & 0xFFu;
		const unsigned b = (colour >> 16) & 0xFFu;
		const unsigned a = (colour >> 24) & 0xFFu;
		for (int y = 0; y < height; ++y)
		{
			uint8_t* dst = pixels + size_t(y) * size_t(pitch);
			const uint8_t* cov = coverage.data() + size_t(y) * size_t(width);
			for (int x = 0; x < width; ++x)
			{
				const unsigned c = cov[x];
				// Pixels with no coverage are left as the caller gave them.
				if (!c)
					continue;
				// The colour is premultiplied by alpha: opaque red at coverage 128 gives alpha 128
				// and red 128.
				const unsigned alpha = (a * c + 127u) / 255u;
				dst[x * 4 + 0] = uint8_t((r * alpha + 127u) / 255u);
				dst[x * 4 + 1] = uint8_t((g * alpha + 127u) / 255u);
				dst[x * 4 + 2] = uint8_t((b * alpha + 127u) / 255u);
				dst[x * 4 + 3] = uint8_t(alpha);
			}
		}
	}

private:
	lang::Ptr<FreeTypeFontRasterizer::Impl> m_owner;
	FT_Face m_face;
	std::string m_family;
	int m_size;
	/** Faces of other fonts opened for missing code points, by file and index. */
	mutable std::map<std::pair<std::string, int>, FT_Face> m_fallbacks;
	/** The face chosen for each code point missing from m_face (null: none has it). */
	mutable std::map<uint32_t, FT_Face> m_missing;

	/** The face and glyph that draw cp; false for control characters, which draw nothing. */
	bool glyphFor(uint32_t cp, FT_Face* face, FT_UInt* glyph) const
	{
		// Control characters and DEL are skipped entirely, so they add no advance and break
		// kerning with nothing.
		if (cp < 0x20 || cp == 0x7F)
			return false;
		*face = m_face;
		*glyph = FT_Get_Char_Index(m_face, cp);
		if (*glyph != 0)
			return true;
		auto known = m_missing.find(cp);
		FT_Face other;
		if (known != m_missing.end())
		{
			other = known->second;
		}
		else
		{
			other = nullptr;
			std::string file;
			int index = 0;
			if (m_owner->fallback(cp, m_family, &file, &index))
			{
				const std::pair<std::string, int> key(file, index);
				auto opened = m_fallbacks.find(key);
				if (opened != m_fallbacks.end())
				{
					other = opened->second;
				}
				else
				{
					other = m_owner->open(file, index, m_size);
					if (other)
						m_fallbacks[key] = other;
				}
			}
			m_missing[cp] = other;
		}
		if (other)
		{
			const FT_UInt g = FT_Get_Char_Index(other, cp);
			if (g != 0)
			{
				*face = other;
				*glyph = g;
			}
		}
		// without a font for it, the code point draws as the font's missing-glyph box
		return true;
	}

	static long kerning(FT_Face previous, FT_UInt previousGlyph, FT_Face face, FT_UInt glyph)
	{
		// Kerning applies only between two glyphs of the same face; a fallback glyph next to a
		// main-font glyph gets none.
		if (previous != face || !previousGlyph || !glyph || !FT_HAS_KERNING(face))
			return 0;
		FT_Vector delta;
		// FT_KERNING_DEFAULT gives a grid-fitted delta in 26.6 units, which is added straight to
		// the pen.
		if (FT_Get_Kerning(face, previousGlyph, glyph, FT_KERNING_DEFAULT, &delta) != 0)
			return 0;
		return delta.x;
	}
};

} // namespace

FreeTypeFontRasterizer::FreeTypeFontRasterizer(const std::string& configFile) :
	m_impl(new Impl)
{
	if (configFile.empty())
	{
		m_impl->config = FcInitLoadConfigAndFonts();
		if (!m_impl->config)
			lang::throwError(lang::Exception(lang::Format("Unable to load the font configuration")));
	}
	else
	{
		m_impl->config = FcConfigCreate();
		if (!m_impl->config ||
			!FcConfigParseAndLoad(m_impl->config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue) ||
			!FcConfigBuildFonts(m_impl->config))
		{
			lang::throwError(lang::Exception(lang::Format("Unable to load the font configuration {0}", configFile)));
		}
	}
	const FT_Error error = FT_Init_FreeType(&m_impl->library);
	if (error != 0)
	{
		// Setting library back to null makes the Impl destructor skip FT_Done_FreeType for a
		// library that never started.
		m_impl->library = nullptr;
		lang::throwError(lang::Exception(lang::Format("Unable to start FreeType (error {0})", double(error))));
	}
}

FreeTypeFontRasterizer::~FreeTypeFontRasterizer()
{
}

SystemFontRasterizer::Face* FreeTypeFontRasterizer::openFace(const std::string& fontName, int size)
{
	const FontEntry* entry = m_impl->find(fontName);
	if (!entry)
		return nullptr;
	// Sizes below 1 are raised to 1 for the face and for its fallbacks: a size of 0 opens at 1
	// pixel.
	FT_Face face = m_impl->open(entry->file, entry->index, std::max(size, 1));
	if (!face)
		return nullptr;
	return new FreeTypeFace(m_impl.get(), face, entry->family, std::max(size, 1));
}

std::vector<std::string> FreeTypeFontRasterizer::fontNames()
{
	m_impl->list();
	return m_impl->names;
}

} // game
