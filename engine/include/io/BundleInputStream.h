#ifndef IO_BUNDLEINPUTSTREAM_H
#define IO_BUNDLEINPUTSTREAM_H

#include <io/InputStream.h>
#include <lang/Ptr.h>
#include <string>

namespace io
{

/**
 * Reads a read-only resource named relative to the application-bundle root
 * (one leading '/' of the name is dropped). toString() is the resolved path.
 */
class BundleInputStream : public InputStream
{
public:
	explicit BundleInputStream(const std::string& name);
	~BundleInputStream() override;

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
