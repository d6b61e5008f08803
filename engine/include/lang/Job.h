#ifndef LANG_JOB_H
#define LANG_JOB_H

#include <lang/CancelToken.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace lang
{

namespace detail
{

/** @exception Exception "The job's result has not arrived". */
[[noreturn]] void throwJobResultNotArrived();

/** What a job's thread and its owner share, apart from the result. */
class JobStateBase : public Object
{
public:
	/** Cancelled when the owner lets go of the job. */
	CancelToken token;

	/** Set by the job's thread once the result or the failure is stored; nothing of the state is written after it. */
	std::atomic<bool> finished{false};

	/** The exception that ended the work, if any, and its message. */
	std::exception_ptr failure;
	std::string error;

	/** Runs the work on the calling thread, keeps its result or its exception, then sets finished. */
	void run();

	/** Starts a thread running run() on state, joined when the returned object is released. */
	static Ptr<Thread> start(const Ptr<JobStateBase>& state);

protected:
	/** Calls the work and stores its result. */
	virtual void execute() = 0;
};

template<class T>
class JobState : public JobStateBase
{
public:
	std::optional<T> result;
};

template<class T, class F>
class JobWork : public JobState<T>
{
public:
	explicit JobWork(F&& work) :
		m_work(std::move(work))
	{}

protected:
	void execute() override { this->result.emplace(m_work(static_cast<const CancelToken&>(this->token))); }

private:
	F m_work;
};

} // detail

/**
 * Work done on a thread of its own, and the box its result arrives in.
 *
 * start() takes a function object returning a T from a const CancelToken&;
 * the job keeps that function object, so whatever it captured is the job's
 * own: capture copies of the inputs (strings, numbers, byte arrays), never
 * `this` or a pointer into an object of the starting thread. The function
 * runs once on the job's thread and writes nothing but its result.
 *
 * The owner polls the box, typically once per frame from its update:
 *
 *     if (m_fetch.poll())
 *     {
 *         if (m_fetch.failed())
 *             report(m_fetch.error());
 *         else
 *             use(m_fetch.value());
 *         m_fetch.cancel(); // or keep the box until the next start
 *     }
 *
 * The result is seen only through poll(), on the polling thread, after the
 * job's thread has ended. An exception escaping the work arrives as a
 * failure: failed() is true, error() its message, value() rethrows it.
 *
 * Dropping the box (destroying it, cancel(), or assigning another job to it)
 * cancels the job's token and waits for the job's thread to end; the work
 * and its result are destroyed on the owner's thread. A job that runs long
 * must watch its token for this to be quick; net::HttpRequest given the
 * token aborts its transfer within a fraction of a second.
 *
 * A Job is moved, not copied. One thread at a time uses it.
 */
template<class T>
class Job
{
	static_assert(!std::is_void<T>::value && !std::is_reference<T>::value,
		"a job returns a value (use bool for work without a result)");

public:
	/** An empty box: no job. */
	Job() noexcept :
		m_done(false)
	{}

	/**
	 * Starts work(token) on a thread of its own.
	 * @exception Exception "Creating thread failed".
	 */
	template<class F>
	static Job start(F work)
	{
		typedef typename std::decay<F>::type Work;
		static_assert(std::is_convertible<decltype(std::declval<Work&>()(std::declval<const CancelToken&>())), T>::value,
			"the work of a Job<T> takes a const lang::CancelToken& and returns a T");
		Ptr<detail::JobState<T>> state = new detail::JobWork<T, Work>(std::move(work));
		Job job;
		job.m_thread = detail::JobStateBase::start(state);
		job.m_state = state;
		return job;
	}

	Job(Job&& other) noexcept :
		m_state(std::move(other.m_state)),
		m_thread(std::move(other.m_thread)),
		m_done(other.m_done)
	{
		other.m_done = false;
	}

	/** Cancels the job held so far (see cancel()), then takes other's. */
	Job& operator=(Job&& other) noexcept
	{
		if (this != &other)
		{
			cancel();
			m_state = std::move(other.m_state);
			m_thread = std::move(other.m_thread);
			m_done = other.m_done;
			other.m_done = false;
		}
		return *this;
	}

	/** Cancels the job (see cancel()). */
	~Job() { cancel(); }

	/** True while the box holds a job, running or finished. */
	bool valid() const noexcept { return m_state != nullptr; }

	/**
	 * True once the job has finished and its thread has ended: then failed(),
	 * error() and value() tell the outcome. False while it runs, and for an empty box.
	 */
	bool poll()
	{
		if (!m_state)
			return false;
		if (!m_done)
		{
			if (!m_state->finished.load(std::memory_order_acquire))
				return false;
			m_thread = nullptr; // the thread is past its last use of the state: joined at once
			m_done = true;
		}
		return true;
	}

	/** True when poll() has told that the work ended by an exception. */
	bool failed() const noexcept { return m_done && m_state->failure != nullptr; }

	/** The message of the exception that ended the work ("unknown exception" for one of no standard type); empty unless failed(). */
	const std::string& error() const noexcept
	{
		static const std::string none;
		return failed() ? m_state->error : none;
	}

	/**
	 * The result, once poll() has returned true. Rethrows the work's own
	 * exception when it failed.
	 * @exception Exception "The job's result has not arrived" before that.
	 */
	T& value()
	{
		if (!m_done)
			detail::throwJobResultNotArrived();
		if (m_state->failure)
			std::rethrow_exception(m_state->failure);
		return *m_state->result;
	}

	/**
	 * Empties the box: cancels the job's token, waits for its thread to end
	 * and drops the work and its result. Nothing for an empty box.
	 */
	void cancel() noexcept
	{
		if (m_state)
			m_state->token.cancel();
		m_thread = nullptr;
		m_state = nullptr;
		m_done = false;
	}

private:
	Ptr<detail::JobState<T>> m_state;
	Ptr<Thread> m_thread;
	bool m_done;

	Job(const Job&) = delete;
	Job& operator=(const Job&) = delete;
};

} // lang

#endif // LANG_JOB_H
