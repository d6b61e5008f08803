#ifndef FILES_CIPHER_H
#define FILES_CIPHER_H

#include <vector>

// AES-256-CBC, PKCS#7, all-zero IV, through OpenSSL EVP. The key is copied into a
// 32-byte zeroed buffer (a shorter key is zero-padded, a longer one cut). On failure
// returns false and `out` is unspecified.
bool encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& plain, std::vector<unsigned char>& out);
bool decrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& cipher, std::vector<unsigned char>& out);

#endif
