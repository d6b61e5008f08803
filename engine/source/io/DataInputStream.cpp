/*
 * Reads typed values through the InputStream base built from a source stream: single bytes, signed
 * chars, big-endian 16-, 32- and 64-bit values including floats, zero-terminated character runs,
 * and strings with a 16-bit length prefix. Every typed read goes through readFully, which repeats
 * reads until all requested bytes arrive or throws io::IOException.
 */
#include <io/DataInputStream.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <cstdint>
#include <cstring>

namespace io
{

DataInputStream::DataInputStream(InputStream& source) :
	InputStream(source)
{
}

DataInputStream::~DataInputStream()
{
}

int DataInputStream::read(void* buffer, int count)
{
	return InputStream::read(buffer, count);
}

int DataInputStream::skip(int count)
{
	return InputStream::skip(count);
}

bool DataInputStream::seek(int offset, SeekMode mode)
{
	return InputStream::seek(offset, mode);
}

void DataInputStream::readFully(void* buffer, int count)
{
	if (count < 0)
		throw IOException(lang::Format("Invalid byte count {0} in {1}.", count, toString()));

	// Sources may deliver fewer bytes than asked in one call; only a 0 read
	// (or a count outside the request) ends the data.
	char* out = static_cast<char*>(buffer);
	int total = 0;
	while (total < count)
	{
		const int got = read(out + total, count - total);
		// A count larger than requested would overrun the buffer, so it is treated like the end of
		// data.
		if (got <= 0 || got > count - total)
			throw IOException(lang::Format("Unexpected end of file in {0}.", toString()));
		total += got;
	}
}

bool DataInputStream::readBoolean()
{
	unsigned char b;
	readFully(&b, 1);
	return b != 0;
}

int DataInputStream::readByte()
{
	unsigned char b;
	readFully(&b, 1);
	return b;
}

// Signed char makes byte 0xFF come back as -1.
int DataInputStream::readChar()
{
	signed char b;
	readFully(&b, 1);
	return b;
}

std::string DataInputStream::readChars(int count)
{
	// Bytes are gathered in chunks of up to 249; within each chunk a zero
	// byte ends the text and the rest of that chunk is dropped.
	const int chunkSize = 249;
	// 256 bytes holds a full 249-byte chunk plus its terminator.
	char chunk[256];
	std::string result;
	int used = 0;
	for (int i = 0; i < count; ++i)
	{
		chunk[used++] = static_cast<char>(readChar());
		if (used == chunkSize || i + 1 == count)
		{
			chunk[used] = 0;
			result.append(chunk, strlen(chunk));
			used = 0;
		}
	}
	return result;
}

// The most significant byte comes first; for example 00 00 01 02 gives 258.
static uint64_t readBigEndian(DataInputStream& in, int bytes)
{
	unsigned char b[8];
	in.readFully(b, bytes);
	uint64_t v = 0;
	for (int i = 0; i < bytes; ++i)
		v = (v << 8) | b[i];
	return v;
}

double DataInputStream::readDouble()
{
	const uint64_t bits = readBigEndian(*this, 8);
	double v;
	memcpy(&v, &bits, sizeof(v));
	return v;
}

float DataInputStream::readFloat()
{
	const uint32_t bits = static_cast<uint32_t>(readBigEndian(*this, 4));
	float v;
	memcpy(&v, &bits, sizeof(v));
	return v;
}

int DataInputStream::readInt()
{
	// The int32_t cast restores the sign; bytes FF FF FF FE give -2.
	return static_cast<int32_t>(static_cast<uint32_t>(readBigEndian(*this, 4)));
}

int DataInputStream::readShort()
{
	return static_cast<int16_t>(static_cast<uint16_t>(readBigEndian(*this, 2)));
}

std::string DataInputStream::readUTF()
{
	// The length is read as a signed short, so a length above 32767 comes back negative and is
	// rejected.
	const int n = readShort();
	if (n < 0)
		throw IOException(lang::Format("Invalid UTF-8 data in {0}.", toString()));
	if (n == 0)
		return std::string();
	// m_buffer is kept between calls and reused.
	m_buffer.resize(n + 1);
	readFully(m_buffer.data(), n);
	return std::string(m_buffer.data(), n);
}

void DataInputStream::readUTF(char* buffer, int size)
{
	const int n = readShort();
	if (n < 0)
		throw IOException(lang::Format("Invalid UTF-8 data in {0}.", toString()));
	// n must be smaller than size to leave room for the terminator; for example 10 bytes need size
	// 11.
	if (!buffer || n >= size)
		throw IOException(lang::Format("Too small buffer ({0}) for UTF-8 data in {1}.", size, toString()));
	readFully(buffer, n);
	buffer[n] = 0;
}

} // io
