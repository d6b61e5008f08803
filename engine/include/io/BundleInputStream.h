#ifndef IO_BUNDLEINPUTSTREAM_H
#define IO_BUNDLEINPUTSTREAM_H

#include <io/FileInputStream.h>
#include <string>

namespace io
{

/**
 * Reads a read-only resource named relative to the application-bundle root
 * (one leading '/' of the name is dropped): a file stream over the
 * resolved path, which toString() gives.
 */
class BundleInputStream : public FileInputStream
{
public:
	explicit BundleInputStream(const std::string& name);
};

} // io

#endif
