#ifndef FRAMEWORK_LETTERBOX_H
#define FRAMEWORK_LETTERBOX_H

#include <gr/Rect.h>

namespace framework
{

/**
 * The rule that shows the game's whole picture in a window of any size:
 * the picture, scaled by the same factor in both directions, takes the
 * largest rectangle of its shape that fits the window's drawing surface,
 * centred; the rest of the surface is bars. Pointer positions on the
 * surface map back to the picture's pixels (a position on a bar maps
 * outside the picture), and picture pixels forward to the surface.
 * A surface of the picture's own size shows it 1:1 and maps every position
 * to itself.
 */
class Letterbox
{
public:
	/** A picture and a surface of 1 x 1. */
	Letterbox();

	/** Sizes in pixels; a size below 1 counts as 1. */
	Letterbox(int pictureWidth, int pictureHeight, int surfaceWidth, int surfaceHeight);

	int pictureWidth() const { return m_pictureWidth; }
	int pictureHeight() const { return m_pictureHeight; }
	int surfaceWidth() const { return m_surfaceWidth; }
	int surfaceHeight() const { return m_surfaceHeight; }

	/** Where the picture lies on the surface, in surface pixels from its top left corner. */
	const gr::Rect& placement() const { return m_placement; }

	/** True when the picture fills the surface 1:1. */
	bool identity() const;

	/** A surface position (pixels from the top left) as the picture's pixels. */
	float toPictureX(float surfaceX) const;
	float toPictureY(float surfaceY) const;

	/** A picture position as the surface's pixels. */
	float toSurfaceX(float pictureX) const;
	float toSurfaceY(float pictureY) const;

	bool operator==(const Letterbox& other) const;
	bool operator!=(const Letterbox& other) const { return !(*this == other); }

private:
	int m_pictureWidth;
	int m_pictureHeight;
	int m_surfaceWidth;
	int m_surfaceHeight;
	gr::Rect m_placement;
};

} // framework

#endif // FRAMEWORK_LETTERBOX_H
