#ifndef IO_ATOMICFILE_H
#define IO_ATOMICFILE_H

#include <io/OutputStream.h>
#include <cstddef>
#include <string>

namespace io
{

/**
 * Replaces one file atomically; every file the system saves goes through it.
 *
 * The data goes to a temporary file of its own in the target's folder
 * (".<name>.flindor-save-" and six random characters, made with mkostemp),
 * so two writers, in one process or in two, never share a temporary file.
 * commit() syncs the temporary file, closes it, renames it over the target
 * and syncs the folder. Until commit() returns the target keeps its previous
 * content, and no reader ever sees a partial file under the target's name.
 *
 * A writer destroyed without a successful commit() only removes its
 * temporary file: forgetting commit(), or leaving by an exception, loses the
 * new data and never the old.
 *
 * Failures throw io::IOException naming the target and the reason in words
 * (strerror), e.g. "Cannot save /docs/settings.lua: No space left on
 * device". A writer is used by one thread at a time.
 */
class AtomicFile : public OutputStream
{
public:
	/**
	 * Creates the temporary file beside path (which is used as given: no
	 * root is applied). mode is the permission the saved file gets.
	 * @exception IOException "Cannot save {0}: {1}" when the temporary file cannot be made.
	 */
	explicit AtomicFile(const std::string& path, int mode = 0644);

	/** Removes the temporary file unless commit() succeeded. */
	~AtomicFile() override;

	/**
	 * Adds the bytes to the temporary file.
	 * @exception IOException "Failed to write {1} bytes to {0}: {2}"; the writer can no longer commit.
	 */
	void write(const void* data, int count) override;

	/**
	 * Makes the written bytes the target's content: fsync, close, rename,
	 * fsync of the folder. On failure the temporary file is removed and the
	 * target keeps its previous content. Once the rename is done the save
	 * has happened: a folder that cannot be synced afterwards is logged as a
	 * WARNING and commit() returns normally, so callers never undo what the
	 * file already says. A second call does nothing.
	 * @exception IOException "Cannot save {0}: {1}" with the target and the reason.
	 */
	void commit();

	/** True once commit() has put the data in place. */
	bool committed() const { return m_committed; }

	/** The target's path. */
	std::string toString() const override;

	/** The temporary file's path. */
	const std::string& temporaryPath() const { return m_temporary; }

	/** Saves the bytes as the whole content of path: write and commit. */
	static void save(const std::string& path, const void* data, size_t size, int mode = 0644);
	static void save(const std::string& path, const std::string& bytes, int mode = 0644);

	/** True for a file name that a writer uses for its temporary files. */
	static bool isTemporaryName(const std::string& fileName);

	/**
	 * Removes the temporary files that writers of an ended process left in
	 * the folder (a crash or a kill between the creation and the commit),
	 * and in its subfolders when subfolders is true. Only files named as a
	 * writer names them are touched, and only for a folder that no other
	 * process writes to. Returns the number removed.
	 */
	static int removeLeftovers(const std::string& folder, bool subfolders = false);

private:
	std::string m_path;
	std::string m_temporary;
	int m_fd;
	int m_mode;
	bool m_committed;
	/** What went wrong in a write; the writer cannot commit afterwards. */
	std::string m_failure;
	/** Closes and removes the temporary file. */
	void discard();
	[[noreturn]] void fail(const std::string& reason);
};

} // io

#endif
