#ifndef FRAMEWORK_LINUX_SCRIPTEDINPUT_H
#define FRAMEWORK_LINUX_SCRIPTEDINPUT_H

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

namespace framework
{

class Letterbox;

/**
 * Input read from a text file (flindor --input FILE) and handed to the host
 * as ordinary SDL events, frame by frame, for tests and demos.
 *
 * One event per line, fields separated by spaces or tabs:
 *
 *   frame kind id phase x y
 *
 * - frame: the number of the frame at whose start the event arrives,
 *   counted from 0 like the host's frame counter; lines never go back to an
 *   earlier frame (several lines may name the same frame, they arrive in
 *   file order).
 * - kind "touch": id is the finger (0 or more), phase "down", "move" or
 *   "up", x y the position in the game's picture in pixels (what the game
 *   receives as the touch position; the window's drawable pixels while the
 *   window is the picture's size).
 * - kind "key": id is the SDL key name ("Escape", "Space", "A", "Return",
 *   "F5"; an underscore stands for a space in names such as "Left_Shift"),
 *   phase "down" or "up"; x y may be left out and are not used.
 * - kind "wheel": id and phase are placeholders (any word, "0" and "-" by
 *   custom), x y the horizontal and vertical wheel steps.
 *
 * Numbers are decimal integers. '#' starts a comment running to the end of
 * the line; blank lines are skipped. Anything else is refused with the file
 * name and line number: the run never starts with part of its input dropped.
 */
class ScriptedInput
{
public:
	enum Kind
	{
		TOUCH,
		KEY,
		WHEEL
	};

	enum Phase
	{
		DOWN,
		MOVE,
		UP,
		/** Wheel steps have no phase. */
		NONE
	};

	struct Event
	{
		int frame;
		Kind kind;
		Phase phase;
		/** The finger of a touch. */
		int64_t finger;
		/** The SDL key code of a key. */
		int32_t key;
		/** Touch position in pixels, or wheel steps; 0 for keys. */
		int x;
		int y;
		/** The line of the file (from 1). */
		int line;
	};

	/** The touch device that scripted fingers belong to. */
	static const int64_t TOUCH_DEVICE = 0x5C1;

	ScriptedInput();

	/**
	 * Reads and checks the whole file.
	 * @exception lang::Exception "FILE:LINE: what is wrong", or naming the
	 * file when it cannot be read.
	 */
	static ScriptedInput load(const std::string& fileName);

	/**
	 * Checks text as the contents of a file called fileName.
	 * @exception lang::Exception "FILE:LINE: what is wrong".
	 */
	static ScriptedInput parse(const std::string& text, const std::string& fileName);

	const std::vector<Event>& events() const { return m_events; }

	/** Events not yet handed out. */
	size_t pending() const { return m_events.size() - m_next; }

	/**
	 * The SDL event of a scripted event for a window and its drawable size
	 * in pixels: a finger event at the pixel's centre, a key event without
	 * repeat or modifiers, a mouse wheel event of the normal direction.
	 */
	static void toSDLEvent(const Event& event, uint32_t windowID, int drawableWidth, int drawableHeight, SDL_Event* out);

	/**
	 * As above for a window that shows the game's picture through a
	 * letterbox: a touch's position is the picture's pixel, placed where the
	 * window shows it.
	 */
	static void toSDLEvent(const Event& event, uint32_t windowID, const Letterbox& letterbox, SDL_Event* out);

	/**
	 * Pushes onto SDL's event queue, in file order, every event not yet
	 * pushed whose frame is at most the given frame; returns how many.
	 * @exception lang::Exception when SDL refuses an event.
	 */
	int pushDue(int frame, uint32_t windowID, int drawableWidth, int drawableHeight);

	/** As above, for a window showing the picture through the letterbox. */
	int pushDue(int frame, uint32_t windowID, const Letterbox& letterbox);

private:
	std::vector<Event> m_events;
	size_t m_next;
};

} // framework

#endif // FRAMEWORK_LINUX_SCRIPTEDINPUT_H
