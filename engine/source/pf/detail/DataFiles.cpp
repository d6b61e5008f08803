/*
 * Helpers for the app's data files: paths under the app-data and bundle roots, bounded reads that
 * refuse anything but a regular file, atomic saves, and ways to set an unusable file aside under
 * its ".bad" name. JSONFields owns one parsed cJSON tree. parseObject replaces that tree with one
 * whose whole text is an object, and the typed getters then read members of it or its children. A
 * getter returns a default for an absent optional member and otherwise throws with the file name,
 * the caller's location and the broken rule. Read errors throw, while the save and set-aside
 * helpers return false instead.
 */
#include <pf/detail/DataFiles.h>
#include <io/AtomicFile.h>
#include <io/FileNames.h>
#include <io/detail/detail.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/Throwable.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf
{
namespace detail
{

namespace
{

// A slash is added only when root is non-empty and lacks one: "a" or "a/" with "b.json" gives
// "a/b.json", and an empty root leaves the bare name.
std::string joinPath(std::string root, const std::string& name)
{
	if (!root.empty() && root[root.size() - 1] != '/')
		root += '/';
	return root + name;
}

// Gives the words used in the getters' type errors; "invalid" covers a node of none of these
// types.
const char* typeName(const cJSON* node)
{
	if (cJSON_IsBool(node))
		return "a boolean";
	if (cJSON_IsNumber(node))
		return "a number";
	if (cJSON_IsString(node))
		return "a text";
	if (cJSON_IsArray(node))
		return "an array";
	if (cJSON_IsObject(node))
		return "an object";
	if (cJSON_IsNull(node))
		return "null";
	return "invalid";
}

} // namespace

std::string documentsFilePath(const std::string& name)
{
	return joinPath(io::detail::appdataPath(), name);
}

std::string bundleFilePath(const std::string& name)
{
	return joinPath(io::detail::bundlePath(), name);
}

namespace
{

/**
 * Opens a file for reading: -1 when there is none. Non-blocking, so a FIFO
 * in place of the file does not hang the open; anything but a regular file
 * is refused.
 */
int openDataFile(const std::string& path)
{
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
	{
		// A missing file, or a missing directory on the way, counts as no file; any other error,
		// such as denied permission, throws.
		if (errno == ENOENT || errno == ENOTDIR)
			return -1;
		lang::throwError(lang::Exception(lang::Format("Cannot open {0}: {1}", path, std::string(std::strerror(errno)))));
	}
	struct stat st;
	// fstat on the open descriptor checks the file actually opened, not whatever the path names
	// afterwards.
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
	{
		close(fd);
		lang::throwError(lang::Exception(lang::Format("{0} is not a regular file", path)));
	}
	return fd;
}

// Closes the descriptor when the scope ends, including when readSome throws part way.
struct Closer
{
	int fd;
	~Closer() { close(fd); }
};

/** The next bytes of the file into buffer: their count, 0 at the end. */
size_t readSome(int fd, const std::string& path, char* buffer, size_t size)
{
	for (;;)
	{
		const ssize_t n = read(fd, buffer, size);
		if (n >= 0)
			return size_t(n);
		// A read interrupted by a signal is retried; any other error throws with the path and the
		// system message.
		if (errno != EINTR)
			lang::throwError(lang::Exception(lang::Format("Cannot read {0}: {1}", path, std::string(std::strerror(errno)))));
	}
}

} // namespace

// Returns false only for a missing file. Otherwise text holds at most maxSize bytes, and larger
// tells whether more followed. With maxSize 100 and a 150-byte file, text gets 100 bytes and
// larger is true. A file of exactly 100 bytes reads whole with larger false, because the next read
// returns 0.
bool readDataFilePart(const std::string& path, size_t maxSize, std::string* text, bool* larger)
{
	const int fd = openDataFile(path);
	if (fd < 0)
		return false;
	const Closer closer = {fd};
	text->clear();
	*larger = false;
	char buffer[65536];
	while (const size_t n = readSome(fd, path, buffer, sizeof(buffer)))
	{
		// text never exceeds maxSize, so room cannot wrap below zero.
		const size_t room = maxSize - text->size();
		text->append(buffer, std::min(room, n));
		if (n > room)
		{
			*larger = true;
			break;
		}
	}
	return true;
}

// All or nothing: an oversized file clears text and throws, while a missing one only returns
// false.
bool readDataFile(const std::string& path, size_t maxSize, std::string* text)
{
	bool larger = false;
	if (!readDataFilePart(path, maxSize, text, &larger))
		return false;
	// Also a file that grew while it was read.
	if (larger)
	{
		text->clear();
		lang::throwError(lang::Exception(lang::Format("{0} is larger than {1} bytes", path, std::to_string(maxSize))));
	}
	return true;
}

// Copies the file's bytes into its ".bad" name through io::AtomicFile. Unlike a read, a missing
// file counts as an error here. Any exception is logged under tag and gives false.
bool copyAside(const std::string& path, const char* tag)
{
	const std::string aside = io::asideName(path, ".bad");
	try
	{
		const int fd = openDataFile(path);
		if (fd < 0)
			lang::throwError(lang::Exception(lang::Format("Cannot open {0}: {1}", path, std::string(std::strerror(ENOENT)))));
		const Closer closer = {fd};
		io::AtomicFile out(aside);
		char buffer[65536];
		while (const size_t n = readSome(fd, path, buffer, sizeof(buffer)))
			out.write(buffer, int(n));
		out.commit();
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(tag, "Cannot copy %s aside: %s", path.c_str(), e.what());
		return false;
	}
	LANG_LOG_ERROR(tag, "Copied %s aside to %s", path.c_str(), aside.c_str());
	return true;
}

// Writes the given text, not the file's bytes, to the ".bad" name of path. A path refused by
// io::detail::savesRefused gives false with nothing logged.
bool copyTextAside(const std::string& path, const std::string& text, const char* tag)
{
	if (io::detail::savesRefused(path))
		return false;
	const std::string aside = io::asideName(path, ".bad");
	try
	{
		io::AtomicFile::save(aside, text);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(tag, "Cannot copy %s aside: %s", path.c_str(), e.what());
		return false;
	}
	LANG_LOG_ERROR(tag, "Copied %s aside to %s", path.c_str(), aside.c_str());
	return true;
}

// A refused path gives false silently; an exception from the save is logged and also gives false.
bool saveDocumentsFile(const std::string& name, const std::string& text, const char* tag)
{
	const std::string path = documentsFilePath(name);
	if (io::detail::savesRefused(path))
		return false;
	try
	{
		io::AtomicFile::save(path, text);
		return true;
	}
	catch (const std::exception& e)
	{
		LANG_LOG_ERROR(tag, "Cannot save %s: %s", path.c_str(), e.what());
		return false;
	}
}

// Renames rather than copies, so nothing is left at path afterwards; on POSIX, rename replaces an
// existing aside file.
bool moveAside(const std::string& path, const char* tag)
{
	const std::string aside = io::asideName(path, ".bad");
	if (std::rename(path.c_str(), aside.c_str()) != 0)
	{
		LANG_LOG_ERROR(tag, "Cannot move %s aside to %s: %s", path.c_str(), aside.c_str(), std::strerror(errno));
		return false;
	}
	LANG_LOG_ERROR(tag, "Moved the unusable %s aside to %s", path.c_str(), aside.c_str());
	return true;
}

// No tree is held until parseObject; m_fileName prefixes every error message.
JSONFields::JSONFields(const std::string& fileName) :
	m_fileName(fileName),
	m_root(nullptr)
{
}

// cJSON_Delete does nothing with null, so an instance that never parsed is destroyed without
// effect.
JSONFields::~JSONFields()
{
	cJSON_Delete(m_root);
}

// where is pasted directly before the message. With file "a.json", where "entry 3: " and message
// "\"x\" is missing", the error reads "a.json: entry 3: "x" is missing".
void JSONFields::fail(const std::string& where, const std::string& message) const
{
	lang::throwError(lang::Exception(lang::Format("{0}: {1}{2}", m_fileName, where, message)));
}

// The previous tree is dropped first, so nodes returned by the getters for an earlier parse no
// longer point into a live tree.
const cJSON* JSONFields::parseObject(const std::string& text)
{
	cJSON_Delete(m_root);
	m_root = nullptr;
	// The whole text must be one object: trailing text (or a NUL byte) is refused.
	const char* end = nullptr;
	// Passing 1 makes cJSON require the text to end after the value. Comparing end with the full
	// string size also refuses an embedded NUL, where cJSON stops reading.
	m_root = cJSON_ParseWithOpts(text.c_str(), &end, 1);
	if (!m_root || end != text.c_str() + text.size())
	{
		// The offset comes from cJSON's end pointer when it set one, else 0.
		const size_t offset = end && end >= text.c_str() ? size_t(end - text.c_str()) : 0;
		fail("", lang::Format("not valid JSON (near byte {0})", std::to_string(offset)).format());
	}
	if (!cJSON_IsObject(m_root))
		fail("", "not a JSON object");
	return m_root;
}

// Accepts only a string member of at most maxLength bytes, counted in bytes and not characters. It
// must hold no byte below 0x20 other than newline and tab. A missing member throws if required,
// otherwise it gives def.
std::string JSONFields::text(const cJSON* object, const char* member, const std::string& where, size_t maxLength,
	bool required, const std::string& def) const
{
	const cJSON* node = cJSON_GetObjectItemCaseSensitive(object, member);
	if (!node)
	{
		if (required)
			fail(where, std::string("\"") + member + "\" is missing");
		return def;
	}
	if (!cJSON_IsString(node) || !node->valuestring)
		fail(where, std::string("\"") + member + "\" must be a text, not " + typeName(node));
	const std::string value = node->valuestring;
	if (value.size() > maxLength)
		fail(where, lang::Format("\"{0}\" is longer than {1} bytes", member, std::to_string(maxLength)).format());
	for (unsigned char c : value)
	{
		if (c < 0x20 && c != '\n' && c != '\t')
			fail(where, std::string("\"") + member + "\" holds a control character");
	}
	return value;
}

// An absent member is always optional here and gives def.
bool JSONFields::boolean(const cJSON* object, const char* member, const std::string& where, bool def) const
{
	const cJSON* node = cJSON_GetObjectItemCaseSensitive(object, member);
	if (!node)
		return def;
	if (!cJSON_IsBool(node))
		fail(where, std::string("\"") + member + "\" must be a boolean, not " + typeName(node));
	return cJSON_IsTrue(node) != 0;
}

int64_t JSONFields::integer(const cJSON* object, const char* member, const std::string& where, int64_t low, int64_t high,
	bool required, int64_t def) const
{
	const cJSON* node = cJSON_GetObjectItemCaseSensitive(object, member);
	if (!node)
	{
		if (required)
			fail(where, std::string("\"") + member + "\" is missing");
		return def;
	}
	if (!cJSON_IsNumber(node))
		fail(where, std::string("\"") + member + "\" must be a number, not " + typeName(node));
	const double v = node->valuedouble;
	// The negated test also refuses NaN, which fails every comparison. With range 0 to 5, the
	// value 2.5 fails the whole-number check and 7 fails the bound.
	if (!(v == std::floor(v)) || v < double(low) || v > double(high))
	{
		fail(where, lang::Format("\"{0}\" must be a whole number from {1} to {2}", member, std::to_string(low), std::to_string(high)).format());
	}
	return int64_t(v);
}

double JSONFields::number(const cJSON* object, const char* member, const std::string& where, double low, double high,
	double def) const
{
	const cJSON* node = cJSON_GetObjectItemCaseSensitive(object, member);
	if (!node)
		return def;
	if (!cJSON_IsNumber(node))
		fail(where, std::string("\"") + member + "\" must be a number, not " + typeName(node));
	const double v = node->valuedouble;
	// Written so NaN fails: both comparisons are false for it, so it throws.
	if (!(v >= low && v <= high))
		fail(where, lang::Format("\"{0}\" must be a number from {1} to {2}", member, low, high).format());
	return v;
}

// Null for an absent member; an array with more than maxCount items throws, so callers can loop
// over it without a bound of their own.
const cJSON* JSONFields::array(const cJSON* object, const char* member, const std::string& where, size_t maxCount) const
{
	const cJSON* node = cJSON_GetObjectItemCaseSensitive(object, member);
	if (!node)
		return nullptr;
	if (!cJSON_IsArray(node))
		fail(where, std::string("\"") + member + "\" must be an array, not " + typeName(node));
	if (size_t(cJSON_GetArraySize(node)) > maxCount)
		fail(where, lang::Format("\"{0}\" has more than {1} entries", member, std::to_string(maxCount)).format());
	return node;
}

// Null when absent; a present member of any type other than object throws.
const cJSON* JSONFields::object(const cJSON* object, const char* member, const std::string& where) const
{
	const cJSON* node = cJSON_GetObjectItemCaseSensitive(object, member);
	if (!node)
		return nullptr;
	if (!cJSON_IsObject(node))
		fail(where, std::string("\"") + member + "\" must be an object, not " + typeName(node));
	return node;
}

} // detail
} // pf
