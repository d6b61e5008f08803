/*
 * Reads, writes and removes the analytics library's files, and packs lists of byte records into a
 * framed, checksummed format. After a four-byte magic, each record is framed as a big-endian
 * length, its bytes and a big-endian checksum. encodeWithMagic and decodeWithMagic do this work
 * for both the plain and the saved-session formats. writeAtomically first builds the parent
 * folders with makeFolders, and read caps what it loads at MAX_FILE_BYTES. When a decoder meets
 * damage it returns the records before it, which a caller can write back after setAside has moved
 * the damaged file away.
 */
#include "TallyFiles.h"
#include <tally/agent/TallyUtil.h>
#include <io/AtomicFile.h>
#include <io/detail/detail.h>
#include <lang/log.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally
{
namespace agent
{
namespace files
{

namespace
{

const char MAGIC[4] = {'T', 'L', 'Y', 'R'};
const char SAVED_MAGIC[4] = {'T', 'L', 'Y', 'S'};

// Returns the folder part of a path: "a/b" gives "a", "/a" gives "/" and a bare "a" gives ".".
// Both "/" and "." map to themselves, and this is what ends the recursion in makeFolders.
std::string parentOf(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

// Appends v as four bytes, most significant first: 0x01020304 gives the bytes 01 02 03 04.
void putU32(uint32_t v, std::string& out)
{
	out.push_back(char((v >> 24) & 0xff));
	out.push_back(char((v >> 16) & 0xff));
	out.push_back(char((v >> 8) & 0xff));
	out.push_back(char(v & 0xff));
}

// Reads the four bytes starting at at as a big-endian value; the caller must make sure at + 4 does
// not pass the end.
uint32_t getU32(const std::string& in, size_t at)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data()) + at;
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Example: one record "ab" gives the magic, then 00 00 00 02, then "ab", then the checksum of
// "ab". An empty list gives the magic alone.
std::string encodeWithMagic(const char (&magic)[4], const std::vector<std::string>& records)
{
	std::string out(magic, sizeof(magic));
	for (const std::string& record : records)
	{
		putU32(uint32_t(record.size()), out);
		out += record;
		putU32(TallyUtil::dataChecksum(record), out);
	}
	return out;
}

bool decodeWithMagic(const char (&magic)[4], const std::string& bytes, std::vector<std::string>& records, std::string& fault)
{
	records.clear();
	if (bytes.size() < sizeof(magic) || bytes.compare(0, sizeof(magic), magic, sizeof(magic)) != 0)
	{
		fault = "not a record file";
		return false;
	}
	size_t at = sizeof(magic);
	while (at < bytes.size())
	{
		// Fewer than four trailing bytes cannot hold a length, so they count as damage rather than
		// as the end of the data.
		if (bytes.size() - at < 4)
		{
			fault = "a record cut short";
			return false;
		}
		const uint32_t length = getU32(bytes, at);
		at += 4;
		// The first test keeps the substr in range. The second makes sure four checksum bytes
		// follow, and it is written so that neither subtraction can wrap below zero.
		if (length > bytes.size() - at || bytes.size() - at - length < 4)
		{
			fault = "a record length beyond the end";
			return false;
		}
		std::string record = bytes.substr(at, length);
		at += length;
		if (getU32(bytes, at) != TallyUtil::dataChecksum(record))
		{
			fault = "a record checksum mismatch";
			return false;
		}
		at += 4;
		// A record is pushed only after its checksum matches, so on failure records holds exactly
		// the intact ones before the damage.
		records.push_back(std::move(record));
	}
	return true;
}

} // namespace

// Walks up through parentOf until it finds an existing folder, then creates the missing ones from
// the top down. A path that exists but is not a folder gives false.
bool makeFolders(const std::string& path)
{
	if (path.empty())
		return false;
	struct stat st;
	if (stat(path.c_str(), &st) == 0)
		return S_ISDIR(st.st_mode);
	const std::string parent = parentOf(path);
	// parent == path stops the recursion at "/" or ".".
	if (parent != path && !makeFolders(parent))
		return false;
	// EEXIST is accepted because the folder may appear between the stat and the mkdir.
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
	{
		LANG_LOG_WARNING(TALLY_TAG, "Cannot create the folder %s: %s", path.c_str(), std::strerror(errno));
		return false;
	}
	return true;
}

bool exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

bool writeAtomically(const std::string& path, const std::string& bytes)
{
	// savesRefused is checked before anything touches the disk, so a refused path creates no
	// folders either.
	if (io::detail::savesRefused(path) || !makeFolders(parentOf(path)))
		return false;
	try
	{
		io::AtomicFile::save(path, bytes, 0600);
	}
	catch (const std::exception& e)
	{
		LANG_LOG_WARNING(TALLY_TAG, "%s", e.what());
		return false;
	}
	return true;
}

std::optional<std::string> read(const std::string& path, bool* failed)
{
	if (failed)
		*failed = false;
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
	{
		// A missing file (ENOENT) is normal and leaves *failed false; any other open error sets
		// it.
		if (errno != ENOENT && failed)
			*failed = true;
		return std::nullopt;
	}
	std::string bytes;
	struct stat st;
	// Only regular files no bigger than MAX_FILE_BYTES are read. A folder or other special file
	// counts as a failure, not as missing.
	bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MAX_FILE_BYTES;
	if (ok)
	{
		char buffer[65536];
		for (;;)
		{
			// Reads in 64 KiB pieces and retries on EINTR. The size is checked again while reading
			// because the file may have grown since fstat.
			ssize_t n = ::read(fd, buffer, sizeof(buffer));
			if (n < 0 && errno == EINTR)
				continue;
			if (n < 0)
			{
				ok = false;
				break;
			}
			if (n == 0)
				break;
			if (bytes.size() + size_t(n) > size_t(MAX_FILE_BYTES))
			{
				ok = false;
				break;
			}
			bytes.append(buffer, size_t(n));
		}
	}
	close(fd);
	if (!ok)
	{
		if (failed)
			*failed = true;
		return std::nullopt;
	}
	return bytes;
}

bool remove(const std::string& path)
{
	// A file that was already gone counts as removed.
	return unlink(path.c_str()) == 0 || errno == ENOENT;
}

void removeTree(const std::string& path)
{
	struct stat st;
	// lstat does not follow links, so a link to a folder is unlinked rather than walked into.
	// Every error along the way is ignored.
	if (lstat(path.c_str(), &st) != 0)
		return;
	if (S_ISDIR(st.st_mode))
	{
		if (DIR* dir = opendir(path.c_str()))
		{
			while (struct dirent* entry = readdir(dir))
			{
				const std::string name = entry->d_name;
				if (name != "." && name != "..")
					removeTree(path + "/" + name);
			}
			closedir(dir);
		}
		rmdir(path.c_str());
	}
	else
	{
		unlink(path.c_str());
	}
}

void setAside(const std::string& path, const std::string& fault)
{
	const std::string aside = path + ".damaged";
	if (rename(path.c_str(), aside.c_str()) == 0)
		LANG_LOG_WARNING(TALLY_TAG, "The analytics file %s is damaged (%s); moved to %s", path.c_str(), fault.c_str(), aside.c_str());
	else
		LANG_LOG_WARNING(TALLY_TAG, "The analytics file %s is damaged (%s) and cannot be moved aside: %s", path.c_str(),
			fault.c_str(), std::strerror(errno));
}

std::string encodeRecords(const std::vector<std::string>& records)
{
	return encodeWithMagic(MAGIC, records);
}

bool decodeRecords(const std::string& bytes, std::vector<std::string>& records, std::string& fault)
{
	return decodeWithMagic(MAGIC, bytes, records, fault);
}

std::string encodeSavedRecords(const std::vector<SavedRecord>& saved)
{
	std::vector<std::string> records;
	records.reserve(saved.size());
	for (const SavedRecord& entry : saved)
	{
		// Identities are ours and short; one that does not fit is left out (the record is kept).
		const std::string identity = entry.first.size() <= 0xff ? entry.first : std::string();
		// The identity's length goes in a single byte, which is why an identity longer than 255
		// bytes is replaced by an empty one.
		std::string record(1, char(identity.size()));
		record += identity;
		record += entry.second;
		records.push_back(std::move(record));
	}
	return encodeWithMagic(SAVED_MAGIC, records);
}

bool decodeSavedRecords(const std::string& bytes, std::vector<SavedRecord>& saved, std::string& fault)
{
	saved.clear();
	std::vector<std::string> records;
	// A file that starts with the plain magic holds no identities, so each of its records gets an
	// empty one.
	if (bytes.size() >= sizeof(MAGIC) && bytes.compare(0, sizeof(MAGIC), MAGIC, sizeof(MAGIC)) == 0)
	{
		const bool ok = decodeWithMagic(MAGIC, bytes, records, fault);
		for (std::string& record : records)
			saved.emplace_back(std::string(), std::move(record));
		return ok;
	}
	bool ok = decodeWithMagic(SAVED_MAGIC, bytes, records, fault);
	for (std::string& record : records)
	{
		// Example: the bytes 3, a, b, c, R give the identity "abc" and the report "R". A length
		// byte larger than the bytes after it is damage.
		const size_t length = record.empty() ? 0 : size_t(static_cast<unsigned char>(record[0]));
		if (record.empty() || record.size() - 1 < length)
		{
			fault = "a saved session without its identity";
			return false;
		}
		saved.emplace_back(record.substr(1, length), record.substr(1 + length));
	}
	// ok reflects the framing; entries decoded before a framing fault are still returned in saved.
	return ok;
}

} // files
} // agent
} // tally
