/*
 * Opens a name resolved under the bundle path as a plain file input stream.
 */
#include <io/BundleInputStream.h>
#include <io/detail/detail.h>
#include "fileutil.h"

namespace io
{

BundleInputStream::BundleInputStream(const std::string& name) :
	FileInputStream(fileutil::resolve(detail::bundlePath(), name))
{
}

} // io
