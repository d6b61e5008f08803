/*
 * Computes a SHA-1 digest through OpenSSL's EVP interface and returns it as hex text from Base16,
 * two characters per byte.
 */
#include <util/SHA1.h>
#include <util/Base16.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <openssl/evp.h>

namespace util
{

namespace
{

std::string digest(const void* data, size_t length)
{
	static const unsigned char EMPTY = 0;
	unsigned char md[EVP_MAX_MD_SIZE];
	unsigned int mdLength = 0;
	// An empty input still passes a valid pointer, so data may be null when length is zero; a
	// failed digest or any length other than 20 bytes throws.
	if (!EVP_Digest(length > 0 ? data : &EMPTY, length, md, &mdLength, EVP_sha1(), nullptr) || mdLength != 20)
		throw lang::Exception(lang::Format("SHA-1 digest of {0} bytes failed", length));
	return Base16::encode(std::string(reinterpret_cast<const char*>(md), mdLength));
}

} // namespace

std::string SHA1::hash(const void* data, int length)
{
	if (length < 0)
		throw lang::Exception(lang::Format("SHA-1 of a negative length {0}", length));
	return digest(data, static_cast<size_t>(length));
}

std::string SHA1::hash(const std::vector<char>& bytes)
{
	return digest(bytes.data(), bytes.size());
}

} // util
