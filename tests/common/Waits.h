#ifndef TESTS_COMMON_WAITS_H
#define TESTS_COMMON_WAITS_H

// How long a test waits for what happens outside its own steps: a helper
// process or a local server starting, a background thread's event, a child
// ending. Long enough for a machine busy with other work; a wait still ends
// as soon as its event comes, so a quick machine never waits it out. A real
// hang fails after it, well within CTest's time-out, and the test says what
// it waited for. (A window in which something must not happen is not such a
// wait: it keeps its own length.)

#include <chrono>
#include <functional>
#include <thread>

namespace testwait
{

/** The longest a test waits for an event. */
constexpr std::chrono::seconds LIMIT(30);
constexpr int LIMIT_MS = 30000;
constexpr double LIMIT_SECONDS = 30.0;

/** When a wait that begins now gives up. */
inline std::chrono::steady_clock::time_point deadline(std::chrono::steady_clock::duration limit = LIMIT)
{
	return std::chrono::steady_clock::now() + limit;
}

/** Whether the deadline is still ahead. */
inline bool before(std::chrono::steady_clock::time_point end)
{
	return std::chrono::steady_clock::now() < end;
}

/** Checks done() every pause until it holds (true) or the limit has passed (false). */
inline bool until(const std::function<bool()>& done, std::chrono::milliseconds pause = std::chrono::milliseconds(5),
	std::chrono::steady_clock::duration limit = LIMIT)
{
	const auto end = deadline(limit);
	while (!done())
	{
		if (!before(end))
			return done();
		std::this_thread::sleep_for(pause);
	}
	return true;
}

} // namespace testwait

#endif // TESTS_COMMON_WAITS_H
