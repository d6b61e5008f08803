#ifndef IO_DATAINPUTSTREAM_H
#define IO_DATAINPUTSTREAM_H

#include <io/InputStream.h>
#include <io/DataInput.h>
#include <string>
#include <vector>

namespace io
{

/**
 * Reads big-endian (network order) values from a borrowed stream.
 * Every shortage of data is an io::IOException naming the source stream:
 * "Unexpected end of file in {0}.". After an exception the reader stays usable.
 */
class DataInputStream : public InputStream, public DataInput
{
public:
	/** Borrows source; it must outlive the reader. */
	explicit DataInputStream(InputStream& source);
	~DataInputStream() override;

	int read(void* buffer, int count) override;
	int skip(int count) override;
	bool seek(int offset, SeekMode mode) override;

	void readFully(void* buffer, int count) override;
	bool readBoolean() override;
	int readByte() override;
	int readChar() override;
	std::string readChars(int count) override;
	double readDouble() override;
	float readFloat() override;
	int readInt() override;
	int readShort() override;
	std::string readUTF() override;
	void readUTF(char* buffer, int size) override;

private:
	std::vector<char> m_buffer;
};

} // io

#endif
