/*
 * Measures and draws text through a replaceable SystemFontRasterizer. Each SystemFont's Impl opens
 * a face for its font name and size, rejects any non-zero style and copies the face's ascender,
 * descender and leading. drawString cuts out the wanted code-point range and moves the position by
 * the anchor. It then draws a LabelPool label that matches font name, text, size, colour and
 * style, or else measures and renders RGBA pixels into a new static image, hands that to the pool
 * and draws it. A count of live Impls empties the pool when the last one goes. The rasterizer is
 * created as FreeType on first use, and setting another one drops the cached font-name list.
 */
#include <game/SystemFont.h>
#include <game/FreeTypeFontRasterizer.h>
#include <game/LabelPool.h>
#include <game/SystemFontRasterizer.h>
#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/SurfaceFormat.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/String.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace game
{

namespace
{

// Function-local static, so the slot exists from the first call and is shared by every font.
lang::Ptr<SystemFontRasterizer>& rasterizerSlot()
{
	static lang::Ptr<SystemFontRasterizer> rasterizer;
	return rasterizer;
}

// filled tells "never asked" apart from a rasterizer that returned an empty list.
struct FontNames
{
	bool filled = false;
	std::vector<std::string> names;
};

FontNames& fontNames()
{
	static FontNames names;
	return names;
}

int s_liveFonts = 0;

/** Labels wider or higher than this (in pixels) are not drawn: no renderer takes such textures. */
const int MAX_LABEL_SIDE = 8192;

const char* styleName(int style)
{
	switch (style)
	{
	case 0: return "Normal";
	case 1: return "Bold";
	case 2: return "Italic";
	default: return "Unknown";
	}
}

/** count code points from first (both clamped to the text) as UTF-8. */
std::string codePointRange(const std::string& text, int first, int count)
{
	// Example: "héllo" is 6 bytes and 5 code points; first 1, count INT_MAX gives f 1, c 4 and the
	// result "éllo". first 10 gives f 5, c 0 and an empty string; first -3 is clamped to 0.
	const std::u32string cps = lang::string::toUTF32string(text);
	const int n = int(std::min<size_t>(cps.size(), size_t(INT_MAX)));
	const int f = std::max(0, std::min(first, n));
	const int c = std::max(0, std::min(count, n - f));
	// Equal code-point and byte counts with the whole range requested returns the input as it is,
	// without converting it back to UTF-8.
	if (f == 0 && c == n && cps.size() == text.size())
		return text; // plain ASCII, nothing to re-encode
	return lang::string::toUTF8string(cps.substr(size_t(f), size_t(c)));
}

} // namespace

class SystemFont::Impl : public lang::Object
{
public:
	std::string fontName;
	int size;
	int colour;
	int style;
	int ascender;
	int descender;
	int leading;
	lang::Ptr<SystemFontRasterizer::Face> face;

	Impl(const std::string& fontName_, int size_, int colour_, int style_) :
		fontName(fontName_),
		size(size_),
		colour(colour_),
		style(style_),
		ascender(0),
		descender(0),
		leading(0)
	{
		face = getRasterizer()->openFace(fontName, size);
		if (!face)
			lang::throwError(lang::Exception(lang::Format("Font {0} is not available.", fontName)));
		// The style is checked only after the face opened, so a missing font is reported before an
		// unsupported style.
		if (style != 0)
			lang::throwError(lang::Exception(lang::Format("Style {0} is not available for font {1}.", styleName(style), fontName)));
		ascender = int(face->ascender());
		descender = int(face->descender());
		leading = int(face->leading());
		// Counted only after every check passed, so a constructor that throws never raises
		// s_liveFonts.
		++s_liveFonts;
	}

	~Impl() override
	{
		// The label cache is emptied only when the last live font goes away.
		if (--s_liveFonts == 0)
			LabelPool::get().clear();
	}

	int width(const std::string& label) const
	{
		if (label.empty())
			return 0;
		return int(face->measure(label).width);
	}
};

SystemFont::SystemFont(gr::Context*, const std::string& fontName, int size, int colour, int style) :
	m_impl(new Impl(fontName, size, colour, style))
{
}

SystemFont::~SystemFont()
{
}

void SystemFont::drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor)
{
	// first 0 with count INT_MAX is clamped by codePointRange to the whole text.
	drawString(context, text, 0, INT_MAX, x, y, anchor);
}

void SystemFont::drawString(gr::Context* context, const std::string& text, int first, int count, float x, float y, Anchor anchor)
{
	if (text.empty())
		return;
	const Impl& font = *m_impl;
	const std::string label = codePointRange(text, first, count);
	if (label.empty())
		return;

	// Example with leading 20 and descender 5: VCENTER adds 10 to y, BOTTOM subtracts 20, BASELINE
	// subtracts 15; TOP and other values leave y as it is.
	switch (anchor.vertical)
	{
	case Anchor::VCENTER: y += float(font.leading >> 1); break;
	case Anchor::BOTTOM: y -= float(font.leading); break;
	case Anchor::BASELINE: y -= float(font.leading - font.descender); break;
	default: break;
	}
	switch (anchor.horizontal)
	{
	case Anchor::RIGHT: x -= float(font.width(label)); break;
	// The width is halved with a shift, so a 101-pixel label moves left by 50.
	case Anchor::HCENTER: x -= float(font.width(label) >> 1); break;
	default: break;
	}

	const LabelPool::Text key(font.fontName, label, font.size, font.colour, font.style);
	// Truncation toward zero puts labels on whole pixels: 10.7 becomes 10 and -0.5 becomes 0.
	const float X = float(int(x));
	const float Y = float(int(y));

	LabelPool& pool = LabelPool::get();
	// A cached label is drawn at the size it was made with, so nothing is measured or rendered
	// again.
	if (LabelPool::Label* cached = pool.getLabel(key))
	{
		cached->image->draw(context, X, Y, 0, 0, cached->width, cached->height, float(cached->width), float(cached->height));
		return;
	}

	const SystemFontRasterizer::Face::Extent extent = font.face->measure(label);
	const int w = int(extent.width);
	const int h = int(extent.height);
	// A zero or negative extent draws nothing and creates no image.
	if (w <= 0 || h <= 0)
		return;
	if (w > MAX_LABEL_SIDE || h > MAX_LABEL_SIDE)
		return; // no texture of that size can be made
	const gr::SurfaceFormat format(gr::SurfaceFormat::A8B8G8R8);
	// The whole buffer size is computed in 64 bits, while pitch is the byte length of one row that
	// both render and blt use.
	const uint64_t bytes = format.getMemoryUsage64(w, h);
	const int pitch = format.getMemoryUsage(w, 1);

	lang::Ptr<gr::Image> image = context->createImage(w, h, 0, format, gr::Context::USAGE_STATIC);
	lang::Ptr<LabelPool::Label> made = new LabelPool::Label(image.get(), w, h);
	// The buffer starts with every channel at zero, so pixels the rasterizer leaves untouched stay
	// fully transparent.
	std::vector<uint8_t> pixels(size_t(bytes), 0);
	font.face->render(label, uint32_t(font.colour), w, h, pixels.data(), pitch);
	made->image->blt(0, 0, pixels.data(), pitch, 0, w, h, format);

	// a label larger than the whole budget is drawn without being kept
	pool.addLabel(font.fontName, font.size, font.colour, label, font.style, made.get());
	made->image->draw(context, X, Y, 0, 0, w, h, float(w), float(h));
}

std::string SystemFont::filter(const std::string& text) const
{
	return text;
}

bool SystemFont::isCharacterSupported(int) const
{
	return true;
}

int SystemFont::getStringWidth(const std::string& text, int first, int count) const
{
	if (text.empty())
		return 0;
	return m_impl->width(codePointRange(text, first, count));
}

int SystemFont::getMaxAscending() const
{
	return m_impl->ascender;
}

int SystemFont::getMaxDescending() const
{
	return m_impl->descender;
}

int SystemFont::getLeading() const
{
	return m_impl->leading;
}

int SystemFont::getTracking() const
{
	return 0;
}

std::vector<std::string> SystemFont::getAvailableFontNames()
{
	FontNames& names = fontNames();
	// The list is fetched from the rasterizer once; setRasterizer resets it so the next call asks
	// the new rasterizer.
	if (!names.filled)
	{
		names.names = getRasterizer()->fontNames();
		names.filled = true;
	}
	return names.names;
}

void SystemFont::setRasterizer(SystemFontRasterizer* rasterizer)
{
	rasterizerSlot() = rasterizer;
	fontNames() = FontNames();
}

SystemFontRasterizer* SystemFont::getRasterizer()
{
	lang::Ptr<SystemFontRasterizer>& slot = rasterizerSlot();
	// A FreeType rasterizer with its default configuration is created only when no rasterizer has
	// been set.
	if (!slot)
		slot = new FreeTypeFontRasterizer();
	return slot.get();
}

int SystemFont::liveFonts()
{
	return s_liveFonts;
}

} // game
