#ifndef IO_BYTEARRAYINPUTSTREAM_H
#define IO_BYTEARRAYINPUTSTREAM_H

#include <io/InputStream.h>
#include <string>
#include <vector>

namespace io
{

/**
 * Input stream over a private copy of bytes. Also reads a whole stream into
 * memory. Reads, skips and seeks are clamped to the data; nothing throws.
 */
class ByteArrayInputStream : public InputStream
{
public:
	/** No bytes, position 0. */
	ByteArrayInputStream();

	/**
	 * Copies size bytes from data. With null data the stream holds size zero
	 * bytes, which data() returns for filling.
	 */
	ByteArrayInputStream(const void* data, int size);

	/** Reads source to its end; the name is source.toString(). */
	explicit ByteArrayInputStream(InputStream& source);

	/** Reads another memory stream from its current position to its end. */
	explicit ByteArrayInputStream(ByteArrayInputStream& source) :
		ByteArrayInputStream(static_cast<InputStream&>(source))
	{}

	~ByteArrayInputStream() override;

	/** Replaces the contents as the (data, size) constructor does; position 0, the name stays. */
	void reset(const void* data, int size);

	int read(void* buffer, int count) override;
	int skip(int count) override;

	/** Clamps the position to [0, size]; always true. */
	bool seek(int offset, SeekMode mode) override;

	/** Unread bytes. */
	int available() const override;

	/** The name, or "ByteArrayInputStream" when it has none. */
	std::string toString() const override;

	/** First byte, or null when the stream holds no bytes. */
	char* data();
	const char* data() const;

private:
	std::vector<char> m_bytes;
	std::string m_name;
	int m_pos;
};

} // io

#endif
