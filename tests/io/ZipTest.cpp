// The zip back-end of io::ZipFileInputStream (minizip) over archives made by
// Info-ZIP's zip and Python's zipfile.

#include "archive_fixtures.h"
#include <io/ByteArrayInputStream.h>
#include <io/ZipEntryInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>

using archive_fixtures::readFile;
using io::ZipFileInputStream;

namespace
{

// Every archive here is opened with the zip back-end.
const ZipFileInputStream::FileFormat ZIP = ZipFileInputStream::FILEFORMAT_ZIP;

// Reads the whole entry in one read sized by available(), and expects read to deliver every byte;
// empty entries skip the read.
std::vector<char> entryBytes(ZipFileInputStream& zip, int index)
{
	lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(index);
	std::vector<char> out(entry->available());
	if (!out.empty())
	{
		EXPECT_EQ(entry->read(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
	}
	return out;
}

// Linear search by name; on a miss it records a failure and returns 0, so the test goes on against
// the first entry instead of aborting.
int indexOf(const ZipFileInputStream& zip, const std::string& name)
{
	for (int i = 0; i < zip.getEntryCount(); ++i)
		if (zip.getEntryName(i) == name)
			return i;
	ADD_FAILURE() << "no entry " << name;
	return 0;
}

// Opens the archive from memory and tries to open the named entry, returning the exception text,
// or a sentinel when nothing is thrown so that EXPECT_EQ shows that case too. Only getEntryStream
// is inside the try: a failure to open the archive propagates out.
std::string extractMessage(const std::vector<char>& data, const std::string& name)
{
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, ZIP);
	try
	{
		zip.getEntryStream(indexOf(zip, name));
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	return "(nothing thrown)";
}

// Little-endian read: bytes 50 4b 03 04 give 0x04034b50. The top byte is widened to uint32_t
// before the 24-bit shift so it is not shifted into the sign bit of an int.
uint32_t le32(const std::vector<char>& d, size_t at)
{
	return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
		static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

unsigned le16(const std::vector<char>& d, size_t at)
{
	return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
}

// Byte offsets into the archive image, plus the entry's compressed size.
struct LocalEntry
{
	size_t header;
	size_t data;
	size_t compressed;
};

/** The local header of the named entry: where it starts, where its data starts, its compressed size. */
LocalEntry findLocal(const std::vector<char>& d, const std::string& name)
{
	// Finds a local header signature 0x04034b50 whose name length (offset 26) and name (offset 30)
	// match. Data starts after the 30-byte header, the name and the extra field, whose length is
	// at offset 28; the compressed size is at offset 18. For a header at 100 naming "stored.txt"
	// with no extra field, data starts at 140.
	for (size_t at = 0; at + 30 <= d.size(); ++at)
		if (le32(d, at) == 0x04034b50 && le16(d, at + 26) == name.size() &&
			std::string(d.data() + at + 30, name.size()) == name)
			return {at, at + 30 + name.size() + le16(d, at + 28), le32(d, at + 18)};
	ADD_FAILURE() << "no local header for " << name;
	return {0, 0, 0};
}

} // namespace

TEST(Zip, DirectoryEntriesEndInSlashAndFilesMatch)
{
	std::vector<char> data = readFile(archive_fixtures::path("tree.zip"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, ZIP);
	std::vector<std::string> listed;
	for (int i = 0; i < zip.getEntryCount(); ++i)
		listed.push_back(zip.getEntryName(i));
	// Entries come back in archive order, not sorted. Directory entries end in '/' and read as
	// empty; files must equal their sources under src/solid.
	EXPECT_EQ(listed, (std::vector<std::string>{"docs/", "docs/sub/", "docs/sub/b.lua", "docs/a.txt", "top.bin", "empty.txt", "emptydir/"}));
	for (int i = 0; i < zip.getEntryCount(); ++i)
	{
		const std::string& name = listed[i];
		if (name.back() == '/')
			EXPECT_TRUE(entryBytes(zip, i).empty()) << name;
		else
			EXPECT_EQ(entryBytes(zip, i), readFile(archive_fixtures::path("src/solid/" + name))) << name;
	}
}

TEST(Zip, StoredDeflatedAndLongNames)
{
	std::vector<char> data = readFile(archive_fixtures::path("py.zip"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, ZIP);
	ASSERT_EQ(zip.getEntryCount(), 5);
	// A 300-character name, longer than 255.
	const std::string longName = "d/" + std::string(298, 'n');
	struct Case
	{
		std::string name;
		std::string text;
		int repeat;
	};
	for (const Case& c : {Case{"stored.txt", "stored bytes\n", 10}, Case{"deflated.txt", "deflated bytes\n", 100}, Case{longName, "long name\n", 1}})
	{
		std::string expected;
		for (int k = 0; k < c.repeat; ++k)
			expected += c.text;
		std::vector<char> got = entryBytes(zip, indexOf(zip, c.name));
		// The name length is streamed instead of the name, which would flood the output for the
		// long entry.
		EXPECT_EQ(std::string(got.begin(), got.end()), expected) << c.name.size();
	}
}

// minizip hands out the raw bytes of methods it cannot decode: refused instead.
TEST(Zip, OtherMethodsAreUnsupported)
{
	std::vector<char> data = readFile(archive_fixtures::path("py.zip"));
	for (const char* name : {"bzip2.txt", "lzma.txt"})
		EXPECT_EQ(extractMessage(data, name),
			std::string("Failed to extract ") + name + " from ByteArrayInputStream: unsupported compression method (error -201)");
}

// Every byte of an entry's data is checked: by inflate or by the CRC.
TEST(Zip, FlippedDataByteThrows)
{
	std::vector<char> data = readFile(archive_fixtures::path("py.zip"));
	for (const char* name : {"stored.txt", "deflated.txt"})
	{
		SCOPED_TRACE(name);
		LocalEntry e = findLocal(data, name);
		ASSERT_GT(e.compressed, 0u);
		// Every data byte is inverted in turn, and each damaged copy must fail with the standard
		// prefix; rfind(prefix, 0) == 0 is a starts-with test.
		for (size_t i = e.data; i < e.data + e.compressed; ++i)
		{
			std::vector<char> bad = data;
			bad[i] ^= 0xFF;
			std::string message = extractMessage(bad, name);
			EXPECT_EQ(message.rfind(std::string("Failed to extract ") + name + " from ByteArrayInputStream: ", 0), 0u)
				<< "byte " << i << ": " << message;
		}
	}
	// A stored entry whose data changed keeps its length: only the CRC can tell.
	LocalEntry stored = findLocal(data, "stored.txt");
	std::vector<char> bad = data;
	bad[stored.data] ^= 0x01;
	EXPECT_EQ(extractMessage(bad, "stored.txt"), "Failed to extract stored.txt from ByteArrayInputStream: CRC mismatch (error -105)");
}

TEST(Zip, DeclaredSizeIsChecked)
{
	std::vector<char> data = readFile(archive_fixtures::path("py.zip"));
	// The uncompressed size in the central directory record of deflated.txt.
	size_t central = 0;
	// Central directory records start with 0x02014b50 and hold the name at offset 46 and the
	// uncompressed size at offset 24. The scan keeps the last match, and the local headers ahead
	// of the records mean a real match is never at offset 0.
	for (size_t at = 0; at + 46 <= data.size(); ++at)
		if (le32(data, at) == 0x02014b50 && std::string(data.data() + at + 46, 12) == "deflated.txt")
			central = at;
	ASSERT_NE(central, 0u);
	struct Case
	{
		uint32_t size;
		const char* what;
	};
	// deflated.txt holds 100 × 15 = 1500 bytes, so 1499 is one short and must be reported as
	// damage; 0xFFFFFF00 must be refused as too large.
	for (const Case& c : {Case{0xFFFFFF00u, "entry too large (error -202)"}, Case{1499, "damaged archive (error -103)"}})
	{
		std::vector<char> bad = data;
		// Writes the size little-endian over the four bytes at offset 24.
		for (int k = 0; k < 4; ++k)
			bad[central + 24 + k] = static_cast<char>(c.size >> (8 * k));
		EXPECT_EQ(extractMessage(bad, "deflated.txt"), std::string("Failed to extract deflated.txt from ByteArrayInputStream: ") + c.what);
	}
}

// A damaged central directory fails the open instead of listing part of the archive.
TEST(Zip, DamagedDirectoryFailsToOpen)
{
	std::vector<char> data = readFile(archive_fixtures::path("py.zip"));
	std::vector<size_t> records;
	// One record per entry; corrupting the signature of the third must fail the whole open.
	for (size_t at = 0; at + 4 <= data.size(); ++at)
		if (le32(data, at) == 0x02014b50)
			records.push_back(at);
	ASSERT_EQ(records.size(), 5u);
	data[records[2]] ^= 0xFF; // the third record's signature
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	std::string message;
	try
	{
		ZipFileInputStream zip(in, ZIP);
	}
	catch (const lang::Exception& e)
	{
		message = e.what();
	}
	EXPECT_EQ(message, "Error opening 7zip file. Error -103");
}

// --- Zip64 ------------------------------------------------------------------------

namespace
{

/** Where the Zip64 extension (tag 1) of the named entry's directory record starts: its tag. */
size_t zip64Extension(const std::vector<char>& d, const std::string& name)
{
	// Walks the central directory to the named entry's record. Its extra field follows the name
	// and has its length at offset 30. Each block is a 2-byte tag, a 2-byte size and the data, and
	// the function returns the offset of the block tagged 1.
	for (size_t at = 0; at + 46 <= d.size(); ++at)
	{
		if (le32(d, at) != 0x02014b50 || le16(d, at + 28) != name.size() || std::string(d.data() + at + 46, name.size()) != name)
			continue;
		size_t extra = at + 46 + name.size();
		const size_t end = extra + le16(d, at + 30);
		while (extra + 4 <= end)
		{
			if (le16(d, extra) == 1)
				return extra;
			// Skips the 4-byte block header plus the size it declares.
			extra += 4 + le16(d, extra + 2);
		}
	}
	ADD_FAILURE() << "no Zip64 extension for " << name;
	return 0;
}

// Writes the low `bytes` bytes of value little-endian at `at`.
void put(std::vector<char>& d, size_t at, uint64_t value, int bytes)
{
	for (int k = 0; k < bytes; ++k)
		d[at + k] = static_cast<char>(value >> (8 * k));
}

} // namespace

// Info-ZIP's `zip -fz` gives the uncompressed size only in the Zip64
// extension; the hand-made archive gives both sizes there.
TEST(Zip, Zip64EntriesAreRead)
{
	struct Case
	{
		const char* archive;
		std::vector<std::string> names;
	};
	for (const Case& c : {Case{"zip64.zip", {"story.txt", "noise.bin", "empty.txt"}}, Case{"zip64_both.zip", {"story.txt", "noise.bin"}}})
	{
		SCOPED_TRACE(c.archive);
		std::vector<char> data = readFile(archive_fixtures::path(c.archive));
		io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
		ZipFileInputStream zip(in, ZIP);
		ASSERT_EQ(zip.getEntryCount(), static_cast<int>(c.names.size()));
		for (int i = 0; i < zip.getEntryCount(); ++i)
		{
			EXPECT_EQ(zip.getEntryName(i), c.names[i]);
			EXPECT_EQ(entryBytes(zip, i), readFile(archive_fixtures::path("src/zip64/" + c.names[i]))) << c.names[i];
		}
	}
}

TEST(Zip, Zip64SizesAreChecked)
{
	// The real size of story.txt, used for the off-by-one damage below.
	const uint64_t storyBytes = readFile(archive_fixtures::path("src/zip64/story.txt")).size();
	struct Case
	{
		const char* what;
		const char* archive;
		const char* entry;
		std::function<void(std::vector<char>&, size_t)> damage; // given the extension's offset
		const char* message;
	};
	// x + 4 is the extension's first 8-byte size and x + 12 its second. (256 << 20) + 1 is one
	// byte over 256 MiB. Overwriting the tag with 0x5a5a hides the extension, and a declared block
	// length of 4 is too short for the sizes the record needs.
	const Case cases[] = {
		{"8 GiB", "zip64.zip", "story.txt", [](std::vector<char>& d, size_t x) { put(d, x + 4, uint64_t(1) << 33, 8); }, "entry too large (error -202)"},
		{"one over the limit", "zip64.zip", "story.txt", [](std::vector<char>& d, size_t x) { put(d, x + 4, (256u << 20) + 1, 8); }, "entry too large (error -202)"},
		{"one byte short", "zip64.zip", "story.txt", [&](std::vector<char>& d, size_t x) { put(d, x + 4, storyBytes - 1, 8); }, "data error (error -3)"},
		{"one byte long", "zip64.zip", "story.txt", [&](std::vector<char>& d, size_t x) { put(d, x + 4, storyBytes + 1, 8); }, "unexpected end of data (error -203)"},
		{"no extension", "zip64.zip", "story.txt", [](std::vector<char>& d, size_t x) { put(d, x, 0x5a5a, 2); }, "damaged archive (error -103)"},
		{"extension too short", "zip64.zip", "story.txt", [](std::vector<char>& d, size_t x) { put(d, x + 2, 4, 2); }, "damaged archive (error -103)"},
		{"stored sizes differ", "zip64_both.zip", "noise.bin", [](std::vector<char>& d, size_t x) { put(d, x + 12, 69999, 8); }, "damaged archive (error -103)"},
		{"data past the end", "zip64_both.zip", "story.txt", [](std::vector<char>& d, size_t x) { put(d, x + 12, 1u << 30, 8); }, "unexpected end of data (error -203)"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<char> data = readFile(archive_fixtures::path(c.archive));
		const size_t extension = zip64Extension(data, c.entry);
		ASSERT_NE(extension, 0u);
		c.damage(data, extension);
		EXPECT_EQ(extractMessage(data, c.entry), std::string("Failed to extract ") + c.entry + " from ByteArrayInputStream: " + c.message);
	}
}

// minizip leaves the CRC of a Zip64 entry unchecked: it is checked here.
TEST(Zip, Zip64DataIsChecked)
{
	for (const char* archive : {"zip64.zip", "zip64_both.zip"})
	{
		SCOPED_TRACE(archive);
		const std::vector<char> data = readFile(archive_fixtures::path(archive));
		for (const char* name : {"story.txt", "noise.bin"})
		{
			LocalEntry e = findLocal(data, name);
			// The local sizes are placeholders too: take the data's end from the next record.
			size_t end = e.data;
			// Scans forward to the next local or central header signature; whatever lies between
			// is taken as the entry's data.
			while (le32(data, end) != 0x04034b50 && le32(data, end) != 0x02014b50)
				++end;
			ASSERT_GT(end, e.data);
			// Flips the first, middle and last data byte. Any failure will do for story.txt, but
			// noise.bin must be caught by the CRC.
			for (size_t i : {e.data, (e.data + end) / 2, end - 1})
			{
				std::vector<char> bad = data;
				bad[i] ^= 0x01;
				std::string message = extractMessage(bad, name);
				EXPECT_EQ(message.rfind(std::string("Failed to extract ") + name + " from ByteArrayInputStream: ", 0), 0u)
					<< name << " byte " << i << ": " << message;
				if (std::string(name) == "noise.bin")
				{
					EXPECT_EQ(message, "Failed to extract noise.bin from ByteArrayInputStream: CRC mismatch (error -105)");
				}
			}
		}
	}
}
