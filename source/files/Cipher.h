#ifndef FILES_CIPHER_H
#define FILES_CIPHER_H

#include <cstddef>
#include <vector>

namespace files
{

/**
 * The cipher of the game's bundle and persistent files: AES-256 in CBC mode
 * with PKCS#7 padding and an all-zero initialization vector (the same bytes
 * as `openssl enc -aes-256-cbc -nosalt -K <hex> -iv 0`).
 *
 * The key is copied into a 32-byte zeroed buffer: a shorter key is padded
 * with zeros, a longer one cut. On failure (a bad padding after deciphering
 * with the wrong key, a cipher text that is not a whole number of blocks, an
 * input too large for the cipher) the functions return false and `out` is
 * unspecified (this implementation leaves it empty). Neither throws for bad
 * input.
 */
bool encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& plain, std::vector<unsigned char>& out);
bool decrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& cipher, std::vector<unsigned char>& out);

/** The size of the cipher text of plainSize bytes: the padding adds 1 to 16 bytes up to a whole block. */
size_t cipherSize(size_t plainSize);

/** The largest plain text whose cipher text has at most maxCipherSize bytes (0 when even the empty text's has more). */
size_t largestPlainSize(size_t maxCipherSize);

} // files

#endif // FILES_CIPHER_H
