// The 7z decoder of the LZMA SDK reads an archive made by the 7z tool.
extern "C"
{
#include <7z.h>
#include <7zAlloc.h>
#include <7zCrc.h>
#include <7zFile.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// SetUp makes a temporary folder, writes 200 repetitive lines to hello.txt, and runs the 7z tool
// on them to build test.7z. It also builds the SDK's CRC table, which must exist before an archive
// is read. TearDown removes the folder.
class LzmaSdk : public ::testing::Test
{
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/flindor-lzma-XXXXXX";
		// mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's name.
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir_ = pattern;
		for (int i = 0; i < 200; ++i)
		{
			content_ += "line " + std::to_string(i) + " of a small text that compresses well\n";
		}
		std::ofstream(dir_ / "hello.txt", std::ios::binary) << content_;
		// The 7z tool must be on the PATH; the shell command's exit status has to be 0.
		std::string command = "cd '" + dir_.string() + "' && 7z a -bd -y test.7z hello.txt >/dev/null";
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
		archive_ = dir_ / "test.7z";
		CrcGenerateTable();
	}
	void TearDown() override { fs::remove_all(dir_); }

	fs::path dir_;
	fs::path archive_;
	std::string content_;
};

// Opens `path` and reads every file; returns the SDK's result code.
SRes readArchive(const fs::path& path, std::string* name, std::string* data)
{
	ISzAlloc allocImp = {SzAlloc, SzFree};
	ISzAlloc allocTempImp = {SzAllocTemp, SzFreeTemp};
	CFileInStream archiveStream;
	CLookToRead lookStream;
	if (InFile_Open(&archiveStream.file, path.c_str()) != 0)
	{
		return SZ_ERROR_READ;
	}
	FileInStream_CreateVTable(&archiveStream);
	LookToRead_CreateVTable(&lookStream, False);
	lookStream.realStream = &archiveStream.s;
	LookToRead_Init(&lookStream);

	CSzArEx db;
	SzArEx_Init(&db);
	SRes res = SzArEx_Open(&db, &lookStream.s, &allocImp, &allocTempImp);
	// Anything other than exactly one file in the archive counts as SZ_ERROR_FAIL.
	if (res == SZ_OK && db.db.NumFiles != 1)
	{
		res = SZ_ERROR_FAIL;
	}
	if (res == SZ_OK)
	{
		UInt16 utf16[64];
		// With a null buffer, the call gives the name's length in UTF-16 units, terminator
		// included. Names longer than 64 units are skipped, each unit is cut to one char, and i +
		// 1 < len leaves out the terminator.
		if (SzArEx_GetFileNameUtf16(&db, 0, nullptr) <= 64)
		{
			size_t len = SzArEx_GetFileNameUtf16(&db, 0, utf16);
			for (size_t i = 0; i + 1 < len; ++i)
			{
				name->push_back(static_cast<char>(utf16[i]));
			}
		}
		// The block index 0xFFFFFFFF and the null buffer start extraction with no cached block.
		// Extract allocates the buffer and reports the file's offset and size within it.
		UInt32 blockIndex = 0xFFFFFFFF;
		Byte* outBuffer = nullptr;
		size_t outBufferSize = 0, offset = 0, outSizeProcessed = 0;
		res = SzArEx_Extract(&db, &lookStream.s, 0, &blockIndex, &outBuffer, &outBufferSize, &offset,
			&outSizeProcessed, &allocImp, &allocTempImp);
		if (res == SZ_OK)
		{
			data->assign(reinterpret_cast<const char*>(outBuffer) + offset, outSizeProcessed);
		}
		// The output buffer is freed whether or not extraction succeeded.
		IAlloc_Free(&allocImp, outBuffer);
	}
	SzArEx_Free(&db, &allocImp);
	File_Close(&archiveStream.file);
	return res;
}

TEST_F(LzmaSdk, OpensAndExtractsArchiveMadeBy7z)
{
	std::string name, data;
	ASSERT_EQ(readArchive(archive_, &name, &data), SZ_OK);
	EXPECT_EQ(name, "hello.txt");
	EXPECT_EQ(data, content_);
	// The compressed archive must be under a quarter of the text's size.
	EXPECT_LT(fs::file_size(archive_), content_.size() / 4);
}

TEST_F(LzmaSdk, TruncatedArchiveIsAnError)
{
	const std::uintmax_t size = fs::file_size(archive_);
	// The copies keep one byte less than the full size, half of it, 32 bytes, and nothing; opening
	// every one of them must fail.
	for (std::uintmax_t keep : {size - 1, size / 2, std::uintmax_t(32), std::uintmax_t(0)})
	{
		fs::copy_file(archive_, dir_ / "cut.7z", fs::copy_options::overwrite_existing);
		fs::resize_file(dir_ / "cut.7z", keep);
		std::string name, data;
		EXPECT_NE(readArchive(dir_ / "cut.7z", &name, &data), SZ_OK) << "kept " << keep << " bytes";
	}
}

} // namespace
