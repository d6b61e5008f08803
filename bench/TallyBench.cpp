// The analytics library's costs on the main thread: logging an event (which
// archives the whole current session, synced) and building a report.

#include <tally/agent/Tally.h>
#include <tally/agent/TallySession.h>
#include <tally/agent/TallyUtil.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace tally::agent;

namespace
{

std::string scratchFolder()
{
	char path[] = "/tmp/tally-bench-XXXXXX";
	return mkdtemp(path) ? std::string(path) : std::string("/tmp");
}

/** A current session holding events events of ten parameters each. */
lang::Ptr<TallySession> fullSession(int events)
{
	lang::Ptr<TallySession> s = new TallySession("BENCHKEY", "1.0");
	Parameters p;
	for (int i = 0; i < Tally::MAX_EVENT_PARAMETERS; ++i)
		p["parameter " + std::to_string(i)] = "a value of some length";
	for (int i = 0; i < events; ++i)
		s->recordEvent("event " + std::to_string(i % 50), p);
	return s;
}

void BM_LogEventArchivesTheSession(benchmark::State& state)
{
	const std::string folder = scratchFolder();
	TallyUtil::setDataFolder(folder);
	TallySession::createActiveTallySession("BENCHKEY");
	lang::Ptr<TallySession> s = fullSession(int(state.range(0)));
	TallySession::setCurrentSession(s);
	s->setEventLoggingEnabled(false); // the session keeps its size
	const bool waitForTheWrite = state.range(1) != 0;
	for (auto _ : state)
	{
		s->recordEvent("event 1", std::nullopt);
		if (waitForTheWrite)
			TallySession::flushArchive();
	}
	TallySession::flushArchive();
	state.counters["archive bytes"] = double(s->archive().size());
	TallySession::setCurrentSession(nullptr);
	std::system(("rm -rf '" + folder + "'").c_str());
}
// Events in the session; 0: the caller's cost (the writer keeps only the newest copy), 1: each archive written and synced.
BENCHMARK(BM_LogEventArchivesTheSession)
	->Args({1, 0})
	->Args({1000, 0})
	->Args({1, 1})
	->Args({100, 1})
	->Args({1000, 1})
	->Unit(benchmark::kMicrosecond);

void BM_EnvelopeOfFiftySessions(benchmark::State& state)
{
	const std::string folder = scratchFolder();
	TallyUtil::setDataFolder(folder);
	TallySession::setPasteboardFolder(folder + "/shared");
	TallySession::createActiveTallySession("BENCHKEY");
	const std::string record = *fullSession(int(state.range(0)))->data();
	const std::vector<TallySession::Item> items(50, record);
	size_t bytes = 0;
	for (auto _ : state)
		bytes = TallySession::dataForSessions(items).size();
	state.counters["report bytes"] = double(bytes);
	std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_EnvelopeOfFiftySessions)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
