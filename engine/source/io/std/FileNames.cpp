/*
 * Checks and resolves paths against a folder. refuseFileName and refuseOutsideFolder return an
 * empty string when a name or path is acceptable and otherwise a reason that reads after the word
 * "it" or the name. realPath wraps POSIX realpath and leaves its error empty for a missing path,
 * which refuseOutsideFolder uses to tell a file not yet made from one that cannot be resolved.
 * asideName picks a free path next to a given one from a mark and a UTC timestamp.
 */
#include <io/FileNames.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace io
{

std::string refuseFileName(const std::string& name)
{
	if (name.empty())
		return "a file name cannot be empty";
	if (name.find('\0') != std::string::npos)
		return "a file name cannot hold a NUL byte";
	if (name.find('\\') != std::string::npos)
		return "a file name cannot hold a backslash";
	if (name[0] == '/')
		return "a file name cannot be absolute";
	// Walks the parts between slashes: "a//b" and "a/" stop at an empty part, "a/../b" stops at
	// "..", and "a/b" returns empty once its last part passes.
	size_t start = 0;
	for (;;)
	{
		size_t end = name.find('/', start);
		if (end == std::string::npos)
			end = name.size();
		if (end == start)
			return "a file name cannot have an empty folder name";
		if (name.compare(start, end - start, "..") == 0)
			return "a file name cannot leave its folder";
		if (end == name.size())
			return "";
		start = end + 1;
	}
}

std::string realPath(const std::string& path, std::string* error)
{
	if (error)
		error->clear();
	char* resolved = realpath(path.c_str(), nullptr);
	if (!resolved)
	{
		// A missing file or folder part leaves the error empty, so an empty result with no error
		// means "does not exist".
		if (error && errno != ENOENT && errno != ENOTDIR)
			*error = std::strerror(errno);
		return std::string();
	}
	std::string out = resolved;
	free(resolved);
	return out;
}

std::string refuseOutsideFolder(const std::string& path, const std::string& folder)
{
	std::string error;
	const std::string root = realPath(folder, &error);
	if (root.empty())
		return "its folder " + folder + (error.empty() ? " does not exist" : " cannot be resolved: " + error);
	const std::string file = realPath(path, &error);
	if (file.empty())
		return error.empty() ? std::string() : "it cannot be resolved: " + error;
	// The trailing slash keeps a sibling such as /data2 from matching the root /data; a root of
	// "/" already ends in one.
	const std::string inside = root == "/" ? root : root + "/";
	if (file.compare(0, inside.size(), inside) != 0)
		return "it lies outside " + folder;
	return "";
}

std::string asideName(const std::string& path, const std::string& mark)
{
	const time_t now = time(nullptr);
	struct tm utc;
	gmtime_r(&now, &utc);
	char stamp[32];
	strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
	const std::string first = path + mark + "-" + stamp;
	std::string aside = first;
	struct stat st;
	// lstat also sees dangling symbolic links, so a link is never taken as free; the second
	// candidate ends in "-2", the next in "-3".
	for (int n = 2; lstat(aside.c_str(), &st) == 0; ++n)
		aside = first + "-" + std::to_string(n);
	return aside;
}

} // io
