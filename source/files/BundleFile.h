#ifndef FILES_BUNDLEFILE_H
#define FILES_BUNDLEFILE_H

#include <io/InputStream.h>
#include <lang/Ptr.h>
#include <string>
#include <vector>

// Reads a whole enciphered bundle file by full path (io::FileInputStream or BundleInputStream),
// deciphers it with the bundle key and opens it as a 7z archive; returns entry 0 as a stream
// and the path it was read from (the chunk name for compiling). Failures raise lang::Exception
// (a missing file an io::IOException; a failed decipher or a missing entry 0 a lang::Exception
// naming the file).
struct BundleEntry
{
	lang::Ptr<io::InputStream> stream;
	std::string path;
};
BundleEntry openBundleFile(const std::string& fullPath, const std::vector<unsigned char>& bundleKey);

#endif
