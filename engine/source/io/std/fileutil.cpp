/*
 * Joins a name to a root folder after dropping one leading slash, so "/a" and "a" resolve alike.
 */
#include "fileutil.h"
#include <io/PathName.h>

namespace io
{
namespace fileutil
{

std::string resolve(const std::string& root, const std::string& name)
{
	std::string n = name;
	if (!n.empty() && n[0] == '/')
		n.erase(0, 1);
	return PathName(root, n).fullPath();
}

} // fileutil
} // io
