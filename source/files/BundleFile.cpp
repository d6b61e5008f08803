#include "files/BundleFile.h"

#include "files/Cipher.h"
#include "files/TableText.h"

#include <io/BundleInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/IOException.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/ZipEntryInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lua/LuaTable.h>

namespace files
{

// Bundle files are scripts, tables and levels; anything larger is not one of ours.
const int MAX_BUNDLE_FILE_SIZE = 256 << 20;
const size_t MAX_PLAIN_TABLE_TEXT_SIZE = MAX_BUNDLE_FILE_SIZE / 2;

std::vector<unsigned char> tableTextOf(const lua::LuaTable& table, size_t maxBytes, const std::string& path)
{
	lang::Ptr<io::ByteArrayOutputStream> text = new io::ByteArrayOutputStream();
	try
	{
		table.write(*text, 0, false, maxBytes);
	}
	catch (const io::IOException& e)
	{
		throw io::IOException(lang::Format("Cannot save {0}: {1}, more than the game reads back", path, std::string(e.what())));
	}
	std::vector<unsigned char> bytes(text->data().begin(), text->data().end());
	text = nullptr;
	// Size is not the reader's only limit: what it would refuse is not saved.
	checkTableTextReadsBack(bytes, path);
	return bytes;
}

namespace
{

const int MAX_FILE_SIZE = MAX_BUNDLE_FILE_SIZE;

std::vector<unsigned char> readAll(io::InputStream& in)
{
	std::vector<unsigned char> bytes;
	unsigned char buffer[16384];
	for (;;)
	{
		int n = in.read(buffer, sizeof(buffer));
		if (n <= 0)
			break;
		if (static_cast<int>(bytes.size()) > MAX_FILE_SIZE - n)
			throw lang::Exception(lang::Format("Bundle file {0} is larger than {1} bytes", in.toString(), MAX_FILE_SIZE));
		bytes.insert(bytes.end(), buffer, buffer + n);
	}
	return bytes;
}

/** An absolute path is read as it is; any other lies below the bundle root. */
lang::Ptr<io::InputStream> openFile(const std::string& path)
{
	if (!path.empty() && path[0] == '/')
		return new io::FileInputStream(path);
	return new io::BundleInputStream(path);
}

} // namespace

BundleEntry openBundleFile(const std::string& path, const std::vector<unsigned char>& bundleKey)
{
	lang::Ptr<io::InputStream> file = openFile(path);
	BundleEntry entry;
	entry.path = file->toString();

	std::vector<unsigned char> plain;
	if (!decrypt(bundleKey, readAll(*file), plain))
		throw lang::Exception(lang::Format("Bundle file {0} does not decipher with the bundle key", entry.path));

	io::ByteArrayInputStream archiveBytes(plain.data(), static_cast<int>(plain.size()));
	try
	{
		io::ZipFileInputStream archive(archiveBytes, io::ZipFileInputStream::FILEFORMAT_7ZIP);
		if (archive.getEntryCount() > 0)
			entry.stream = archive.getEntryStream(0);
	}
	catch (const lang::Exception& e)
	{
		// The archive's own messages do not name the file.
		throw lang::Exception(lang::Format("Bundle file {0} is not a readable 7z archive: {1}", entry.path, e.what()));
	}
	if (!entry.stream)
		throw lang::Exception(lang::Format("Bundle file {0} holds no entry", entry.path));
	return entry;
}

} // files
