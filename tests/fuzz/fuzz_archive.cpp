// libFuzzer target: io::ZipFileInputStream over arbitrary bytes, as 7z and as
// zip. Any lang::Exception is a fine answer; a crash, a leak, a hang or
// undefined behaviour is a finding.
//
// A 7z header is guarded by CRCs, which random mutations almost never keep
// right; so an input that starts with the 7z signature is also tried with its
// two CRCs recomputed, letting the fuzzer reach the header parser.

#include <io/ByteArrayInputStream.h>
#include <io/ZipEntryInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <lang/Ptr.h>
#include <zlib.h>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

void readArchive(const uint8_t* data, size_t size, io::ZipFileInputStream::FileFormat format)
{
	try
	{
		io::ByteArrayInputStream in(data, static_cast<int>(size));
		io::ZipFileInputStream zip(in, format);
		for (int i = 0; i < zip.getEntryCount() && i < 64; ++i)
		{
			zip.getEntryName(i);
			try
			{
				lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(i);
				char buf[256];
				while (entry->read(buf, sizeof(buf)) > 0)
				{
				}
			}
			catch (const lang::Exception&)
			{
			}
		}
	}
	catch (const lang::Exception&)
	{
	}
}

uint64_t le64(const uint8_t* p)
{
	uint64_t v = 0;
	for (int i = 7; i >= 0; --i)
		v = v << 8 | p[i];
	return v;
}

void putLe32(uint8_t* p, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > INT_MAX)
		return 0;
	readArchive(data, size, io::ZipFileInputStream::FILEFORMAT_7ZIP);
	readArchive(data, size, io::ZipFileInputStream::FILEFORMAT_ZIP);

	static const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
	if (size >= 32 && std::memcmp(data, signature, 6) == 0)
	{
		std::vector<uint8_t> fixed(data, data + size);
		uint64_t offset = le64(&fixed[12]);
		uint64_t length = le64(&fixed[20]);
		if (offset <= size - 32 && length <= size - 32 - offset)
			putLe32(&fixed[28], static_cast<uint32_t>(crc32(0, &fixed[32 + offset], static_cast<uInt>(length))));
		putLe32(&fixed[8], static_cast<uint32_t>(crc32(0, &fixed[12], 20)));
		readArchive(fixed.data(), fixed.size(), io::ZipFileInputStream::FILEFORMAT_7ZIP);
	}
	return 0;
}
