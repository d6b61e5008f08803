#include <io/AtomicFile.h>
#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/log.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io
{

namespace
{

/**
 * A temporary file is named "." + the target's name + this mark + the random
 * part: hidden, and in a form no player's file takes by chance.
 */
const char TEMPORARY_MARK[] = ".flindor-save-";
/** mkostemp's random part. */
const size_t RANDOM_LENGTH = 6;

std::string reasonOf(int error)
{
	return std::strerror(error);
}

std::string folderOf(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

/** Writes all bytes to fd; false with errno set on failure. */
bool writeAll(int fd, const char* data, size_t size)
{
	size_t done = 0;
	while (done < size)
	{
		const ssize_t n = ::write(fd, data + done, size - done);
		if (n < 0)
		{
			if (errno == EINTR)
				continue;
			return false;
		}
		if (n == 0)
		{
			errno = EIO;
			return false;
		}
		done += size_t(n);
	}
	return true;
}

} // namespace

AtomicFile::AtomicFile(const std::string& path, int mode) :
	m_path(path),
	m_fd(-1),
	m_mode(mode),
	m_committed(false)
{
	if (path.empty() || path[path.size() - 1] == '/')
		throw IOException(lang::Format("Cannot save {0}: {1}", path, std::string("the name is not a file name")));
	const size_t slash = path.find_last_of('/');
	const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
	const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
	std::string name = folder + "." + base + TEMPORARY_MARK + std::string(RANDOM_LENGTH, 'X');
	m_fd = mkostemp(&name[0], O_CLOEXEC);
	if (m_fd < 0)
		throw IOException(lang::Format("Cannot save {0}: {1}", path, reasonOf(errno)));
	m_temporary = name;
	if (fchmod(m_fd, mode_t(m_mode)) != 0)
	{
		const int error = errno;
		discard();
		throw IOException(lang::Format("Cannot save {0}: {1}", path, reasonOf(error)));
	}
}

AtomicFile::~AtomicFile()
{
	if (!m_committed)
		discard();
}

void AtomicFile::discard()
{
	if (m_fd >= 0)
	{
		::close(m_fd);
		m_fd = -1;
	}
	if (!m_temporary.empty())
	{
		::unlink(m_temporary.c_str());
		m_temporary.clear();
	}
}

void AtomicFile::fail(const std::string& reason)
{
	discard();
	throw IOException(lang::Format("Cannot save {0}: {1}", m_path, reason));
}

void AtomicFile::write(const void* data, int count)
{
	if (count <= 0)
		return;
	if (m_committed || m_fd < 0 || !m_failure.empty())
	{
		const std::string reason = m_committed ? "the file is already saved" : (m_failure.empty() ? "the save was abandoned" : m_failure);
		throw IOException(lang::Format("Failed to write {1} bytes to {0}: {2}", m_path, count, reason));
	}
	if (!writeAll(m_fd, static_cast<const char*>(data), size_t(count)))
	{
		m_failure = reasonOf(errno);
		throw IOException(lang::Format("Failed to write {1} bytes to {0}: {2}", m_path, count, m_failure));
	}
}

void AtomicFile::commit()
{
	if (m_committed)
		return;
	if (m_fd < 0)
		fail("the save was abandoned");
	if (!m_failure.empty())
		fail("a write failed: " + m_failure);
	if (::fsync(m_fd) != 0)
		fail(reasonOf(errno));
	const int fd = m_fd;
	m_fd = -1;
	if (::close(fd) != 0)
		fail(reasonOf(errno));
	if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
		fail(reasonOf(errno));
	m_temporary.clear();
	m_committed = true;

	// The rename reaches the disk only with the folder.
	const std::string folder = folderOf(m_path);
	const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	int error = dir < 0 ? errno : 0;
	if (dir >= 0)
	{
		// Some file systems cannot sync a folder (EINVAL): nothing more can be done there.
		if (::fsync(dir) != 0 && errno != EINVAL)
			error = errno;
		::close(dir);
	}
	// The new content is in place and every reader sees it: the save counts as
	// done (a caller that undid its effect now would disagree with the file).
	// Only a power cut before the folder reaches the disk could bring back the
	// old content, which is worth a warning, not a failure.
	if (error != 0)
		LANG_LOG_WARNING("io", "Saved %s, but its folder could not be synced: %s", m_path.c_str(), reasonOf(error).c_str());
}

std::string AtomicFile::toString() const
{
	return m_path;
}

void AtomicFile::save(const std::string& path, const void* data, size_t size, int mode)
{
	AtomicFile file(path, mode);
	const char* bytes = static_cast<const char*>(data);
	while (size > 0)
	{
		const int chunk = size > (1u << 30) ? (1 << 30) : int(size);
		file.write(bytes, chunk);
		bytes += chunk;
		size -= size_t(chunk);
	}
	file.commit();
}

void AtomicFile::save(const std::string& path, const std::string& bytes, int mode)
{
	save(path, bytes.data(), bytes.size(), mode);
}

bool AtomicFile::isTemporaryName(const std::string& fileName)
{
	const size_t markLength = sizeof(TEMPORARY_MARK) - 1;
	// ".", at least one character of the target's name, the mark, the random part.
	if (fileName.size() < 2 + markLength + RANDOM_LENGTH || fileName[0] != '.')
		return false;
	const size_t mark = fileName.size() - RANDOM_LENGTH - markLength;
	if (fileName.compare(mark, markLength, TEMPORARY_MARK) != 0)
		return false;
	for (size_t i = fileName.size() - RANDOM_LENGTH; i < fileName.size(); ++i)
	{
		const char c = fileName[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
			return false;
	}
	return true;
}

int AtomicFile::removeLeftovers(const std::string& folder, bool subfolders)
{
	DIR* dir = opendir(folder.c_str());
	if (!dir)
		return 0;
	int removed = 0;
	while (struct dirent* entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		if (name == "." || name == "..")
			continue;
		const std::string path = folder + "/" + name;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode))
		{
			if (subfolders)
				removed += removeLeftovers(path, true);
		}
		else if (S_ISREG(st.st_mode) && isTemporaryName(name) && ::unlink(path.c_str()) == 0)
			++removed;
	}
	closedir(dir);
	return removed;
}

} // io
