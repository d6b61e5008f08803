#ifndef IO_APPDATAINPUTSTREAM_H
#define IO_APPDATAINPUTSTREAM_H

#include <io/FileInputStream.h>
#include <string>

namespace io
{

/**
 * Reads a file named relative to the application-data (documents) root
 * (one leading '/' of the name is dropped): a file stream over the
 * resolved path, which toString() gives.
 */
class AppDataInputStream : public FileInputStream
{
public:
	explicit AppDataInputStream(const std::string& name);
};

} // io

#endif
