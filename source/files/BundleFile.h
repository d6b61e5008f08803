#ifndef FILES_BUNDLEFILE_H
#define FILES_BUNDLEFILE_H

#include <io/InputStream.h>
#include <lang/Ptr.h>

#include <string>
#include <vector>

namespace lua
{
class LuaTable;
}

namespace files
{

/** Entry 0 of a bundle file and the path the file was read from. */
struct BundleEntry
{
	lang::Ptr<io::InputStream> stream;
	/** The opened file's path (the chunk name when the entry is compiled). */
	std::string path;
};

/**
 * Reads a whole enciphered bundle file (an absolute path as it is, any other
 * path below the bundle root), deciphers it with the
 * bundle key (AES-256-CBC, see Cipher.h) and opens the plain bytes as a 7z
 * archive; returns its entry 0 as an in-memory stream.
 *
 * A missing or unreadable file raises io::IOException; a file that does not
 * decipher, is not a 7z archive, holds no entry or whose entry does not
 * decode raises lang::Exception naming the file.
 */
BundleEntry openBundleFile(const std::string& path, const std::vector<unsigned char>& bundleKey);

/** Largest bundle file read (bytes); a larger one is refused. The entry unpacked from it may be as large. */
extern const int MAX_BUNDLE_FILE_SIZE;

/**
 * Longest table text of a plain table file (a level the editor saves, a
 * plain save): such a file becomes a bundle file when it is packed, and
 * half the bundle file's limit leaves room for text that does not compress
 * (the archive and the cipher add little to it).
 */
extern const size_t MAX_PLAIN_TABLE_TEXT_SIZE;

/**
 * The table text of a save to path, for a reader that takes at most
 * maxBytes; the limit holds while the text is made. The text is checked to
 * read back as table text (files::checkTableTextReadsBack) before it is
 * returned.
 * @exception io::IOException "Cannot save {path}: ..., more than the game reads back" past the limit,
 * "Cannot save {path}: its table text would not read back ({reason})" for text the reader would refuse.
 */
std::vector<unsigned char> tableTextOf(const lua::LuaTable& table, size_t maxBytes, const std::string& path);

} // files

#endif // FILES_BUNDLEFILE_H
