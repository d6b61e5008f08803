// Saves killed with SIGKILL at random moments: the driver program saves one
// kind of file in a loop with growing content and tells each completed save;
// after each kill the file must read back, with the program's own reader, as
// exactly the last save it told of or the one after it (done but not yet
// told), never older, torn or mixed. ROBUST_KILLS sets the kills per kind
// (10 by default; the long run asks for 200).

#include "RobustSupport.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace
{

struct Outcome
{
	int kills = 0;
	/** Kills that came while a save was under way after at least one had completed in that run. */
	int midway = 0;
	long last = 0;
};

Outcome killRepeatedly(const std::string& kind, int kills, unsigned seed)
{
	Outcome outcome;
	const std::string folder = robusttest::scratchFolder("kill-" + kind);
	std::mt19937 random(seed);
	long previous = 0;
	long window = 40000;
	for (int round = 0; round < kills; ++round)
	{
		SCOPED_TRACE(kind + " round " + std::to_string(round));
		robusttest::Child child = robusttest::Child::start({FLINDOR_ROBUST_SAVE_DRIVER, kind, folder, "save"});
		// The driver reads what is there first: "start N".
		std::string line = child.readLine(testwait::LIMIT_MS);
		EXPECT_EQ("start " + std::to_string(previous), line) << "the driver's first line (\"\": none came)";
		if (line.empty())
			break;
		long told = previous;
		bool any = false;
		if (round == 0)
		{
			// The first round measures how long a save takes here (builds and machines differ
			// tenfold): it lets two saves complete, then kills.
			const auto begun = std::chrono::steady_clock::now();
			for (int i = 0; i < 2; ++i)
			{
				const std::string ack = child.readLine(30000);
				if (!ack.empty())
				{
					told = std::atol(ack.c_str());
					any = true;
				}
			}
			const long us = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count());
			window = std::max(1000L, us * 2);
		}
		else
		{
			// Within about four saves: from inside the first save to a few saves later.
			std::this_thread::sleep_for(std::chrono::microseconds(long(random() % unsigned(window))));
		}
		child.kill();
		for (std::string ack = child.readLine(0); !ack.empty(); ack = child.readLine(0))
		{
			told = std::atol(ack.c_str());
			any = true;
		}
		++outcome.kills;
		if (any)
			++outcome.midway;

		const robusttest::Result check = robusttest::runProgram({FLINDOR_ROBUST_SAVE_DRIVER, kind, folder, "check"}, 30000);
		EXPECT_EQ(0, check.status) << check.output;
		if (check.status != 0)
			break;
		const long found = std::atol(check.output.c_str());
		EXPECT_TRUE(found == told || found == told + 1)
			<< "told of " << told << ", read back " << found << " (" << check.output << ")";
		previous = found;
	}
	outcome.last = previous;
	// A failed run keeps its files for a look.
	if (!testing::Test::HasFailure())
		std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
	return outcome;
}

int killsPerKind()
{
	const char* text = std::getenv("ROBUST_KILLS");
	const int n = text ? std::atoi(text) : 0;
	return n > 0 ? n : 10;
}

} // namespace

class SaveKill : public testing::TestWithParam<const char*>
{
};

TEST_P(SaveKill, TheFileIsTheLastCompleteSaveOrTheOneAfterIt)
{
	const std::string kind = GetParam();
	const int kills = killsPerKind();
	const Outcome outcome = killRepeatedly(kind, kills, unsigned(std::hash<std::string>()(kind)));
	EXPECT_EQ(kills, outcome.kills);
	// The kills must land among the saves, not only before the first one.
	EXPECT_GT(outcome.midway, 0) << "no kill came after a completed save";
	std::printf("%s: %d kills, %d after completed saves, %ld saves in all\n", kind.c_str(), outcome.kills, outcome.midway,
		outcome.last);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveKill, testing::Values("persistent", "defaults", "ledger", "schedule", "tally"));
