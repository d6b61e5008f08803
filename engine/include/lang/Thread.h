#ifndef LANG_THREAD_H
#define LANG_THREAD_H

#include <lang/Object.h>
#include <lang/Functor.h>
#include <functional>
#include <pthread.h>

namespace lang
{

/**
 * A thread running a bound call. Started by the constructor; when the object
 * is destroyed the thread is joined (joinOnDestroy) or detached. A running
 * thread is never stopped. Destroying the object on its own thread detaches
 * (joining itself would deadlock).
 *
 * The call is either a lang::Functor, which borrows its object, or a function
 * object that owns everything it uses (what lang::Job runs: nothing of the
 * starting thread's objects is reached through a borrowed pointer).
 *
 * An exception escaping the call ends the thread: lang::ThreadInterruptedException
 * quietly, any other kind after an ERROR log event with tag "Thread".
 */
class Thread : public Object
{
public:
	/**
	 * Starts a thread running a copy of f's call; f may be destroyed afterwards.
	 * @exception Exception "Creating thread failed".
	 */
	Thread(const Functor& f, bool joinOnDestroy);

	/**
	 * Starts a thread running f, which the thread owns: f is destroyed on the
	 * new thread once it has returned.
	 * @exception Exception "Creating thread failed".
	 */
	Thread(std::function<void()> f, bool joinOnDestroy);

	~Thread() override;

	/** The thread's scheduling priority (0 when there is no thread). */
	int priority() const;

	/** Sets the scheduling priority keeping the policy; ignored where the policy has no priorities. */
	void setPriority(int p);

	/** Gives up the processor. */
	static void yield();

private:
	pthread_t m_thread;
	bool m_started;
	bool m_joinOnDestroy;

	void start(std::function<void()>* call);

	Thread(const Thread&) = delete;
	Thread& operator=(const Thread&) = delete;
};

} // lang

#endif // LANG_THREAD_H
