/*
 * Handles SIGINT and SIGTERM in two stages. The first signal only records itself and posts a
 * semaphore; a watchdog thread waiting on it runs the wake callback, then allows a grace period
 * before exiting the process itself. A second signal exits at once from inside the handler. All
 * state lives in file-level globals, which the constructor resets, so only one instance can work
 * at a time.
 */
#include <framework/linux/QuitSignals.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <semaphore.h>
#include <unistd.h>

namespace framework
{

namespace
{

// Entry i pairs with g_previous[i], which keeps the action replaced for SIGNALS[i].
const int SIGNALS[] = {SIGINT, SIGTERM};

std::atomic<int> g_count(0);
std::atomic<int> g_signal(0);
std::atomic<bool> g_stopping(false);
sem_t g_semaphore;
struct sigaction g_previous[2];

/** Writes the text to standard error with async-signal-safe calls only. */
void say(const char* text)
{
	ssize_t ignored = ::write(2, text, std::strlen(text));
	(void)ignored;
}

[[noreturn]] void endNow(int signal)
{
	// The exit status is 128 plus the signal number, e.g. 130 for SIGINT (2). _exit, unlike exit,
	// may be called from a signal handler.
	_exit(128 + signal);
}

void onSignal(int signal)
{
	// Saved and restored so the interrupted code sees its own errno.
	const int saved = errno;
	// fetch_add lets only the first signal post; every later one takes the else branch.
	if (g_count.fetch_add(1) == 0)
	{
		g_signal.store(signal);
		sem_post(&g_semaphore);
	}
	else
	{
		say("Second quit signal: ending at once\n");
		endNow(signal);
	}
	errno = saved;
}

/** Waits for the semaphore until the deadline; false at the deadline. */
bool waitUntil(const timespec& deadline)
{
	for (;;)
	{
		// Any failure other than a timeout, such as EINTR, waits again for the same deadline.
		if (sem_timedwait(&g_semaphore, &deadline) == 0)
			return true;
		if (errno == ETIMEDOUT)
			return false;
	}
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> wake, int graceMillis) :
	m_wake(std::move(wake)),
	m_graceMillis(graceMillis)
{
	g_count.store(0);
	g_signal.store(0);
	g_stopping.store(false);
	// Set up before the handlers exist, since onSignal posts to it.
	sem_init(&g_semaphore, 0, 0);
	m_watchdog = std::thread(&QuitSignals::watch, this);
	for (size_t i = 0; i < sizeof(SIGNALS) / sizeof(SIGNALS[0]); ++i)
	{
		struct sigaction action;
		std::memset(&action, 0, sizeof(action));
		action.sa_handler = &onSignal;
		sigemptyset(&action.sa_mask);
		// System calls go on after the handler: the loop sees the request itself.
		action.sa_flags = SA_RESTART;
		sigaction(SIGNALS[i], &action, &g_previous[i]);
	}
}

QuitSignals::~QuitSignals()
{
	// Handlers are restored first, so no signal posts after the stop post below.
	for (size_t i = 0; i < sizeof(SIGNALS) / sizeof(SIGNALS[0]); ++i)
		sigaction(SIGNALS[i], &g_previous[i], nullptr);
	g_stopping.store(true);
	// Wakes the watchdog in either wait; it sees g_stopping and returns.
	sem_post(&g_semaphore);
	m_watchdog.join();
	sem_destroy(&g_semaphore);
}

bool QuitSignals::requested()
{
	return g_count.load() > 0;
}

void QuitSignals::clearWake()
{
	// Takes the same mutex as watch, so the callback is never cleared while it runs.
	std::lock_guard<std::mutex> lock(m_wakeMutex);
	m_wake = nullptr;
}

void QuitSignals::watch()
{
	while (sem_wait(&g_semaphore) != 0)
	{
	}
	if (g_stopping.load())
		return;
	{
		std::lock_guard<std::mutex> lock(m_wakeMutex);
		if (m_wake)
			m_wake();
	}
	timespec deadline;
	// CLOCK_REALTIME, because sem_timedwait measures its deadline on that clock.
	clock_gettime(CLOCK_REALTIME, &deadline);
	deadline.tv_sec += m_graceMillis / 1000;
	// For 2500 ms this adds 2 s and 500000000 ns; a sum of one second or more carries into tv_sec.
	deadline.tv_nsec += long(m_graceMillis % 1000) * 1000000L;
	if (deadline.tv_nsec >= 1000000000L)
	{
		deadline.tv_sec += 1;
		deadline.tv_nsec -= 1000000000L;
	}
	// Only the destructor's post, seen together with g_stopping, prevents the forced exit.
	if (waitUntil(deadline) && g_stopping.load())
		return;
	if (g_stopping.load())
		return;
	char text[128];
	std::snprintf(text, sizeof(text), "The program did not quit within %d ms of signal %d: ending it\n", m_graceMillis, g_signal.load());
	say(text);
	endNow(g_signal.load());
}

} // framework
