/*
 * Checks util::SHA1::hash against known digests: standard test strings, a fixed byte pattern at
 * lengths around the 64-byte block and padding limits, and random buffers compared with the
 * sha1sum tool run on a temporary file. Both the pointer-and-length and vector forms are
 * exercised, and a negative length must throw lang::Exception.
 */
#include <util/SHA1.h>
#include <lang/Exception.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using util::SHA1;

namespace
{

// The bytes (i * 31 + 7) mod 256 for i = 0 .. length - 1.
std::vector<char> pattern(int length)
{
	std::vector<char> bytes(length);
	// The mask keeps each byte in 0..255; for example i = 9 gives 9 * 31 + 7 = 286, and 286 & 0xFF
	// = 30.
	for (int i = 0; i < length; ++i)
		bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
	return bytes;
}

struct Vector
{
	int length;
	const char* digest;
};

// Digests of pattern(length) computed with sha1sum; the lengths straddle the
// padding boundaries (55/56 bytes left in the last block, 64-byte blocks).
const Vector PATTERN_DIGESTS[] = {
	{0, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
	{1, "5D1BE7E9DDA1EE8896BE5B7E34A85EE16452A7B4"},
	{55, "749BBEFB28EDC4638B28B2B9A9E03AB9A4032B90"},
	{56, "A5B6E9C29D201C774753FF8E7FB64931656F5E63"},
	{63, "D1A454409359FC372B4D22B3CEA6488D6BA1BE00"},
	{64, "39A0D8B645AD85F1F976731ED112AC9455E28B78"},
	{65, "D0C96E18890114A14716E9686528D2E3FDBA8D9E"},
	{119, "562ECF8A430F8E1056E3619BAE33628E9A1D0A4E"},
	{120, "353F6D2BF0E91AA91B74A2E0B3F297510F7D825F"},
	{127, "BEBC42D2D3D1E5FB8AD8895C2DCEF2D68A6C279A"},
	{128, "0060F2A7E34B6E4D459F560197EF93243732A400"},
	{1000, "414475341017EC91703435A6F290324818F983E9"},
};

// Runs sha1sum over the bytes (through a temporary file) and returns its digest in upper case.
std::string sha1sum(const std::vector<char>& bytes)
{
	// mkstemp replaces the trailing XXXXXX in place, so the name must be a writable array.
	char path[] = "/tmp/flindor_sha1_XXXXXX";
	const int fd = mkstemp(path);
	if (fd < 0)
		return "mkstemp failed";
	size_t done = 0;
	while (done < bytes.size())
	{
		const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		// Short writes are resumed; on error the file holds only a prefix, so the digests then
		// differ and the test fails.
		if (n <= 0)
			break;
		done += static_cast<size_t>(n);
	}
	close(fd);

	std::string out;
	const std::string command = std::string("sha1sum ") + path;
	if (FILE* pipe = popen(command.c_str(), "r"))
	{
		char buf[128];
		while (fgets(buf, sizeof(buf), pipe))
			out += buf;
		pclose(pipe);
	}
	unlink(path);

	// sha1sum prints the digest, a space, then the path; if popen failed, out is empty and stays
	// empty.
	out = out.substr(0, out.find(' '));
	for (char& c : out)
		c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
	return out;
}

} // namespace

TEST(SHA1, StandardVectors)
{
	EXPECT_EQ("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", SHA1::hash("", 0));
	// A null pointer with length zero must hash as empty input.
	EXPECT_EQ("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", SHA1::hash(nullptr, 0));
	EXPECT_EQ("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", SHA1::hash(std::vector<char>()));
	EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", SHA1::hash("abc", 3));
	const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
	EXPECT_EQ("84983E441C3BD26EBAAE4AA1F95129E5E54670F1", SHA1::hash(two.data(), int(two.size())));
	const std::vector<char> million(1000000, 'a');
	EXPECT_EQ("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F", SHA1::hash(million));
}

TEST(SHA1, PaddingBoundaries)
{
	for (const Vector& v : PATTERN_DIGESTS)
	{
		const std::vector<char> bytes = pattern(v.length);
		EXPECT_EQ(v.digest, SHA1::hash(bytes.data(), v.length)) << "length " << v.length;
		EXPECT_EQ(v.digest, SHA1::hash(bytes)) << "length " << v.length;
	}
}

TEST(SHA1, RandomBuffersMatchSha1sum)
{
	// A fixed seed makes the random buffers the same on every run.
	std::mt19937 rng(20240611);
	const int lengths[] = {0, 55, 56, 63, 64, 65, 4095, 65537};
	for (int length : lengths)
	{
		std::vector<char> bytes(length);
		for (char& c : bytes)
			c = static_cast<char>(rng() & 0xFF);
		EXPECT_EQ(sha1sum(bytes), SHA1::hash(bytes)) << "length " << length;
	}
}

TEST(SHA1, NegativeLengthIsRefused)
{
	// A negative length is rejected before any hashing.
	EXPECT_THROW(SHA1::hash("abc", -1), lang::Exception);
}
