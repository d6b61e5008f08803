#ifndef FRAMEWORK_WINDOWFIT_H
#define FRAMEWORK_WINDOWFIT_H

namespace framework
{

/**
 * Where the game's window opens on a display, free of any platform call.
 *
 * The window is its client area (the drawing surface, placed and sized in
 * screen coordinates) inside the window manager's frame (title bar and
 * borders). Frame and client area together must fit the display's usable
 * area (the screen less panels and docks): a client area asked for that
 * would not fit becomes the largest of the same shape that does (the game's
 * picture is scaled into it as after any resize), and the framed window is
 * centred in the usable area. A size given explicitly (the --size option)
 * stays as asked, even larger than the display; it is centred as far as
 * it fits, never above or left of the usable area.
 */
class WindowFit
{
public:
	/** A rectangle in screen coordinates. */
	struct Area
	{
		int x;
		int y;
		int width;
		int height;
	};

	/** The frame's thickness on each side (all 0 before the window manager has framed the window, or without one). */
	struct Borders
	{
		int top;
		int left;
		int bottom;
		int right;
	};

	/**
	 * The client area for a window asked at width x height in the usable
	 * area with the borders. An unknown usable area (a side below 1) gives
	 * the size as asked at the area's corner; borders that leave no room
	 * count as none.
	 */
	static Area place(const Area& usable, const Borders& borders, int width, int height, bool explicitSize);

	/**
	 * The size for width x height in a room of roomWidth x roomHeight: as
	 * asked when it fits (or when a side of the room is below 1), else the
	 * largest of its shape that does.
	 */
	static void fitSize(int roomWidth, int roomHeight, int* width, int* height);
};

} // framework

#endif // FRAMEWORK_WINDOWFIT_H
