#ifndef IO_STD_FILEUTIL_H
#define IO_STD_FILEUTIL_H

#include <string>

namespace io
{
namespace fileutil
{

/** The path as quoted in open errors: whole up to 128 characters, else "... " and its last 124. */
inline std::string quotePath(const std::string& path)
{
	if (path.size() <= 128)
		return path;
	return "... " + path.substr(path.size() - 124);
}

/** A name resolved against a root: one leading '/' of the name dropped, then joined and normalised. */
std::string resolve(const std::string& root, const std::string& name);

} // fileutil
} // io

#endif
