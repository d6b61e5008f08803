// Local notifications on the main thread: a frame whose script schedules
// 1000 notifications, then the frame's poll of the service. The schedule
// is written by the scheduler's own thread, outside the timed part.

#include <io/detail/detail.h>
#include <pf/LocalNotifications.h>
#include <pf/UserDefaults.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{

std::string scratchFolder()
{
	char path[] = "/tmp/notification-bench-XXXXXX";
	return mkdtemp(path) ? std::string(path) : std::string("/tmp");
}

void BM_AddNotificationAfterInOneFrame(benchmark::State& state)
{
	const std::string folder = scratchFolder();
	io::detail::setAppdataPath(folder);
	pf::UserDefaults::standard().remove("notifications");
	const int calls = int(state.range(0));
	std::vector<std::string> names;
	for (int i = 0; i < calls; ++i)
		names.push_back("event " + std::to_string(i));
	for (auto _ : state)
	{
		// A fresh service each round (its end writes the schedule, untimed).
		state.PauseTiming();
		lang::Ptr<pf::LocalNotifications> notifications = new pf::LocalNotifications();
		state.ResumeTiming();
		for (int i = 0; i < calls; ++i)
			notifications->addNotificationAfter(names[i], 3600.0f + float(i), "Your reward is ready");
		notifications->checkForNotifications();
		state.PauseTiming();
		notifications = nullptr;
		state.ResumeTiming();
	}
	state.counters["calls"] = calls;
	std::system(("rm -rf '" + folder + "'").c_str());
}
// Calls in the frame: the figure is the main thread's cost of the whole frame's calls and its poll.
BENCHMARK(BM_AddNotificationAfterInOneFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
