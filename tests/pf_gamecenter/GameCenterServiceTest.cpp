/*
 * Tests the local game service. It keeps the player in a file in the documents root, takes the
 * alias from a user default, and answers each call through the main queue, so every test drains
 * the queue before checking callbacks. The tests cover the score ranges a load accepts, the need
 * to authenticate before reporting, a player ID that survives a new service, and unusable player
 * files moved aside without overwriting earlier copies. The documents and bundle paths both point
 * at one temporary folder.
 */
#include "FilesAside.h"

#include <pf/GameCenterService.h>
#include <pf/MainQueue.h>
#include <pf/UserDefaults.h>
#include <io/detail/detail.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using pf::GameCenterService;

namespace
{

class GameCenterServiceTest : public ::testing::Test
{
protected:
	std::string documents;

	void SetUp() override
	{
		char d[] = "/tmp/pf-gamecenter-XXXXXX";
		documents = mkdtemp(d);
		io::detail::setAppdataPath(documents);
		io::detail::setBundlePath(documents);
		// Clears deliveries left over from earlier tests before this one starts.
		drain();
	}

	void TearDown() override
	{
		drain();
		const std::string command = "rm -rf '" + documents + "'";
		if (std::system(command.c_str()) != 0)
			std::perror("rm");
	}

	// Polls until the queue is empty, including what the deliveries themselves queue.
	static void drain()
	{
		while (pf::MainQueue::pending() > 0)
			pf::MainQueue::poll();
	}
};

} // namespace

// The board holds one score, 99, at rank 1. location counts from 1 and length must be from 1 to
// 100. Location 0, length 0 and length 101 are refused. Starting at rank 2 gives no rows. Rank
// 2147483647 with length 100 is accepted without error. maxRange is 1 on success and stays at the
// lambda's 0 on error.
TEST_F(GameCenterServiceTest, RangesOfTheLocalBoard)
{
	lang::Ptr<GameCenterService> service = new GameCenterService();
	service->authenticate(nullptr);
	service->reportScore("board", 99, nullptr);
	drain();

	const struct
	{
		int location;
		int length;
		int error;
		size_t rows;
	} cases[] = {
		{1, 1, 0, 1},
		{1, 100, 0, 1},
		{2, 10, 0, 0},
		{0, 1, GameCenterService::ERROR_INVALID_PARAMETER, 0},
		{1, 0, GameCenterService::ERROR_INVALID_PARAMETER, 0},
		{1, 101, GameCenterService::ERROR_INVALID_PARAMETER, 0},
		{2147483647, 100, 0, 0},
	};
	for (const auto& c : cases)
	{
		int error = -1;
		size_t rows = 99;
		int maxRange = -1;
		service->loadScores("board", c.location, c.length, [&](const GameCenterService::Error* e, const GameCenterService::ScoreRange* r) {
			error = e ? e->code : 0;
			rows = r ? r->scores.size() : 0;
			maxRange = r ? r->maxRange : 0;
		});
		// The callback may only run from the queue, never inside loadScores.
		EXPECT_EQ(-1, error) << "nothing inside the call";
		drain();
		EXPECT_EQ(c.error, error) << c.location << " " << c.length;
		EXPECT_EQ(c.rows, rows) << c.location << " " << c.length;
		EXPECT_EQ(c.error ? 0 : 1, maxRange) << c.location << " " << c.length;
	}
}

// Reporting before authenticate fails. Authenticating twice announces the change only once. After
// the alias setting is removed, a new service keeps the stored player ID and picks a non-empty
// alias other than "Ada".
TEST_F(GameCenterServiceTest, ReportsNeedTheSignedInPlayerAndThePlayerKeepsItsIdentity)
{
	pf::UserDefaults::standard().setString(GameCenterService::ALIAS_SETTING, "Ada");
	std::string id;
	{
		lang::Ptr<GameCenterService> service = new GameCenterService();
		EXPECT_EQ("Ada", service->localPlayer().alias);
		id = service->localPlayer().playerID;
		int error = -1;
		service->reportScore("board", 5, [&](const GameCenterService::Error* e) { error = e ? e->code : 0; });
		drain();
		EXPECT_EQ(GameCenterService::ERROR_NOT_AUTHENTICATED, error);
		int changes = 0;
		service->addAuthenticationObserver(this, [&] { ++changes; });
		service->authenticate(nullptr);
		service->authenticate(nullptr);
		drain();
		EXPECT_EQ(1, changes) << "only a change is announced";
	}
	pf::UserDefaults::standard().remove(GameCenterService::ALIAS_SETTING);
	lang::Ptr<GameCenterService> again = new GameCenterService();
	EXPECT_EQ(id, again->localPlayer().playerID);
	EXPECT_FALSE(again->localPlayer().alias.empty());
	EXPECT_NE("Ada", again->localPlayer().alias);
}

// Each text is written over the player file and rejected by the service. Reporting still succeeds.
// Every rejected file must appear among the copies aside, together with all earlier ones, so the
// list equals the texts so far.
TEST_F(GameCenterServiceTest, EachUnusablePlayerFileIsMovedAsideUnderANameOfItsOwn)
{
	const std::string file = documents + "/" + GameCenterService::PLAYER_FILE;
	const std::string texts[] = {"{\"scores\": {\"board\": 12}}", "{\"achievements\": {\"first\": 101}}"};
	std::vector<std::string> expected;
	for (const std::string& text : texts)
	{
		std::ofstream(file) << text;
		expected.push_back(text);
		lang::Ptr<GameCenterService> service = new GameCenterService();
		service->authenticate(nullptr);
		int error = -1;
		service->reportScore("board", 7, [&](const GameCenterService::Error* e) { error = e ? e->code : 0; });
		drain();
		EXPECT_EQ(0, error);
		std::vector<std::string> kept;
		for (const std::string& aside : testsupport::filesAside(file))
		{
			std::ifstream in(aside);
			std::stringstream s;
			s << in.rdbuf();
			kept.push_back(s.str());
		}
		EXPECT_EQ(expected, kept) << "no copy aside takes the place of an earlier one";
	}
}
