/*
 * Helpers for the QX4F container. They load a bundle file into memory, resolve the path of an
 * image named inside a data file, and check the header, each chunk header and each byte count
 * against what is left in the stream. Every failed check goes through throwMalformed, so callers
 * get an IOException before they read past the data.
 */
#include "QX4F.h"
#include <io/BundleInputStream.h>
#include <io/FileNames.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/detail/detail.h>
#include <lang/Format.h>

namespace game
{
namespace qx4f
{

void throwMalformed(const std::string& name)
{
	lang::throwError(io::IOException(lang::Format("Malformed QX4F file: {0}", name)));
}

lang::Ptr<io::ByteArrayInputStream> readBundleFile(const std::string& path)
{
	io::BundleInputStream file(path);
	// The whole file is copied into memory, which is what lets readHeader seek back to the start.
	return new io::ByteArrayInputStream(file);
}

std::string imagePath(const std::string& fileName, const std::string& name, const std::string& folder)
{
	// For example, fileName "fonts/big.qx4f" and name "big.png" give "fonts/big.png".
	const std::string path = io::PathName(io::PathName(fileName).parent().fullPath(), name).fullPath();
	// checked where the bundle stream will open it
	const std::string bundle = io::detail::bundlePath();
	const std::string outside = io::refuseOutsideFolder(io::PathName(bundle, path).fullPath(), io::PathName(bundle, folder).fullPath());
	if (!outside.empty())
		throw io::IOException(lang::Format("Refused image \"{0}\" named in {1}: {2}", name, fileName, outside));
	return path;
}

bool readHeader(io::DataInputStream& in, const std::string& name)
{
	if (in.available() < 4 || in.readInt() != MAGIC)
	{
		// This seeks to absolute offset 0, not to where reading began, so another reader can start
		// the data again from its first byte.
		in.seek(0, io::InputStream::SEEK_FROM_START);
		return false;
	}
	const int length = in.readInt();
	// The length is only checked here; the chunk walk itself runs until the stream is empty.
	if (length < 0 || length > in.available())
		throwMalformed(name);
	return true;
}

Chunk readChunk(io::DataInputStream& in, const std::string& name)
{
	Chunk chunk;
	chunk.tag = in.readInt();
	chunk.size = in.readInt();
	if (chunk.size < 0 || chunk.size > in.available())
		throwMalformed(name);
	return chunk;
}

void skipBytes(io::DataInputStream& in, int n, const std::string& name)
{
	checkedCount(in, n, name);
	// checkedCount has already limited n to 0..available, so a short skip can only mean the stream
	// ended early.
	if (n > 0 && in.skip(n) != n)
		throwMalformed(name);
}

int checkedCount(io::DataInputStream& in, int n, const std::string& name)
{
	if (n < 0 || n > in.available())
		throwMalformed(name);
	return n;
}

} // qx4f
} // game
