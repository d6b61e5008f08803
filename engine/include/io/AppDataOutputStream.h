#ifndef IO_APPDATAOUTPUTSTREAM_H
#define IO_APPDATAOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Saves a file named relative to the application-data (documents) root
 * atomically: the data goes to the name with ".tmp" appended, and only when
 * the stream is destroyed after a complete write (every write, flush, fsync
 * and close succeeded) is the temporary file renamed over the target.
 * Otherwise, or when the stream is destroyed by an exception unwinding, the
 * temporary file is removed and the previous target is kept.
 */
class AppDataOutputStream : public OutputStream
{
public:
	explicit AppDataOutputStream(const std::string& name);
	~AppDataOutputStream() override;

	/** Writes all count bytes or throws "Failed to write {1} bytes to {0}". */
	void write(const void* data, int count) override;

	/** The final path (without ".tmp"). */
	std::string toString() const override;

	class Impl;

private:
	lang::Ptr<Impl> m_impl;
};

} // io

#endif
