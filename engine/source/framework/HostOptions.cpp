/*
 * Parses the host program's command line into HostOptions, builds its usage text and picks the
 * default documents folder. parse walks the arguments once. Anything that does not start with "--"
 * is the single URL, and "--" ends the options. Each option that takes a value gets it either
 * after "=" or from the next argument. Every bad argument throws a lang::Exception whose message
 * names it.
 */
#include <framework/HostOptions.h>
#include <gr/Context.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace framework
{

namespace
{

// The largest width or height, in pixels, that --size accepts.
const int MAX_SIZE = 16384;

bool parseInt(const std::string& text, long minimum, long maximum, int* out)
{
	// A leading digit is required because strtol would also accept leading spaces and a sign; e.g.
	// "-5" and " 5" are refused here.
	if (text.empty() || !(text[0] >= '0' && text[0] <= '9'))
		return false;
	errno = 0;
	char* end = nullptr;
	const long v = std::strtol(text.c_str(), &end, 10);
	// The whole text must be the number: for "12x", end stops at x and the parse fails, and errno
	// catches values too large for long.
	if (errno != 0 || *end != 0 || v < minimum || v > maximum)
		return false;
	*out = int(v);
	return true;
}

} // namespace

HostOptions::HostOptions() :
	headless(false),
	frames(0),
	fixedStep(false),
	renderer(-1),
	width(0),
	height(0),
	help(false)
{
}

std::string HostOptions::usage(const std::vector<UsageRow>& programOptions)
{
	// The host's options, the program's own, then --help. A text line that
	// starts with spaces is indented that much further.
	static const UsageRow HOST_OPTIONS[] = {
		{"--data DIR", {"bundle root holding the data folder (default: found beside the program)"}},
		{"--documents DIR", {"documents root (default: $XDG_DATA_HOME/flindor)"}},
		{"--headless", {"run without a display (SDL offscreen driver)"}},
		{"--frames N", {"quit after N frames"}},
		{"--fixed-step", {"advance exactly 1/60 s per frame, unpaced"}},
		{"--renderer es1|es2", {"use only this OpenGL ES renderer"}},
		{"--size WxH", {"screen size in pixels"}},
		{"--screenshot FILE", {"capture the last frame as PNG"}},
		{"--input FILE",
			{"feed touches, keys and wheel steps from FILE, one event a line:", "  frame kind id phase x y",
				"frame: the frame at whose start it arrives (from 0, never going back);",
				"touch FINGER down|move|up X Y   (pixels of the game picture)",
				"key NAME down|up                (SDL key name: Escape, Space, A, Left_Shift)",
				"wheel - - X Y                   (wheel steps; id and phase unused)",
				"'#' starts a comment; a bad line stops the start with FILE:LINE"}},
	};
	static const UsageRow HELP = {"--help", {"this text"}};

	std::vector<const UsageRow*> rows;
	for (const UsageRow& row : HOST_OPTIONS)
		rows.push_back(&row);
	for (const UsageRow& row : programOptions)
		rows.push_back(&row);
	rows.push_back(&HELP);

	size_t width = 0;
	for (const UsageRow* row : rows)
		width = std::max(width, row->option.size());
	// All text starts in one column: two spaces, the widest option, then two more; e.g. a widest
	// option of 18 characters puts the text at column 22.
	const std::string indent(2 + width + 2, ' ');
	std::string text = "usage: flindor [options] [URL]\n";
	for (const UsageRow* row : rows)
	{
		std::string line = "  " + row->option;
		for (const std::string& part : row->text)
		{
			// Pads the option out to the text column; later lines of a row start from an empty
			// line, so they carry the indent alone.
			line.resize(indent.size(), ' ');
			text += line + part + "\n";
			line.clear();
		}
	}
	return text;
}

HostOptions HostOptions::parse(int argc, const char* const* argv)
{
	HostOptions o;
	bool optionsEnded = false;
	// Every entry from argv[0] on is parsed, so a program name left in argv would be taken as the
	// URL.
	for (int i = 0; i < argc; ++i)
	{
		const std::string arg = argv[i] ? argv[i] : "";
		// A lone "-" or any "-x" is an unknown option; after "--" such text is accepted as the
		// URL.
		if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0)
		{
			if (!optionsEnded && !arg.empty() && arg[0] == '-')
				throw lang::Exception(lang::Format("Unknown option: {0}", arg));
			if (!o.url.empty())
				throw lang::Exception(lang::Format("Only one URL may be given: {0}", arg));
			if (arg.empty())
				throw lang::Exception(lang::Format("Empty URL argument"));
			o.url = arg;
			continue;
		}
		if (arg == "--")
		{
			optionsEnded = true;
			continue;
		}

		std::string name = arg;
		std::string value;
		bool hasValue = false;
		// Splitting at the first '=' lets a value contain more '='; e.g. --data=a=b gives a=b.
		const size_t eq = arg.find('=');
		if (eq != std::string::npos)
		{
			name = arg.substr(0, eq);
			value = arg.substr(eq + 1);
			hasValue = true;
		}

		const bool takesValue = name == "--data" || name == "--documents" || name == "--frames" ||
			name == "--renderer" || name == "--size" || name == "--screenshot" || name == "--input";
		if (takesValue && !hasValue)
		{
			// A null next entry counts as a missing value.
			if (i + 1 >= argc || !argv[i + 1])
				throw lang::Exception(lang::Format("Option {0} needs a value", name));
			// The next argument is taken even if it starts with "--"; e.g. --data --help sets
			// dataDir to "--help".
			value = argv[++i];
			hasValue = true;
		}
		else if (!takesValue && hasValue)
		{
			throw lang::Exception(lang::Format("Option {0} takes no value", name));
		}

		// A repeated option overwrites the value of the earlier one.
		if (name == "--data" || name == "--documents" || name == "--screenshot" || name == "--input")
		{
			if (value.empty())
				throw lang::Exception(lang::Format("Option {0} needs a non-empty value", name));
			// target defaults to screenshot, and the other three names point it elsewhere.
			std::string* target = &o.screenshot;
			if (name == "--data")
				target = &o.dataDir;
			else if (name == "--documents")
				target = &o.documentsDir;
			else if (name == "--input")
				target = &o.input;
			*target = value;
		}
		else if (name == "--headless")
		{
			o.headless = true;
		}
		else if (name == "--fixed-step")
		{
			o.fixedStep = true;
		}
		else if (name == "--help")
		{
			o.help = true;
		}
		else if (name == "--frames")
		{
			// The frame count must be at least 1 and fit in an int; zero is refused, while an
			// absent option leaves frames at 0.
			if (!parseInt(value, 1, 0x7fffffff, &o.frames))
				throw lang::Exception(lang::Format("Invalid frame count: {0}", value));
		}
		else if (name == "--renderer")
		{
			if (value == "es1")
				o.renderer = gr::Context::PLATFORM_GLES1;
			else if (value == "es2")
				o.renderer = gr::Context::PLATFORM_GLES2;
			else
				throw lang::Exception(lang::Format("Invalid renderer (es1 or es2): {0}", value));
		}
		else if (name == "--size")
		{
			// Splits at the first 'x'; e.g. 1280x720 gives 1280 by 720, while 1280x720x2 fails
			// because its height part is not all digits.
			const size_t x = value.find('x');
			if (x == std::string::npos ||
				!parseInt(value.substr(0, x), 1, MAX_SIZE, &o.width) ||
				!parseInt(value.substr(x + 1), 1, MAX_SIZE, &o.height))
			{
				throw lang::Exception(lang::Format("Invalid size (WxH, 1 to 16384): {0}", value));
			}
		}
		else
		{
			throw lang::Exception(lang::Format("Unknown option: {0}", name));
		}
	}
	return o;
}

std::string HostOptions::defaultDocumentsDir(const char* xdgDataHome, const char* home)
{
	// Only absolute folders count, as the XDG rules say.
	if (xdgDataHome && xdgDataHome[0] == '/')
		return std::string(xdgDataHome) + "/flindor";
	// With no absolute folder in either variable, a relative folder is used; e.g. HOME=/home/u
	// gives /home/u/.local/share/flindor.
	if (home && home[0] == '/')
		return std::string(home) + "/.local/share/flindor";
	return "flindor-documents";
}

} // framework
