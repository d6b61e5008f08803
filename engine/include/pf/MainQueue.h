#ifndef PF_MAINQUEUE_H
#define PF_MAINQUEUE_H

#include <cstddef>
#include <functional>

namespace pf
{

/**
 * The main thread's queue of deferred work: the platform services post the
 * outcomes of their requests here, and the game's frame delivers them once
 * per frame by poll(), on the main thread. So an outcome never arrives
 * inside the call that caused it.
 *
 * Each task carries its owner (any address, usually the service object that
 * posted it); an owner going away cancels its tasks, so nothing reaches an
 * object that no longer exists.
 *
 * post() and cancel() may be called from any thread, poll() only from the
 * main thread.
 */
class MainQueue
{
public:
	typedef std::function<void()> Task;

	/** Appends the task; it runs at a later poll(). */
	static void post(const void* owner, Task task);

	/**
	 * Runs, in order, the tasks that were queued when the call began; tasks
	 * posted meanwhile wait for the next poll. A task that throws ends the
	 * poll with its exception; the tasks after it stay queued. Returns the
	 * number of tasks run.
	 */
	static int poll();

	/** Drops every queued task of the owner (also one not yet reached by a running poll). */
	static void cancel(const void* owner);

	/** The number of queued tasks. */
	static size_t pending();

	/** The number of queued tasks of the owner. */
	static size_t pending(const void* owner);
};

} // pf

#endif // PF_MAINQUEUE_H
