#ifndef TESTS_COMMON_FOLDERSYNCFAILURE_H
#define TESTS_COMMON_FOLDERSYNCFAILURE_H

// Makes fsync of a folder fail with EIO while a FolderSyncFailure is alive,
// as a disk that loses its connection after a rename would. The program's
// own fsync below takes the place of the C library's for every call made
// from the program's code and its static libraries (the engine's, so
// io::AtomicFile's); other files sync as usual.
//
// Include this header in exactly one source of a test program.

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{

struct FolderSyncState
{
	std::atomic<bool> armed{false};
	/** Folder syncs made to fail since the program started. */
	std::atomic<int> failed{0};
};

inline FolderSyncState& folderSyncState()
{
	static FolderSyncState state;
	return state;
}

/** While alive, every fsync of a folder fails with EIO. */
class FolderSyncFailure
{
public:
	FolderSyncFailure() :
		m_before(folderSyncState().failed.load())
	{
		folderSyncState().armed = true;
	}
	~FolderSyncFailure() { folderSyncState().armed = false; }

	/** The folder syncs that failed while this was alive. */
	int failures() const { return folderSyncState().failed.load() - m_before; }

	FolderSyncFailure(const FolderSyncFailure&) = delete;
	FolderSyncFailure& operator=(const FolderSyncFailure&) = delete;

private:
	int m_before;
};

} // namespace testsupport

extern "C" int fsync(int fd)
{
	using Fsync = int (*)(int);
	static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
	struct stat st;
	if (testsupport::folderSyncState().armed && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
	{
		++testsupport::folderSyncState().failed;
		errno = EIO;
		return -1;
	}
	if (!next)
	{
		errno = ENOSYS;
		return -1;
	}
	return next(fd);
}

#endif // TESTS_COMMON_FOLDERSYNCFAILURE_H
