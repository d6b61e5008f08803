#ifndef IO_FILEOUTPUTSTREAM_H
#define IO_FILEOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Creates or truncates a file named by a path (normalised by io::PathName)
 * and writes it directly; the file is closed when the stream is destroyed.
 * For saves that must not lose the previous file use io::AtomicFile.
 */
class FileOutputStream : public OutputStream
{
public:
	explicit FileOutputStream(const std::string& name);
	~FileOutputStream() override;

	void write(const void* data, int count) override;

	/** The normalised path. */
	std::string toString() const override;

	class Impl;

private:
	lang::Ptr<Impl> m_impl;
};

} // io

#endif
