// The dots and puffs of the last shots.

#include "DrawTestSupport.h"

#include "draw/DrawMethods.h"
#include "draw/Trajectories.h"

using namespace drawtest;

namespace
{

// Fixture that loads the three trail sprites and SHOT_SPECIAL, all 4x4 with pivot (2, 2). Only the
// Trajectories methods are registered on the host.
class TrajectoriesTest : public DrawFixture
{
protected:
	void SetUp() override
	{
		DrawFixture::SetUp();
		for (const char* name : {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "SHOT_SPECIAL"})
			addSprite(name, 4, 4, 2, 2);
		trajectories.reset(new draw::Trajectories(state.get()));
		host = new lua::LuaObject(state.get());
		draw::MethodParts parts;
		parts.trajectories = trajectories.get();
		draw::registerMethods(*host, parts);
	}

	void TearDown() override
	{
		host = nullptr;
		DrawFixture::TearDown();
	}

	void run(const std::string& text) { DrawFixture::run(*host, text); }

	std::unique_ptr<draw::Trajectories> trajectories;
	lang::Ptr<lua::LuaObject> host;
};

TEST_F(TrajectoriesTest, DotsCycleThroughTheThreeTrailSpritesPerListThenThePuffs)
{
	run("for i = 1, 4 do addToTrajectory(1, i * 10, 0) end\n"
		"addPuffToTrajectory(1, 50, 0)\n"
		"addToTrajectory(2, 0, 7)\n"
		"addToTrajectory(2, 0, 8)");
	trajectories->draw(*resources);
	// Each list restarts the cycle at TRAIL_WHITE_1, and the fourth dot wraps back to it. The
	// pivot is subtracted, so the dot at (10, 0) draws at 8, -2. A list's puffs come after its
	// dots, drawn with SHOT_SPECIAL.
	EXPECT_EQ((std::vector<std::string>{"TRAIL_WHITE_1 8 -2", "TRAIL_WHITE_2 18 -2", "TRAIL_WHITE_3 28 -2", "TRAIL_WHITE_1 38 -2",
				  "SHOT_SPECIAL 48 -2", "TRAIL_WHITE_1 -2 5", "TRAIL_WHITE_2 -2 6"}),
		draws());
}

TEST_F(TrajectoriesTest, ANewTrajectoryKeepsThePreviousShotAndTwoComeBackToTheFirstGenerationEmptied)
{
	run("addToTrajectory(3, 1, 1)");
	// Script indexes count from 1, so list 3 is stored at points(2) in generation base 0.
	EXPECT_EQ(1u, trajectories->points(2).size());

	run("startNewTrajectory() addToTrajectory(3, 2, 2) addPuffToTrajectory(1, 3, 3)");
	// A new trajectory moves the base from 0 to 3. List 3 then goes to points(5) and puff list 1
	// to puffs(3).
	EXPECT_EQ(3, trajectories->base());
	EXPECT_EQ(1u, trajectories->points(2).size()) << "the previous shot stays visible";
	EXPECT_EQ(1u, trajectories->points(5).size());
	EXPECT_EQ(1u, trajectories->puffs(3).size());
	trajectories->draw(*resources);
	EXPECT_EQ(3u, draws().size()) << "both generations are drawn";

	run("startNewTrajectory()");
	// A second start returns the base to 0 and empties generation 0, while generation 3 stays.
	EXPECT_EQ(0, trajectories->base());
	EXPECT_TRUE(trajectories->points(2).empty()) << "the first generation is emptied";
	EXPECT_EQ(1u, trajectories->points(5).size());
}

TEST_F(TrajectoriesTest, AnIndexOutsideOneToThreeIsAScriptErrorAndWritesNothing)
{
	for (const char* call : {"addToTrajectory(0, 1, 1)", "addToTrajectory(4, 1, 1)", "addPuffToTrajectory(-1, 1, 1)",
			 "addPuffToTrajectory(1e9, 1, 1)", "addToTrajectory(0/0, 1, 1)"})
	{
		const std::string message = scriptError(*host, call);
		EXPECT_NE(std::string::npos, message.find("is not 1 to 3")) << call << ": " << message;
		EXPECT_NE(std::string::npos, message.find("Call stack")) << message;
	}
	for (int list = 0; list < draw::Trajectories::LISTS; ++list)
	{
		EXPECT_TRUE(trajectories->points(list).empty());
		EXPECT_TRUE(trajectories->puffs(list).empty());
	}
	run("addToTrajectory(3.9, 1, 1)");
	// 3.9 truncates to list 3, which is points(2).
	EXPECT_EQ(1u, trajectories->points(2).size()) << "indexes are truncated";
}

} // namespace
