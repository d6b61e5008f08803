#ifndef TALLY_AGENT_TALLYARCHIVEWRITER_H
#define TALLY_AGENT_TALLYARCHIVEWRITER_H

// Writes the current-session archive on a thread of its own. Private to the library.

#include <tally/agent/TallySession.h>
#include <lang/Ptr.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace tally
{
namespace agent
{

/**
 * The current session changes at every event; archiving it (building the
 * text, writing, syncing and renaming the file) takes milliseconds, so it
 * is done here, off the caller's thread. The caller hands over a copy of
 * the session; the writer turns it into text and writes it atomically.
 * Operations run in the order given; a write queued behind another write
 * of the same file replaces it (only the newest copy is written).
 */
class TallyArchiveWriter
{
public:
	/** The process's writer (a new one after a fork). */
	static TallyArchiveWriter& instance();

	/** Queues the archive of the session copy to path. */
	void write(const std::string& path, const lang::Ptr<TallySession>& copy);

	/** Queues the removal of path. */
	void remove(const std::string& path);

	/** Waits until everything queued is done. */
	void flush();

private:
	struct Operation
	{
		std::string path;
		lang::Ptr<TallySession> copy; // null: remove
	};

	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::condition_variable m_done;
	std::deque<Operation> m_queue;
	bool m_busy = false;
	bool m_started = false;

	void run();
	void startLocked();
	void enqueue(Operation operation);
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYARCHIVEWRITER_H
