#include "FileNames.h"

namespace files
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

} // files
