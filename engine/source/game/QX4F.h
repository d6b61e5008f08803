#ifndef GAME_QX4F_H
#define GAME_QX4F_H

// Reading the QX4F container shared by the sprite sheet, bitmap font,
// composite sprite and text readers: big-endian; "QX4F", an int32 length of
// the rest, then chunks {int32 tag, int32 size, payload}. Every size is
// checked against what remains before it is used.

#include <io/ByteArrayInputStream.h>
#include <io/DataInputStream.h>
#include <lang/Ptr.h>
#include <cstdint>
#include <string>

namespace game
{
namespace qx4f
{

/** The int32 whose big-endian bytes are the four characters. */
constexpr int32_t makeTag(const char (&s)[5])
{
	return int32_t((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
		(uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

const int32_t MAGIC = makeTag("QX4F");
const int32_t TAG_SPRT = makeTag("SPRT");
const int32_t TAG_FONT = makeTag("FONT");
const int32_t TAG_COMP = makeTag("COMP");
const int32_t TAG_TEXT = makeTag("TEXT");
const int32_t TAG_LDAT = makeTag("LDAT");
const int32_t TAG_LIDS = makeTag("LIDS");
const int32_t TAG_TXGP = makeTag("TXGP");

/** io::IOException "Malformed QX4F file: {0}". */
[[noreturn]] void throwMalformed(const std::string& name);

/** Reads a bundle file whole into memory; the copy is named after the file (its resolved path). */
lang::Ptr<io::ByteArrayInputStream> readBundleFile(const std::string& path);

/**
 * The bundle path of an image that the data file fileName names: the data
 * file's folder joined with name. Like the data file itself, the image must
 * lie inside folder (a bundle path; "" is the bundle root) once symbolic
 * links are resolved (io::refuseOutsideFolder), so neither ".." in the name
 * nor a link leads out of it. A name that names nothing is not refused here
 * (loading it fails on its own).
 * @exception io::IOException naming the image and the data file when it is refused.
 */
std::string imagePath(const std::string& fileName, const std::string& name, const std::string& folder);

/**
 * Reads the magic. With it, reads and checks the length (negative or more
 * than what follows: malformed) and returns true. Without it, seeks back to
 * the start and returns false.
 */
bool readHeader(io::DataInputStream& in, const std::string& name);

class Chunk
{
public:
	int32_t tag;
	int32_t size;
};

/** Reads a chunk header; a size that is negative or larger than what remains is malformed. */
Chunk readChunk(io::DataInputStream& in, const std::string& name);

/** Skips n bytes, which must remain (malformed otherwise). */
void skipBytes(io::DataInputStream& in, int n, const std::string& name);

/** Returns n when 0 <= n <= what remains; malformed otherwise. */
int checkedCount(io::DataInputStream& in, int n, const std::string& name);

/**
 * Reads the int16 version of a chunk of the reader's own tag (a chunk too
 * small for it is malformed). When accepted(version) is false the rest of the
 * chunk is skipped and -1 is returned.
 */
template<class Accept>
int readVersion(io::DataInputStream& in, const Chunk& chunk, const std::string& name, Accept accepted)
{
	if (chunk.size < 2)
		throwMalformed(name);
	const int version = in.readShort();
	if (!accepted(version))
	{
		skipBytes(in, chunk.size - 2, name);
		return -1;
	}
	return version;
}

/**
 * Walks the chunks to the end of the data. Chunks of another tag are
 * skipped by their size; for each chunk of tag with an accepted version,
 * read(version) reads its payload and returns whether to go on.
 */
template<class Accept, class Read>
void forEachChunk(io::DataInputStream& in, const std::string& name, int32_t tag, Accept accepted, Read read)
{
	while (in.available() > 0)
	{
		const Chunk chunk = readChunk(in, name);
		if (chunk.tag != tag)
		{
			skipBytes(in, chunk.size, name);
			continue;
		}
		const int version = readVersion(in, chunk, name, accepted);
		if (version >= 0 && !read(version))
			return;
	}
}

} // qx4f
} // game

#endif // GAME_QX4F_H
