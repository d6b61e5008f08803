#ifndef IO_APPDATAINPUTSTREAM_H
#define IO_APPDATAINPUTSTREAM_H

#include <io/InputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Reads a file named relative to the application-data (documents) root
 * (one leading '/' of the name is dropped). toString() is the resolved path.
 */
class AppDataInputStream : public InputStream
{
public:
	explicit AppDataInputStream(const std::string& name);
	~AppDataInputStream() override;

	int read(void* buffer, int count) override;
	int skip(int count) override;
	bool seek(int offset, SeekMode mode) override;
	int available() const override;
	std::string toString() const override;

	class Impl;

private:
	lang::Ptr<Impl> m_impl;
};

} // io

#endif
