// encrypt/decrypt against `openssl enc -aes-256-cbc -nosalt -K <hex> -iv 0`.

#include "FilesTestSupport.h"

#include <files/Cipher.h>

#include <gtest/gtest.h>

using namespace files_test;

namespace
{

// Gives deterministic bytes from index and seed. For seed 1, byte 0 is 17 and byte 8 is (1048 + 17
// + 1) & 0xFF = 42. Because 17 is odd, seeds 10 to 29 never repeat the key made with seed 4.
Bytes pattern(size_t size, unsigned seed)
{
	Bytes bytes(size);
	for (size_t i = 0; i < size; ++i)
		bytes[i] = static_cast<unsigned char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
	return bytes;
}

/** The key as openssl takes it: the first 32 bytes, zero-padded, in hex. */
std::string opensslKey(const Bytes& key)
{
	// A 16-byte key becomes its 16 bytes plus 16 zeros, shown as 64 hex digits. A 40-byte key
	// keeps only its first 32 bytes, and an empty key becomes all zeros.
	Bytes full(32, 0);
	for (size_t i = 0; i < key.size() && i < full.size(); ++i)
		full[i] = key[i];
	return hexOf(full);
}

Bytes opensslEncipher(const TempDir& dir, const Bytes& key, const Bytes& plain)
{
	writeFile(dir.file("plain"), plain);
	// -nosalt and -K with an explicit hex key make openssl use the key as given, with no
	// derivation or salt header. Its default padding is on, so both sides must pad the same way.
	const std::string command = "openssl enc -aes-256-cbc -nosalt -K " + opensslKey(key) + " -iv 0 -in '" +
		dir.file("plain") + "' -out '" + dir.file("cipher") + "' 2>/dev/null";
	EXPECT_EQ(run(command), 0) << "openssl enc failed";
	return readFile(dir.file("cipher"));
}

} // namespace

TEST(Cipher, EncipherMatchesOpensslByteForByte)
{
	// Key lengths: exact, short (zero-padded), long (cut), empty.
	const size_t keySizes[] = {32, 16, 40, 0};
	const size_t plainSizes[] = {0, 1, 15, 16, 17, 1000};
	TempDir dir;
	for (size_t keySize : keySizes)
		for (size_t plainSize : plainSizes)
		{
			SCOPED_TRACE("key " + std::to_string(keySize) + " bytes, plain " + std::to_string(plainSize) + " bytes");
			const Bytes key = pattern(keySize, 1);
			const Bytes plain = pattern(plainSize, 2);
			Bytes out;
			ASSERT_TRUE(files::encrypt(key, plain, out));
			// files::encrypt has to give exactly openssl's bytes for every key length and text
			// length.
			EXPECT_EQ(out, opensslEncipher(dir, key, plain));
			// Whole blocks with one padding block at least.
			EXPECT_EQ(out.size(), (plainSize / 16 + 1) * 16);

			Bytes back;
			ASSERT_TRUE(files::decrypt(key, out, back));
			EXPECT_EQ(back, plain);
		}
}

TEST(Cipher, ShortKeyIsTheFullKeyPaddedWithZeros)
{
	const Bytes key16 = pattern(16, 3);
	Bytes key32 = key16;
	// key32 is key16 with 16 zero bytes appended, so both keys must give the same cipher text.
	key32.resize(32, 0);
	const Bytes plain = bytesOf("highscores = { level1 = 1200 }\n");
	Bytes a, b;
	ASSERT_TRUE(files::encrypt(key16, plain, a));
	ASSERT_TRUE(files::encrypt(key32, plain, b));
	EXPECT_EQ(a, b);
	Bytes back;
	ASSERT_TRUE(files::decrypt(key32, a, back));
	EXPECT_EQ(back, plain);
}

TEST(Cipher, WrongKeyOrDamagedInputNeverGivesThePlainText)
{
	const Bytes key = pattern(32, 4);
	for (size_t size : {0u, 5u, 16u, 100u, 4096u})
	{
		SCOPED_TRACE("plain " + std::to_string(size) + " bytes");
		const Bytes plain = pattern(size, 5);
		Bytes cipher;
		ASSERT_TRUE(files::encrypt(key, plain, cipher));
		for (unsigned seed = 10; seed < 30; ++seed)
		{
			Bytes out;
			// With a wrong key, decrypt may still succeed when the padding happens to look valid;
			// then the output must not equal the plain text. When it fails, out must be left
			// empty.
			if (files::decrypt(pattern(32, seed), cipher, out))
				EXPECT_NE(out, plain);
			else
				EXPECT_TRUE(out.empty());
		}
	}
	// Inputs that are no cipher text at all fail.
	for (size_t size : {0u, 1u, 15u, 17u, 31u})
	{
		Bytes out;
		// Lengths 0, 1, 15, 17 and 31 are not positive multiples of 16, so they cannot be CBC
		// cipher text and must fail.
		EXPECT_FALSE(files::decrypt(key, pattern(size, 6), out)) << size << " bytes";
	}
}
