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
 *
 * A folder that this process cannot write at all (a read-only file system,
 * or no write permission on the folder) is read-only(): the folder is held
 * unless another holder has the lock file already there (opened for reading
 * and locked all the same), since nothing this process runs can change it.
 */
class FolderLock
{
public:
	/** The lock file's name inside the folder. */
	static const char* const FILE_NAME;

	/**
	 * Tries to take the folder's lock; held() tells whether it was taken.
	 * @exception IOException naming the lock file when it cannot be opened or
	 * locked for another reason than another holder or a read-only folder.
	 */
	explicit FolderLock(const std::string& folder);

	/** Releases the lock when held. */
	~FolderLock();

	/** True when this object holds the folder: no other FolderLock has it. */
	bool held() const { return m_held; }

	/** True when this process cannot write in the folder (it may still be held). */
	bool readOnly() const { return !m_readOnlyReason.empty(); }

	/** Why the folder cannot be written ("Read-only file system", "Permission denied"); empty when it can. */
	const std::string& readOnlyReason() const { return m_readOnlyReason; }

	/** The lock file's path. */
	const std::string& path() const { return m_path; }

private:
	std::string m_path;
	std::string m_readOnlyReason;
	int m_fd;
	bool m_held;

	FolderLock(const FolderLock&) = delete;
	FolderLock& operator=(const FolderLock&) = delete;
};

} // io

#endif
