// io::ZipFileInputStream and io::ZipEntryInputStream over archives made by
// 7z, zip and Python's zipfile (see make_archive_fixtures.py).

#include "archive_fixtures.h"
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <io/ZipEntryInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>

using archive_fixtures::readFile;
using io::ZipFileInputStream;

namespace
{

const ZipFileInputStream::FileFormat SEVENZIP = ZipFileInputStream::FILEFORMAT_7ZIP;
const ZipFileInputStream::FileFormat ZIP = ZipFileInputStream::FILEFORMAT_ZIP;

// Sizes the buffer from available(), where a negative value gives an empty buffer, and reads once.
// The trailing one-byte read must then return 0. So this also checks that the stream handed over
// everything in a single read.
std::vector<char> readAll(io::InputStream& in)
{
	std::vector<char> out(in.available() > 0 ? in.available() : 0);
	int n = out.empty() ? 0 : in.read(out.data(), static_cast<int>(out.size()));
	out.resize(n > 0 ? n : 0);
	char extra;
	EXPECT_EQ(in.read(&extra, 1), 0);
	return out;
}

std::vector<char> entryBytes(ZipFileInputStream& zip, int index)
{
	// The Ptr keeps the entry stream alive while readAll reads it.
	lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(index);
	return readAll(*entry);
}

// Names are returned in the archive's own entry order, which the SevenZip tests sort or compare as
// sets.
std::vector<std::string> names(const ZipFileInputStream& zip)
{
	std::vector<std::string> out;
	for (int i = 0; i < zip.getEntryCount(); ++i)
		out.push_back(zip.getEntryName(i));
	return out;
}

/** Every regular file below root, by path relative to it ('/' separated). */
void listFiles(const std::string& root, const std::string& rel, std::map<std::string, std::string>& out)
{
	// ASSERT_* in a void helper returns only from this call, so a failure deeper in the recursion
	// leaves the test running with a partial map.
	DIR* d = opendir((root + "/" + rel).c_str());
	ASSERT_NE(d, nullptr);
	while (dirent* e = readdir(d))
	{
		std::string name = e->d_name;
		if (name == "." || name == "..")
			continue;
		std::string relPath = rel.empty() ? name : rel + "/" + name;
		struct stat st;
		// stat follows symbolic links, so a linked directory is listed as a directory.
		ASSERT_EQ(stat((root + "/" + relPath).c_str(), &st), 0);
		if (S_ISDIR(st.st_mode))
			listFiles(root, relPath, out);
		else
			out[relPath] = root + "/" + relPath;
	}
	closedir(d);
}

// Only lang::Exception is caught and turned into its message. Any other exception type propagates
// to the test, and a call that throws nothing yields the marker text.
std::string messageOf(const std::function<void()>& f)
{
	try
	{
		f();
	}
	catch (const lang::Exception& e)
	{
		return e.what();
	}
	return "(nothing thrown)";
}

/** True when opening data, or extracting any of its entries, throws lang::Exception. */
bool rejects(const std::vector<char>& data, ZipFileInputStream::FileFormat format)
{
	// Each getEntryStream call extracts an entry and the Ptr is dropped at once. The goal is only
	// to reach every failure the archive can cause, at open or at extraction.
	try
	{
		io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
		ZipFileInputStream zip(in, format);
		for (int i = 0; i < zip.getEntryCount(); ++i)
			lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(i);
	}
	catch (const lang::Exception&)
	{
		return true;
	}
	return false;
}

/** A stream that cannot tell its length. */
class UnknownLengthStream : public io::InputStream
{
public:
	// Every read returns at most 100 bytes, seek always fails and available() reports -1. The
	// archive reader therefore has to consume the source sequentially without a size.
	explicit UnknownLengthStream(const std::vector<char>& data) :
		m_in(data.data(), static_cast<int>(data.size()))
	{}
	int read(void* buffer, int count) override { return m_in.read(buffer, std::min(count, 100)); }
	bool seek(int, SeekMode) override { return false; }
	int available() const override { return -1; }
	std::string toString() const override { return "unknown-length"; }

private:
	io::ByteArrayInputStream m_in;
};

/** A stream whose reads fail with io::IOException after some bytes. */
class FailingStream : public io::ByteArrayInputStream
{
public:
	// m_left is the number of bytes still allowed. A failAfter of 0 throws on the very first read.
	FailingStream(const std::vector<char>& data, int failAfter) :
		io::ByteArrayInputStream(data.data(), static_cast<int>(data.size())),
		m_left(failAfter)
	{}
	int read(void* buffer, int count) override
	{
		if (m_left <= 0)
			throw io::IOException(lang::Format("Disk gone while reading {0}", toString()));
		// Clamping the request to m_left makes the failure start exactly after failAfter bytes,
		// not at the end of some larger read.
		int n = io::ByteArrayInputStream::read(buffer, std::min(count, m_left));
		m_left -= n;
		return n;
	}

private:
	int m_left;
};

} // namespace

TEST(SevenZip, OneLzma2FileWithCompressedHeader)
{
	std::vector<char> data = readFile(archive_fixtures::path("one_lzma2.7z"));
	std::vector<char> expected = readFile(archive_fixtures::path("src/one/hello.txt"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, SEVENZIP);
	ASSERT_EQ(names(zip), std::vector<std::string>{"hello.txt"});
	lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(0);
	// available() on the entry is expected to equal the full uncompressed size before any byte is
	// read.
	EXPECT_EQ(entry->available(), static_cast<int>(expected.size()));
	EXPECT_EQ(entry->toString(), "ByteArrayInputStream");
	EXPECT_EQ(entry->name(), "hello.txt");
	EXPECT_EQ(readAll(*entry), expected);
}

// Solid and one-block-per-file archives of a tree with directories: the names
// omit the directories and every entry equals what `7z x` makes.
TEST(SevenZip, TreeEntriesEqualWhat7zExtracts)
{
	// Maps each path relative to solid_x to its absolute path, so the archive entry names can
	// index it directly.
	std::map<std::string, std::string> files;
	listFiles(archive_fixtures::path("solid_x"), "", files);
	ASSERT_EQ(files.size(), 4u); // docs/a.txt, docs/sub/b.lua, top.bin, empty.txt

	for (const char* archive : {"solid.7z", "blocks.7z"})
	{
		SCOPED_TRACE(archive);
		std::vector<char> data = readFile(archive_fixtures::path(archive));
		io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
		ZipFileInputStream zip(in, SEVENZIP);
		std::vector<std::string> listed = names(zip);
		std::set<std::string> unique(listed.begin(), listed.end());
		std::set<std::string> expected;
		for (const auto& f : files)
			expected.insert(f.first);
		EXPECT_EQ(unique, expected);
		// The set comparison alone would hide duplicate names, so the list length must also match.
		EXPECT_EQ(listed.size(), expected.size());

		// Backwards, then forwards: the decode cache must follow the blocks.
		for (int pass = 0; pass < 2; ++pass)
			for (int k = 0; k < zip.getEntryCount(); ++k)
			{
				// Pass 0 visits indices from last to first, for example 3, 2, 1, 0 for four
				// entries. Pass 1 visits them in order.
				int i = pass == 0 ? zip.getEntryCount() - 1 - k : k;
				EXPECT_EQ(entryBytes(zip, i), readFile(files[zip.getEntryName(i)])) << zip.getEntryName(i);
			}
	}
}

TEST(SevenZip, NonAsciiNamesComeOutAsUtf8)
{
	std::vector<char> data = readFile(archive_fixtures::path("names.7z"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, SEVENZIP);
	std::vector<std::string> listed = names(zip);
	std::sort(listed.begin(), listed.end());
	// The names are sorted first, so the comparison does not depend on entry order.
	EXPECT_EQ(listed, (std::vector<std::string>{"\xC3\xA9.txt", "\xF0\x9F\x98\x80.txt"}));
	for (int i = 0; i < zip.getEntryCount(); ++i)
		EXPECT_EQ(entryBytes(zip, i), readFile(archive_fixtures::path("src/names/" + zip.getEntryName(i))));
}

TEST(SevenZip, BcjFilterDecodes)
{
	std::vector<char> data = readFile(archive_fixtures::path("bcj.7z"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, SEVENZIP);
	EXPECT_EQ(entryBytes(zip, 0), readFile(archive_fixtures::path("src/code/prog.bin")));
}

TEST(Archive, EntryStreamOutlivesArchiveAndSource)
{
	// The entry streams are kept in this array beyond the loop, after their archive and source
	// have been released.
	lang::Ptr<io::ZipEntryInputStream> entries[2];
	const char* archives[2] = {"one_lzma2.7z", "tree.zip"};
	const ZipFileInputStream::FileFormat formats[2] = {SEVENZIP, ZIP};
	for (int k = 0; k < 2; ++k)
	{
		std::vector<char> data = readFile(archive_fixtures::path(archives[k]));
		lang::Ptr<io::ByteArrayInputStream> in = new io::ByteArrayInputStream(data.data(), static_cast<int>(data.size()));
		lang::Ptr<ZipFileInputStream> zip = new ZipFileInputStream(*in, formats[k]);
		int index = 0;
		while (zip->getEntryName(index) != (k == 0 ? "hello.txt" : "docs/a.txt"))
			++index;
		entries[k] = zip->getEntryStream(index);
		zip = nullptr;
		in = nullptr;
		// The source bytes are zeroed after archive and source are dropped. The later comparisons
		// can only succeed if each entry stream no longer reads from this buffer.
		std::fill(data.begin(), data.end(), 0);
	}
	EXPECT_EQ(readAll(*entries[0]), readFile(archive_fixtures::path("src/one/hello.txt")));
	EXPECT_EQ(readAll(*entries[1]), readFile(archive_fixtures::path("src/solid/docs/a.txt")));
}

TEST(Archive, IndexOutOfRangeThrows)
{
	struct Case
	{
		const char* archive;
		ZipFileInputStream::FileFormat format;
		int size;
	};
	// Each case pairs an archive with its expected entry count: 4 for the 7z archive and 7 for the
	// zip archive.
	for (const Case& c : {Case{"solid.7z", SEVENZIP, 4}, Case{"tree.zip", ZIP, 7}})
	{
		std::vector<char> data = readFile(archive_fixtures::path(c.archive));
		io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
		ZipFileInputStream zip(in, c.format);
		ASSERT_EQ(zip.getEntryCount(), c.size);
		// The indices probed are below zero, exactly one past the last entry, and far beyond the
		// end.
		for (int index : {-1, c.size, 1000})
		{
			// For example, index -1 with 4 entries gives "Entry index out of bounds! (index: -1,
			// size: 4)". Both getEntryName and getEntryStream must produce it.
			std::string expected = "Entry index out of bounds! (index: " + std::to_string(index) + ", size: " + std::to_string(c.size) + ")";
			EXPECT_EQ(messageOf([&] { zip.getEntryName(index); }), expected);
			EXPECT_EQ(messageOf([&] { zip.getEntryStream(index); }), expected);
		}
	}
}

TEST(Archive, EmptyOrForeignStreamFailsToOpen)
{
	// Each format is tried with an empty source and with 100 bytes of 'x', neither of which is an
	// archive.
	std::vector<char> text(100, 'x');
	for (ZipFileInputStream::FileFormat format : {SEVENZIP, ZIP})
		for (const std::vector<char>& data : {std::vector<char>(), text})
		{
			io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
			std::string message = messageOf([&] { ZipFileInputStream zip(in, format); });
			// rfind with position 0 is a prefix test. Both formats are expected to report an error
			// in this form, and the next check requires a nonzero error code.
			EXPECT_EQ(message.rfind("Error opening 7zip file. Error ", 0), 0u) << message;
			EXPECT_NE(message, "Error opening 7zip file. Error 0");
		}
}

TEST(SevenZip, PpmdEntryReportsUnsupported)
{
	std::vector<char> data = readFile(archive_fixtures::path("ppmd.7z"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	ZipFileInputStream zip(in, SEVENZIP);
	ASSERT_EQ(names(zip), std::vector<std::string>{"story.txt"});
	// The archive opens and lists its entry, and only extraction fails, with error code 4.
	EXPECT_EQ(messageOf([&] { zip.getEntryStream(0); }),
		"Failed to extract story.txt from ByteArrayInputStream: unsupported compression method or feature (error 4)");
}

TEST(SevenZip, EncryptedHeaderIsUnsupported)
{
	std::vector<char> data = readFile(archive_fixtures::path("encrypted.7z"));
	io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
	// Here the failure comes at open time, so no entry listing is possible.
	EXPECT_EQ(messageOf([&] { ZipFileInputStream zip(in, SEVENZIP); }), "Error opening 7zip file. Error 4");
}

// Hand-made archives that declare more than they hold.
TEST(SevenZip, DeclaredSizesAreChecked)
{
	struct Case
	{
		const char* archive;
		bool opens;
		const char* message;
	};
	// The first two archives open and fail only on extracting entry 0. The third is refused as
	// soon as it is opened.
	const Case cases[] = {
		{"huge_unpack.7z", true, "Failed to extract f.bin from ByteArrayInputStream: entry too large (error -2)"},
		{"short_data.7z", true, "Failed to extract f.bin from ByteArrayInputStream: data error (error 1)"},
		{"many_files.7z", false, "Error opening 7zip file. Error 2"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.archive);
		std::vector<char> data = readFile(archive_fixtures::path(c.archive));
		io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
		if (!c.opens)
		{
			EXPECT_EQ(messageOf([&] { ZipFileInputStream zip(in, SEVENZIP); }), c.message);
			continue;
		}
		ZipFileInputStream zip(in, SEVENZIP);
		EXPECT_EQ(messageOf([&] { zip.getEntryStream(0); }), c.message);
	}
}

// Every byte of a 7z archive is covered by a signature, a CRC or the decoder,
// except the minor version number.
TEST(SevenZip, FlippedByteThrows)
{
	for (const char* archive : {"one_lzma2.7z", "names.7z", "blocks.7z"})
	{
		SCOPED_TRACE(archive);
		std::vector<char> data = readFile(archive_fixtures::path(archive));
		// The unmodified archive must be accepted, so every rejection below comes from the flipped
		// byte alone.
		ASSERT_FALSE(rejects(data, SEVENZIP));
		// Archives over 2000 bytes are sampled every 97th byte to bound run time. Smaller ones
		// have every byte flipped.
		size_t step = data.size() > 2000 ? 97 : 1;
		for (size_t i = 0; i < data.size(); i += step)
		{
			if (i == 7)
				continue; // minor format version: not checked by design
			std::vector<char> bad = data;
			// XOR with 0xFF inverts all eight bits, so the byte always differs from the original.
			bad[i] ^= 0xFF;
			EXPECT_TRUE(rejects(bad, SEVENZIP)) << "byte " << i;
		}
	}
}

TEST(Archive, TruncatedArchiveThrows)
{
	for (const char* archive : {"one_lzma2.7z", "names.7z", "tree.zip", "py.zip"})
	{
		SCOPED_TRACE(archive);
		// The format is chosen by whether the file name contains ".zip".
		ZipFileInputStream::FileFormat format = std::string(archive).find(".zip") != std::string::npos ? ZIP : SEVENZIP;
		std::vector<char> data = readFile(archive_fixtures::path(archive));
		size_t step = data.size() > 2000 ? 61 : 1;
		// Prefix lengths run from 0 up to one byte short of the whole file, so the complete
		// archive is never among them. Files over 2000 bytes are sampled every 61 bytes.
		for (size_t cut = 0; cut < data.size(); cut += step)
			EXPECT_TRUE(rejects(std::vector<char>(data.begin(), data.begin() + cut), format)) << "cut at " << cut;
	}
}

TEST(Archive, StreamOfUnknownLengthIsRead)
{
	std::vector<char> data = readFile(archive_fixtures::path("solid.7z"));
	UnknownLengthStream in(data);
	ZipFileInputStream zip(in, SEVENZIP);
	EXPECT_EQ(zip.getEntryCount(), 4);
	int top = 0;
	while (zip.getEntryName(top) != "top.bin")
		++top;
	// top.bin is located by name because the test does not depend on entry order.
	EXPECT_EQ(entryBytes(zip, top), readFile(archive_fixtures::path("solid_x/top.bin")));
}

/** A stream of known length that hands out at most 7 bytes per read. */
class TrickleStream : public io::ByteArrayInputStream
{
public:
	explicit TrickleStream(const std::vector<char>& data) :
		io::ByteArrayInputStream(data.data(), static_cast<int>(data.size()))
	{}
	// available() still comes from ByteArrayInputStream, so the length is known, but each read is
	// capped at 7 bytes.
	int read(void* buffer, int count) override { return io::ByteArrayInputStream::read(buffer, std::min(count, 7)); }
};

// A source that delivers less than asked is read on until the data ends
// (minizip takes a short read for an error).
TEST(Archive, SourceDeliveringInPiecesIsReadWhole)
{
	struct Case
	{
		const char* archive;
		ZipFileInputStream::FileFormat format;
		const char* entry;
		const char* extracted;
	};
	for (const Case& c : {Case{"solid.7z", SEVENZIP, "top.bin", "solid_x/top.bin"}, Case{"tree.zip", ZIP, "top.bin", "src/solid/top.bin"}})
	{
		SCOPED_TRACE(c.archive);
		std::vector<char> data = readFile(archive_fixtures::path(c.archive));
		TrickleStream in(data);
		ZipFileInputStream zip(in, c.format);
		int index = 0;
		// The search stops at the entry count, and ASSERT_LT ends the case if the entry is
		// missing.
		while (index < zip.getEntryCount() && zip.getEntryName(index) != c.entry)
			++index;
		ASSERT_LT(index, zip.getEntryCount());
		EXPECT_EQ(entryBytes(zip, index), readFile(archive_fixtures::path(c.extracted)));
	}
}

// The source's own exception comes out (after the C library has returned).
TEST(Archive, SourceStreamFailurePassesItsException)
{
	struct Case
	{
		const char* archive;
		ZipFileInputStream::FileFormat format;
	};
	for (const Case& c : {Case{"blocks.7z", SEVENZIP}, Case{"tree.zip", ZIP}})
	{
		SCOPED_TRACE(c.archive);
		std::vector<char> data = readFile(archive_fixtures::path(c.archive));
		// The failure point varies from the first read to deeper into the source, so the error can
		// arise at open or during extraction.
		for (int failAfter : {0, 40, 1000, 15000})
		{
			std::string message;
			try
			{
				FailingStream in(data, failAfter);
				ZipFileInputStream zip(in, c.format);
				for (int i = 0; i < zip.getEntryCount(); ++i)
					lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(i);
			}
			catch (const io::IOException& e)
			{
				message = e.what();
			}
			// The expected text follows from FailingStream's format string, with toString()
			// inherited from ByteArrayInputStream.
			EXPECT_EQ(message, "Disk gone while reading ByteArrayInputStream") << failAfter;
		}
	}
}

// Headers that broke the LZMA SDK's reader (out-of-bounds reads and writes):
// each is now a plain open error. Run under -DSANITIZE=ON to see the difference.
TEST(SevenZip, CraftedHeadersAreRejected)
{
	std::vector<std::string> files;
	for (const char* name : {"no_substreams.7z", "more_files.7z", "no_streams.7z"})
		files.push_back(archive_fixtures::path(name));
	// These three cases come from the source tree's seed folder, not from the archive fixtures.
	const std::string seeds = std::string(FLINDOR_SOURCE_DIR) + "/tests/fuzz/seeds/fuzz_archive/";
	for (const char* name : {"empty-name-record.7z", "repeated-substream-crc.7z", "repeated-unpack-info.7z"})
		files.push_back(seeds + name);
	for (const std::string& file : files)
	{
		std::vector<char> data = readFile(file);
		io::ByteArrayInputStream in(data.data(), static_cast<int>(data.size()));
		std::string message = messageOf([&] { ZipFileInputStream zip(in, SEVENZIP); });
		// Only the prefix is checked, so any nonzero or zero error code after it is accepted for
		// these files.
		EXPECT_EQ(message.rfind("Error opening 7zip file. Error ", 0), 0u) << file << ": " << message;
	}
}
