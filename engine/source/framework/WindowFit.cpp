/*
 * Sizes a window to fit the display's usable area and centres it there. The size shrinks with its
 * aspect kept, through Letterbox, unless it was asked for explicitly.
 */
#include <framework/WindowFit.h>
#include <framework/Letterbox.h>

#include <algorithm>

namespace framework
{

void WindowFit::fitSize(int roomWidth, int roomHeight, int* width, int* height)
{
	// A size already inside the room, or a room with no area, is left alone. Example: 1920x1080 in
	// a 1280x1000 room becomes 1280x720.
	if (roomWidth <= 0 || roomHeight <= 0 || (*width <= roomWidth && *height <= roomHeight))
		return;
	const gr::Rect fitted = Letterbox(*width, *height, roomWidth, roomHeight).placement();
	*width = fitted.right - fitted.left;
	*height = fitted.bottom - fitted.top;
}

WindowFit::Area WindowFit::place(const Area& usable, const Borders& borders, int width, int height, bool explicitSize)
{
	Area window = {usable.x, usable.y, std::max(width, 1), std::max(height, 1)};
	if (usable.width < 1 || usable.height < 1)
		return window;
	Borders frame = borders;
	// A frame that would leave no room is ignored.
	if (usable.width - frame.left - frame.right < 1 || usable.height - frame.top - frame.bottom < 1)
		frame = Borders{0, 0, 0, 0};
	// The room the client area has inside the usable area once the frame has its share.
	const int roomWidth = usable.width - frame.left - frame.right;
	const int roomHeight = usable.height - frame.top - frame.bottom;
	if (!explicitSize)
		fitSize(roomWidth, roomHeight, &window.width, &window.height);
	// An explicit window larger than the room starts at the room's corner, not at a negative
	// offset.
	window.x = usable.x + frame.left + std::max(0, (roomWidth - window.width) / 2);
	window.y = usable.y + frame.top + std::max(0, (roomHeight - window.height) / 2);
	return window;
}

} // framework
