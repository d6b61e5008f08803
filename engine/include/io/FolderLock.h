#ifndef IO_FOLDERLOCK_H
#define IO_FOLDERLOCK_H

#include <string>

namespace io
{

/**
 * One process's claim on a folder: an exclusive, non-waiting flock on a
 * lock file inside it (created when missing, never removed). While one
 * FolderLock holds a folder, another one, in this process or in another,
 * does not get it. The lock ends with the object or with the process, also
 * when the process is killed; programs it starts do not inherit it.
 */
class FolderLock
{
public:
	/** The lock file's name inside the folder. */
	static const char* const FILE_NAME;

	/**
	 * Tries to take the folder's lock; held() tells whether it was taken.
	 * @exception IOException naming the lock file when it cannot be opened or locked for another reason than another holder.
	 */
	explicit FolderLock(const std::string& folder);

	/** Releases the lock when held. */
	~FolderLock();

	/** True when this object holds the folder. */
	bool held() const { return m_fd >= 0; }

	/** The lock file's path. */
	const std::string& path() const { return m_path; }

private:
	std::string m_path;
	int m_fd;

	FolderLock(const FolderLock&) = delete;
	FolderLock& operator=(const FolderLock&) = delete;
};

} // io

#endif
