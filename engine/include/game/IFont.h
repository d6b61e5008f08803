#ifndef GAME_IFONT_H
#define GAME_IFONT_H

#include <game/Anchor.h>
#include <lang/Object.h>
#include <string>

namespace gr
{
class Context;
}

namespace game
{

/**
 * A font: draws and measures UTF-8 text. Ranges (first, count) are in code
 * points.
 */
class IFont : public lang::Object
{
public:
	~IFont() override {}

	/** Draws the whole text at (x, y) placed by the anchor. */
	virtual void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) = 0;

	/** Draws count code points from first. */
	virtual void drawString(gr::Context* context, const std::string& text, int first, int count, float x, float y, Anchor anchor) = 0;

	/** The text without the characters the font cannot draw. */
	virtual std::string filter(const std::string& text) const = 0;

	virtual bool isCharacterSupported(int code) const = 0;

	/** Width in pixels of count code points from first. */
	virtual int getStringWidth(const std::string& text, int first, int count) const = 0;

	virtual int getMaxAscending() const = 0;
	virtual int getMaxDescending() const = 0;
	virtual int getLeading() const = 0;
	virtual int getTracking() const = 0;
};

} // game

#endif // GAME_IFONT_H
