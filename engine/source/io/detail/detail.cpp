/*
 * Keeps the process-wide bundle and app-data roots, each stored absolute and normalised, and a
 * read-only flag for app data. savesRefused reports whether a path lies at or under the app-data
 * root while that flag is set.
 */
#include <io/detail/detail.h>
#include <io/PathName.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <vector>

namespace io
{
namespace detail
{

namespace
{

std::string& bundleRoot()
{
	static std::string root(".");
	return root;
}

std::atomic<bool>& appdataReadOnly()
{
	static std::atomic<bool> readOnly(false);
	return readOnly;
}

std::string& appdataRoot()
{
	static std::string root(".");
	return root;
}

/** The path made absolute against the current directory and normalised, without a trailing '/'. */
std::string makeAbsolute(const std::string& path)
{
	std::string p = path.empty() ? std::string(".") : path;
	if (p[0] != '/')
	{
		std::vector<char> cwd(4096);
		bool known = true;
		// getcwd fails with ERANGE when the buffer is too small, so the buffer doubles; any other
		// error leaves the path relative.
		while (!getcwd(cwd.data(), cwd.size()))
		{
			if (errno != ERANGE)
			{
				known = false;
				break;
			}
			cwd.resize(cwd.size() * 2);
		}
		if (known)
			p = std::string(cwd.data()) + "/" + p;
	}
	// With a '/' behind it, a final "." or ".." is folded too.
	p = PathName(p + "/").fullPath();
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	return p;
}

} // namespace

void setBundlePath(const std::string& path)
{
	bundleRoot() = makeAbsolute(path);
}

void setAppdataPath(const std::string& path)
{
	appdataRoot() = makeAbsolute(path);
}

std::string bundlePath()
{
	return bundleRoot();
}

std::string appdataPath()
{
	return appdataRoot();
}

void setAppdataReadOnly(bool readOnly)
{
	appdataReadOnly().store(readOnly);
}

bool savesRefused(const std::string& path)
{
	if (!appdataReadOnly().load())
		return false;
	const std::string root = appdataRoot();
	const std::string full = makeAbsolute(path);
	// Matches whole segments: with root /data, /data/x matches but /database does not, and a root
	// of / matches every absolute path.
	return full == root || (full.size() > root.size() && full.compare(0, root.size(), root) == 0 && (root == "/" || full[root.size()] == '/'));
}

} // detail
} // io
