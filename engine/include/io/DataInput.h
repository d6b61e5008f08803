#ifndef IO_DATAINPUT_H
#define IO_DATAINPUT_H

#include <io/InputStream.h>
#include <string>

namespace io
{

/**
 * Reading of typed values from a byte source.
 */
class DataInput
{
public:
	virtual int skip(int count) = 0;
	virtual int read(void* buffer, int count) = 0;

	/** Reads exactly count bytes or throws io::IOException. */
	virtual void readFully(void* buffer, int count) = 0;

	virtual bool readBoolean() = 0;
	/** One unsigned byte, 0 to 255. */
	virtual int readByte() = 0;
	/** One signed byte, -128 to 127. */
	virtual int readChar() = 0;
	/** count single bytes as text; within each chunk of 249 bytes a zero byte ends the text. */
	virtual std::string readChars(int count) = 0;
	virtual double readDouble() = 0;
	virtual float readFloat() = 0;
	virtual int readInt() = 0;
	virtual int readShort() = 0;
	/** A signed 16-bit length n, then n bytes returned verbatim. */
	virtual std::string readUTF() = 0;
	/** The same layout into buffer, zero-terminated; the buffer must hold n + 1 bytes. */
	virtual void readUTF(char* buffer, int size) = 0;

protected:
	~DataInput() {}
};

} // io

#endif
