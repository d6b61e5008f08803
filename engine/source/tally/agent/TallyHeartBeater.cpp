/*
 * Runs a callback on a background thread at a fixed interval until stopped. start replaces any
 * running thread, and stop wakes the thread and joins it. The callback runs without m_mutex held,
 * so stop can take the lock while a beat is in progress.
 */
#include <tally/agent/TallyHeartBeater.h>

#include <chrono>

namespace tally
{
namespace agent
{

TallyHeartBeater::TallyHeartBeater() :
	m_stop(false)
{
}

TallyHeartBeater::~TallyHeartBeater()
{
	stop();
}

void TallyHeartBeater::start(double intervalSeconds, std::function<void()> beat)
{
	stop();
	m_stop = false;
	const auto interval = std::chrono::microseconds(int64_t(intervalSeconds * 1e6));
	m_thread = std::thread([this, interval, beat] {
		std::unique_lock<std::mutex> lock(m_mutex);
		for (;;)
		{
			if (m_wake.wait_for(lock, interval, [this] { return m_stop; }))
				return;
			lock.unlock();
			beat();
			lock.lock();
		}
	});
}

void TallyHeartBeater::stop()
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_stop = true;
	}
	m_wake.notify_all();
	if (m_thread.joinable())
		m_thread.join();
}

} // agent
} // tally
