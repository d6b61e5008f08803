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

const char* const FolderLock::FILE_NAME = ".lock";

FolderLock::FolderLock(const std::string& folder) :
	m_path(folder + "/" + FILE_NAME),
	m_fd(-1)
{
	// Close-on-exec: a program started later (a browser for a link) must not keep the folder locked.
	const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0)
		throw IOException(lang::Format("Cannot open the lock file {0}: {1}", m_path, std::string(std::strerror(errno))));
	int result;
	do
		result = ::flock(fd, LOCK_EX | LOCK_NB);
	while (result != 0 && errno == EINTR);
	if (result != 0)
	{
		const int error = errno;
		::close(fd);
		if (error == EWOULDBLOCK)
			return;
		throw IOException(lang::Format("Cannot lock {0}: {1}", m_path, std::string(std::strerror(error))));
	}
	m_fd = fd;
}

FolderLock::~FolderLock()
{
	if (m_fd >= 0)
		::close(m_fd);
}

} // io
