// The zip back-end of io::ZipFileInputStream, over minizip.

#include "ZipFile.h"
#include <io/InputStream.h>
#include <minizip/unzip.h>
#include <zlib.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace io
{

namespace
{

// Results of our own beside minizip's UNZ_* and zlib's Z_* numbers.
const int ZIP_ERR_ENCRYPTED = -200;
const int ZIP_ERR_METHOD = -201;
const int ZIP_ERR_TOO_LARGE = -202;
const int ZIP_ERR_TRUNCATED = -203;
const int ZIP_ERR_NO_MEMORY = -204;

// minizip's stream callbacks; opaque is the ArchiveSource. None of them throws.

voidpf ZCALLBACK fopen_stream_func(voidpf opaque, const char*, int)
{
	return opaque;
}

uLong ZCALLBACK fread_stream_func(voidpf opaque, voidpf, void* buf, uLong size)
{
	long got = static_cast<ArchiveSource*>(opaque)->read(buf, size);
	return got < 0 ? 0 : static_cast<uLong>(got);
}

uLong ZCALLBACK fwrite_stream_func(voidpf, voidpf, const void*, uLong)
{
	return static_cast<uLong>(-1);
}

long ZCALLBACK ftell_stream_func(voidpf opaque, voidpf)
{
	return static_cast<long>(static_cast<ArchiveSource*>(opaque)->position());
}

long ZCALLBACK fseek_stream_func(voidpf opaque, voidpf, uLong offset, int origin)
{
	ArchiveSource* src = static_cast<ArchiveSource*>(opaque);
	if (offset > static_cast<uLong>(INT64_MAX / 2))
		return -1;
	int64_t off = static_cast<int64_t>(offset);
	int64_t pos;
	switch (origin)
	{
	case ZLIB_FILEFUNC_SEEK_SET: pos = off; break;
	case ZLIB_FILEFUNC_SEEK_CUR: pos = src->position() + off; break;
	case ZLIB_FILEFUNC_SEEK_END: pos = src->size() + off; break;
	default: return -1;
	}
	return src->seekTo(pos) ? 0 : -1;
}

int ZCALLBACK fclose_stream_func(voidpf, voidpf)
{
	return 0; // the source stream stays open
}

int ZCALLBACK ferror_stream_func(voidpf opaque, voidpf)
{
	return static_cast<ArchiveSource*>(opaque)->failed() ? 1 : 0;
}

class ZipFileInfoZip : public ZipFile
{
public:
	ZipFileInfoZip() :
		m_zip(nullptr)
	{}

	~ZipFileInfoZip() override
	{
		if (m_zip)
			unzClose(m_zip);
	}

	int open(InputStream& source) override
	{
		m_source.reset(new ArchiveSource(source));
		zlib_filefunc_def funcs;
		funcs.zopen_file = fopen_stream_func;
		funcs.zread_file = fread_stream_func;
		funcs.zwrite_file = fwrite_stream_func;
		funcs.ztell_file = ftell_stream_func;
		funcs.zseek_file = fseek_stream_func;
		funcs.zclose_file = fclose_stream_func;
		funcs.zerror_file = ferror_stream_func;
		funcs.opaque = m_source.get();
		m_zip = unzOpen2("stream", &funcs);
		return m_zip ? 0 : 1;
	}

	int readHeader(std::vector<std::string>& names) override
	{
		unz_global_info global;
		int err = unzGetGlobalInfo(m_zip, &global);
		if (err != UNZ_OK)
			return err;
		err = unzGoToFirstFile(m_zip);
		while (err == UNZ_OK)
		{
			unz_file_pos pos;
			err = unzGetFilePos(m_zip, &pos);
			if (err != UNZ_OK)
				break;
			unz_file_info info;
			err = unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
			if (err != UNZ_OK)
				break;
			std::vector<char> name(info.size_filename + 1);
			err = unzGetCurrentFileInfo(m_zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
			if (err != UNZ_OK)
				break;
			names.emplace_back(name.data(), info.size_filename);
			m_positions.push_back(pos);
			err = unzGoToNextFile(m_zip);
		}
		return err == UNZ_END_OF_LIST_OF_FILE ? 0 : err;
	}

	int extract(int index, std::vector<char>& out) override
	{
		out.clear();
		if (index < 0 || index >= static_cast<int>(m_positions.size()))
			return UNZ_PARAMERROR;
		int err = unzGoToFilePos(m_zip, &m_positions[index]);
		if (err != UNZ_OK)
			return err;
		unz_file_info info;
		err = unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
		if (err != UNZ_OK)
			return err;
		if (info.flag & 1)
			return ZIP_ERR_ENCRYPTED;
		// minizip hands out the raw bytes of methods it cannot decode, so
		// only stored and deflated entries are accepted.
		if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
			return ZIP_ERR_METHOD;
		if (info.uncompressed_size > MAX_ENTRY_BYTES)
			return ZIP_ERR_TOO_LARGE;
		const size_t declared = info.uncompressed_size;

		err = unzOpenCurrentFile(m_zip);
		if (err != UNZ_OK)
			return err;
		try
		{
			// The declared size is only a claim: grow with the data actually decoded.
			out.reserve(std::min<size_t>(declared, 1u << 20));
			std::vector<char> chunk(64 * 1024);
			for (;;)
			{
				int n = unzReadCurrentFile(m_zip, chunk.data(), static_cast<unsigned>(chunk.size()));
				if (n < 0)
				{
					err = n;
					break;
				}
				if (n == 0)
					break;
				if (out.size() + static_cast<size_t>(n) > declared)
				{
					err = Z_DATA_ERROR;
					break;
				}
				out.insert(out.end(), chunk.data(), chunk.data() + n);
			}
		}
		catch (const std::bad_alloc&)
		{
			err = ZIP_ERR_NO_MEMORY;
		}
		// Closing checks the CRC once the whole entry has been read.
		int closeErr = unzCloseCurrentFile(m_zip);
		if (err == UNZ_OK && out.size() != declared)
			err = ZIP_ERR_TRUNCATED;
		if (err == UNZ_OK)
			err = closeErr;
		if (err != UNZ_OK)
			out.clear();
		return err;
	}

	std::string describe(int result) const override
	{
		switch (result)
		{
		case 1: return "not a zip archive or its directory is damaged";
		case UNZ_ERRNO: return "read error";
		case UNZ_END_OF_LIST_OF_FILE: return "no such entry";
		case UNZ_PARAMERROR: return "bad parameter";
		case UNZ_BADZIPFILE: return "damaged archive";
		case UNZ_INTERNALERROR: return "internal error";
		case UNZ_CRCERROR: return "CRC mismatch";
		case Z_DATA_ERROR: return "data error";
		case Z_MEM_ERROR: return "out of memory";
		case Z_BUF_ERROR: return "unexpected end of data";
		case Z_STREAM_ERROR: return "data error";
		case ZIP_ERR_ENCRYPTED: return "encrypted entries are not supported";
		case ZIP_ERR_METHOD: return "unsupported compression method";
		case ZIP_ERR_TOO_LARGE: return "entry too large";
		case ZIP_ERR_TRUNCATED: return "unexpected end of data";
		case ZIP_ERR_NO_MEMORY: return "out of memory";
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
	unzFile m_zip;
	std::vector<unz_file_pos> m_positions;
};

} // namespace

ZipFile* createZipFileInfoZip()
{
	return new ZipFileInfoZip;
}

} // io
