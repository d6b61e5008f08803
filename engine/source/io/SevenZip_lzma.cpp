// The 7z back-end of io::ZipFileInputStream, over the LZMA SDK's 7z decoder.
// This is the only file that includes the SDK's headers: its Types.h declares
// `Bool`, `True` and `False`, which clash with other libraries' headers.

#include "ZipFile.h"
#include <io/InputStream.h>
#include <lang/String.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

extern "C"
{
#include <7z.h>
#include <7zCrc.h>
}

namespace io
{

namespace
{

/**
 * What the header of an archive may take: its tables and, for a compressed
 * header, its decoded bytes. A damaged header of a few bytes may declare
 * millions of items; this keeps the memory it makes us allocate and clear small.
 */
const size_t HEADER_BUDGET = 64u << 20;

// Our own result beside the SDK's SZ_* numbers.
const int SZ_ERROR_DIRECTORY = -1;
const int SZ_ERROR_TOO_LARGE = -2;

/**
 * The SDK's allocator: a budget and an arena. Every byte handed out counts
 * until it is freed, so huge sizes declared by a damaged archive fail as
 * SZ_ERROR_MEM instead of exhausting memory; and every block is listed, so
 * what the SDK loses on a damaged header (a property given twice replaces
 * its first allocation) is freed with the archive. `iface` must stay the
 * first member: the SDK passes the ISzAlloc pointer back to the callbacks.
 */
struct Block
{
	Block* prev;
	Block* next;
	size_t size;
	size_t pad; // keeps the payload 16-byte aligned
};

static_assert(sizeof(Block) % 16 == 0, "block header keeps the alignment");

struct BudgetAlloc
{
	ISzAlloc iface;
	size_t used;
	size_t limit;
	Block blocks; // list head
};

void* budgetAlloc(void* p, size_t size)
{
	BudgetAlloc* a = static_cast<BudgetAlloc*>(p);
	if (size == 0 || size > a->limit - a->used)
		return nullptr;
	Block* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
	if (!block)
		return nullptr;
	block->size = size;
	block->prev = &a->blocks;
	block->next = a->blocks.next;
	a->blocks.next->prev = block;
	a->blocks.next = block;
	a->used += size;
	return block + 1;
}

void budgetFree(void* p, void* address)
{
	if (!address)
		return;
	BudgetAlloc* a = static_cast<BudgetAlloc*>(p);
	Block* block = static_cast<Block*>(address) - 1;
	block->prev->next = block->next;
	block->next->prev = block->prev;
	a->used -= block->size;
	std::free(block);
}

void budgetInit(BudgetAlloc& a, size_t limit)
{
	a.iface.Alloc = budgetAlloc;
	a.iface.Free = budgetFree;
	a.used = 0;
	a.limit = limit;
	a.blocks.prev = a.blocks.next = &a.blocks;
}

/** Frees every block still listed. */
void budgetFreeAll(BudgetAlloc& a)
{
	while (a.blocks.next != &a.blocks)
		budgetFree(&a, a.blocks.next + 1);
}

/** The SDK's seekable stream over the archive source. */
struct StreamAdapter
{
	ISeekInStream iface; // first member: the SDK passes this pointer back
	ArchiveSource* source;
};

SRes Read_File(void* p, void* buffer, size_t* size)
{
	StreamAdapter* a = static_cast<StreamAdapter*>(p);
	long got = a->source->read(buffer, *size);
	if (got < 0)
	{
		*size = 0;
		return SZ_ERROR_READ;
	}
	*size = static_cast<size_t>(got); // 0 tells the SDK the data has ended
	return SZ_OK;
}

SRes Seek_File(void* p, Int64* offset, ESzSeek origin)
{
	StreamAdapter* a = static_cast<StreamAdapter*>(p);
	ArchiveSource* src = a->source;
	int64_t base;
	switch (origin)
	{
	case SZ_SEEK_CUR: base = src->position(); break;
	case SZ_SEEK_END: base = src->size(); break;
	default: base = 0; break;
	}
	int64_t off = *offset;
	if ((off > 0 && base > INT64_MAX - off) || (off < 0 && base + off < 0))
		return SZ_ERROR_READ;
	if (!src->seekTo(base + off))
		return SZ_ERROR_READ;
	*offset = src->position();
	return SZ_OK;
}

std::once_flag crcTableOnce;

class ZipFile7Zip : public ZipFile
{
public:
	ZipFile7Zip() :
		m_blockIndex(0xFFFFFFFFu),
		m_outBuffer(nullptr),
		m_outBufferSize(0)
	{
		// One budget for both pairs: first for the header, then raised for
		// the decoder state and the decoded solid block.
		budgetInit(m_alloc, HEADER_BUDGET);
		std::memset(&m_adapter, 0, sizeof(m_adapter));
		std::memset(&m_look, 0, sizeof(m_look));
		SzArEx_Init(&m_db);
	}

	ZipFile7Zip(const ZipFile7Zip&) = delete;
	ZipFile7Zip& operator=(const ZipFile7Zip&) = delete;

	~ZipFile7Zip() override
	{
		flushCache();
		SzArEx_Free(&m_db, &m_alloc.iface);
		budgetFreeAll(m_alloc);
	}

	int open(InputStream& source) override
	{
		m_source.reset(new ArchiveSource(source));
		m_adapter.iface.Read = Read_File;
		m_adapter.iface.Seek = Seek_File;
		m_adapter.source = m_source.get();
		LookToRead_CreateVTable(&m_look, 0);
		m_look.realStream = &m_adapter.iface;
		LookToRead_Init(&m_look);
		std::call_once(crcTableOnce, CrcGenerateTable);
		SRes res = SzArEx_Open(&m_db, &m_look.s, &m_alloc.iface, &m_alloc.iface);
		m_alloc.limit = m_alloc.used + 2 * MAX_ENTRY_BYTES;
		return res;
	}

	int readHeader(std::vector<std::string>& names) override
	{
		for (UInt32 i = 0; i < m_db.db.NumFiles; ++i)
		{
			if (m_db.db.Files[i].IsDir)
				continue;
			std::u16string name;
			if (m_db.FileNameOffsets) // an archive may store no names at all
			{
				// The length counts the terminator.
				size_t len = SzArEx_GetFileNameUtf16(&m_db, i, nullptr);
				std::vector<UInt16> units(len + 1, 0);
				SzArEx_GetFileNameUtf16(&m_db, i, units.data());
				for (size_t k = 0; k < len && units[k] != 0; ++k)
					name.push_back(static_cast<char16_t>(units[k]));
			}
			names.push_back(lang::string::toUTF8string(name));
			m_fileIndex.push_back(i);
		}
		return SZ_OK;
	}

	int extract(int index, std::vector<char>& out) override
	{
		out.clear();
		if (index < 0 || index >= static_cast<int>(m_fileIndex.size()))
			return SZ_ERROR_PARAM;
		UInt32 fileIndex = m_fileIndex[index];
		if (m_db.db.Files[fileIndex].IsDir)
			return SZ_ERROR_DIRECTORY;
		UInt32 folderIndex = m_db.FileIndexToFolderIndexMap[fileIndex];
		if (folderIndex != 0xFFFFFFFFu && SzFolder_GetUnpackSize(m_db.db.Folders + folderIndex) > MAX_ENTRY_BYTES)
			return SZ_ERROR_TOO_LARGE;
		if (folderIndex != 0xFFFFFFFFu && SzFolder_GetUnpackSize(m_db.db.Folders + folderIndex) == 0)
		{
			// An empty block is not decoded: the SDK would work on a null
			// buffer. Its entry must be empty too, with the CRC of no bytes.
			const CSzFileItem& file = m_db.db.Files[fileIndex];
			if (file.Size != 0)
				return SZ_ERROR_ARCHIVE;
			if (file.CrcDefined && file.Crc != 0)
				return SZ_ERROR_CRC;
			return SZ_OK;
		}

		size_t offset = 0;
		size_t size = 0;
		SRes res = SzArEx_Extract(&m_db, &m_look.s, fileIndex,
			&m_blockIndex, &m_outBuffer, &m_outBufferSize,
			&offset, &size, &m_alloc.iface, &m_alloc.iface);
		if (res != SZ_OK)
		{
			// The SDK keeps a block that failed to decode as if it were good.
			flushCache();
			return res;
		}
		if (size > 0)
			out.assign(reinterpret_cast<const char*>(m_outBuffer) + offset, reinterpret_cast<const char*>(m_outBuffer) + offset + size);
		return SZ_OK;
	}

	std::string describe(int result) const override
	{
		switch (result)
		{
		case SZ_ERROR_DIRECTORY: return "the entry is a directory";
		case SZ_ERROR_TOO_LARGE: return "entry too large";
		case SZ_ERROR_DATA: return "data error";
		case SZ_ERROR_MEM: return "out of memory or declared size too large";
		case SZ_ERROR_CRC: return "CRC mismatch";
		case SZ_ERROR_UNSUPPORTED: return "unsupported compression method or feature";
		case SZ_ERROR_PARAM: return "bad parameter";
		case SZ_ERROR_INPUT_EOF: return "unexpected end of data";
		case SZ_ERROR_OUTPUT_EOF: return "output overflow";
		case SZ_ERROR_READ: return "read error";
		case SZ_ERROR_ARCHIVE: return "damaged archive";
		case SZ_ERROR_NO_ARCHIVE: return "not a 7z archive";
		default: return "error";
		}
	}

	void rethrowStreamError() override
	{
		if (m_source)
			m_source->rethrowStreamError();
	}

private:
	std::unique_ptr<ArchiveSource> m_source;
	StreamAdapter m_adapter;
	CLookToRead m_look;
	CSzArEx m_db;
	BudgetAlloc m_alloc;
	std::vector<UInt32> m_fileIndex; // name-list index -> database file index

	// Decode cache of SzArEx_Extract: the last decoded solid block.
	UInt32 m_blockIndex;
	Byte* m_outBuffer;
	size_t m_outBufferSize;

	void flushCache()
	{
		IAlloc_Free(&m_alloc.iface, m_outBuffer);
		m_outBuffer = nullptr;
		m_outBufferSize = 0;
		m_blockIndex = 0xFFFFFFFFu;
	}
};

} // namespace

ZipFile* createZipFile7Zip()
{
	return new ZipFile7Zip;
}

} // io
