/*
 * Runs AES-256-CBC with padding through OpenSSL's EVP interface. encrypt and decrypt each build a
 * one-shot CipherContext whose run does the whole init, update and final sequence; on failure they
 * empty out, and decrypt wipes it first. cipherSize and largestPlainSize give the sizes that
 * padding implies.
 */
#include "files/Cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace files
{

namespace
{

const size_t KEY_SIZE = 32;
const size_t BLOCK_SIZE = 16;

/** Frees the cipher context and wipes the key copy on every way out. */
class CipherContext
{
public:
	// m_iv is never written after this, so every run uses the same zeroed vector.
	CipherContext() :
		m_ctx(EVP_CIPHER_CTX_new())
	{
		std::fill(m_key, m_key + KEY_SIZE, 0);
		std::fill(m_iv, m_iv + BLOCK_SIZE, 0);
	}

	~CipherContext()
	{
		EVP_CIPHER_CTX_free(m_ctx);
		OPENSSL_cleanse(m_key, sizeof(m_key));
	}

	CipherContext(const CipherContext&) = delete;
	CipherContext& operator=(const CipherContext&) = delete;

	bool run(const std::vector<unsigned char>& key, const std::vector<unsigned char>& in, std::vector<unsigned char>& out,
		bool encipher)
	{
		if (!m_ctx)
			return false;
		// EVP counts in int; the output may grow by one block.
		if (in.size() > static_cast<size_t>(INT_MAX) - 2 * BLOCK_SIZE)
			return false;
		// At most 32 bytes are copied; a shorter key leaves the rest of the zeroed buffer as it
		// is.
		std::copy(key.begin(), key.begin() + std::min(key.size(), KEY_SIZE), m_key);
		if (EVP_CipherInit_ex(m_ctx, EVP_aes_256_cbc(), nullptr, m_key, m_iv, encipher ? 1 : 0) != 1)
			return false;
		if (EVP_CIPHER_CTX_set_padding(m_ctx, 1) != 1)
			return false;
		// Padding can add up to one block after the written bytes. For example, 20 plain bytes
		// give 16 from Update and 16 from Final, 32 in all.
		out.resize(in.size() + BLOCK_SIZE);
		int written = 0;
		// Update is skipped on empty input; Final alone then yields one padding block when
		// enciphering.
		if (!in.empty() && EVP_CipherUpdate(m_ctx, out.data(), &written, in.data(), static_cast<int>(in.size())) != 1)
			return false;
		int last = 0;
		if (EVP_CipherFinal_ex(m_ctx, out.data() + written, &last) != 1)
			return false;
		// The vector is trimmed from the reserved size to the bytes actually produced.
		out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
		return true;
	}

private:
	EVP_CIPHER_CTX* m_ctx;
	unsigned char m_key[KEY_SIZE];
	unsigned char m_iv[BLOCK_SIZE];
};

} // namespace

bool encrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& plain, std::vector<unsigned char>& out)
{
	CipherContext context;
	if (context.run(key, plain, out, true))
		return true;
	out.clear();
	return false;
}

bool decrypt(const std::vector<unsigned char>& key, const std::vector<unsigned char>& cipher, std::vector<unsigned char>& out)
{
	CipherContext context;
	if (context.run(key, cipher, out, false))
		return true;
	// Leave no partly deciphered bytes behind.
	OPENSSL_cleanse(out.data(), out.size());
	out.clear();
	return false;
}

size_t cipherSize(size_t plainSize)
{
	// 15 bytes give 16, 16 give 32 (a full padding block), and 0 give 16.
	return (plainSize / BLOCK_SIZE + 1) * BLOCK_SIZE;
}

size_t largestPlainSize(size_t maxCipherSize)
{
	// A whole block of padding follows a text that fills its last block.
	const size_t blocks = maxCipherSize / BLOCK_SIZE;
	// maxCipherSize 40 gives 2 blocks and 31 bytes, since 32 would need 48; below 16 the result is
	// 0.
	return blocks == 0 ? 0 : blocks * BLOCK_SIZE - 1;
}

} // files
