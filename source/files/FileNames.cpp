/*
 * Passes script-given names to io::refuseFileName, so both apply one rule.
 */
#include "FileNames.h"

#include <io/FileNames.h>

namespace files
{

std::string refuseFileName(const std::string& name)
{
	return io::refuseFileName(name);
}

} // files
