/*
 * Reads a text script of input events, one per line as frame, kind, id, phase and optional x y,
 * and delivers each as an SDL event when its frame comes. load reads the file and hands the text
 * to parse, which checks every line and throws with file and line at the first error, so a run
 * starts only with a complete script. pushDue is called once per frame with the frame number and
 * walks m_events from m_next, converting through toSDLEvent and the current letterbox so touches
 * land on the picture pixels the script names.
 */
#include <framework/linux/ScriptedInput.h>
#include <framework/Letterbox.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <SDL2/SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace framework
{

namespace
{

/** Positions and wheel steps beyond this are refused (far outside any screen). */
const long long MAX_COORDINATE = 1000000;

/** A text file larger than this is no input script. */
const long MAX_FILE_SIZE = 64L * 1024 * 1024;

[[noreturn]] void fail(const std::string& fileName, int line, const std::string& what)
{
	// The message reads file:line: text, e.g. input.txt:12: NUL character.
	throw lang::Exception(lang::Format("{0}:{1}: {2}", fileName, std::to_string(line), what));
}

/** A decimal integer, optionally signed, nothing else. */
bool parseInteger(const std::string& text, long long minimum, long long maximum, long long* out)
{
	// One leading sign is skipped for the digit check but still handed to strtoll.
	size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
	// Empty text or a lone sign is refused.
	if (i >= text.size())
		return false;
	// Only digits may follow, so spaces, which strtoll would skip, and forms such as 0x1 are
	// refused.
	for (size_t k = i; k < text.size(); ++k)
	{
		if (text[k] < '0' || text[k] > '9')
			return false;
	}
	errno = 0;
	char* end = nullptr;
	const long long v = std::strtoll(text.c_str(), &end, 10);
	// errno catches overflow (ERANGE), e.g. 99999999999999999999; the bounds then check the range.
	if (errno != 0 || *end != 0 || v < minimum || v > maximum)
		return false;
	*out = v;
	return true;
}

// Runs of spaces and tabs separate fields and are dropped; a blank line gives no fields.
std::vector<std::string> splitFields(const std::string& line)
{
	std::vector<std::string> fields;
	size_t i = 0;
	while (i < line.size())
	{
		while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
			++i;
		if (i >= line.size())
			break;
		const size_t start = i;
		while (i < line.size() && line[i] != ' ' && line[i] != '\t')
			++i;
		fields.push_back(line.substr(start, i - start));
	}
	return fields;
}

std::string quoted(const std::string& text)
{
	return "\"" + text + "\"";
}

/** The normalised finger coordinate whose pixel, scaled back by the host, is exactly p. */
float fingerCoordinate(int p, int size)
{
	// A size of 0 or less divides by 1. E.g. p = 10 on a 100-pixel surface gives 0.105, which the
	// host scales back to 10.5; p = -3 gives -0.035, then -3.5.
	const float extent = float(size > 0 ? size : 1);
	// The pixel's centre: truncation toward zero then lands on p on either side of 0.
	return (float(p) + (p < 0 ? -0.5f : 0.5f)) / extent;
}

} // namespace

ScriptedInput::ScriptedInput() :
	m_next(0)
{
}

ScriptedInput ScriptedInput::load(const std::string& fileName)
{
	// Binary mode keeps any \r, which parse strips itself.
	FILE* file = std::fopen(fileName.c_str(), "rb");
	if (!file)
		throw lang::Exception(lang::Format("Cannot read the input file {0}: {1}", fileName, std::string(std::strerror(errno))));
	std::string text;
	char buffer[4096];
	size_t n;
	while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
	{
		text.append(buffer, n);
		// Checked after each append, so reading stops at most one buffer past 64 MiB.
		if (text.size() > size_t(MAX_FILE_SIZE))
		{
			std::fclose(file);
			throw lang::Exception(lang::Format("The input file {0} is larger than 64 MiB", fileName));
		}
	}
	// errno is taken before fclose, which may change it.
	const bool failed = std::ferror(file) != 0;
	const int error = errno;
	std::fclose(file);
	if (failed)
		throw lang::Exception(lang::Format("Cannot read the input file {0}: {1}", fileName, std::string(std::strerror(error))));
	return parse(text, fileName);
}

ScriptedInput ScriptedInput::parse(const std::string& text, const std::string& fileName)
{
	ScriptedInput input;
	int lineNumber = 0;
	// Frames may repeat but never go down; the first line may use any frame from 0.
	int lastFrame = 0;
	size_t pos = 0;
	while (pos < text.size())
	{
		size_t end = text.find('\n', pos);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(pos, end - pos);
		// A final newline ends the loop without an empty extra line; a last line without one is
		// still read.
		pos = end + 1;
		// Counted before any skip, so blank and comment lines keep error line numbers matching the
		// file.
		++lineNumber;

		// Comments are cut first: a \r after a # goes with the comment, otherwise it is popped
		// below.
		const size_t hash = line.find('#');
		if (hash != std::string::npos)
			line.erase(hash);
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.find('\0') != std::string::npos)
			fail(fileName, lineNumber, "NUL character");
		const std::vector<std::string> f = splitFields(line);
		if (f.empty())
			continue;

		Event e;
		e.frame = 0;
		e.kind = TOUCH;
		e.phase = NONE;
		e.finger = 0;
		e.key = 0;
		e.x = 0;
		e.y = 0;
		e.line = lineNumber;

		long long v = 0;
		if (!parseInteger(f[0], 0, INT_MAX, &v))
			fail(fileName, lineNumber, "bad frame number " + quoted(f[0]) + " (0 or more)");
		e.frame = int(v);
		if (e.frame < lastFrame)
			fail(fileName, lineNumber, "frame " + std::to_string(e.frame) + " comes after frame " + std::to_string(lastFrame) + " (frames must not go back)");

		if (f.size() < 2)
			fail(fileName, lineNumber, "missing fields (frame kind id phase x y)");
		const std::string& kind = f[1];
		if (kind == "touch")
			e.kind = TOUCH;
		else if (kind == "key")
			e.kind = KEY;
		else if (kind == "wheel")
			e.kind = WHEEL;
		else
			fail(fileName, lineNumber, "unknown kind " + quoted(kind) + " (touch, key or wheel)");

		// Keys take x and y as a pair or not at all.
		const size_t needed = e.kind == KEY ? 4 : 6;
		// Keys need 4 or 6 fields, touches and wheels need 6; a key line with 5 fields has a lone
		// x and is refused.
		if (f.size() < needed || (e.kind == KEY && f.size() == 5))
		{
			const char* form = e.kind == KEY ? "frame key name phase [x y]" : e.kind == TOUCH ? "frame touch finger phase x y"
																							  : "frame wheel id phase x y";
			fail(fileName, lineNumber, std::string("missing fields (") + form + ")");
		}
		if (f.size() > 6)
			fail(fileName, lineNumber, "too many fields (frame kind id phase x y)");

		const std::string& id = f[2];
		const std::string& phase = f[3];
		if (e.kind == TOUCH)
		{
			if (!parseInteger(id, 0, INT_MAX, &v))
				fail(fileName, lineNumber, "bad finger id " + quoted(id) + " (0 or more)");
			e.finger = v;
			if (phase == "down")
				e.phase = DOWN;
			else if (phase == "move")
				e.phase = MOVE;
			else if (phase == "up")
				e.phase = UP;
			else
				fail(fileName, lineNumber, "unknown touch phase " + quoted(phase) + " (down, move or up)");
		}
		else if (e.kind == KEY)
		{
			// Underscores stand for spaces, so an SDL key name with spaces, such as Left Shift
			// written as Left_Shift, stays one field.
			std::string name = id;
			for (char& c : name)
			{
				if (c == '_')
					c = ' ';
			}
			e.key = SDL_GetKeyFromName(name.c_str());
			if (e.key == SDLK_UNKNOWN)
				fail(fileName, lineNumber, "unknown key name " + quoted(id));
			if (phase == "down")
				e.phase = DOWN;
			else if (phase == "up")
				e.phase = UP;
			else
				fail(fileName, lineNumber, "unknown key phase " + quoted(phase) + " (down or up)");
		}

		if (f.size() == 6)
		{
			const char* axis[2] = {"x", "y"};
			int* out[2] = {&e.x, &e.y};
			for (int i = 0; i < 2; ++i)
			{
				if (!parseInteger(f[4 + i], -MAX_COORDINATE, MAX_COORDINATE, &v))
					fail(fileName, lineNumber, std::string("bad number ") + quoted(f[4 + i]) + " for " + axis[i] + " (an integer from -1000000 to 1000000)");
				*out[i] = int(v);
			}
			// A key's x and y must still be valid numbers, but they are then dropped.
			if (e.kind == KEY)
				e.x = e.y = 0;
		}

		// Updated only for a line that passed every check.
		lastFrame = e.frame;
		input.m_events.push_back(e);
	}
	return input;
}

void ScriptedInput::toSDLEvent(const Event& event, uint32_t windowID, int drawableWidth, int drawableHeight, SDL_Event* out)
{
	// Without a letterbox, the whole drawable shows the picture one to one.
	toSDLEvent(event, windowID, Letterbox(drawableWidth, drawableHeight, drawableWidth, drawableHeight), out);
}

void ScriptedInput::toSDLEvent(const Event& event, uint32_t windowID, const Letterbox& letterbox, SDL_Event* out)
{
	SDL_Event& e = *out;
	SDL_zero(e);
	switch (event.kind)
	{
	case TOUCH:
		// For touches, any phase other than DOWN or MOVE is sent as UP.
		e.type = event.phase == DOWN ? SDL_FINGERDOWN : event.phase == MOVE ? SDL_FINGERMOTION
																			: SDL_FINGERUP;
		e.tfinger.touchId = TOUCH_DEVICE;
		e.tfinger.fingerId = event.finger;
		e.tfinger.windowID = windowID;
		// One to one, the pixel is only normalised by the surface size.
		if (letterbox.identity())
		{
			e.tfinger.x = fingerCoordinate(event.x, letterbox.surfaceWidth());
			e.tfinger.y = fingerCoordinate(event.y, letterbox.surfaceHeight());
		}
		else
		{
			// The picture pixel's centre where the window shows it.
			e.tfinger.x = letterbox.toSurfaceX(float(event.x) + (event.x < 0 ? -0.5f : 0.5f)) / float(letterbox.surfaceWidth());
			e.tfinger.y = letterbox.toSurfaceY(float(event.y) + (event.y < 0 ? -0.5f : 0.5f)) / float(letterbox.surfaceHeight());
		}
		// Pressure 0 marks a lifted finger.
		e.tfinger.pressure = event.phase == UP ? 0.0f : 1.0f;
		break;
	case KEY:
		e.type = event.phase == DOWN ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = windowID;
		e.key.state = event.phase == DOWN ? SDL_PRESSED : SDL_RELEASED;
		e.key.repeat = 0;
		e.key.keysym.sym = event.key;
		// The scancode follows from the key code, and no modifier is set, so scripted keys never
		// carry Shift or Ctrl.
		e.key.keysym.scancode = SDL_GetScancodeFromKey(event.key);
		e.key.keysym.mod = KMOD_NONE;
		break;
	case WHEEL:
		e.type = SDL_MOUSEWHEEL;
		e.wheel.windowID = windowID;
		// A which of 0 differs from SDL_TOUCH_MOUSEID, so the host does not drop scripted wheel
		// steps.
		e.wheel.which = 0;
		e.wheel.x = event.x;
		e.wheel.y = event.y;
		e.wheel.preciseX = float(event.x);
		e.wheel.preciseY = float(event.y);
		// The normal direction makes the host pass y unchanged.
		e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
		break;
	}
}

int ScriptedInput::pushDue(int frame, uint32_t windowID, int drawableWidth, int drawableHeight)
{
	return pushDue(frame, windowID, Letterbox(drawableWidth, drawableHeight, drawableWidth, drawableHeight));
}

int ScriptedInput::pushDue(int frame, uint32_t windowID, const Letterbox& letterbox)
{
	int pushed = 0;
	// Every event up to the current frame goes out in file order, including events whose frame has
	// already passed; m_next only moves forward, so each event is pushed once.
	while (m_next < m_events.size() && m_events[m_next].frame <= frame)
	{
		SDL_Event e;
		toSDLEvent(m_events[m_next], windowID, letterbox, &e);
		// SDL_PushEvent returns 1 when the event is queued; 0, when an event filter drops it, or
		// an error both throw with the script line.
		if (SDL_PushEvent(&e) != 1)
		{
			throw lang::Exception(lang::Format("Cannot deliver the scripted event of line {0}: {1}",
				std::to_string(m_events[m_next].line), std::string(SDL_GetError())));
		}
		// On a throw m_next is not advanced, so the failed event is the next one tried.
		++m_next;
		++pushed;
	}
	return pushed;
}

} // framework
