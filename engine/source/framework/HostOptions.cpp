#include <framework/HostOptions.h>
#include <gr/Context.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace framework
{

namespace
{

const int MAX_SIZE = 16384;

bool parseInt(const std::string& text, long minimum, long maximum, int* out)
{
	if (text.empty() || !(text[0] >= '0' && text[0] <= '9'))
		return false;
	errno = 0;
	char* end = nullptr;
	const long v = std::strtol(text.c_str(), &end, 10);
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

const char* HostOptions::usage()
{
	return "usage: flindor [options] [URL]\n"
		   "  --data DIR          bundle root holding the data folder (default: found beside the program)\n"
		   "  --documents DIR     documents root (default: $XDG_DATA_HOME/flindor)\n"
		   "  --headless          run without a display (SDL offscreen driver)\n"
		   "  --frames N          quit after N frames\n"
		   "  --fixed-step        advance exactly 1/60 s per frame, unpaced\n"
		   "  --renderer es1|es2  use only this OpenGL ES renderer\n"
		   "  --size WxH          screen size in pixels\n"
		   "  --screenshot FILE   capture the last frame as PNG\n"
		   "  --input FILE        feed touches, keys and wheel steps from FILE, one event a line:\n"
		   "                        frame kind id phase x y\n"
		   "                      frame: the frame at whose start it arrives (from 0, never going back);\n"
		   "                      touch FINGER down|move|up X Y   (pixels of the game picture)\n"
		   "                      key NAME down|up                (SDL key name: Escape, Space, A, Left_Shift)\n"
		   "                      wheel - - X Y                   (wheel steps; id and phase unused)\n"
		   "                      '#' starts a comment; a bad line stops the start with FILE:LINE\n"
		   "  --help              this text\n";
}

HostOptions HostOptions::parse(int argc, const char* const* argv)
{
	HostOptions o;
	bool optionsEnded = false;
	for (int i = 0; i < argc; ++i)
	{
		const std::string arg = argv[i] ? argv[i] : "";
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
			if (i + 1 >= argc || !argv[i + 1])
				throw lang::Exception(lang::Format("Option {0} needs a value", name));
			value = argv[++i];
			hasValue = true;
		}
		else if (!takesValue && hasValue)
		{
			throw lang::Exception(lang::Format("Option {0} takes no value", name));
		}

		if (name == "--data" || name == "--documents" || name == "--screenshot" || name == "--input")
		{
			if (value.empty())
				throw lang::Exception(lang::Format("Option {0} needs a non-empty value", name));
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
	if (home && home[0] == '/')
		return std::string(home) + "/.local/share/flindor";
	return "flindor-documents";
}

} // framework
