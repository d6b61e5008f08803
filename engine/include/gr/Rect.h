#ifndef GR_RECT_H
#define GR_RECT_H

namespace gr
{

/**
 * Integer rectangle: left, top, right, bottom, with right and bottom
 * exclusive (right = left + width). (-32000, -32000, 32000, 32000) means
 * no clipping in the 2-D code.
 */
class Rect
{
public:
	int left;
	int top;
	int right;
	int bottom;

	/** (0, 0, 0, 0). */
	Rect() :
		left(0),
		top(0),
		right(0),
		bottom(0)
	{}

	/** (0, 0, w, h). */
	Rect(int w, int h) :
		left(0),
		top(0),
		right(w),
		bottom(h)
	{}

	Rect(int l, int t, int r, int b) :
		left(l),
		top(t),
		right(r),
		bottom(b)
	{}

	void setLeft(int v) { left = v; }
	void setTop(int v) { top = v; }
	void setRight(int v) { right = v; }
	void setBottom(int v) { bottom = v; }

	int width() const { return right - left; }
	int height() const { return bottom - top; }

	bool operator!=(const Rect& o) const { return left != o.left || top != o.top || right != o.right || bottom != o.bottom; }
	bool operator==(const Rect& o) const { return !(*this != o); }
};

} // gr

#endif // GR_RECT_H
