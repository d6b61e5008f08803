#ifndef TESTS_COMMON_RENAMEFAILURE_H
#define TESTS_COMMON_RENAMEFAILURE_H

// Makes rename fail with EIO for targets whose path begins with a given
// text while a RenameFailure is alive, as a disk that refuses one file
// would: the saves of other files go on. The program's own rename below
// takes the place of the C library's for every call made from the
// program's code and its static libraries (the engine's, so
// io::AtomicFile's commit).
//
// Include this header in exactly one source of a test program.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace testsupport
{

struct RenameFailureState
{
	std::mutex mutex;
	std::string prefix; // empty: no rename fails
	std::atomic<int> failed{0};
};

inline RenameFailureState& renameFailureState()
{
	static RenameFailureState state;
	return state;
}

/** While alive, every rename to a path that begins with prefix fails with EIO. */
class RenameFailure
{
public:
	explicit RenameFailure(const std::string& prefix) :
		m_before(renameFailureState().failed.load())
	{
		std::lock_guard<std::mutex> lock(renameFailureState().mutex);
		renameFailureState().prefix = prefix;
	}
	~RenameFailure()
	{
		std::lock_guard<std::mutex> lock(renameFailureState().mutex);
		renameFailureState().prefix.clear();
	}

	/** The renames that failed while this was alive. */
	int failures() const { return renameFailureState().failed.load() - m_before; }

	RenameFailure(const RenameFailure&) = delete;
	RenameFailure& operator=(const RenameFailure&) = delete;

private:
	int m_before;
};

} // namespace testsupport

extern "C" int rename(const char* from, const char* to) noexcept
{
	using Rename = int (*)(const char*, const char*);
	static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
	{
		testsupport::RenameFailureState& state = testsupport::renameFailureState();
		std::lock_guard<std::mutex> lock(state.mutex);
		if (!state.prefix.empty() && to && std::strncmp(to, state.prefix.c_str(), state.prefix.size()) == 0)
		{
			++state.failed;
			errno = EIO;
			return -1;
		}
	}
	if (!next)
	{
		errno = ENOSYS;
		return -1;
	}
	return next(from, to);
}

#endif // TESTS_COMMON_RENAMEFAILURE_H
