#ifndef GAME_LABELPOOL_H
#define GAME_LABELPOOL_H

#include <gr/Image.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace game
{

/**
 * The cache of rendered system-font texts (labels), one for the whole
 * program and shared by every SystemFont. Bounded by a byte budget of label
 * images; when a new label does not fit, the oldest labels are evicted in
 * the order they were made (a hit does not refresh a label's age).
 *
 * Main thread only.
 */
class LabelPool
{
public:
	/** Bytes of label images the pool keeps at most (5 MiB). */
	static constexpr int BUDGET = 5242880;

	/**
	 * The cache key: the whole (font name, text, size, colour, style), ordered
	 * by its 32-bit hash first. Two texts whose hashes collide are still two
	 * keys.
	 */
	class Text
	{
	public:
		uint32_t hash;
		std::string fontName;
		std::string text;
		int size;
		int colour;
		int style;

		Text(const std::string& fontName, const std::string& text, int size, int colour, int style);

		bool operator<(const Text& other) const;
		bool operator==(const Text& other) const;

		/**
		 * h = 5381, then h = h * 33 + b for every byte of the font name and then
		 * of the text, then for size, colour and style, modulo 2^32.
		 */
		static uint32_t hashOf(const std::string& fontName, const std::string& text, int size, int colour, int style);
	};

	/** One rendered text: its image and the size the image was made with. */
	class Label : public lang::Object
	{
	public:
		lang::Ptr<gr::Image> image;
		int width;
		int height;

		Label(gr::Image* image, int width, int height);
		~Label() override;

		/** Bytes of the image: its format's memory usage at width x height. */
		int64_t memoryUsage() const;
	};

	/** The program's pool. */
	static LabelPool& get();

	LabelPool();
	~LabelPool();

	/** The label stored under key, or null. */
	Label* getLabel(const Text& key) const;

	/**
	 * Stores the label under the key of (fontName, text, size, colour, style),
	 * evicting the oldest labels until it fits the budget. A label larger than
	 * the whole budget is not stored (nothing is evicted for it) and false is
	 * returned; the caller may still draw it.
	 */
	bool addLabel(const std::string& fontName, int size, int colour, const std::string& text, int style, Label* label);

	/** Releases every label; bytes in use becomes 0. */
	void clear();

	/** Bytes of the stored label images. */
	int64_t bytesInUse() const { return m_bytes; }

	/** Number of stored labels. */
	int size() const { return int(m_labels.size()); }

	/** Keys of the stored labels, newest first. */
	const std::vector<Text>& keys() const { return m_keys; }

private:
	int64_t m_bytes;
	std::map<Text, lang::Ptr<Label>> m_labels;
	std::vector<Text> m_keys;

	void remove(const Text& key);

	LabelPool(const LabelPool&) = delete;
	LabelPool& operator=(const LabelPool&) = delete;
};

} // game

#endif // GAME_LABELPOOL_H
