#include "QX4F.h"
#include <io/BundleInputStream.h>
#include <io/IOException.h>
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
	return new io::ByteArrayInputStream(file);
}

bool readHeader(io::DataInputStream& in, const std::string& name)
{
	if (in.available() < 4 || in.readInt() != MAGIC)
	{
		in.seek(0, io::InputStream::SEEK_FROM_START);
		return false;
	}
	const int length = in.readInt();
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
