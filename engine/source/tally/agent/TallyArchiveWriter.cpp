/*
 * Runs one background thread that drains a queue of archive writes and removals, started at the
 * first enqueue. Callers queue operations under the mutex. run pops one at a time, marks itself
 * busy and does the file work with the lock released, then signals m_done. flush returns once the
 * queue is empty and nothing is in progress. If no thread can be started, the operation runs on
 * the caller's thread instead.
 */
#include "TallyArchiveWriter.h"
#include "TallyFiles.h"
#include <lang/log.h>

#include <thread>
#include <unistd.h>

namespace tally
{
namespace agent
{

TallyArchiveWriter& TallyArchiveWriter::instance()
{
	// Made once per process and never destroyed: its thread waits on it to the end.
	static std::mutex creation;
	static TallyArchiveWriter* writer = nullptr;
	static pid_t owner = 0;
	std::lock_guard<std::mutex> lock(creation);
	// A forked child has no writer thread, so a changed process id makes a new writer.
	if (!writer || owner != getpid())
	{
		writer = new TallyArchiveWriter();
		owner = getpid();
	}
	return *writer;
}

void TallyArchiveWriter::startLocked()
{
	if (m_started)
		return;
	try
	{
		std::thread(&TallyArchiveWriter::run, this).detach();
		// Set only once the thread exists; after a failed start it stays false, and the next
		// enqueue tries again.
		m_started = true;
	}
	catch (const std::exception& e)
	{
		LANG_LOG_WARNING(TALLY_TAG, "The analytics archive is written on the calling thread: %s", e.what());
	}
}

void TallyArchiveWriter::enqueue(Operation operation)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	startLocked();
	if (!m_started)
	{
		// No thread: the work is done here.
		lock.unlock();
		if (operation.copy)
			files::writeAtomically(operation.path, operation.copy->archive());
		else
			files::remove(operation.path);
		return;
	}
	// Three writes of one file queued while the thread is busy collapse into one write of the
	// newest copy; removals are never merged.
	if (operation.copy && !m_queue.empty() && m_queue.back().copy && m_queue.back().path == operation.path)
		m_queue.back().copy = operation.copy;
	else
		m_queue.push_back(operation);
	m_wake.notify_one();
}

void TallyArchiveWriter::write(const std::string& path, const lang::Ptr<TallySession>& copy)
{
	enqueue(Operation{path, copy});
}

void TallyArchiveWriter::remove(const std::string& path)
{
	enqueue(Operation{path, nullptr});
}

void TallyArchiveWriter::flush()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	// An empty queue alone is not enough: the thread may be mid-write with the lock released.
	m_done.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void TallyArchiveWriter::run()
{
	std::unique_lock<std::mutex> lock(m_mutex);
	for (;;)
	{
		m_wake.wait(lock, [this] { return !m_queue.empty(); });
		Operation operation = m_queue.front();
		m_queue.pop_front();
		m_busy = true;
		lock.unlock();
		try
		{
			if (operation.copy)
				files::writeAtomically(operation.path, operation.copy->archive());
			else
				files::remove(operation.path);
		}
		catch (const std::exception& e)
		{
			TallyUtil::handleException(e);
		}
		// The copy is dropped before the lock is retaken, so no session copy is held while waiting
		// for the next operation.
		operation.copy = nullptr;
		lock.lock();
		m_busy = false;
		m_done.notify_all();
	}
}

} // agent
} // tally
