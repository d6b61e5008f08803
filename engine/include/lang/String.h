#ifndef LANG_STRING_H
#define LANG_STRING_H

#include <string>
#include <vector>

namespace lang
{

/** Free helper functions on std::string. */
namespace string
{

/** Copy with the C library's tolower applied to each byte. */
std::string tolower(const std::string& s);

/** Copy with the C library's toupper applied to each byte. */
std::string toupper(const std::string& s);

/** The value of a hexadecimal digit (either case), or -1 for any other character. */
int hexValue(char c);

/** Copy without leading and trailing blanks, line feeds, tabs and carriage returns. */
std::string trim(const std::string& s);

/**
 * Pieces between occurrences of the whole delimiter, searched from the left
 * without overlap. Empty pieces are kept and the piece after the last delimiter
 * is always appended, so "" gives one empty piece. An empty delimiter gives
 * the whole text as one piece.
 */
std::vector<std::string> split(const std::string& s, const std::string& delimiter);

/**
 * UTF-16 units in machine byte order to UTF-8. Units that do not decode
 * (a high surrogate at the end) are skipped one at a time.
 */
std::string toUTF8string(const std::u16string& s);

/** Code points to UTF-8; code points that cannot be encoded are dropped. */
std::string toUTF8string(const std::u32string& s);

/** UTF-8 to code points; a byte that does not start a decodable sequence is skipped. */
std::u32string toUTF32string(const std::string& s);

} // string

} // lang

#endif // LANG_STRING_H
