#ifndef IO_BYTEARRAYOUTPUTSTREAM_H
#define IO_BYTEARRAYOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <string>
#include <vector>

namespace io
{

/**
 * Output stream appending to a growing byte vector.
 */
class ByteArrayOutputStream : public OutputStream
{
public:
	/** Empty stream with room for capacity bytes reserved. */
	explicit ByteArrayOutputStream(int capacity = 0);
	~ByteArrayOutputStream() override;

	void write(const void* data, int count) override;

	/** "ByteArrayOutputStream". */
	std::string toString() const override;

	/** Everything written so far. */
	const std::vector<char>& data() const;

private:
	std::vector<char> m_bytes;
};

} // io

#endif
