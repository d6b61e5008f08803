#ifndef TESTS_IMG_IMAGETESTUTIL_H
#define TESTS_IMG_IMAGETESTUTIL_H

// Helpers of the image tests: a scratch folder, ImageMagick runs that make
// fixtures and decode files for comparison, and a reader over memory.

#include "TempFolder.h"

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileFormat.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace imgtest
{

typedef std::vector<uint8_t> Bytes;

/** A scratch folder, removed at exit of the test. */
class TempDir : public testsupport::TempFolder
{
public:
	TempDir() :
		testsupport::TempFolder("flindor-img")
	{}
};

inline bool run(const std::string& cmd)
{
	const int rc = std::system((cmd + " 2>/dev/null").c_str());
	return rc == 0;
}

inline Bytes readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& data)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

/** ImageMagick's decode of a file as 8-bit R, G, B, A bytes. */
inline Bytes magickRGBA(const TempDir& dir, const std::string& path)
{
	const std::string out = dir.file("decoded.rgba");
	if (!run("convert '" + path + "' -depth 8 rgba:'" + out + "'"))
		return Bytes();
	return readFile(out);
}

/** A reader over a private copy of the bytes. */
inline lang::Ptr<img::ImageReader> reader(const Bytes& data, io::FileFormat format)
{
	lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(data.data(), int(data.size()));
	return new img::ImageReader(in, format);
}

/** Reads the current surface into format (rows tightly packed). */
inline Bytes readAs(img::ImageReader& r, gr::SurfaceFormat format)
{
	const int pitch = format.getMemoryUsage(r.surfaceWidth(), 1);
	Bytes out(size_t(format.getMemoryUsage(r.surfaceWidth(), r.surfaceHeight())), 0xCD);
	r.readSurface(out.data(), pitch, r.surfaceWidth(), r.surfaceHeight(), format, nullptr, gr::SurfaceFormat());
	return out;
}

/** Decodes the whole file into R, G, B, A bytes. */
inline Bytes decodeRGBA(const Bytes& data, io::FileFormat format, int* width = nullptr, int* height = nullptr)
{
	lang::Ptr<img::ImageReader> r = reader(data, format);
	if (width)
		*width = r->surfaceWidth();
	if (height)
		*height = r->surfaceHeight();
	return readAs(*r, gr::SurfaceFormat::A8B8G8R8);
}

/** The message of the exception the call throws, or "" when it throws none. */
template<class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch (const std::exception& e)
	{
		return e.what();
	}
	return "";
}

inline void put16(Bytes& b, size_t at, uint32_t v)
{
	if (b.size() < at + 2)
		b.resize(at + 2);
	b[at] = uint8_t(v);
	b[at + 1] = uint8_t(v >> 8);
}

inline void put32(Bytes& b, size_t at, uint32_t v)
{
	if (b.size() < at + 4)
		b.resize(at + 4);
	for (int i = 0; i < 4; ++i)
		b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline void append32(Bytes& b, uint32_t v)
{
	put32(b, b.size(), v);
}

} // imgtest

#endif
