/*
 * Runs a callable on a new pthread. Each constructor wraps its callable in a heap std::function
 * that threadEntry takes over, so the call outlives the Thread object; exceptions escaping it are
 * logged, or dropped for interruption, and never reach pthread. The destructor joins or detaches
 * by joinOnDestroy, and the priority calls read or set the scheduling priority within the thread's
 * current policy.
 */
#include <lang/Thread.h>
#include <lang/Exception.h>
#include <lang/ThreadInterruptedException.h>
#include <lang/log.h>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <sched.h>

namespace lang
{

namespace
{

void* threadEntry(void* arg)
{
	// The thread owns its call; the Thread object never touches it.
	std::unique_ptr<std::function<void()>> func(static_cast<std::function<void()>*>(arg));
	try
	{
		(*func)();
	}
	catch (abi::__forced_unwind&)
	{
		// Thread cancellation and pthread_exit unwind through here; they must go on.
		throw;
	}
	catch (ThreadInterruptedException&)
	{
	}
	catch (Throwable& e)
	{
		log::log("Thread", __FILE__, __func__, __LINE__, log::ERROR, "Thread ended by exception: %s", e.what());
	}
	catch (std::exception& e)
	{
		log::log("Thread", __FILE__, __func__, __LINE__, log::ERROR, "Thread ended by exception: %s", e.what());
	}
	catch (...)
	{
		log::log("Thread", __FILE__, __func__, __LINE__, log::ERROR, "Thread ended by an unknown exception");
	}
	return nullptr;
}

} // namespace

Thread::Thread(const Functor& f, bool joinOnDestroy) :
	m_thread(),
	m_started(false),
	m_joinOnDestroy(joinOnDestroy)
{
	Functor copy(f);
	// The functor is copied into a mutable lambda so calling it may change its own copy.
	start(new std::function<void()>([copy]() mutable { copy(); }));
}

Thread::Thread(std::function<void()> f, bool joinOnDestroy) :
	m_thread(),
	m_started(false),
	m_joinOnDestroy(joinOnDestroy)
{
	start(new std::function<void()>(std::move(f)));
}

void Thread::start(std::function<void()>* call)
{
	// When creation fails no thread owns the call, so it is deleted here.
	if (pthread_create(&m_thread, nullptr, threadEntry, call) != 0)
	{
		delete call;
		throw Exception(Format("Creating thread failed"));
	}
	m_started = true;
}

Thread::~Thread()
{
	if (!m_started)
		return;
	// A thread whose Thread object dies on itself cannot join itself, so it is detached instead.
	if (m_joinOnDestroy && !pthread_equal(m_thread, pthread_self()))
		pthread_join(m_thread, nullptr);
	else
		pthread_detach(m_thread);
	m_started = false;
}

int Thread::priority() const
{
	if (!m_started)
		return 0;
	int policy = 0;
	sched_param param = {};
	// On failure, or before start, the priority reads as 0.
	if (pthread_getschedparam(m_thread, &policy, &param) != 0)
		return 0;
	return param.sched_priority;
}

void Thread::setPriority(int p)
{
	if (!m_started)
		return;
	int policy = 0;
	sched_param param = {};
	if (pthread_getschedparam(m_thread, &policy, &param) != 0)
		return;
	// Only the priority changes; the policy stays, and a refused setting is ignored.
	param.sched_priority = p;
	pthread_setschedparam(m_thread, policy, &param);
}

void Thread::yield()
{
	sched_yield();
}

} // lang
