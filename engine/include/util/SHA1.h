#ifndef UTIL_SHA1_H
#define UTIL_SHA1_H

#include <string>
#include <vector>

namespace util
{

/** SHA-1 digests (FIPS 180) as hexadecimal text. */
class SHA1
{
public:
	/**
	 * The digest of length bytes at data as 40 upper-case hexadecimal characters.
	 * A negative length raises lang::Exception.
	 */
	static std::string hash(const void* data, int length);

	/** The digest of the vector's bytes (an empty vector hashes zero bytes). */
	static std::string hash(const std::vector<char>& bytes);
};

} // util

#endif // UTIL_SHA1_H
