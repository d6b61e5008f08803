#ifndef TESTS_COMMON_FILESASIDE_H
#define TESTS_COMMON_FILESASIDE_H

// The copies a reader set aside beside a file it could not use in full:
// "<name>.bad-<UTC time>" (YYYYMMDDTHHMMSSZ), with "-2", "-3", ... behind
// it when that name was taken.

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <string>
#include <vector>

namespace testsupport
{

/** Whether name is base's copy aside, as the platform layer names them. */
inline bool isCopyAside(const std::string& name, const std::string& base)
{
	const std::string prefix = base + ".bad-";
	if (name.compare(0, prefix.size(), prefix) != 0)
		return false;
	const std::string stamp = name.substr(prefix.size());
	// YYYYMMDDTHHMMSSZ, then nothing or "-" and a number from 2 on.
	if (stamp.size() < 16 || stamp[8] != 'T' || stamp[15] != 'Z')
		return false;
	for (size_t i = 0; i < 15; ++i)
	{
		if (i != 8 && !std::isdigit(static_cast<unsigned char>(stamp[i])))
			return false;
	}
	const std::string rest = stamp.substr(16);
	if (rest.empty())
		return true;
	if (rest.size() < 2 || rest[0] != '-' || rest[1] == '0' || rest == "-1")
		return false;
	return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

/** The paths of the copies aside of the file at path, in the order they were made. */
inline std::vector<std::string> filesAside(const std::string& path)
{
	const size_t slash = path.rfind('/');
	const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
	const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
	std::vector<std::pair<std::pair<std::string, long>, std::string>> found;
	if (DIR* dir = opendir(folder.c_str()))
	{
		while (struct dirent* entry = readdir(dir))
		{
			const std::string name = entry->d_name;
			if (!isCopyAside(name, base))
				continue;
			const std::string stamp = name.substr(base.size() + 5, 16);
			const long n = name.size() > base.size() + 5 + 16 ? std::stol(name.substr(base.size() + 5 + 17)) : 1;
			found.push_back({{stamp, n}, folder + "/" + name});
		}
		closedir(dir);
	}
	std::sort(found.begin(), found.end());
	std::vector<std::string> paths;
	for (const auto& f : found)
		paths.push_back(f.second);
	return paths;
}

} // testsupport

#endif // TESTS_COMMON_FILESASIDE_H
