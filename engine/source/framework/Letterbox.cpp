/*
 * Fits a picture of one size centred inside a surface of another, keeping the picture's aspect
 * ratio, and converts coordinates both ways between picture space and surface space. The
 * constructor computes the placement rectangle once from the four sizes. The conversion methods
 * scale through that rectangle, or pass coordinates through unchanged when the sizes match.
 */
#include <framework/Letterbox.h>

#include <algorithm>
#include <cmath>

namespace framework
{

Letterbox::Letterbox() :
	Letterbox(1, 1, 1, 1)
{
}

// Sizes below 1 are raised to 1, and the placement's width and height are at least 1, so no
// division below has a zero divisor. Example: picture 320x240 on surface 1920x1080 takes the else
// branch (460800 > 345600), giving h 1080, w 1440, x 240, y 0.
Letterbox::Letterbox(int pictureWidth, int pictureHeight, int surfaceWidth, int surfaceHeight) :
	m_pictureWidth(std::max(pictureWidth, 1)),
	m_pictureHeight(std::max(pictureHeight, 1)),
	m_surfaceWidth(std::max(surfaceWidth, 1)),
	m_surfaceHeight(std::max(surfaceHeight, 1))
{
	// The side that limits the scale fills the surface exactly; the other is rounded to whole pixels.
	const double pw = m_pictureWidth;
	const double ph = m_pictureHeight;
	const double sw = m_surfaceWidth;
	const double sh = m_surfaceHeight;
	int w;
	int h;
	if (sw * ph <= sh * pw)
	{
		w = m_surfaceWidth;
		h = std::min(m_surfaceHeight, std::max(1, int(std::lround(sw * ph / pw))));
	}
	else
	{
		h = m_surfaceHeight;
		w = std::min(m_surfaceWidth, std::max(1, int(std::lround(sh * pw / ph))));
	}
	const int x = (m_surfaceWidth - w) / 2;
	const int y = (m_surfaceHeight - h) / 2;
	m_placement = gr::Rect(x, y, x + w, y + h);
}

// Equal sizes mean a 1:1 mapping, so the conversions skip the arithmetic and its float rounding.
bool Letterbox::identity() const
{
	return m_pictureWidth == m_surfaceWidth && m_pictureHeight == m_surfaceHeight;
}

float Letterbox::toPictureX(float surfaceX) const
{
	if (identity())
		return surfaceX;
	// With the example placement running from 240 to 1680, surface x 240 gives picture x 0 and
	// surface x 1680 gives 320.
	return float((double(surfaceX) - m_placement.left) * m_pictureWidth / (m_placement.right - m_placement.left));
}

float Letterbox::toPictureY(float surfaceY) const
{
	if (identity())
		return surfaceY;
	return float((double(surfaceY) - m_placement.top) * m_pictureHeight / (m_placement.bottom - m_placement.top));
}

float Letterbox::toSurfaceX(float pictureX) const
{
	if (identity())
		return pictureX;
	return float(m_placement.left + double(pictureX) * (m_placement.right - m_placement.left) / m_pictureWidth);
}

float Letterbox::toSurfaceY(float pictureY) const
{
	if (identity())
		return pictureY;
	return float(m_placement.top + double(pictureY) * (m_placement.bottom - m_placement.top) / m_pictureHeight);
}

// Only the four sizes are compared, because the placement follows from them.
bool Letterbox::operator==(const Letterbox& other) const
{
	return m_pictureWidth == other.m_pictureWidth && m_pictureHeight == other.m_pictureHeight &&
		m_surfaceWidth == other.m_surfaceWidth && m_surfaceHeight == other.m_surfaceHeight;
}

} // framework
