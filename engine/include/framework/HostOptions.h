#ifndef FRAMEWORK_HOSTOPTIONS_H
#define FRAMEWORK_HOSTOPTIONS_H

#include <string>
#include <vector>

namespace framework
{

/**
 * The program's command line:
 *   --data DIR         bundle root (the folder holding the data folder)
 *   --documents DIR    documents root
 *   --headless         SDL's offscreen video driver, no display needed
 *   --frames N         quit after N frames (N >= 1)
 *   --fixed-step       every frame advances exactly 1/60 s, unpaced
 *   --renderer es1|es2 only this renderer instead of the configured list
 *   --size WxH         screen size in pixels (landscape when W > H)
 *   --screenshot FILE  capture the last frame as PNG
 *   --input FILE       touches, keys and wheel steps read from FILE, each
 *                      fed to the host as an SDL event at the start of the
 *                      frame it names (framework::ScriptedInput)
 *   URL                handed to the application as an opened URL
 * Options also take the form --name=value.
 */
struct HostOptions
{
	std::string dataDir;
	std::string documentsDir;
	bool headless;
	/** 0: no limit. */
	int frames;
	bool fixedStep;
	/** -1: the configured list; else gr::Context::PlatformType. */
	int renderer;
	/** 0: the default screen. */
	int width;
	int height;
	std::string screenshot;
	/** Empty: no scripted input. */
	std::string input;
	std::string url;
	bool help;

	HostOptions();

	/**
	 * Parses the arguments after the program name.
	 * @exception lang::Exception naming the offending argument.
	 */
	static HostOptions parse(int argc, const char* const* argv);

	/** One option of the usage text: its form ("--data DIR") and its lines of text. */
	struct UsageRow
	{
		std::string option;
		std::vector<std::string> text;
	};

	/**
	 * The option summary printed for --help and after a bad argument: one
	 * table of the host's options, then the program's own (options it takes
	 * out of the command line before parse), then --help, the texts aligned
	 * in one column.
	 */
	static std::string usage(const std::vector<UsageRow>& programOptions = std::vector<UsageRow>());

	/**
	 * The documents root when --documents is not given: $XDG_DATA_HOME/flindor,
	 * else $HOME/.local/share/flindor, else "flindor-documents" in the working folder.
	 */
	static std::string defaultDocumentsDir(const char* xdgDataHome, const char* home);
};

} // framework

#endif // FRAMEWORK_HOSTOPTIONS_H
