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

using archive_fixtures::readFile;
using io::ZipFileInputStream;

namespace
{

const ZipFileInputStream::FileFormat ZIP = ZipFileInputStream::FILEFORMAT_ZIP;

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

int indexOf(const ZipFileInputStream& zip, const std::string& name)
{
	for (int i = 0; i < zip.getEntryCount(); ++i)
		if (zip.getEntryName(i) == name)
			return i;
	ADD_FAILURE() << "no entry " << name;
	return 0;
}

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

uint32_t le32(const std::vector<char>& d, size_t at)
{
	return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
		static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

unsigned le16(const std::vector<char>& d, size_t at)
{
	return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
}

struct LocalEntry
{
	size_t header;
	size_t data;
	size_t compressed;
};

/** The local header of the named entry: where it starts, where its data starts, its compressed size. */
LocalEntry findLocal(const std::vector<char>& d, const std::string& name)
{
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
	for (size_t at = 0; at + 46 <= data.size(); ++at)
		if (le32(data, at) == 0x02014b50 && std::string(data.data() + at + 46, 12) == "deflated.txt")
			central = at;
	ASSERT_NE(central, 0u);
	struct Case
	{
		uint32_t size;
		const char* what;
	};
	for (const Case& c : {Case{0xFFFFFF00u, "entry too large (error -202)"}, Case{1499, "damaged archive (error -103)"}})
	{
		std::vector<char> bad = data;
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
