#ifndef GAME_SYSTEMFONTRASTERIZER_H
#define GAME_SYSTEMFONTRASTERIZER_H

#include <lang/Object.h>
#include <cstdint>
#include <string>
#include <vector>

namespace game
{

/**
 * The platform side of system fonts: finds installed fonts by name, and
 * measures and renders one line of UTF-8 text with them. SystemFont and
 * the label cache reach the platform only through this interface, so tests
 * can put a fake in its place (SystemFont::setRasterizer).
 */
class SystemFontRasterizer : public lang::Object
{
public:
	/** One font at one size. */
	class Face : public lang::Object
	{
	public:
		/** Size of a rendered text in pixels. */
		struct Extent
		{
			float width;
			float height;
		};

		/** Height above the baseline in pixels (positive). */
		virtual float ascender() const = 0;

		/** Depth below the baseline in pixels (positive). */
		virtual float descender() const = 0;

		/** Height of a line (baseline to baseline) in pixels. */
		virtual float leading() const = 0;

		/** Size of the text drawn on one line; 0 x 0 when the text is not valid UTF-8. */
		virtual Extent measure(const std::string& text) const = 0;

		/**
		 * Draws the text on one line with its top-left corner at (0, 0) into a
		 * zeroed buffer of width x height pixels, clipped to it. Pixels are
		 * premultiplied R, G, B, A bytes (A8B8G8R8), rows top-down, pitch bytes
		 * apart. colour holds red in bits 0-7, green 8-15, blue 16-23 and
		 * alpha 24-31. A text that is not valid UTF-8 draws nothing.
		 */
		virtual void render(const std::string& text, uint32_t colour, int width, int height, uint8_t* pixels, int pitch) const = 0;
	};

	/** The installed font whose name is exactly fontName, at size pixels; null when there is none. */
	virtual Face* openFace(const std::string& fontName, int size) = 0;

	/** Names accepted by openFace, in a stable order. */
	virtual std::vector<std::string> fontNames() = 0;
};

} // game

#endif // GAME_SYSTEMFONTRASTERIZER_H
