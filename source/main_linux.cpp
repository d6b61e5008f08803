// The program's entry on Linux: console logging, the command line, the two
// file roots, then the SDL host with the game's hooks.
//
// Besides the host's options the program takes --settings FILE: the game's
// settings file (default: flindor-settings.json in the bundle root).
// Without --data the bundle root is looked for beside the program: its own
// folder, or the bundle of its build tree (build/release/bundle for
// build/release/source/flindor).
//
// The documents folder is locked for the run (io::FolderLock): a second
// game started on the same folder exits with status 1. A folder that cannot
// be written at all, or that is missing and cannot be made, is played
// without saving, after one warning.

#include "Flindor.h"

#include <framework/App.h>
#include <framework/GameHooks.h>
#include <framework/HostOptions.h>
#include <framework/StdoutLogger.h>
#include <framework/linux/SDLHost.h>
#include <io/AtomicFile.h>
#include <io/FolderLock.h>
#include <io/detail/detail.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/log.h>
#include <lua/ScriptExit.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

/** The folder of the running program ("." when it cannot be told). */
std::string programFolder()
{
	char buffer[PATH_MAX];
	const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
	if (n <= 0)
		return ".";
	const std::string path(buffer, size_t(n));
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

/** The folder above path ("/" for a folder at the root, "." for a bare name). */
std::string parentFolder(const std::string& path)
{
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

/** True when root is a bundle root: it holds the game's data folder. */
bool holdsGameData(const std::string& root)
{
	struct stat st;
	return stat((root + "/" + Flindor::DATA_FOLDER).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/**
 * The bundle root: the --data folder when given, else the first of the
 * program's own folder and the bundle of its build tree (build/bundle beside
 * build/source/flindor) that holds the game's data. Empty when there is
 * none, with the reason in one line naming --data in *problem.
 */
std::string bundleRoot(const std::string& dataOption, std::string* problem)
{
	const std::string data = Flindor::DATA_FOLDER;
	if (!dataOption.empty())
	{
		if (holdsGameData(dataOption))
			return dataOption;
		*problem = "No game data in " + dataOption + " (it has no " + data + " folder): give the bundle root with --data DIR";
		return std::string();
	}
	const std::string program = programFolder();
	const std::string candidates[] = {program, program + "/bundle", parentFolder(program) + "/bundle"};
	for (const std::string& candidate : candidates)
	{
		if (holdsGameData(candidate))
			return candidate;
	}
	*problem = "No game data found beside the program (no " + data + " folder in " + candidates[0] + ", " + candidates[1] + " or " +
		candidates[2] + "): give the bundle root with --data DIR";
	return std::string();
}

/**
 * Creates the folder and its missing parents. A folder that this process may
 * not make (a read-only file system, no write permission above it) is left
 * missing: the reason is returned ("Read-only file system", "Permission
 * denied"), and the game plays without saving as on a folder that cannot be
 * written. Empty when the folder is there.
 */
std::string makeFolders(const std::string& path)
{
	for (size_t i = 1; i <= path.size(); ++i)
	{
		if (i < path.size() && path[i] != '/')
			continue;
		const std::string part = path.substr(0, i);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
		{
			const int error = errno;
			if (error == EROFS || error == EACCES || error == EPERM)
				return std::strerror(error);
			throw lang::Exception(lang::Format("Cannot create the documents folder {0}: {1}", part, std::string(std::strerror(error))));
		}
	}
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		throw lang::Exception(lang::Format("The documents root is not a folder: {0}", path));
	return std::string();
}

/**
 * Takes the game's own option --settings FILE (or --settings=FILE) out of
 * the arguments; the rest is the host's. Returns false for --settings without a file.
 */
bool takeSettingsOption(std::vector<const char*>& args, std::string* settings)
{
	static const std::string option = "--settings";
	for (size_t i = 0; i < args.size(); ++i)
	{
		const std::string arg = args[i];
		if (arg == option)
		{
			if (i + 1 >= args.size())
				return false;
			*settings = args[i + 1];
			args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
			return true;
		}
		if (arg.compare(0, option.size() + 1, option + "=") == 0)
		{
			*settings = arg.substr(option.size() + 1);
			args.erase(args.begin() + long(i));
			return !settings->empty();
		}
	}
	return true;
}

/** The usage text: the host's options and the game's own in one table. */
std::string usage()
{
	return framework::HostOptions::usage({{"--settings FILE", {"the game's settings file (default: flindor-settings.json in the --data folder)"}}});
}

} // namespace

int main(int argc, char** argv)
{
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	framework::StdoutLogger logger;

	framework::HostOptions options;
	std::string settings;
	try
	{
		std::vector<const char*> args(argv + 1, argv + argc);
		if (!takeSettingsOption(args, &settings))
			throw lang::Exception(lang::Format("--settings needs a file"));
		options = framework::HostOptions::parse(int(args.size()), args.data());
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR("main", "%s", e.what());
		std::fputs(usage().c_str(), stderr);
		return 1;
	}
	if (options.help)
	{
		std::fputs(usage().c_str(), stdout);
		return 0;
	}

	try
	{
		std::string problem;
		const std::string bundle = bundleRoot(options.dataDir, &problem);
		if (bundle.empty())
		{
			// Said once, without an exception's own log line.
			LANG_LOG_ERROR("main", "%s", problem.c_str());
			return 1;
		}
		const std::string documents = options.documentsDir.empty() ? framework::HostOptions::defaultDocumentsDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")) : options.documentsDir;
		// The root is made absolute and normalised first, so a "dir/.." step
		// does not leave a folder "dir" behind.
		io::detail::setAppdataPath(documents);
		std::string readOnlyReason = makeFolders(io::detail::appdataPath());
		// A folder that could not be made holds nothing, and no game can hold
		// it: there is nothing to lock.
		std::unique_ptr<io::FolderLock> documentsLock;
		if (readOnlyReason.empty())
		{
			// The documents folder belongs to one running game: a second one
			// would overwrite its saves, purchases and schedules.
			documentsLock.reset(new io::FolderLock(io::detail::appdataPath()));
			if (!documentsLock->held())
			{
				LANG_LOG_ERROR("main", "Another instance of the game uses the documents folder %s", io::detail::appdataPath().c_str());
				return 1;
			}
			readOnlyReason = documentsLock->readOnlyReason();
		}
		if (!readOnlyReason.empty())
		{
			io::detail::setAppdataReadOnly(true);
			// Nothing can change the folder, so the game plays on what it holds
			// (nothing, when it could not be made); every save fails, and the
			// game says so where it saves.
			LANG_LOG_WARNING("main",
				"The documents folder %s cannot be written (%s): the game runs without saving, progress will not be kept. Give a folder that "
				"can be written with --documents DIR",
				io::detail::appdataPath().c_str(), readOnlyReason.c_str());
		}
		else
		{
			// Only the folders the game writes: the root (saves, settings, ledger,
			// schedules, analytics archives) and the saved levels.
			const int leftovers = io::AtomicFile::removeLeftovers(io::detail::appdataPath()) + io::AtomicFile::removeLeftovers(io::detail::appdataPath() + "/levels", true);
			if (leftovers > 0)
				LANG_LOG_INFO("main", "Removed %d unfinished save(s) of an earlier run", leftovers);
		}
		io::detail::setBundlePath(bundle);

		// The settings file reaches the game through its creation hook.
		const framework::GameHooks hooks(&framework::configure, [settings](framework::OSInterface* os, gr::Context* context) -> framework::App* {
			return Flindor::create(os, context, settings);
		});
		framework::SDLHost host(options, hooks);
		return host.run();
	}
	catch (const lua::ScriptExit& e)
	{
		// A script's exit from a call outside the game's frame: the host shut
		// the game down on the way out; the status is the script's.
		return e.status();
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR("main", "%s", e.what());
		return 1;
	}
}
