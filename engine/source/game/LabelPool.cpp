/*
 * Caches rendered text labels within a byte budget, keyed by font name, text, size, colour and
 * style. Keys are kept newest first in insertion order. Adding a label evicts from the oldest end
 * until the new one fits, and lookups do not change the order.
 */
#include <game/LabelPool.h>
#include <algorithm>
#include <tuple>

namespace game
{

LabelPool::Text::Text(const std::string& fontName_, const std::string& text_, int size_, int colour_, int style_) :
	hash(hashOf(fontName_, text_, size_, colour_, style_)),
	fontName(fontName_),
	text(text_),
	size(size_),
	colour(colour_),
	style(style_)
{
}

bool LabelPool::Text::operator<(const Text& o) const
{
	// The hash is compared first, so most unequal keys differ before any string comparison.
	return std::tie(hash, size, colour, style, fontName, text) < std::tie(o.hash, o.size, o.colour, o.style, o.fontName, o.text);
}

bool LabelPool::Text::operator==(const Text& o) const
{
	return hash == o.hash && size == o.size && colour == o.colour && style == o.style && fontName == o.fontName && text == o.text;
}

uint32_t LabelPool::Text::hashOf(const std::string& fontName, const std::string& text, int size, int colour, int style)
{
	// A multiply-by-33 hash over the bytes of both strings, then size, colour and style; the
	// unsigned arithmetic wraps instead of overflowing.
	uint32_t h = 5381u;
	for (char c : fontName)
		h = h * 33u + uint32_t(static_cast<unsigned char>(c));
	for (char c : text)
		h = h * 33u + uint32_t(static_cast<unsigned char>(c));
	h = h * 33u + uint32_t(size);
	h = h * 33u + uint32_t(colour);
	h = h * 33u + uint32_t(style);
	return h;
}

LabelPool::Label::Label(gr::Image* image_, int width_, int height_) :
	image(image_),
	width(width_),
	height(height_)
{
}

LabelPool::Label::~Label()
{
}

int64_t LabelPool::Label::memoryUsage() const
{
	if (!image)
		return 0;
	// A label without an image counts as zero bytes.
	return int64_t(image->format().getMemoryUsage64(width, height));
}

LabelPool& LabelPool::get()
{
	// Never destroyed: labels hold images of a context that may be gone by
	// the time static objects are torn down at exit.
	static LabelPool* pool = new LabelPool;
	return *pool;
}

LabelPool::LabelPool() :
	m_bytes(0)
{
}

LabelPool::~LabelPool()
{
}

LabelPool::Label* LabelPool::getLabel(const Text& key) const
{
	auto it = m_labels.find(key);
	return it == m_labels.end() ? nullptr : it->second.get();
}

void LabelPool::remove(const Text& key)
{
	auto it = m_labels.find(key);
	if (it != m_labels.end())
	{
		m_bytes -= it->second->memoryUsage();
		m_labels.erase(it);
	}
	auto k = std::find(m_keys.begin(), m_keys.end(), key);
	if (k != m_keys.end())
		m_keys.erase(k);
}

bool LabelPool::addLabel(const std::string& fontName, int size, int colour, const std::string& text, int style, Label* label)
{
	const Text key(fontName, text, size, colour, style);
	const int64_t bytes = label ? label->memoryUsage() : 0;
	// A missing label, or one larger than the whole budget, is refused and nothing is evicted.
	if (!label || bytes > BUDGET)
		return false;

	// a label stored again under its own key replaces the old one
	if (getLabel(key) == label)
		return true;
	remove(key);
	// Example: with a budget of 100 holding 60 and 30 bytes, the 60 being older, adding 50 evicts
	// the 60 and leaves 30 + 50.
	while (m_bytes + bytes > BUDGET && !m_keys.empty())
		remove(m_keys.back());

	m_labels[key] = label;
	// New keys go to the front, so the back is always the oldest entry.
	m_keys.insert(m_keys.begin(), key);
	m_bytes += bytes;
	return true;
}

void LabelPool::clear()
{
	m_labels.clear();
	m_keys.clear();
	m_bytes = 0;
}

} // game
