#include <lang/Job.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <cxxabi.h>

namespace lang
{
namespace detail
{

void throwJobResultNotArrived()
{
	throw Exception(Format("The job's result has not arrived"));
}

void JobStateBase::run()
{
	try
	{
		execute();
	}
	catch (abi::__forced_unwind&)
	{
		// Thread cancellation and pthread_exit unwind through here; they must go on.
		throw;
	}
	catch (const std::exception& e)
	{
		failure = std::current_exception();
		error = e.what();
	}
	catch (...)
	{
		failure = std::current_exception();
		error = "unknown exception";
	}
	finished.store(true, std::memory_order_release);
}

Ptr<Thread> JobStateBase::start(const Ptr<JobStateBase>& state)
{
	// The thread holds the state by reference count; its owner joins the
	// thread before letting go of its own reference.
	Ptr<JobStateBase> shared = state;
	return new Thread([shared]() { shared->run(); }, true);
}

} // detail
} // lang
