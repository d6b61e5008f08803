// The rule that sizes and places the first window in the display's usable
// area, with the window manager's frame.

#include <framework/WindowFit.h>

#include <gtest/gtest.h>

using framework::WindowFit;

TEST(WindowFit, TheFramedWindowFitsTheUsableAreaWithTheGamesShape)
{
	const struct
	{
		WindowFit::Area usable;
		WindowFit::Borders borders;
		int width, height;
		bool explicitSize;
		WindowFit::Area window;
	} cases[] = {
		// A 1366 x 768 screen with a 20-pixel title bar: 748 pixels are left, the picture keeps its shape.
		{{0, 0, 1366, 768}, {20, 0, 0, 0}, 1024, 768, false, {184, 20, 997, 748}},
		// The same before the window manager has framed the window.
		{{0, 0, 1366, 768}, {0, 0, 0, 0}, 1024, 768, false, {171, 0, 1024, 768}},
		// A size given with --size stays as asked, below the title bar.
		{{0, 0, 1366, 768}, {20, 0, 0, 0}, 1024, 768, true, {171, 20, 1024, 768}},
		{{0, 0, 1366, 768}, {20, 0, 0, 0}, 1600, 1200, true, {0, 20, 1600, 1200}},
		// A portrait picture on the same screen.
		{{0, 0, 1366, 768}, {20, 0, 0, 0}, 768, 1024, false, {402, 20, 561, 748}},
		// A 1920 x 1080 screen less a top panel, with a thick frame: fits as asked, centred.
		{{0, 27, 1920, 1053}, {37, 1, 1, 1}, 1024, 768, false, {448, 187, 1024, 768}},
		// A dock on the left of a 1280 x 800 screen; 774 pixels of height are enough.
		{{64, 0, 1216, 800}, {24, 2, 2, 2}, 1024, 768, false, {160, 27, 1024, 768}},
		// A 1024 x 600 screen.
		{{0, 0, 1024, 600}, {20, 0, 0, 0}, 1024, 768, false, {125, 20, 773, 580}},
		// A second screen right of the first.
		{{1366, 0, 1920, 1080}, {0, 0, 0, 0}, 1024, 768, false, {1814, 156, 1024, 768}},
		// No usable area known: as asked.
		{{0, 0, 0, 0}, {20, 0, 0, 0}, 1024, 768, false, {0, 0, 1024, 768}},
		// A frame that leaves no room counts as none.
		{{0, 0, 100, 100}, {200, 0, 0, 0}, 1024, 768, false, {0, 12, 100, 75}},
	};
	for (const auto& c : cases)
	{
		const WindowFit::Area w = WindowFit::place(c.usable, c.borders, c.width, c.height, c.explicitSize);
		const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.usable.width) + "x" +
			std::to_string(c.usable.height) + "+" + std::to_string(c.usable.x) + "+" + std::to_string(c.usable.y) + ", title bar " +
			std::to_string(c.borders.top) + (c.explicitSize ? ", explicit" : "");
		EXPECT_EQ(c.window.x, w.x) << label;
		EXPECT_EQ(c.window.y, w.y) << label;
		EXPECT_EQ(c.window.width, w.width) << label;
		EXPECT_EQ(c.window.height, w.height) << label;
		// The frame stays on the usable area unless the size was given explicitly.
		if (!c.explicitSize && c.usable.width > 0 && c.borders.top < c.usable.height)
		{
			EXPECT_GE(w.y - c.borders.top, c.usable.y) << label;
			EXPECT_LE(w.y + w.height + c.borders.bottom, c.usable.y + c.usable.height) << label;
			EXPECT_GE(w.x - c.borders.left, c.usable.x) << label;
			EXPECT_LE(w.x + w.width + c.borders.right, c.usable.x + c.usable.width) << label;
		}
	}
}
