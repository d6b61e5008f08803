/*
 * Opens a file for reading by name, relative to the app-data root.
 */
#include <io/AppDataInputStream.h>
#include <io/detail/detail.h>
#include "fileutil.h"

namespace io
{

AppDataInputStream::AppDataInputStream(const std::string& name) :
	FileInputStream(fileutil::resolve(detail::appdataPath(), name))
{
}

} // io
