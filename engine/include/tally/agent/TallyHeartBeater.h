#ifndef TALLY_AGENT_TALLYHEARTBEATER_H
#define TALLY_AGENT_TALLYHEARTBEATER_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tally
{
namespace agent
{

/**
 * A repeating timer on a thread of its own: calls its beat at every tick
 * until stopped. stop() wakes the thread at once and waits for it (never
 * call it from the beat).
 */
class TallyHeartBeater
{
public:
	TallyHeartBeater();
	~TallyHeartBeater();

	/** Starts ticking every interval seconds (a running timer is stopped first). */
	void start(double intervalSeconds, std::function<void()> beat);
	void stop();
	bool running() const { return m_thread.joinable(); }

private:
	std::thread m_thread;
	std::mutex m_mutex;
	std::condition_variable m_wake;
	bool m_stop;

	TallyHeartBeater(const TallyHeartBeater&) = delete;
	TallyHeartBeater& operator=(const TallyHeartBeater&) = delete;
};

} // agent
} // tally

#endif // TALLY_AGENT_TALLYHEARTBEATER_H
