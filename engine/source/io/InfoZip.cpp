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

/** A size in a directory record that stands for "given in the Zip64 extension". */
const uint64_t ZIP64_PLACEHOLDER = 0xFFFFFFFFu;

unsigned le16(const unsigned char* p)
{
	return p[0] | p[1] << 8;
}

uint64_t le64(const unsigned char* p)
{
	uint64_t v = 0;
	for (int i = 7; i >= 0; --i)
		v = v << 8 | p[i];
	return v;
}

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
	// minizip moves back by a relative offset wrapped around in its unsigned
	// type (after reading an entry's extra field): SEEK_CUR is signed.
	const int64_t off = static_cast<int64_t>(offset);
	if (origin == ZLIB_FILEFUNC_SEEK_CUR ? (off > INT64_MAX / 2 || off < INT64_MIN / 2) : offset > static_cast<uLong>(INT64_MAX / 2))
		return -1;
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
		unz_file_info64 info;
		err = unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
		if (err != UNZ_OK)
			return err;
		if (info.flag & 1)
			return ZIP_ERR_ENCRYPTED;
		// minizip hands out the raw bytes of methods it cannot decode, so
		// only stored and deflated entries are accepted.
		if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
			return ZIP_ERR_METHOD;
		uint64_t size = info.uncompressed_size;
		uint64_t packed = info.compressed_size;
		const bool zip64 = size == ZIP64_PLACEHOLDER || packed == ZIP64_PLACEHOLDER;
		if (zip64)
		{
			err = readZip64Sizes(info, size, packed);
			if (err != UNZ_OK)
				return err;
		}
		if (size > MAX_ENTRY_BYTES)
			return ZIP_ERR_TOO_LARGE;
		const size_t declared = static_cast<size_t>(size);

		err = unzOpenCurrentFile(m_zip);
		if (err != UNZ_OK)
			return err;
		try
		{
			// The declared size is only a claim: grow with the data actually decoded.
			out.reserve(std::min<size_t>(declared, 1u << 20));
			// minizip keeps the placeholders of a Zip64 entry as its sizes, so
			// it would neither bound its reads nor check the CRC: such an
			// entry's data is decoded here.
			err = zip64 ? decodeEntry(static_cast<int>(info.compression_method), packed, declared, info.crc, out)
						: readEntry(declared, out);
		}
		catch (const std::bad_alloc&)
		{
			err = ZIP_ERR_NO_MEMORY;
		}
		// Closing checks the CRC once minizip has read the whole entry.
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

	/** Reads the open entry through minizip into out, at most declared bytes. */
	int readEntry(size_t declared, std::vector<char>& out)
	{
		std::vector<char> chunk(64 * 1024);
		for (;;)
		{
			int n = unzReadCurrentFile(m_zip, chunk.data(), static_cast<unsigned>(chunk.size()));
			if (n < 0)
				return n;
			if (n == 0)
				return UNZ_OK;
			if (out.size() + static_cast<size_t>(n) > declared)
				return Z_DATA_ERROR;
			out.insert(out.end(), chunk.data(), chunk.data() + n);
		}
	}

	/**
	 * The sizes of a Zip64 entry from the Zip64 extension (tag 1) of its
	 * directory record: each field that holds the placeholder there is given
	 * in the extension, in the order uncompressed size, compressed size.
	 */
	int readZip64Sizes(const unz_file_info64& info, uint64_t& size, uint64_t& packed)
	{
		std::vector<unsigned char> extra(info.size_file_extra);
		if (!extra.empty())
		{
			unz_file_info64 again;
			int err = unzGetCurrentFileInfo64(m_zip, &again, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()), nullptr, 0);
			if (err != UNZ_OK)
				return err;
		}
		size_t at = 0;
		while (extra.size() - at >= 4)
		{
			const unsigned tag = le16(&extra[at]);
			const size_t length = le16(&extra[at + 2]);
			at += 4;
			if (length > extra.size() - at)
				break;
			if (tag == 1)
			{
				const size_t end = at + length;
				for (uint64_t* field : {&size, &packed})
				{
					if (*field != ZIP64_PLACEHOLDER)
						continue;
					if (end - at < 8)
						return UNZ_BADZIPFILE;
					*field = le64(&extra[at]);
					at += 8;
				}
				return UNZ_OK;
			}
			at += length;
		}
		return UNZ_BADZIPFILE; // a placeholder size with nothing to replace it
	}

	/**
	 * Decodes the data of the open entry (method 0 or deflate, packed bytes
	 * in the archive) into out, which must come to size bytes with the given CRC.
	 */
	int decodeEntry(int method, uint64_t packed, size_t size, uLong crc, std::vector<char>& out)
	{
		const uint64_t start = unzGetCurrentFileZStreamPos64(m_zip);
		const uint64_t total = static_cast<uint64_t>(m_source->size());
		if (start > total || packed > total - start)
			return ZIP_ERR_TRUNCATED;
		if (method == 0 && packed != size)
			return UNZ_BADZIPFILE;
		if (!m_source->seekTo(static_cast<int64_t>(start)))
			return UNZ_ERRNO;

		const bool deflated = method == Z_DEFLATED;
		z_stream z = {};
		if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK)
			return Z_MEM_ERROR;
		std::vector<Bytef> in(64 * 1024);
		std::vector<Bytef> buffer(deflated ? 64 * 1024 : 0);
		int err = UNZ_OK;
		bool ended = !deflated;
		uint64_t left = packed;
		while (left > 0 && err == UNZ_OK && !(deflated && ended))
		{
			const size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
			const long got = m_source->read(in.data(), n);
			if (got < 0 || static_cast<size_t>(got) != n)
			{
				err = got < 0 ? UNZ_ERRNO : ZIP_ERR_TRUNCATED;
				break;
			}
			left -= n;
			if (!deflated)
			{
				out.insert(out.end(), in.data(), in.data() + n);
				continue;
			}
			z.next_in = in.data();
			z.avail_in = static_cast<uInt>(n);
			do
			{
				z.next_out = buffer.data();
				z.avail_out = static_cast<uInt>(buffer.size());
				int r = inflate(&z, Z_NO_FLUSH);
				if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_STREAM_ERROR || r == Z_MEM_ERROR)
				{
					err = r == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
					break;
				}
				const size_t produced = buffer.size() - z.avail_out;
				if (produced > size - out.size())
				{
					err = Z_DATA_ERROR;
					break;
				}
				out.insert(out.end(), buffer.data(), buffer.data() + produced);
				if (r == Z_STREAM_END)
				{
					ended = true;
					break;
				}
			} while (z.avail_out == 0);
		}
		if (deflated)
			inflateEnd(&z);
		if (err == UNZ_OK && (!ended || out.size() != size))
			err = ZIP_ERR_TRUNCATED;
		if (err == UNZ_OK && crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != crc)
			err = UNZ_CRCERROR;
		return err;
	}
};

} // namespace

ZipFile* createZipFileInfoZip()
{
	return new ZipFileInfoZip;
}

} // io
