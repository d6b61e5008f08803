#include <io/FolderLock.h>
#include <io/IOException.h>
#include <lang/Format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace io
{

namespace
{

/** Takes the lock on the open file: 0, or the error (EWOULDBLOCK while another holder has it). */
int lockFile(int fd)
{
	int result;
	do
		result = ::flock(fd, LOCK_EX | LOCK_NB);
	while (result != 0 && errno == EINTR);
	return result == 0 ? 0 : errno;
}

} // namespace

const char* const FolderLock::FILE_NAME = ".lock";

FolderLock::FolderLock(const std::string& folder) :
	m_path(folder + "/" + FILE_NAME),
	m_fd(-1),
	m_held(false)
{
	// Close-on-exec: a program started later (a browser for a link) must not keep the folder locked.
	int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0)
	{
		const int error = errno;
		// A folder that cannot be written at all: nothing that runs on it can
		// change it. A lock file left by an earlier run is still locked, so a
		// game that holds it (its folder made read-only under it) keeps it.
		const bool folderReadOnly = error == EROFS || (error == EACCES && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT);
		if (!folderReadOnly)
			throw IOException(lang::Format("Cannot open the lock file {0}: {1}", m_path, std::string(std::strerror(error))));
		m_readOnlyReason = std::strerror(error);
		fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
		if (fd < 0)
		{
			// No lock file, and none can be made: no game can hold the folder.
			if (errno == ENOENT)
			{
				m_held = true;
				return;
			}
			// A lock file this user cannot open may be held by another game.
			throw IOException(lang::Format("Cannot open the lock file {0}: {1}", m_path, std::string(std::strerror(errno))));
		}
	}
	const int error = lockFile(fd);
	if (error != 0)
	{
		::close(fd);
		if (error == EWOULDBLOCK)
			return;
		throw IOException(lang::Format("Cannot lock {0}: {1}", m_path, std::string(std::strerror(error))));
	}
	m_fd = fd;
	m_held = true;
}

FolderLock::~FolderLock()
{
	if (m_fd >= 0)
		::close(m_fd);
}

} // io
