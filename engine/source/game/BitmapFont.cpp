/*
 * Loads a bitmap font from a bundle file into a sprite sheet, with one sprite per character code,
 * and draws or measures UTF-8 text with it. Text is converted to code points and the requested
 * range is clamped. Glyphs are then placed on a baseline with the font's tracking between
 * neighbours. Characters without a glyph are skipped when drawing and add no width.
 */
#include <game/BitmapFont.h>
#include "QX4F.h"
#include <gr/Context.h>
#include <lang/String.h>
#include <algorithm>
#include <climits>

namespace game
{

BitmapFont::BitmapFont(gr::Context* context, const std::string& fileName, const std::string& folder) :
	m_tracking(0),
	m_maxAscending(0),
	m_maxDescending(0),
	m_leading(0)
{
	lang::Ptr<io::ByteArrayInputStream> data = qx4f::readBundleFile(fileName);
	io::DataInputStream in(*data);
	// A file without the container header is read as a single bare font body. Otherwise each
	// accepted version-1 font chunk is read in turn, and each one replaces the glyphs of the one
	// before.
	if (!qx4f::readHeader(in, fileName))
	{
		readFont(context, in, fileName, folder);
		return;
	}
	qx4f::forEachChunk(
		in, fileName, qx4f::TAG_FONT,
		[](int version) { return version == 1; },
		[&](int) {
			readFont(context, in, fileName, folder);
			return true;
		});
}

BitmapFont::~BitmapFont()
{
}

void BitmapFont::readFont(gr::Context* context, io::DataInputStream& in, const std::string& fileName, const std::string& folder)
{
	const std::string imageName = in.readUTF();
	lang::Ptr<gr::Image> image = context->createImagefromBundle(qx4f::imagePath(fileName, imageName, folder));

	// a further chunk starts a new glyph set: the old glyphs point into the sheet being replaced
	m_glyphs.clear();
	m_maxAscending = 0;
	m_maxDescending = 0;
	m_sheet = new SpriteSheet(image.get());

	m_leading = in.readShort();
	m_tracking = in.readShort();
	const int count = in.readShort();
	for (int i = 0; i < count; ++i)
	{
		// Masked so that codes above 32767 stay positive.
		const int code = in.readShort() & 0xFFFF;
		const int x = in.readShort();
		const int y = in.readShort();
		const int width = in.readShort();
		const int height = in.readShort();
		const int ascent = in.readShort();
		m_maxAscending = std::max(m_maxAscending, ascent);
		m_maxDescending = std::max(m_maxDescending, height - ascent);
		// A pivot of (0, ascent) is the glyph's left edge on the baseline, so a glyph drawn at its
		// pivot sits on the pen's baseline.
		m_glyphs[code] = m_sheet->createSprite(std::to_string(code), x, y, width, height, 0, ascent);
	}
}

Sprite* BitmapFont::getGlyph(int code) const
{
	auto it = m_glyphs.find(code);
	return it == m_glyphs.end() ? nullptr : it->second;
}

void BitmapFont::clampRange(int length, int& first, int& count) const
{
	// Example: with 5 code points, a first of 3 and a count of INT_MAX become first 3 and count 2.
	first = std::min(std::max(first, 0), length);
	count = std::min(std::max(count, 0), length - first);
}

int BitmapFont::rangeWidth(const std::u32string& text, int first, int count) const
{
	int width = 0;
	for (int i = first; i < first + count; ++i)
	{
		if (const Sprite* glyph = getGlyph(int(text[size_t(i)])))
			width += glyph->getWidth();
	}
	// Tracking is added once between neighbouring characters: widths 10 and 12 with tracking 2
	// give 24.
	return width + m_tracking * (count - 1);
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor)
{
	drawString(context, text, 0, INT_MAX, x, y, anchor);
}

void BitmapFont::drawString(gr::Context* context, const std::string& text, int first, int count, float x, float y, Anchor anchor)
{
	if (text.empty())
		return;
	const std::u32string codes = lang::string::toUTF32string(text);
	clampRange(int(codes.size()), first, count);

	// By default y is the baseline. With a max ascent of 12 and a max descent of 4, TOP moves it
	// down 12, VCENTER moves it down 12 - 8 = 4, and BOTTOM moves it up 4.
	switch (anchor.vertical)
	{
	case Anchor::TOP: y += float(m_maxAscending); break;
	case Anchor::VCENTER: y += float(m_maxAscending - ((m_maxAscending + m_maxDescending) >> 1)); break;
	case Anchor::BOTTOM: y -= float(m_maxDescending); break;
	default: break;
	}
	if (anchor.horizontal == Anchor::RIGHT || anchor.horizontal == Anchor::HCENTER)
	{
		const int width = rangeWidth(codes, first, count);
		x -= float(anchor.horizontal == Anchor::RIGHT ? width : width >> 1);
	}

	const Anchor glyphAnchor(Anchor::VPIVOT, Anchor::HPIVOT);
	for (int i = first; i < first + count; ++i)
	{
		const Sprite* glyph = getGlyph(int(codes[size_t(i)]));
		// A missing glyph neither draws nor advances the pen.
		if (!glyph)
			continue;
		glyph->draw(context, x, y, glyphAnchor);
		x += float(glyph->getWidth() + m_tracking);
	}
}

std::string BitmapFont::filter(const std::string& text) const
{
	std::u32string codes = lang::string::toUTF32string(text);
	// Keeps only code points that have a glyph, so measuring and drawing the result see the same
	// characters.
	codes.erase(std::remove_if(codes.begin(), codes.end(), [this](char32_t c) { return !isCharacterSupported(int(c)); }),
		codes.end());
	return lang::string::toUTF8string(codes);
}

bool BitmapFont::isCharacterSupported(int code) const
{
	return m_glyphs.find(code) != m_glyphs.end();
}

int BitmapFont::getStringWidth(const std::string& text, int first, int count) const
{
	if (text.empty())
		return 0;
	const std::u32string codes = lang::string::toUTF32string(text);
	clampRange(int(codes.size()), first, count);
	return rangeWidth(codes, first, count);
}

} // game
