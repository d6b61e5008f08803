#ifndef GAME_ANCHOR_H
#define GAME_ANCHOR_H

namespace game
{

/**
 * Where a drawn box sits relative to the point it is drawn at: one vertical
 * and one horizontal rule. A plain value, passed by value.
 */
class Anchor
{
public:
	enum VerticalType
	{
		TOP = 0,
		VCENTER = 1,
		BOTTOM = 2,
		BASELINE = 3,
		VPIVOT = 4,
	};

	enum HorizontalType
	{
		LEFT = 0,
		HCENTER = 1,
		RIGHT = 2,
		HPIVOT = 3,
	};

	int vertical;
	int horizontal;

	/** TOP, LEFT. */
	Anchor() :
		vertical(TOP),
		horizontal(LEFT)
	{}

	Anchor(int v, int h) :
		vertical(v),
		horizontal(h)
	{}

	/**
	 * Sets the field a keyword names ("TOP", "VCENTER", "BOTTOM", "BASELINE",
	 * "VPIVOT", "LEFT", "HCENTER", "RIGHT", "HPIVOT"); the other field keeps
	 * its value. Null or empty text changes nothing.
	 * @exception lang::Exception "Invalid anchor: {0}" for any other text.
	 */
	void fromString(const char* keyword);

	/**
	 * How far the top edge of a box of the given height and pivot lies above
	 * the anchored point: 0, height/2 (arithmetic shift), height or pivotY.
	 */
	int offsetY(int height, int pivotY) const;

	/** How far the left edge lies left of the anchored point: 0, width/2, width or pivotX. */
	int offsetX(int width, int pivotX) const;

	bool operator==(const Anchor& o) const { return vertical == o.vertical && horizontal == o.horizontal; }
	bool operator!=(const Anchor& o) const { return !(*this == o); }
};

} // game

#endif // GAME_ANCHOR_H
