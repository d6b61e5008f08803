#ifndef FRAMEWORK_LINUX_QUITSIGNALS_H
#define FRAMEWORK_LINUX_QUITSIGNALS_H

#include <functional>
#include <mutex>
#include <thread>

namespace framework
{

/**
 * SIGINT and SIGTERM while the host runs. The first signal asks the
 * program to quit: requested() turns true, which the frame loop checks, and
 * the wake function runs (on a thread of this object, never in the signal
 * handler) so that a loop waiting for events sees the request at once. When
 * the program has not ended after the grace time (a script or a library
 * call that hangs), or at a second signal, the process ends at once with
 * status 128 + the signal's number. Files are saved through io::AtomicFile,
 * so ending at any moment leaves no half-written file.
 *
 * One object at a time; it installs its handlers when made and puts the
 * previous ones back when destroyed.
 */
class QuitSignals
{
public:
	/** The grace time after the first signal, in milliseconds. */
	static const int GRACE_MILLIS = 3000;

	explicit QuitSignals(std::function<void()> wake, int graceMillis = GRACE_MILLIS);
	~QuitSignals();

	/** True once a signal asked the program to quit (until the next object is made). */
	static bool requested();

	/** The wake function is not called any more (before what it reaches goes away). */
	void clearWake();

private:
	std::function<void()> m_wake;
	std::mutex m_wakeMutex;
	int m_graceMillis;
	std::thread m_watchdog;

	void watch();

	QuitSignals(const QuitSignals&) = delete;
	QuitSignals& operator=(const QuitSignals&) = delete;
};

} // framework

#endif // FRAMEWORK_LINUX_QUITSIGNALS_H
